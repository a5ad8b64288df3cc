#include "playerarea.h"
#include "controlbar.h"
#include "mpvinput.h"
#include "mpvvideo.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <utility>

namespace {

// How long the controls stay after the mouse last moved over the area.
constexpr int ControlsIdleMs = 2000;

} // namespace

PlayerArea::PlayerArea()
    : message(new QLabel(this))
    , bar(new ControlBar(this))
    , idleTimer(new QTimer(this))
    , pointerTimer(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("播放区"));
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
    // White 14 pt text with a 12 px margin on black. Set directly: a style sheet would
    // cost the start-up its parser and a style of its own. The label fills its black
    // itself: over the video's own window the area paints nothing (Qt leaves out what an
    // opaque child covers), and a see-through label would show whatever the controls
    // or the notice last left in the window's buffer there, long after they were hidden.
    // Nothing plays while it shows.
    message->setAutoFillBackground(true);
    QPalette light = message->palette();
    light.setColor(QPalette::Window, Qt::black);
    light.setColor(QPalette::WindowText, Qt::white);
    message->setPalette(light);
    QFont large = message->font();
    large.setPointSizeF(14);
    message->setFont(large);
    message->setMargin(12);
    message->hide();

    bar->hide();
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(ControlsIdleMs);
    connect(idleTimer, &QTimer::timeout, this, &PlayerArea::hideControlsWhenIdle);
    pointerTimer->setSingleShot(true);
    pointerTimer->setInterval(PointerIdleMs);
    connect(pointerTimer, &QTimer::timeout, this, &PlayerArea::hidePointerWhenIdle);
    // Moves over the bar itself reach the bar, not the area: they keep it up too.
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    // The controls stay up while one of them has the keyboard focus, and go the usual
    // while after it left them.
    focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now && bar->isAncestorOf(now))
            showControls();
        else if (old && bar->isAncestorOf(old) && bar->isVisible())
            idleTimer->start();
    });
}

PlayerArea::~PlayerArea()
{
    // Deleting a focused control moves the focus while the children go, after this
    // object's own members are gone.
    disconnect(focusWatch);
}

void PlayerArea::attach(Input newInput, MpvVideo *newVideo, QWidget *surface)
{
    input = std::move(newInput);
    video = newVideo;
    if (surface) {
        prepareNativeVideo();
        surface->lower();
    }
}

void PlayerArea::prepareNativeVideo()
{
    // A native window covers whatever its parent draws: the message and the controls
    // become native windows too, to stay over the video's. The controls' see-through
    // background then shows the area's black, not the video. This makes the area itself
    // native as well; a video window made after it is its child, one made before (by
    // Qt, under the top-level window) would end up under it.
    message->setAttribute(Qt::WA_NativeWindow);
    bar->setAttribute(Qt::WA_NativeWindow);
    message->raise();
    bar->raise();
}

void PlayerArea::setControlsAvailable(bool available)
{
    controlsAvailable = available;
    if (!available) {
        idleTimer->stop();
        // Hidden, the focused control would hand the focus on to the list: the keys
        // stay with the player instead.
        if (controlHasFocus())
            setFocus(Qt::OtherFocusReason);
        hideControls();
    } else if (underMouse()) {
        showControls();
    }
}

void PlayerArea::setVideoShown(bool shown)
{
    videoShown = shown;
    if (!shown) {
        pointerTimer->stop();
        showPointer();
    } else if (underMouse()) {
        pointerTimer->start();
    }
}

void PlayerArea::showPointer()
{
    if (std::exchange(pointerHidden, false))
        unsetCursor();
}

void PlayerArea::hidePointerWhenIdle()
{
    // Over the picture only: not over the controls, a notice or an open menu. The
    // video's own window and the message let the pointer through, so childAt() passes
    // over them.
    if (!videoShown || !underMouse() || bar->isInUse() || childAt(mapFromGlobal(QCursor::pos())))
        return;
    // The video's native window has no cursor of its own: it shows the area's.
    setCursor(Qt::BlankCursor);
    pointerHidden = true;
}

void PlayerArea::setTopCovered(int pixels)
{
    if (pixels == coveredTop)
        return;
    coveredTop = pixels;
    emit coverChanged();
}

int PlayerArea::bottomCovered() const
{
    return bar->isVisible() ? height() - bar->y() : 0;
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
    placeControls();
    emit coverChanged();
}

void PlayerArea::placeControls()
{
    // Over the bottom of the area: the area keeps its size, and the layout its rule.
    const int height = std::min(bar->sizeHint().height(), this->height());
    bar->setGeometry(0, this->height() - height, width(), height);
}

void PlayerArea::showControls()
{
    if (!controlsAvailable)
        return;
    if (bar->isHidden()) {
        placeControls();
        bar->show();
        bar->raise();
        emit coverChanged();
    }
    idleTimer->start();
}

void PlayerArea::hideControls()
{
    if (bar->isHidden())
        return;
    bar->hide();
    emit coverChanged();
}

