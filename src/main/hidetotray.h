// The rules that hide the main window behind the tray icon and bring it back. They work
// on any top-level widget, so they run without the rest of the program.
#pragma once

#include <QPointer>
#include <QRect>

#include <optional>

class QWidget;

// Hides one window behind the tray icon and brings it back where it was; it remembers
// the place in between. Owned by (or living no longer than) its window.
class HideToTray
{
public:
    explicit HideToTray(QWidget *window) : window(window) {}

    // The first test of the main window's resize handling. A minimised window becomes
    // invisible and its state is set back to normal, so that it comes back at its
    // previous size and place. Where the tray cannot bring it back (`trayUsable` false)
    // it stays minimised instead, or it would be lost with everything it holds.
    // Returns true when the window is minimised: no layout is done then.
    // `placeOutOfFullScreen` is the window's place out of full screen when it is
    // minimised from full screen.
    bool hideIfMinimised(bool trayUsable, const std::optional<QRect> &placeOutOfFullScreen = std::nullopt);

    // The show rule for a mouse-move report: button state exactly 1 (left button alone)
    // makes the window visible. Nothing else: no activation, no change of state, no move.
    void showOnLeftButton(int buttonState);

    // Whether the window is hidden behind the tray icon (hidden by hideIfMinimised()
    // and not shown since).
    bool isHidden() const;

    // Makes a window hidden behind the tray icon visible again where it was when it
    // was hidden, at the same size.
    void showHiddenWindow();
    // The window is being placed by the program itself (leaving full screen, say): the
    // place it had when hidden is no longer asked for.
    void stopKeepingPlace();

private:
    QWidget *const window;
    // Where the window was (its own area, without the frame, in screen coordinates)
    // when it was hidden; none while it is not hidden behind the icon.
    std::optional<QRect> hiddenPlace;
    // Where the window was out of full screen, when it was hidden from full screen.
    std::optional<QRect> hiddenNormalPlace;
    QPointer<QObject> placeKeeper; // asks for the hidden place again a while after showing
};
