#include "hidetotray.h"

#include <QPoint>
#include <QWidget>
#include <QWindow>

// On X11 the window goes from iconic straight to withdrawn (ICCCM 4.1.4), and comes
// back from withdrawn to normal:
//
//   minimised (iconic) --hide--> withdrawn --show rule--> normal
//
// Qt cannot set the normal state on its native window while that is minimised without
// mapping it at once, which would bring the hidden window straight back (or, racing
// with the window manager's withdrawal, leave it unframed on the screen). So only the
// widget's own state is set back to normal on hiding; the native window follows when
// the window is shown again.

bool hideIfMinimised(QWidget *window, bool trayUsable)
{
    if (!(window->windowState() & Qt::WindowMinimized))
        return false;
    if (trayUsable) {
        window->hide();
        window->overrideWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    return true;
}

void showOnLeftButton(QWidget *window, int buttonState)
{
    if (buttonState != 1)
        return;
    QWindow *handle = window->windowHandle();
    if (!window->isVisible() && handle && (handle->windowStates() & Qt::WindowMinimized)) {
        // A window manager places a window that comes back from withdrawn like a new
        // one unless the window names its place in its size hints: name the one it had.
        // Qt passes a position on only when it differs from the current one, hence the
        // step aside and back (the window is unmapped, nothing shows of it).
        const QPoint place = handle->position();
        handle->setPosition(place + QPoint(1, 0));
        handle->setPosition(place);
        // Leaving the minimised state maps the native window.
        handle->setWindowStates(handle->windowStates() & ~Qt::WindowMinimized);
    }
    window->setVisible(true);
}
