#include "resumenotice.h"

#include "controlbar.h"
#include "playerarea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {

QString whereText(double seconds)
{
    return QStringLiteral("从 %1 继续播放").arg(ControlBar::formatTime(seconds));
}

} // namespace

ResumeNotice::ResumeNotice(QWidget *area, QWidget *window)
    : QFrame(area)
    , where(new QLabel(this))
    , restart(new QPushButton(QStringLiteral("从头播放"), this))
    , home(new QShortcut(QKeySequence(Qt::Key_Home), window))
    , timer(new QTimer(this))
{
    // Light text on a dark strip of its own over the area (filled: over the video's own
    // window nothing else paints behind it).
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(40, 40, 40));
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Button, QColor(70, 70, 70));
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);

    // The words only inform: they take no focus, and a click on them puts the notice away.
    where->setTextFormat(Qt::PlainText);
    where->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *dot = new QLabel(QStringLiteral("·"), this);
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The button is the one road to the start, and where Tab stops.
    restart->setAccessibleName(QStringLiteral("从头播放"));
    restart->setToolTip(QStringLiteral("从头播放（Home）"));
    restart->setFocusPolicy(Qt::TabFocus);
    restart->setCursor(Qt::PointingHandCursor);
    restart->setAutoDefault(false);
    setFocusProxy(restart);

    auto *row = new QHBoxLayout(this);
    const int gap = fontMetrics().height() / 3;
    row->setContentsMargins(gap * 2, gap, gap, gap);
    row->setSpacing(gap);
    row->addWidget(where);
    row->addWidget(dot);
    row->addWidget(restart);
    hide();

    // Home is the list's "first entry" too: it means the start only while this shows.
    home->setContext(Qt::WindowShortcut);
    home->setEnabled(false);
    connect(home, &QShortcut::activated, restart, &QPushButton::click);
    connect(restart, &QPushButton::clicked, this, [this] {
        dismiss();
        emit restartRequested();
    });
    timer->setSingleShot(true);
    timer->setInterval(ShownMs);
    connect(timer, &QTimer::timeout, this, &ResumeNotice::dismiss);
    area->installEventFilter(this);
}

QString ResumeNotice::textFor(double seconds)
{
    return whereText(seconds) + QStringLiteral(" · 从头播放");
}

QString ResumeNotice::text() const
{
    return where->text() + QStringLiteral(" · ") + restart->text();
}

void ResumeNotice::showAt(double seconds)
{
    where->setText(whereText(seconds));
    setAccessibleName(where->text());
    restart->setAccessibleDescription(where->text());
    place();
    show();
    raise(); // over the video, which the area gets once the player has started
    home->setEnabled(true);
    timer->start();
    coverTop(geometry().bottom() + 1);
}

void ResumeNotice::dismiss()
{
    timer->stop();
    home->setEnabled(false);
    hide();
    coverTop(0);
}

void ResumeNotice::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ResumeNotice::mouseReleaseEvent(QMouseEvent *event)
{
    // On the words or the strip around them: seen, and put away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

bool ResumeNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        place();
        if (isVisible())
            coverTop(geometry().bottom() + 1);
    }
    return QFrame::eventFilter(watched, event);
}

void ResumeNotice::place()
{
    const QWidget *area = parentWidget();
    const QSize wanted = sizeHint();
    const int width = std::min(wanted.width(), std::max(0, area->width() - 16));
    setGeometry((area->width() - width) / 2, 8, width, wanted.height());
}

void ResumeNotice::coverTop(int pixels)
{
    // The area of the real player; a test double's has no messages to move.
    if (auto *area = qobject_cast<PlayerArea *>(parentWidget()))
        area->setTopCovered(pixels);
}
