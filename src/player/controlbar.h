// The player's controls, drawn by the program itself over the bottom of the player
// area: pause/play, a seek bar with the elapsed and total time, mute and volume, the
// tracks and speed. They show the state the player reports and ask for changes through
// signals; setting the state never raises a request, so reports and requests cannot
// chase each other.
//
//   [⏮][▶/❚❚][⏭] [====seek bar====] 0:12 / 3:45  [mute] [==volume==] [tracks] [⛶] [mode] [⋯]
//
// What does not fit the bar's width (a narrow window, a large font or scale) folds,
// volume first, into the menu of the last button [⋯], which shows only then. The menus
// are made when the bar first shows and filled each time they open: the tracks and
// the speed are the player's at that moment.
//
// Screen readers (through Qt's accessibility) read pause and mute as check boxes under
// one name each, checked while on; the seek bar as whole seconds with the time as text,
// told when the user moves it, never at each report of the player (which moves only its
// knob, not its value); the time as text;
// each choice of the tracks menu with its kind in front ("音轨 1 日语").
#pragma once

#include "player.h"
#include "playmode.h"

#include <QPointer>
#include <QWidget>

class QAccessibleInterface;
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
    // The play mode its button shows (顺序 until told), and says to screen readers.
    void setPlayMode(PlayMode mode);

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
    // A track's language in Chinese ("日语" for "jpn", "ja" or "ja-JP"), or the tag as it
    // is when it names no language known here (empty: none).
    static QString languageName(const QString &tag);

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
    // The play-mode button was pressed: the mode after the one shown (the window's
    // sequencer decides, and tells the bar).
    void playModeRequested();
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
    // Puts the seek bar's knob at `ms` without making it the bar's value.
    void showOnSeekBar(int ms);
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
    // What screen readers get for the bar's own controls and the tracks menu's choices;
    // null for everything else (Qt's own then).
    static QAccessibleInterface *accessibleFor(const QString &className, QObject *object);

    bool ready = false; // first: the controls below exist (for accessibleFor)
    QToolButton *previousButton;
    QToolButton *pauseButton; // a check box for screen readers: 暂停, checked while paused
    QToolButton *nextButton;
    QSlider *seekBar;  // milliseconds: the value where the user put it, the knob where the player is
    QLabel *time;
    QToolButton *muteButton; // a check box for screen readers: 静音, checked while muted
    QSlider *volumeBar; // percent
    QToolButton *tracksButton; // 音轨、字幕和速度: a menu of the tracks and speeds
    QToolButton *fullScreenButton;
    QToolButton *modeButton; // 播放模式：…: cycles the play mode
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
    int seekShown = 0; // where the seek bar's knob is, in ms: reported, or put by the user
    bool updating = false; // the state is being set: no requests
};
