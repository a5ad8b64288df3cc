// The player's controls, drawn by the program itself over the bottom of the player
// area: pause/play, a seek bar with the elapsed and total time, mute and volume, the
// tracks and speed. They show the state the player reports and ask for changes through
// signals; setting the state never raises a request, so reports and requests cannot
// chase each other.
//
//   [⏮][▶/❚❚][⏭] [====seek bar====] 0:12 / 3:45  [mute] [==volume==] [tracks] [⛶] [⋯]
//
// What does not fit the bar's width (a narrow window, a large font or scale) folds,
// volume first, into the menu of the last button [⋯], which shows only then. The menus
// are made when the bar first shows and filled each time they open: the tracks and
// the speed are the player's at that moment.
#pragma once

#include "player.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;

class ControlBar : public QWidget
{
    Q_OBJECT
public:
    explicit ControlBar(QWidget *parent = nullptr);

    // Shows `player`'s state, as it is now and as it changes, and hands the user's
    // requests to its transport methods: the one road from the bar to the player.
    void attach(Player &player);

    void setPaused(bool paused);
    void setPosition(double seconds);
    void setDuration(double seconds);
    void setVolume(double percent);
    void setMuted(bool muted);
    // Whether the area is full screen: the button then leaves it.
    void setFullScreen(bool fullScreen);

    // Whether the user is dragging one of the bars: the bar then stays where it is put.
    bool isInUse() const;

    // The controls that Tab reaches, in the bar's order (folded ones too: Tab skips
    // what is hidden).
    QList<QWidget *> tabOrder() const;

    // A menu of the bar's items (pause, previous, next, mute, volume, the tracks, full
    // screen), as the folded ones are offered under ⋯, opened at `globalPosition`.
    void popupItems(QPoint globalPosition);

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString formatTime(double seconds);

signals:
    void pauseRequested(bool paused);
    void seekRequested(double seconds);
    void volumeRequested(double percent);
    void muteRequested(bool muted);
    void previousRequested();
    void nextRequested();
    // Full screen on, or off again.
    void fullScreenRequested();
    void speedRequested(double speed);
    // An audio or subtitle track of the attached player's; 0: none.
    void trackRequested(Track::Kind kind, qint64 id);

protected:
    // The keys of a focused control, and its focus ring.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showTime();
    // The time of the seek bar under the pointer, in a tip beside it.
    void showTimeUnder(QPoint at);
    // Hides what does not fit, in folding order, and offers it in the more menu.
    void fold();
    // Gives the buttons their menus once the bar shows (the more menu once something
    // has folded): nobody can open one before.
    void makeMenus();
    void fillMoreMenu();
    // Adds an item to `menu` for each control of `controls` (in the bar's order).
    void addItems(QMenu *menu, const QList<QWidget *> &controls);
    void makeTracksMenu();
    void fillTracksMenu();
    void nameForScreenReaders();

    QToolButton *previousButton;
    QToolButton *pauseButton;
    QToolButton *nextButton;
    QSlider *seekBar;  // milliseconds
    QLabel *time;
    QToolButton *muteButton;
    QSlider *volumeBar; // percent
    QToolButton *tracksButton; // 音轨、字幕和速度: a menu of the tracks and speeds
    QToolButton *fullScreenButton;
    QToolButton *moreButton; // 更多: the folded controls, shown when any are
    QMenu *tracksMenu = nullptr; // the tracks button's, and a submenu of the more menu
    QMenu *moreMenu = nullptr;
    QMenu *itemsMenu = nullptr; // popupItems'
    QList<QWidget *> folded; // the controls in the more menu, in folding order
    QPointer<Player> player; // attached: whose tracks and speed the menu lists
    bool paused = false;
    bool muted = false;
    double position = 0;
    double duration = 0;
    bool updating = false; // the state is being set: no requests
};
