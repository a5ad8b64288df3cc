// The area of the player, the widget the main window places and sizes: a dark area
// that shows a message when a source fails, forwards keys (and mouse buttons) to mpv's
// default bindings, holds the video once the core has started, and shows the controls
// over its bottom edge while the mouse moves over it.
//
//   PlayerArea (focus, mouse, keys; paints the frames of its MpvVideo)
//    +- QLabel (whole area, only with a message)
//    +- ControlBar (bottom edge, over the video, only while the mouse moves here)
#pragma once

#include <QPoint>
#include <QPointF>
#include <QWidget>

class ControlBar;
class MpvVideo;
class QLabel;
class QTimer;
struct MpvLibrary;
struct mpv_handle;
struct mpv_render_context;

class PlayerArea : public QWidget
{
    Q_OBJECT
public:
    PlayerArea();

    // From now on input goes to this core, and the video of `render` (null: none)
    // shows here; the area takes the render context over.
    void attach(const MpvLibrary *library, mpv_handle *handle, mpv_render_context *render);

    void setMessage(const QString &text);

    ControlBar *controls() const { return bar; }
    // Whether there is something to control: the controls never show otherwise.
    void setControlsAvailable(bool available);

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
    void leaveEvent(QEvent *event) override;
    // Each press, auto-repeats included, is one mpv keypress. keydown/keyup would let
    // mpv repeat by itself, but a modifier released before the key leaves mpv's
    // "ctrl+LEFT" held down and seeking forever.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void sendMousePosition(QPointF position);
    void sendButton(QMouseEvent *event, const char *command);
    void placeControls();
    void showControls();
    void hideControlsWhenIdle();

    const MpvLibrary *lib = nullptr;
    mpv_handle *mpv = nullptr; // outlives this widget: the player deletes it before the handle
    MpvVideo *video = nullptr; // a child: freed with the area, before the handle
    QLabel *message;
    ControlBar *bar;
    QTimer *idleTimer; // hides the controls a while after the mouse stopped
    bool controlsAvailable = false;
    QPoint wheelDelta;
};
