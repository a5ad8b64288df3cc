// The window manager's decoration around a top-level window: what it really adds to the
// window's outer size, as opposed to what the toolkit counts; and what the X server,
// rather than the toolkit, says about the window and the pointer.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// On X11 the frame extents the window manager publishes on the window
// (_NET_FRAME_EXTENTS). Where it publishes none (twm, i3's floating frames), the frame
// window it put the window in: how far that reaches past the window on each side.
// Weston's XWayland manager publishes none either, and its frame window also holds an
// invisible shadow that is no part of the window: there no margins at all. On other
// platforms the toolkit's frame margins; none for a window that draws its own title bar
// (native Wayland), whose bar and border are inside it: its outer size is its own.
QMargins decorationMargins(QWidget *window);

// The size the X server gives the window now, in the widget's (logical) pixels. A
// tiling manager may keep a window at its tile without telling it (sway's XWayland);
// the toolkit then believes the size it asked for. None off X11.
std::optional<QSize> serverWindowSize(QWidget *window);

// Whether a mouse button is held anywhere on the screen: the window manager may be in the
// middle of a frame drag, which takes no request from the window until it ends. False
// off X11.
bool pointerButtonHeld();

// Moves and sizes an unmapped top-level window on the X server alone, for the window
// manager to find it there when it maps it; the toolkit's geometry is left as it is
// (Qt would map a minimised window on the way, at its old size). `place` is the
// window's own area, without the frame. Nothing off X11.
void placeUnmappedWindow(QWidget *window, const QRect &place);
