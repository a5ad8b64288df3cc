#include "hidetotray.h"

#include "decoration.h"

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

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
//
// A window manager places a window that comes back from withdrawn like a new one
// unless the window names its place in its size hints, and some place it their own way
// even then (xfwm4 centres it). So the place is remembered on hiding, named in the hints
// on showing, and asked for once more if the window manager put the window elsewhere.

namespace {

// Watches a window that has just been shown for the window manager's placement, and
// moves it back once to where it was. It gives up after a while: a later move is the
// user's.
class PlaceKeeper : public QObject
{
public:
    PlaceKeeper(QWidget *window, const QRect &place)
        : QObject(window)
        , window(window)
        , place(place)
    {
        window->installEventFilter(this);
        QTimer::singleShot(2000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            && window->isVisible() && window->geometry() != place) {
            // Once: a window manager that will not have it there is not asked again.
            window->removeEventFilter(this);
            QTimer::singleShot(0, window, [w = window, p = place] { w->setGeometry(p); });
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window;
    QRect place;
};

} // namespace

bool HideToTray::hideIfMinimised(bool trayUsable, const std::optional<QRect> &placeOutOfFullScreen)
{
    if (!(window->windowState() & Qt::WindowMinimized))
        return false;
    if (trayUsable) {
        if (QWindow *handle = window->windowHandle())
            hiddenPlace = QRect(handle->position(), handle->size());
        hiddenNormalPlace = placeOutOfFullScreen;
        window->hide();
        window->overrideWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    return true;
}

bool HideToTray::isHidden() const
{
    return !window->isVisible() && hiddenPlace;
}

void HideToTray::showHiddenWindow()
{
    const std::optional<QRect> remembered = std::exchange(hiddenPlace, std::nullopt);
    QWindow *handle = window->windowHandle();
    if (!window->isVisible() && handle && remembered) {
        const std::optional<QRect> normal = std::exchange(hiddenNormalPlace, std::nullopt);
        // Hidden from full screen, it comes back full screen, known to the window
        // manager as such from the start (a window manager may have taken the state
        // away on minimising: xfwm4 sometimes does).
        if (normal && !(window->windowState() & Qt::WindowFullScreen))
            window->setWindowState(window->windowState() | Qt::WindowFullScreen);
        const QRect place = *remembered;
        // Qt maps a native window that is still minimised at the first change of its
        // geometry (below), at the size it had: hidden from full screen, the size of
        // the screen. xfwm4 takes such a plain window for a maximised one, and keeps it
        // maximised once full screen ends: it is moved to its place out of full screen
        // first, on the X server alone.
        if (normal && (handle->windowStates() & Qt::WindowMinimized))
            placeUnmappedWindow(window, *normal);
        // Named in the size hints: Qt passes a position on only when it differs from
        // the current one, hence the step aside and back (the window is unmapped,
        // nothing shows of it).
        handle->resize(place.size());
        handle->setPosition(place.topLeft() + QPoint(1, 0));
        handle->setPosition(place.topLeft());
        // Setting the geometry dropped the native window's full-screen or maximised
        // state on Qt's side, not the window's own: it is asked again, or leaving full
        // screen later would not reach the window manager. Leaving the minimised state
        // maps the native window (some window managers leave Qt's native window
        // minimised when they withdraw it, others do not).
        handle->setWindowStates(handle->windowStates() & ~Qt::WindowMinimized);
        // Full screen, the place is the window manager's: none is kept against it.
        delete placeKeeper;
        if (!normal)
            placeKeeper = new PlaceKeeper(window, place);
    }
    window->setVisible(true);
    // Showing sets the native window's geometry once more, which drops its full-screen
    // or maximised state on Qt's side after the window manager has taken the window in
    // (Openbox has by then): the state is asked again.
    if (remembered && handle)
        handle->setWindowStates(handle->windowStates());
}

void HideToTray::stopKeepingPlace()
{
    delete placeKeeper;
}

void HideToTray::showOnLeftButton(int buttonState)
{
    if (buttonState != 1)
        return;
    showHiddenWindow();
}
