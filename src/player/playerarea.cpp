#include "playerarea.h"
#include "mpvinput.h"
#include "mpvlibrary.h"
#include "mpvvideo.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// Sends one input command without waiting for the core; the reply is drained with
// the other events.
void sendInput(const MpvLibrary *lib, mpv_handle *mpv, std::initializer_list<const char *> words)
{
    const char *args[8] = {};
    int n = 0;
    for (const char *word : words)
        args[n++] = word;
    lib->command_async(mpv, 0, args);
}
} // namespace

PlayerArea::PlayerArea()
    : message(new QLabel(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    message->setTextFormat(Qt::PlainText); // entry text is not markup
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    message->setStyleSheet(QStringLiteral("color: white; background: transparent;"
                                          " font-size: 14pt; padding: 12px;"));
    message->hide();
}

void PlayerArea::attach(const MpvLibrary *library, mpv_handle *handle)
{
    lib = library;
    mpv = handle;
    video = new MpvVideo(lib, mpv, this);
    if (!video->start()) {
        delete video;
        video = nullptr;
    }
}

void PlayerArea::setMessage(const QString &text)
{
    message->setText(text);
    message->setVisible(!text.isEmpty());
}

void PlayerArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    message->setGeometry(rect());
}

void PlayerArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QImage frame = video ? video->frame(QSize(int(width() * ratio), int(height() * ratio)))
                               : QImage();
    if (frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), frame);
}

void PlayerArea::mouseMoveEvent(QMouseEvent *event) { sendMousePosition(event->position()); }

void PlayerArea::mousePressEvent(QMouseEvent *event) { sendButton(event, "keydown"); }
void PlayerArea::mouseDoubleClickEvent(QMouseEvent *event) { sendButton(event, "keydown"); }
void PlayerArea::mouseReleaseEvent(QMouseEvent *event) { sendButton(event, "keyup"); }

void PlayerArea::wheelEvent(QWheelEvent *event)
{
    if (!mpv) {
        QWidget::wheelEvent(event);
        return;
    }
    // One mpv wheel step per notch (120); touchpads deliver fractions of one.
    wheelDelta += event->angleDelta();
    for (; wheelDelta.y() >= 120; wheelDelta.ry() -= 120)
        sendInput(lib, mpv, {"keypress", "WHEEL_UP"});
    for (; wheelDelta.y() <= -120; wheelDelta.ry() += 120)
        sendInput(lib, mpv, {"keypress", "WHEEL_DOWN"});
    for (; wheelDelta.x() >= 120; wheelDelta.rx() -= 120)
        sendInput(lib, mpv, {"keypress", "WHEEL_LEFT"});
    for (; wheelDelta.x() <= -120; wheelDelta.rx() += 120)
        sendInput(lib, mpv, {"keypress", "WHEEL_RIGHT"});
    event->accept();
}

void PlayerArea::leaveEvent(QEvent *event)
{
    if (mpv)
        sendInput(lib, mpv, {"keypress", "MOUSE_LEAVE"});
    QWidget::leaveEvent(event);
}

void PlayerArea::keyPressEvent(QKeyEvent *event)
{
    const QByteArray name = mpv ? mpvKeyName(event->key(), event->modifiers(), event->text())
                                : QByteArray();
    if (name.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    sendInput(lib, mpv, {"keypress", name.constData()});
    event->accept();
}

void PlayerArea::sendMousePosition(QPointF position)
{
    if (!mpv)
        return;
    const qreal ratio = devicePixelRatioF();
    const QByteArray x = QByteArray::number(qRound(position.x() * ratio));
    const QByteArray y = QByteArray::number(qRound(position.y() * ratio));
    sendInput(lib, mpv, {"mouse", x.constData(), y.constData()});
}

void PlayerArea::sendButton(QMouseEvent *event, const char *command)
{
    const QByteArray name = mpvButtonName(event->button());
    if (!mpv || name.isEmpty())
        return;
    sendMousePosition(event->position());
    sendInput(lib, mpv, {command, name.constData()});
    event->accept();
}
