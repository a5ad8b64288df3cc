// The area of the player, the widget the main window places and sizes: a dark area
// that shows a message when a source fails, forwards keys (and mouse buttons) to mpv's
// default bindings through the input the player hands it (the right button opens a menu
// of the controls' items instead), paints the video once the
// core has started, and shows the controls over its bottom edge while the mouse moves
// over it, hiding the pointer over a video while it rests. It knows nothing of libmpv: the player owns the core, and the controls talk
// to the player. The video is a window of its own over the area (the software path's
// native child under X11, or GlVideo's surface), or, where neither can be, the images
// of its MpvVideo painted by the area itself.
//
//   PlayerArea (focus, mouse, keys; paints MpvVideo's images when it has no video window)
//    +- the video's own window (when it has one)
//    +- QLabel (whole area, only with a message)
//    +- ControlBar (bottom edge, over the video, only while the mouse moves here or
//                   one of its controls has the keyboard focus)
#pragma once

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <initializer_list>

class ControlBar;
class MpvVideo;
class QLabel;
class QTimer;

class PlayerArea : public QWidget
{
    Q_OBJECT
public:
    PlayerArea();
    ~PlayerArea() override;

    // One input command in mpv's terms ("keypress", "ctrl+LEFT"), sent without waiting.
    using Input = std::function<void(std::initializer_list<const char *> words)>;

    // From now on keys and the mouse go to `input`, and the frames of `video` (null:
    // none, or drawn elsewhere; a child of this area) show here. `surface`: the video's
    // own native window over the area, if it has one (a child of this area).
    void attach(Input input, MpvVideo *video, QWidget *surface = nullptr);
    // Before a video window of its own is made in the area (see attach).
    void prepareNativeVideo();

    void setMessage(const QString &text);

    ControlBar *controls() const { return bar; }
    // Whether there is something to control: the controls never show otherwise.
    void setControlsAvailable(bool available);
    // Whether a picture plays (not sound alone): the pointer then hides over it after
    // PointerIdleMs without a move, and shows again at the next one.
    void setVideoShown(bool shown);
    static constexpr int PointerIdleMs = 1000;

    // How many pixels of the area's top and bottom edges the window's own widgets cover
    // now: a notice over the top (told by its owner, 0: none), the controls over the
    // bottom while they show. The player keeps its messages and subtitles clear of them.
    void setTopCovered(int pixels);
    int topCovered() const { return coveredTop; }
    int bottomCovered() const;

signals:
    // topCovered() or bottomCovered() may have changed, or the area's height.
    void coverChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *) override;

    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // mpv recognises double clicks itself from the timing of the presses.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // Each press, auto-repeats included, is one mpv keypress. keydown/keyup would let
    // mpv repeat by itself, but a modifier released before the key leaves mpv's
    // "ctrl+LEFT" held down and seeking forever.
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab reach the controls even while they are hidden for want of the
    // mouse: they then show, and stay while one of them has the focus.
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void sendMousePosition(QPointF position);
    void sendButton(QMouseEvent *event, const char *command);
    void placeControls();
    void showControls();
    void hideControls();
    void hideControlsWhenIdle();
    bool controlHasFocus() const;
    void showPointer();
    void hidePointerWhenIdle();

    Input input; // empty until the core has started
    MpvVideo *video = nullptr; // a child: freed with the area, before the player's core
    QLabel *message;
    ControlBar *bar;
    QTimer *idleTimer; // hides the controls a while after the mouse stopped
    QTimer *pointerTimer; // hides the pointer over the video a while after it stopped
    QMetaObject::Connection focusWatch; // shows them while one of them has the focus
    bool controlsAvailable = false;
    bool videoShown = false;
    bool pointerHidden = false;
    int coveredTop = 0;
    QPoint wheelDelta;
};
