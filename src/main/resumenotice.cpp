#include "resumenotice.h"

#include "controlbar.h"

#include <QEvent>
#include <QShortcut>
#include <QTimer>

ResumeNotice::ResumeNotice(QWidget *area, QWidget *window)
    : QPushButton(area)
    , home(new QShortcut(QKeySequence(Qt::Key_Home), window))
    , timer(new QTimer(this))
{
    setAccessibleName(QStringLiteral("从头播放"));
    setToolTip(QStringLiteral("从头播放（Home）"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Light text on the dark area, drawn as a flat label-like button.
    setFlat(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Button, QColor(40, 40, 40));
    colours.setColor(QPalette::Window, QColor(40, 40, 40));
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);
    hide();

    // Home is the list's "first entry" too: it means the start only while this shows.
    home->setContext(Qt::WindowShortcut);
    home->setEnabled(false);
    connect(home, &QShortcut::activated, this, &QPushButton::click);
    connect(this, &QPushButton::clicked, this, [this] {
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
    return QStringLiteral("从 %1 继续播放 · 从头播放").arg(ControlBar::formatTime(seconds));
}

void ResumeNotice::showAt(double seconds)
{
    setText(textFor(seconds));
    setAccessibleDescription(QStringLiteral("从 %1 继续播放").arg(ControlBar::formatTime(seconds)));
    place();
    show();
    raise(); // over the video, which the area gets once the player has started
    home->setEnabled(true);
    timer->start();
}

void ResumeNotice::dismiss()
{
    timer->stop();
    home->setEnabled(false);
    hide();
}

bool ResumeNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QPushButton::eventFilter(watched, event);
}

void ResumeNotice::place()
{
    const QWidget *area = parentWidget();
    const QSize wanted = sizeHint();
    const int width = std::min(wanted.width(), std::max(0, area->width() - 16));
    setGeometry((area->width() - width) / 2, 8, width, wanted.height());
}
