#include "titlebar.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace {

QColor barColour(const QPalette &palette)
{
    return palette.color(QPalette::Window).darker(112);
}

QCursor cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

// A press on the border: the compositor resizes the window from the pressed edges. Where
// it cannot (no pointer it knows of), nothing happens, as with a frame that is not there.
bool resizeFrom(QWidget *window, QPoint posInWindow)
{
    const Qt::Edges edges = OwnFrame::edgesAt(posInWindow, window->size());
    if (!edges)
        return false;
    if (QWindow *handle = window->windowHandle())
        handle->startSystemResize(edges);
    return true;
}

// The minimise and close buttons: a glyph drawn in the palette's text colour, sharp at any
// scale; the close button turns red under the pointer, as on most desktops.
class FrameButton : public QAbstractButton
{
public:
    enum class Glyph { Minimise, Close };

    FrameButton(Glyph glyph, QWidget *parent)
        : QAbstractButton(parent)
        , glyph(glyph)
    {
        // Not in the Tab chain, as the buttons of an X11 frame are not: the window menu
        // (Alt+Space) and Alt+F4 reach them from the keyboard.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return QSize(30, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor ink = palette().color(QPalette::WindowText);
        if (underMouse() || isDown()) {
            QColor fill = glyph == Glyph::Close ? QColor(196, 43, 28) : barColour(palette()).darker(115);
            if (isDown())
                fill = fill.darker(115);
            painter.fillRect(rect(), fill);
            if (glyph == Glyph::Close)
                ink = Qt::white;
        }
        painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::FlatCap));
        const QRectF mark(QPointF(width() / 2.0 - 5, height() / 2.0 - 5), QSizeF(10, 10));
        if (glyph == Glyph::Minimise) {
            painter.drawLine(QPointF(mark.left(), mark.bottom() - 0.5), QPointF(mark.right(), mark.bottom() - 0.5));
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawLine(mark.topLeft(), mark.bottomRight());
            painter.drawLine(mark.topRight(), mark.bottomLeft());
        }
    }

private:
    const Glyph glyph;
};

// One side of the border (left, right or bottom) below the bar: the resize cursor over
// it, and a press resizes the window.
class FrameGrip : public QWidget
{
public:
    FrameGrip(QWidget *window, Qt::Edge side)
        : QWidget(window)
        , window(window)
        , side(side)
    {
        setMouseTracking(true);
        setAccessibleName(side == Qt::LeftEdge    ? QStringLiteral("窗口左边框")
                          : side == Qt::RightEdge ? QStringLiteral("窗口右边框")
                                                  : QStringLiteral("窗口下边框"));
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const Qt::Edges edges = OwnFrame::edgesAt(mapTo(window, event->position().toPoint()), window->size());
        if (edges)
            setCursor(cursorFor(edges));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && resizeFrom(window, mapTo(window, event->position().toPoint())))
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), barColour(palette()));
        // The window's outline, on the outer side.
        painter.setPen(palette().color(QPalette::Mid));
        const QRect r = rect();
        if (side == Qt::LeftEdge)
            painter.drawLine(r.topLeft(), r.bottomLeft());
        else if (side == Qt::RightEdge)
            painter.drawLine(r.topRight(), r.bottomRight());
        else
            painter.drawLine(r.bottomLeft(), r.bottomRight());
    }

private:
    QWidget *const window;
    const Qt::Edge side;
};

} // namespace

Qt::Edges OwnFrame::edgesAt(QPoint pos, QSize size)
{
    Qt::Edges edges;
    if (pos.x() < Border)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - Border)
        edges |= Qt::RightEdge;
    if (pos.y() < Border)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - Border)
        edges |= Qt::BottomEdge;
    // Near a corner, a press on either of its edges takes both.
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        if (pos.y() < CornerReach)
            edges |= Qt::TopEdge;
        else if (pos.y() >= size.height() - CornerReach)
            edges |= Qt::BottomEdge;
    }
    if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        if (pos.x() < CornerReach)
            edges |= Qt::LeftEdge;
        else if (pos.x() >= size.width() - CornerReach)
            edges |= Qt::RightEdge;
    }
    return edges;
}

