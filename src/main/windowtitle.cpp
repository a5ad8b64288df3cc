#include "windowtitle.h"

#include "elidedtext.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>

#include <xcb/xcb.h>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Qt's xcb plugin writes the application's name when asked for an empty title; write
// the empty names again over it.
void clearX11Title(QWidget *window)
{
    // The interface is there whenever Qt was built with xcb, whatever the platform.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection()
        || !window->testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    const xcb_atom_t netWmName = internAtom(connection, "_NET_WM_NAME");
    if (utf8 == XCB_ATOM_NONE || netWmName == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
}

} // namespace

void setExactWindowTitle(QWidget *window, const QString &title)
{
    // An odd run of "[*]" is a placeholder to Qt; each doubled one shows as "[*]". A long
    // title (the entry playing) is shortened, and its bidirectional controls shown, as
    // the list shows it. The caption holds nothing else for an entry's right-to-left
    // letters to move, and a window manager that draws with a plain font would show
    // the isolates as boxes: the title is not isolated.
    window->setWindowTitle(
        withVisibleControls(elidedText(title)).replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
    if (title.isEmpty())
        clearX11Title(window);
}
