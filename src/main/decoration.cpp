#include "decoration.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace {

QMargins toolkitMargins(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Four CARDINALs left, right, top, bottom, or nothing when the window has none.
std::optional<QMargins> extentsProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<QMargins> margins;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return margins;
}

} // namespace

QMargins decorationMargins(QWidget *window)
{
    // The interface is there whenever Qt was built with xcb, whatever the platform.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return toolkitMargins(window);
    if (!window->testAttribute(Qt::WA_WState_Created))
        return QMargins();
    // The extents are in device pixels; the widget's sizes are not when scaled.
    const qreal ratio = window->devicePixelRatioF();
    const auto id = xcb_window_t(window->winId());
    xcb_connection_t *connection = x11->connection();
    // Asked at every move and resize: the names are looked up once.
    static const xcb_atom_t frameExtents = internAtom(connection, "_NET_FRAME_EXTENTS");
    static const xcb_atom_t gtkFrameExtents = internAtom(connection, "_GTK_FRAME_EXTENTS");
    if (const std::optional<QMargins> frame = extentsProperty(connection, id, frameExtents)) {
        const QMargins m = *frame;
        return QMargins(qRound(m.left() / ratio), qRound(m.top() / ratio), qRound(m.right() / ratio),
                        qRound(m.bottom() / ratio));
    }
    // A client-side shadow of the window's own (set by some toolkits, never by Qt's
    // own decorations) lies inside the window: not part of the outer size either.
    if (const std::optional<QMargins> shadow = extentsProperty(connection, id, gtkFrameExtents)) {
        const QMargins m = *shadow;
        return QMargins(-qRound(m.left() / ratio), -qRound(m.top() / ratio), -qRound(m.right() / ratio),
                        -qRound(m.bottom() / ratio));
    }
    return QMargins();
}
