// Chooses Qt's X11 platform on a Wayland desktop. A Wayland compositor never tells a
// client that its window was minimised, so hiding to the tray could never happen there;
// under XWayland it works as on X11. A user who asks for native Wayland gets it, and the
// window then minimises as on a desktop without a tray.
#pragma once

#include <QByteArray>
#include <QString>

// The QT_QPA_PLATFORM value for a platform the user asked for by that variable: the same,
// with X11 after it (Qt tries a ";"-separated list in order) when an X display is there
// and the list does not name xcb already. A platform that cannot start, its plugin not
// installed or its compositor gone, then does not stop the program at once with a
// reason on stderr, which a launcher never shows.
QByteArray platformWithX11Fallback(const QByteArray &requested, bool displaySet);

// Sets QT_QPA_PLATFORM to xcb when the user has chosen no platform (QT_QPA_PLATFORM
// unset or empty) and an X display is there (DISPLAY set, as XWayland does), and
// otherwise adds the X11 fallback to a platform the user set. Call it before the
// application object is constructed.
void preferX11Platform();

// Whether a minimised window can hide behind the tray icon on this Qt platform: not on
// native Wayland, where a minimised window cannot be told from one merely covered.
bool minimisedWindowCanHide(const QString &platformName);

// Whether the main window draws its own title bar on this Qt platform: only on native
// Wayland, where the toolkit's own decoration offers a maximise button the window has
// none of (the X11 frames follow the window's hints and offer none).
bool drawsOwnTitleBar(const QString &platformName);

// Whether one of the platforms QT_QPA_PLATFORM names (after preferX11Platform) can
// start: an X server that takes a connection, or a Wayland compositor listening. Qt
// itself ends a program it cannot give a platform with abort(), a core dump and an
// English message; main() says it in Chinese instead. Platforms other than X11 and
// Wayland count as reachable.
bool displayReachable();