TitleBar::TitleBar(QWidget *window)
    : QWidget(window)
    , window(window)
    , minimise(new FrameButton(FrameButton::Glyph::Minimise, this))
    , closer(new FrameButton(FrameButton::Glyph::Close, this))
    , leftGrip(new FrameGrip(window, Qt::LeftEdge))
    , rightGrip(new FrameGrip(window, Qt::RightEdge))
    , bottomGrip(new FrameGrip(window, Qt::BottomEdge))
    , menu(new QMenu(this))
    , menuAction(new QAction(this))
    , closeAction(new QAction(QStringLiteral("关闭"), this))
{
    setObjectName(QStringLiteral("titleBar"));
    setAccessibleName(QStringLiteral("标题栏"));
    // Neither Qt nor the compositor draws a decoration of its own then. The hints for a
    // frame's buttons go: Qt takes them as asking for a frame, and drops the frameless
    // hint beside them.
    window->setWindowFlags((window->windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    setMouseTracking(true);

    minimise->setAccessibleName(QStringLiteral("最小化"));
    minimise->setToolTip(QStringLiteral("最小化"));
    closer->setAccessibleName(QStringLiteral("关闭"));
    closer->setToolTip(QStringLiteral("关闭"));
    connect(minimise, &QAbstractButton::clicked, this, &TitleBar::minimiseWindow);
    // The same road as the frame's close button: the window's close event.
    connect(closer, &QAbstractButton::clicked, window, &QWidget::close);

    // The keys of a desktop's title bar, which the compositor may not offer: they work
    // anywhere in the window.
    menu->addAction(QStringLiteral("最小化"), this, &TitleBar::minimiseWindow);
    closeAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, window, &QWidget::close);
    menu->addAction(closeAction);
    window->addAction(closeAction);
    menuAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Space));
    menuAction->setShortcutContext(Qt::WindowShortcut);
    connect(menuAction, &QAction::triggered, this, [this] { showWindowMenu(mapToGlobal(iconRect().bottomLeft())); });
    window->addAction(menuAction);

    // The window's layout keeps its content within the contents margins: below the bar
    // and inside the border.
    window->setContentsMargins(OwnFrame::Border, OwnFrame::BarHeight, OwnFrame::Border, OwnFrame::Border);
    window->installEventFilter(this);
    placeParts();
}

QString TitleBar::shownTitle() const
{
    // The native window holds the title as a frame shows it: Qt resolves "[*]" there.
    if (const QWindow *handle = window->windowHandle())
        return handle->title();
    return window->windowTitle();
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        placeParts();
        break;
    case QEvent::WindowStateChange:
        // Seen before the window's own handling of the change: the layout it does then
        // already has the content where it is to be.
        setFramed(!(window->windowState() & Qt::WindowFullScreen));
        break;
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
    case QEvent::ModifiedChange:
    case QEvent::ActivationChange:
        update();
        break;
    default:
        break;
    }
    return false;
}

void TitleBar::setFramed(bool on)
{
    if (on == framed)
        return;
    framed = on;
    for (QWidget *part : {static_cast<QWidget *>(this), leftGrip, rightGrip, bottomGrip})
        part->setVisible(on);
    window->setContentsMargins(on ? QMargins(OwnFrame::Border, OwnFrame::BarHeight, OwnFrame::Border, OwnFrame::Border)
                                  : QMargins());
}

void TitleBar::placeParts()
{
    using namespace OwnFrame;
    const int w = window->width();
    const int h = window->height();
    setGeometry(0, 0, w, BarHeight);
    leftGrip->setGeometry(0, BarHeight, Border, h - BarHeight);
    rightGrip->setGeometry(w - Border, BarHeight, Border, h - BarHeight);
    bottomGrip->setGeometry(Border, h - Border, w - 2 * Border, Border);
    // Centred below the top border; the close button in the top right corner.
    const QSize button = closer->sizeHint();
    const int top = Border + (BarHeight - Border - button.height()) / 2;
    closer->setGeometry(w - Border - 1 - button.width(), top, button.width(), button.height());
    minimise->setGeometry(closer->x() - 2 - button.width(), top, button.width(), button.height());
}

QRect TitleBar::iconRect() const
{
    constexpr int side = 16;
    return QRect(OwnFrame::Border + 6, OwnFrame::Border + (OwnFrame::BarHeight - OwnFrame::Border - side) / 2, side, side);
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), barColour(palette()));
    // The window's outline round the bar, and a line between the bar and the content.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);

    const QRect icon = iconRect();
    window->windowIcon().paint(&painter, icon);
    const int left = icon.right() + 1 + 8;
    const QRect text(left, OwnFrame::Border, std::max(0, minimise->x() - 8 - left), height() - OwnFrame::Border - 1);
    // An inactive window's title is greyed, as frames do.
    painter.setPen(palette().color(window->isActiveWindow() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(shownTitle(), Qt::ElideRight, text.width()));
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    event->accept();
    if (resizeFrom(window, mapTo(window, at)))
        return;
    if (iconRect().contains(at)) {
        showWindowMenu(mapToGlobal(iconRect().bottomLeft()));
        return;
    }
    // The compositor moves the window while the button is held.
    if (QWindow *handle = window->windowHandle())
        handle->startSystemMove();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    const Qt::Edges edges = OwnFrame::edgesAt(mapTo(window, event->position().toPoint()), window->size());
    if (edges)
        setCursor(cursorFor(edges));
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TitleBar::contextMenuEvent(QContextMenuEvent *event)
{
    showWindowMenu(event->globalPos());
}

void TitleBar::minimiseWindow()
{
    // The same request as the frame's minimise button: the window's own handling of the
    // state change (hiding to the tray where the platform allows it) follows from it.
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

void TitleBar::showWindowMenu(QPoint at)
{
    if (framed)
        menu->popup(at);
}
