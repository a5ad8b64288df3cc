// Form1's full screen: the player area alone on the whole screen, and the way back.
#include "form1.h"

#include "decoration.h"
#include "player.h"

#include <QListView>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

void Form1::setFullScreenMode(bool on)
{
    if (on == isFullScreenMode())
        return;
    QWidget *area = m->widget();
    if (on) {
        // Hidden (to the tray) there is nothing to fill the screen with.
        if (!isVisible())
            return;
        beforeFullScreen = NormalView{geometry(), windowState(), l->verticalScrollBar()->value(), area->hasFocus()};
        // The list is hidden, not changed: its entries, selection and current entry
        // stay as they are, and the sequencer goes on working on them.
        l->hide();
        menuBar()->hide();
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        fitFullScreen();
        area->setFocus();
    } else {
        const NormalView normal = *beforeFullScreen;
        beforeFullScreen.reset();
        // Shown from the tray a moment ago, the window would otherwise be put back at the
        // full-screen place it was hidden from.
        hiding.stopKeepingPlace();
        setWindowState(normal.states & ~Qt::WindowFullScreen);
        menuBar()->show();
        l->show();
        // The window manager puts a window back where it was before full screen; the
        // place is named as well for one that does not.
        setGeometry(normal.geometry);
        keepNormalPlace(normal.geometry, 20);
        applyLayout();
        l->verticalScrollBar()->setValue(normal.listScroll);
        if (!normal.areaHadFocus)
            l->setFocus();
    }
    m->setFullScreen(on);
}

void Form1::keepNormalPlace(const QRect &place, int checks)
{
    // A window manager that answers late may still put the window back at the size it
    // last mapped it with (xfwm4 does after the window was hidden from full screen):
    // for a short while the place is asked for again. A later move is the user's. The
    // frame comes back late as well, with no move when the place is unchanged: the
    // layout, which works on outer sizes, is done again once it is known.
    QTimer::singleShot(100, this, [this, place, checks] {
        if (isFullScreenMode() || !isVisible() || checks <= 0)
            return;
        if (geometry() != place)
            setGeometry(place);
        if (decorationMargins(this) != laidOutMargins)
            applyLayout();
        keepNormalPlace(place, checks - 1);
    });
}

void Form1::fitFullScreen()
{
    // The player area over the whole client area (the menu bar is hidden): the layout
    // rule is for the normal window and waits until full screen ends.
    m->widget()->setGeometry(centralWidget()->rect());
}
