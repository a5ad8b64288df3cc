#include "decoration.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb replies are malloc'ed.
template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply>
ReplyPtr<Reply> owned(Reply *reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

QMargins toolkitMargins(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

xcb_connection_t *x11Connection()
{
    // The interface is there whenever Qt was built with xcb, whatever the platform.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        return nullptr;
    return x11->connection();
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Four CARDINALs left, right, top, bottom, or nothing when the window has none.
std::optional<QMargins> extentsProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// The window's rectangle in root coordinates, its border included.
std::optional<QRect> rootRect(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root)
{
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const auto at = owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!geometry || !at)
        return std::nullopt;
    const int border = geometry->border_width;
    return QRect(at->dst_x - border, at->dst_y - border, geometry->width + 2 * border, geometry->height + 2 * border);
}

// The window manager's frame window: the window's ancestor that is a child of the root,
// or nothing when the window is not reparented.
std::optional<xcb_window_t> frameWindow(xcb_connection_t *connection, xcb_window_t window, xcb_window_t *root)
{
    xcb_window_t current = window;
    for (int depth = 0; depth < 8; ++depth) {
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree)
            return std::nullopt;
        *root = tree->root;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return current == window ? std::nullopt : std::optional<xcb_window_t>(current);
        current = tree->parent;
    }
    return std::nullopt;
}

// The name the window manager gives itself (_NET_WM_NAME on its check window).
QByteArray windowManagerName(xcb_connection_t *connection, xcb_window_t root)
{
    static const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    static const xcb_atom_t name = internAtom(connection, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    const auto checkReply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!checkReply || xcb_get_property_value_length(checkReply.get()) != 4)
        return {};
    const auto wm = *static_cast<const xcb_window_t *>(xcb_get_property_value(checkReply.get()));
    const auto nameReply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, wm, name, utf8, 0, 64), nullptr));
    if (!nameReply)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(nameReply.get())),
                      xcb_get_property_value_length(nameReply.get()));
}

QMargins scaledDown(const QMargins &m, qreal ratio)
{
    return QMargins(qRound(m.left() / ratio), qRound(m.top() / ratio), qRound(m.right() / ratio),
                    qRound(m.bottom() / ratio));
}

} // namespace

QMargins decorationMargins(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return toolkitMargins(window);
    if (!window->testAttribute(Qt::WA_WState_Created))
        return QMargins();
    // The extents are in device pixels; the widget's sizes are not when scaled.
    const qreal ratio = window->devicePixelRatioF();
    const auto id = xcb_window_t(window->winId());
    // Asked at every move and resize: the names are looked up once.
    static const xcb_atom_t frameExtents = internAtom(connection, "_NET_FRAME_EXTENTS");
    static const xcb_atom_t gtkFrameExtents = internAtom(connection, "_GTK_FRAME_EXTENTS");
    if (const std::optional<QMargins> frame = extentsProperty(connection, id, frameExtents))
        return scaledDown(*frame, ratio);
    // A client-side shadow of the window's own (set by some toolkits, never by Qt's
    // own decorations) lies inside the window: not part of the outer size either.
    if (const std::optional<QMargins> shadow = extentsProperty(connection, id, gtkFrameExtents))
        return -scaledDown(*shadow, ratio);
    // No extents: the frame window the manager put the window in, if any.
    xcb_window_t root = XCB_WINDOW_NONE;
    const std::optional<xcb_window_t> frame = frameWindow(connection, id, &root);
    if (!frame)
        return QMargins();
    // Weston draws its shadow inside its frame window: that frame is not the outer size.
    if (windowManagerName(connection, root).startsWith("Weston"))
        return QMargins();
    const std::optional<QRect> outer = rootRect(connection, *frame, root);
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    const auto at = owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr));
    if (!outer || !geometry || !at)
        return QMargins();
    const QRect inner(at->dst_x, at->dst_y, geometry->width, geometry->height);
    // A frame that does not hold the window all round is no frame to count (a manager
    // that reparents into a bigger container, as a tiling one may).
    const QMargins m(inner.left() - outer->left(), inner.top() - outer->top(), outer->right() - inner.right(),
                     outer->bottom() - inner.bottom());
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
        return QMargins();
    return scaledDown(m, ratio);
}

std::optional<QSize> serverWindowSize(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto geometry = owned(xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_window_t(window->winId())), nullptr));
    if (!geometry)
        return std::nullopt;
    const qreal ratio = window->devicePixelRatioF();
    return QSize(qRound(geometry->width / ratio), qRound(geometry->height / ratio));
}

bool pointerButtonHeld()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    const auto pointer = owned(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr));
    constexpr uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return pointer && (pointer->mask & buttons);
}

void placeUnmappedWindow(QWidget *window, const QRect &place)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window->testAttribute(Qt::WA_WState_Created) || place.isEmpty())
        return;
    const qreal ratio = window->devicePixelRatioF();
    const uint32_t values[] = {uint32_t(qRound(place.x() * ratio)), uint32_t(qRound(place.y() * ratio)),
                               uint32_t(qRound(place.width() * ratio)), uint32_t(qRound(place.height() * ratio))};
    xcb_configure_window(connection, xcb_window_t(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}
