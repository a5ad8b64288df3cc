// Chooses Qt's X11 platform on a Wayland desktop. A Wayland compositor never tells a
// client that its window was minimised, so hiding to the tray could never happen there;
// under XWayland it works as on X11.
#pragma once

// True when the program should ask for the xcb platform: the user has chosen no
// platform (neither QT_QPA_PLATFORM nor a -platform argument) and an X display is there
// to use (DISPLAY set, as XWayland does).
bool shouldUseX11Platform(int argc, const char *const *argv, bool platformVariableSet, bool displaySet);

// Sets QT_QPA_PLATFORM to xcb when shouldUseX11Platform() says so. Call it before
// the application object is constructed.
void preferX11Platform(int argc, const char *const *argv);
