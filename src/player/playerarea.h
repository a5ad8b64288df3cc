// The area of the player, the widget the main window places and sizes: a dark area
// that shows a message when a source fails, forwards mouse and keys to mpv so that its
// on-screen controller works, and holds the video once the core has started.
//
//   PlayerArea (focus, mouse, keys; paints the frames of its MpvVideo)
//    +- QLabel (whole area, only with a message)
#pragma once

#include <QPoint>
#include <QPointF>
#include <QWidget>

class MpvVideo;
class QLabel;
struct MpvLibrary;
struct mpv_handle;

class PlayerArea : public QWidget
{
    Q_OBJECT
public:
    PlayerArea();

    // From now on input goes to this core, and its video shows here.
    void attach(const MpvLibrary *library, mpv_handle *handle);

    void setMessage(const QString &text);

protected:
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

    const MpvLibrary *lib = nullptr;
    mpv_handle *mpv = nullptr; // outlives this widget: the player deletes it before the handle
    MpvVideo *video = nullptr; // a child: freed with the area, before the handle
    QLabel *message;
    QPoint wheelDelta;
};
