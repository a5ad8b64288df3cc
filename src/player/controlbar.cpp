#include "controlbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A value the player reports as a double, as the slider's whole number.
int sliderValue(double value, double scale)
{
    if (!std::isfinite(value) || value < 0)
        return 0;
    return int(std::min(value * scale, double(std::numeric_limits<int>::max())));
}

} // namespace

ControlBar::ControlBar(QWidget *parent)
    : QWidget(parent)
    , pauseButton(new QToolButton(this))
    , seekBar(new QSlider(Qt::Horizontal, this))
    , time(new QLabel(this))
    , muteButton(new QToolButton(this))
    , volumeBar(new QSlider(Qt::Horizontal, this))
{
    // Light controls on the dark bar, in the window's font and at its scale: sizes
    // follow from the font, not from pixels.
    QPalette light = palette();
    light.setColor(QPalette::WindowText, Qt::white);
    light.setColor(QPalette::ButtonText, Qt::white);
    setPalette(light);

    pauseButton->setAutoRaise(true);
    pauseButton->setFocusPolicy(Qt::NoFocus);
    muteButton->setAutoRaise(true);
    muteButton->setFocusPolicy(Qt::NoFocus);
    seekBar->setFocusPolicy(Qt::NoFocus);
    seekBar->setToolTip(QStringLiteral("进度"));
    seekBar->setPageStep(10000);
    volumeBar->setFocusPolicy(Qt::NoFocus);
    volumeBar->setToolTip(QStringLiteral("音量"));
    volumeBar->setRange(0, 100);
    volumeBar->setPageStep(10);
    volumeBar->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    time->setToolTip(QStringLiteral("已播放 / 总长"));

    auto *row = new QHBoxLayout(this);
    const int gap = fontMetrics().height() / 3;
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);
    row->addWidget(pauseButton);
    row->addWidget(seekBar, 1);
    row->addWidget(time);
    row->addWidget(muteButton);
    row->addWidget(volumeBar);

    connect(pauseButton, &QToolButton::clicked, this, [this] { emit pauseRequested(!paused); });
    connect(muteButton, &QToolButton::clicked, this, [this] { emit muteRequested(!muted); });
    connect(seekBar, &QSlider::valueChanged, this, [this](int ms) {
        if (!updating)
            emit seekRequested(ms / 1000.0);
    });
    connect(volumeBar, &QSlider::valueChanged, this, [this](int percent) {
        if (!updating)
            emit volumeRequested(percent);
    });

    setPaused(false);
    setMuted(false);
    showTime();
}

void ControlBar::setPaused(bool isPaused)
{
    paused = isPaused;
    pauseButton->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    pauseButton->setToolTip(paused ? QStringLiteral("播放") : QStringLiteral("暂停"));
}

void ControlBar::setPosition(double seconds)
{
    position = seconds;
    // While the user drags, the knob stays under the pointer.
    if (!seekBar->isSliderDown()) {
        updating = true;
        seekBar->setValue(sliderValue(seconds, 1000));
        updating = false;
    }
    showTime();
}

void ControlBar::setDuration(double seconds)
{
    duration = seconds;
    updating = true;
    seekBar->setRange(0, sliderValue(seconds, 1000));
    seekBar->setValue(sliderValue(position, 1000));
    updating = false;
    showTime();
}

void ControlBar::setVolume(double percent)
{
    if (volumeBar->isSliderDown())
        return;
    updating = true;
    volumeBar->setValue(sliderValue(percent, 1));
    updating = false;
}

void ControlBar::setMuted(bool isMuted)
{
    muted = isMuted;
    muteButton->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    muteButton->setToolTip(muted ? QStringLiteral("取消静音") : QStringLiteral("静音"));
}

bool ControlBar::isInUse() const
{
    return seekBar->isSliderDown() || volumeBar->isSliderDown();
}

QString ControlBar::formatTime(double seconds)
{
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

void ControlBar::showTime()
{
    time->setText(formatTime(position) + QStringLiteral(" / ") + formatTime(duration));
}

void ControlBar::paintEvent(QPaintEvent *)
{
    // Translucent over the video, so that the picture still shows through.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 170));
}