void PlayerArea::hideControlsWhenIdle()
{
    // Not while the pointer rests on the controls, nor while a bar is being dragged,
    // nor while a control has the keyboard focus.
    if (bar->isInUse() || bar->underMouse() || controlHasFocus())
        idleTimer->start();
    else
        hideControls();
}

bool PlayerArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bar && event->type() == QEvent::MouseMove) {
        showControls();
        showPointer();
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // The latest frame the render thread finished, from memory; after a resize it is at
    // the old size until one comes at the new size (asked for here), and is drawn scaled
    // meanwhile rather than leaving the area black.
    const QImage frame = video ? video->frame(QSize(int(width() * ratio), int(height() * ratio)))
                               : QImage();
    if (frame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), frame);
}

void PlayerArea::mouseMoveEvent(QMouseEvent *event)
{
    showControls();
    showPointer();
    if (videoShown)
        pointerTimer->start();
    sendMousePosition(event->position());
}

void PlayerArea::mousePressEvent(QMouseEvent *event) { sendButton(event, "keydown"); }
void PlayerArea::mouseDoubleClickEvent(QMouseEvent *event) { sendButton(event, "keydown"); }
void PlayerArea::mouseReleaseEvent(QMouseEvent *event) { sendButton(event, "keyup"); }

void PlayerArea::contextMenuEvent(QContextMenuEvent *event)
{
    // The right button (or the menu key) opens the controls' items, as other players'
    // do, rather than pausing as mpv's own binding would; the right button never
    // reaches mpv (see sendButton).
    if (!controlsAvailable) {
        QWidget::contextMenuEvent(event);
        return;
    }
    bar->popupItems(event->globalPos());
    event->accept();
}

void PlayerArea::wheelEvent(QWheelEvent *event)
{
    if (!input) {
        QWidget::wheelEvent(event);
        return;
    }
    // One mpv wheel step per notch (120); touchpads deliver fractions of one.
    wheelDelta += event->angleDelta();
    for (; wheelDelta.y() >= 120; wheelDelta.ry() -= 120)
        input({"keypress", "WHEEL_UP"});
    for (; wheelDelta.y() <= -120; wheelDelta.ry() += 120)
        input({"keypress", "WHEEL_DOWN"});
    for (; wheelDelta.x() >= 120; wheelDelta.rx() -= 120)
        input({"keypress", "WHEEL_LEFT"});
    for (; wheelDelta.x() <= -120; wheelDelta.rx() += 120)
        input({"keypress", "WHEEL_RIGHT"});
    event->accept();
}

bool PlayerArea::controlHasFocus() const
{
    const QWidget *focused = QApplication::focusWidget();
    return focused && bar->isAncestorOf(focused);
}

bool PlayerArea::focusNextPrevChild(bool next)
{
    // Tab from the area goes on to the controls, hidden or not while the mouse rests:
    // Tab skips what is hidden, so they show first.
    if (next && hasFocus() && controlsAvailable && bar->isHidden())
        showControls();
    return QWidget::focusNextPrevChild(next);
}

void PlayerArea::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Shift+Tab from the list passed over the hidden controls: it goes to the last of
    // them, as it would were they shown.
    if (event->reason() != Qt::BacktabFocusReason || !controlsAvailable || !bar->isHidden())
        return;
    showControls();
    const QList<QWidget *> controls = bar->tabOrder();
    for (auto control = controls.crbegin(); control != controls.crend(); ++control) {
        if (!(*control)->isHidden() && (*control)->isEnabled()) {
            (*control)->setFocus(Qt::BacktabFocusReason);
            return;
        }
    }
}

void PlayerArea::leaveEvent(QEvent *event)
{
    if (!bar->isInUse() && !controlHasFocus()) {
        idleTimer->stop();
        hideControls();
    }
    pointerTimer->stop();
    showPointer();
    if (input)
        input({"keypress", "MOUSE_LEAVE"});
    QWidget::leaveEvent(event);
}

void PlayerArea::keyPressEvent(QKeyEvent *event)
{
    const QByteArray name = input ? mpvKeyName(event->key(), event->modifiers(), event->text())
                                : QByteArray();
    if (name.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    input({"keypress", name.constData()});
    event->accept();
}

void PlayerArea::sendMousePosition(QPointF position)
{
    if (!input)
        return;
    const qreal ratio = devicePixelRatioF();
    const QByteArray x = QByteArray::number(qRound(position.x() * ratio));
    const QByteArray y = QByteArray::number(qRound(position.y() * ratio));
    input({"mouse", x.constData(), y.constData()});
}

void PlayerArea::sendButton(QMouseEvent *event, const char *command)
{
    const QByteArray name = mpvButtonName(event->button());
    if (!input || name.isEmpty() || event->button() == Qt::RightButton)
        return;
    sendMousePosition(event->position());
    input({command, name.constData()});
    event->accept();
}
