// The window manager's decoration around a top-level window: what it really adds to the
// window's outer size, as opposed to what the toolkit counts.
#pragma once

#include <QMargins>

class QWidget;

// On X11 the frame extents the window manager publishes on the window
// (_NET_FRAME_EXTENTS); where it publishes none (Weston's XWayland manager), no margins
// at all, because the frame window it draws also holds an invisible shadow that is no
// part of the window. On other platforms the toolkit's frame margins.
QMargins decorationMargins(QWidget *window);
