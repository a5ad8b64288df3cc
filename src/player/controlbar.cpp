#include "controlbar.h"
#include "elidedtext.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>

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

// The buttons' symbols, drawn at whatever size and scale they are asked for: light on
// the dark bar whatever the icon theme, and no theme lookup while the window starts.
class Glyph : public QIconEngine
{
public:
    enum Kind { Play, Pause, Volume, Muted, Previous, Next, FullScreen, LeaveFullScreen, Tracks };
    explicit Glyph(Kind kind) : kind(kind) {}

    QIconEngine *clone() const override { return new Glyph(kind); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // A square of 16 units in the middle of rect.
        const qreal side = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 16, side / 16);
        const QColor ink = mode == QIcon::Disabled ? QColor(255, 255, 255, 110) : QColor(Qt::white);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        switch (kind) {
        case Play:
            painter->drawPolygon(QPolygonF({{4, 2.5}, {13.5, 8}, {4, 13.5}}));
            break;
        case Pause:
            painter->drawRect(QRectF(3.5, 3, 3, 10));
            painter->drawRect(QRectF(9.5, 3, 3, 10));
            break;
        case Previous:
            painter->drawRect(QRectF(2.5, 3, 2, 10));
            painter->drawPolygon(QPolygonF({{13.5, 3}, {5, 8}, {13.5, 13}}));
            break;
        case Next:
            painter->drawRect(QRectF(11.5, 3, 2, 10));
            painter->drawPolygon(QPolygonF({{2.5, 3}, {11, 8}, {2.5, 13}}));
            break;
        case FullScreen:
        case LeaveFullScreen: {
            // Four corners, pointing out (enter) or in (leave).
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            const qreal a = kind == FullScreen ? 2.5 : 6, b = kind == FullScreen ? 6 : 2.5;
            for (const QPointF sign : {QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(-1, -1)}) {
                const auto at = [sign](qreal x, qreal y) { return QPointF(8 + sign.x() * (x - 8), 8 + sign.y() * (y - 8)); };
                painter->drawPolyline(QPolygonF({at(a, b), at(a, a), at(b, a)}));
            }
            break;
        }
        case Tracks:
            // A subtitle box: its frame, two lines of text inside.
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(ink, 1));
            painter->drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawRect(QRectF(4, 7, 3, 2));
            painter->drawRect(QRectF(8, 7, 4, 2));
            painter->drawRect(QRectF(4, 10, 8, 2));
            break;
        case Volume:
        case Muted: {
            painter->drawPolygon(QPolygonF({{1.5, 6}, {4.5, 6}, {8.5, 2.5}, {8.5, 13.5}, {4.5, 10}, {1.5, 10}}));
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
            if (kind == Muted) {
                painter->drawLine(QPointF(10.5, 5.5), QPointF(15, 10.5));
                painter->drawLine(QPointF(15, 5.5), QPointF(10.5, 10.5));
            } else {
                painter->drawArc(QRectF(6, 5, 5, 6), -60 * 16, 120 * 16);
                painter->drawArc(QRectF(5, 2.5, 9.5, 11), -60 * 16, 120 * 16);
            }
            break;
        }
        }
        painter->restore();
    }

    // Drawn on a transparent pixmap: Qt's default leaves it uninitialised. At a scale
    // above 1 Qt asks for the size in device pixels.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

private:
    Kind kind;
};

QIcon glyph(Glyph::Kind kind)
{
    return QIcon(new Glyph(kind));
}

// The bars' style: a left click puts the knob where it was clicked (and holds it there
// for a drag), where the usual styles move it one page towards the click: 10 s on the
// seek bar, which on a short file skips to the next entry.
class ClickToJumpStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        const int value = QProxyStyle::styleHint(hint, option, widget, returnData);
        return hint == SH_Slider_AbsoluteSetButtons ? value | Qt::LeftButton : value;
    }
};

// What the menu says for a track: its number, language, title and where it came from.
// The title is the file's (or the name of the file beside it): shortened, and its
// ampersands shown as such rather than read as mnemonics.
QString trackLabel(const Track &track)
{
    QString label = QString::number(track.id);
    if (!track.language.isEmpty())
        label += QStringLiteral(" [%1]").arg(elidedText(track.language, 16));
    if (!track.title.isEmpty())
        label += u' ' + elidedText(track.title, 60);
    if (track.external)
        label += QStringLiteral("（外挂）");
    return label.replace(u'&', QStringLiteral("&&"));
}

// The speeds the menu offers.
constexpr double Speeds[] = {0.5, 0.75, 1, 1.25, 1.5, 2};

} // namespace

ControlBar::ControlBar(QWidget *parent)
    : QWidget(parent)
    , previousButton(new QToolButton(this))
    , pauseButton(new QToolButton(this))
    , nextButton(new QToolButton(this))
    , seekBar(new QSlider(Qt::Horizontal, this))
    , time(new QLabel(this))
    , muteButton(new QToolButton(this))
    , volumeBar(new QSlider(Qt::Horizontal, this))
    , tracksButton(new QToolButton(this))
    , fullScreenButton(new QToolButton(this))
    , moreButton(new QToolButton(this))
{
    // Light controls on the dark bar, in the window's font and at its scale: sizes
    // follow from the font, not from pixels.
    QPalette light = palette();
    light.setColor(QPalette::WindowText, Qt::white);
    light.setColor(QPalette::ButtonText, Qt::white);
    setPalette(light);

    setAccessibleName(QStringLiteral("播放控制"));
    moreButton->setText(QStringLiteral("⋯"));
    moreButton->setToolTip(QStringLiteral("更多"));
    moreButton->setPopupMode(QToolButton::InstantPopup);
    moreButton->hide();
    tracksButton->setIcon(glyph(Glyph::Tracks));
    tracksButton->setToolTip(QStringLiteral("音轨、字幕和速度"));
    tracksButton->setPopupMode(QToolButton::InstantPopup);
    // A button under the pointer or pressed is drawn on a panel of the palette's button
    // colour, light in most styles: the white symbol would vanish into it, and a button
    // whose menu was used with the mouse stays so until the pointer comes back.
    QPalette dark = light;
    dark.setColor(QPalette::Button, QColor(70, 70, 70));
    for (QToolButton *button : {previousButton, pauseButton, nextButton, muteButton, tracksButton, fullScreenButton, moreButton}) {
        button->setPalette(dark);
        button->setAutoRaise(true);
        // Reached with Tab, not by a click: a click leaves the focus in the player
        // area, whose keys go to mpv.
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }
    previousButton->setIcon(glyph(Glyph::Previous));
    previousButton->setToolTip(QStringLiteral("上一个"));
    nextButton->setIcon(glyph(Glyph::Next));
    nextButton->setToolTip(QStringLiteral("下一个"));
    // The arrows move the seek bar 5 s, as mpv's own ← and → do, and the volume 5 %.
    seekBar->setFocusPolicy(Qt::TabFocus);
    seekBar->installEventFilter(this);
    seekBar->setToolTip(QStringLiteral("进度"));
    seekBar->setMouseTracking(true); // the time under the pointer (showTimeUnder)
    seekBar->setSingleStep(5000);
    seekBar->setPageStep(10000);
    volumeBar->setFocusPolicy(Qt::TabFocus);
    volumeBar->installEventFilter(this);
    volumeBar->setToolTip(QStringLiteral("音量"));
    volumeBar->setRange(0, 100);
    volumeBar->setSingleStep(5);
    volumeBar->setPageStep(10);
    volumeBar->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    time->setToolTip(QStringLiteral("已播放 / 总长"));
    // A child made after the bars, so that it is deleted after them.
    auto *jump = new ClickToJumpStyle;
    jump->setParent(this);
    seekBar->setStyle(jump);
    volumeBar->setStyle(jump);

    auto *row = new QHBoxLayout(this);
    const int gap = fontMetrics().height() / 3;
    row->setContentsMargins(gap, gap, gap, gap);
    row->setSpacing(gap);
    row->addWidget(previousButton);
    row->addWidget(pauseButton);
    row->addWidget(nextButton);
    row->addWidget(seekBar, 1);
    row->addWidget(time);
    row->addWidget(muteButton);
    row->addWidget(volumeBar);
    row->addWidget(tracksButton);
    row->addWidget(fullScreenButton);
    row->addWidget(moreButton);

    connect(pauseButton, &QToolButton::clicked, this, [this] { emit pauseRequested(!paused); });
    connect(muteButton, &QToolButton::clicked, this, [this] { emit muteRequested(!muted); });
    connect(previousButton, &QToolButton::clicked, this, &ControlBar::previousRequested);
    connect(nextButton, &QToolButton::clicked, this, &ControlBar::nextRequested);
    connect(fullScreenButton, &QToolButton::clicked, this, &ControlBar::fullScreenRequested);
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
    setFullScreen(false);
    showTime();
}

void ControlBar::setFullScreen(bool fullScreen)
{
    fullScreenButton->setIcon(glyph(fullScreen ? Glyph::LeaveFullScreen : Glyph::FullScreen));
    fullScreenButton->setToolTip(fullScreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏"));
    nameForScreenReaders();
}

void ControlBar::attach(Player &player)
{
    this->player = &player;
    // The state first: the player reports only changes, and the volume it starts with
    // (100) is no change.
    setPaused(player.isPaused());
    setDuration(player.duration());
    setPosition(player.position());
    setVolume(player.volume());
    setMuted(player.isMuted());
    connect(&player, &Player::pausedChanged, this, &ControlBar::setPaused);
    connect(&player, &Player::positionChanged, this, &ControlBar::setPosition);
    connect(&player, &Player::durationChanged, this, &ControlBar::setDuration);
    connect(&player, &Player::volumeChanged, this, &ControlBar::setVolume);
    connect(&player, &Player::mutedChanged, this, &ControlBar::setMuted);

    // What the player then does comes back as a report.
    connect(this, &ControlBar::pauseRequested, &player, &Player::setPaused);
    connect(this, &ControlBar::muteRequested, &player, &Player::setMuted);
    connect(this, &ControlBar::seekRequested, &player, &Player::setPosition);
    connect(this, &ControlBar::volumeRequested, &player, &Player::setVolume);
    connect(this, &ControlBar::speedRequested, &player, &Player::setSpeed);
    connect(this, &ControlBar::trackRequested, &player, &Player::setTrack);
    // What the window around the player answers: the list, full screen.
    connect(this, &ControlBar::previousRequested, &player, &Player::previousRequested);
    connect(this, &ControlBar::nextRequested, &player, &Player::nextRequested);
    connect(this, &ControlBar::fullScreenRequested, &player, &Player::fullScreenRequested);
    setFullScreen(player.isFullScreen());
    connect(&player, &Player::fullScreenChanged, this, &ControlBar::setFullScreen);
}

void ControlBar::setPaused(bool isPaused)
{
    paused = isPaused;
    pauseButton->setIcon(glyph(paused ? Glyph::Play : Glyph::Pause));
    pauseButton->setToolTip(paused ? QStringLiteral("播放") : QStringLiteral("暂停"));
    nameForScreenReaders();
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
    muteButton->setIcon(glyph(muted ? Glyph::Muted : Glyph::Volume));
    muteButton->setToolTip(muted ? QStringLiteral("取消静音") : QStringLiteral("静音"));
    nameForScreenReaders();
}

bool ControlBar::isInUse() const
{
    return seekBar->isSliderDown() || volumeBar->isSliderDown() || (moreMenu && moreMenu->isVisible())
        || (tracksMenu && tracksMenu->isVisible()) || (itemsMenu && itemsMenu->isVisible());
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

void ControlBar::showTimeUnder(QPoint at)
{
    // Where a click would put the knob: the knob's centre runs from half its length in
    // from one end of the bar to half its length in from the other.
    if (duration <= 0)
        return;
    const int knob = seekBar->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, seekBar);
    const int span = std::max(1, seekBar->width() - knob);
    const double share = std::clamp(double(at.x() - knob / 2) / span, 0.0, 1.0);
    QToolTip::showText(seekBar->mapToGlobal(at), formatTime(share * duration), seekBar);
}

void ControlBar::nameForScreenReaders()
{
    // Each control is named as its tip says what it does now.
    for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->toolTip().isEmpty())
            control->setAccessibleName(control->toolTip());
    }
}

void ControlBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fold();
}

void ControlBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    makeMenus();
}

void ControlBar::fold()
{
    // Folding order: what is least needed on a small bar goes first. The seek bar
    // keeps at least room for a few digits.
    const QList<QWidget *> order = {volumeBar, tracksButton, muteButton, time, fullScreenButton, previousButton, nextButton};
    for (QWidget *w : order)
        w->setVisible(true);
    const QMargins margins = layout()->contentsMargins();
    const int gap = layout()->spacing();
    const int seekLeast = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    const auto needed = [&](bool withMore) {
        int sum = margins.left() + margins.right() + seekLeast;
        int shown = 1;
        for (QWidget *w : std::initializer_list<QWidget *>{previousButton, pauseButton, nextButton, time, muteButton,
                                                            volumeBar, tracksButton, fullScreenButton}) {
            if (w->isVisibleTo(this)) {
                sum += w == volumeBar ? volumeBar->minimumSizeHint().width() * 3 : w->sizeHint().width();
                ++shown;
            }
        }
        if (withMore) {
            sum += moreButton->sizeHint().width();
            ++shown;
        }
        return sum + gap * (shown - 1);
    };
    folded.clear();
    for (QWidget *w : order) {
        if (needed(!folded.isEmpty()) <= width())
            break;
        w->setVisible(false);
        folded.append(w);
    }
    moreButton->setVisible(!folded.isEmpty());
    if (isVisible())
        makeMenus();
}

void ControlBar::makeTracksMenu()
{
    if (tracksMenu)
        return;
    tracksMenu = new QMenu(QStringLiteral("音轨、字幕和速度"), tracksButton);
    connect(tracksMenu, &QMenu::aboutToShow, this, &ControlBar::fillTracksMenu);
    tracksButton->setMenu(tracksMenu);
}

void ControlBar::makeMenus()
{
    makeTracksMenu();
    if (!moreMenu && !folded.isEmpty()) {
        moreMenu = new QMenu(moreButton);
        connect(moreMenu, &QMenu::aboutToShow, this, &ControlBar::fillMoreMenu);
        moreButton->setMenu(moreMenu);
    }
}

void ControlBar::fillMoreMenu()
{
    // The folded controls, as actions that ask what the controls would.
    moreMenu->clear();
    addItems(moreMenu, folded);
}

void ControlBar::popupItems(QPoint globalPosition)
{
    makeTracksMenu();
    if (!itemsMenu)
        itemsMenu = new QMenu(this);
    itemsMenu->clear();
    addItems(itemsMenu, {pauseButton, previousButton, nextButton, muteButton, volumeBar, tracksButton, fullScreenButton});
    itemsMenu->popup(globalPosition);
}

void ControlBar::addItems(QMenu *menu, const QList<QWidget *> &controls)
{
    if (controls.contains(pauseButton))
        connect(menu->addAction(pauseButton->toolTip()), &QAction::triggered, this,
                [this] { emit pauseRequested(!paused); });
    if (controls.contains(previousButton))
        connect(menu->addAction(QStringLiteral("上一个")), &QAction::triggered, this, &ControlBar::previousRequested);
    if (controls.contains(nextButton))
        connect(menu->addAction(QStringLiteral("下一个")), &QAction::triggered, this, &ControlBar::nextRequested);
    if (controls.contains(muteButton))
        connect(menu->addAction(muted ? QStringLiteral("取消静音") : QStringLiteral("静音")), &QAction::triggered,
                this, [this] { emit muteRequested(!muted); });
    if (controls.contains(volumeBar)) {
        connect(menu->addAction(QStringLiteral("音量加大")), &QAction::triggered, this,
                [this] { emit volumeRequested(std::min(100.0, volumeBar->value() + 10.0)); });
        connect(menu->addAction(QStringLiteral("音量减小")), &QAction::triggered, this,
                [this] { emit volumeRequested(std::max(0.0, volumeBar->value() - 10.0)); });
    }
    if (controls.contains(tracksButton))
        menu->addMenu(tracksMenu); // filled in turn when it opens
    if (controls.contains(fullScreenButton))
        connect(menu->addAction(fullScreenButton->toolTip()), &QAction::triggered, this,
                &ControlBar::fullScreenRequested);
}

void ControlBar::fillTracksMenu()
{
    //   音轨            (a heading)
    //   ● 1 [jpn]
    //   ○ 2 [chi] 国语
    //   ---
    //   字幕
    //   ○ 关闭
    //   ● 3 [chi]（外挂）
    //   ---
    //   速度
    //   ○ 0.5× ... ● 1× ... ○ 2×
    tracksMenu->clear();
    qDeleteAll(tracksMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    const QList<Track> tracks = player ? player->tracks() : QList<Track>();
    const auto heading = [this](const QString &text) { tracksMenu->addAction(text)->setEnabled(false); };
    // One checkable action in an exclusive group.
    const auto choice = [this](QActionGroup *group, const QString &text, bool checked) {
        QAction *action = tracksMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        action->setActionGroup(group);
        return action;
    };
    for (const Track::Kind kind : {Track::Kind::Audio, Track::Kind::Subtitle}) {
        const bool audio = kind == Track::Kind::Audio;
        heading(audio ? QStringLiteral("音轨") : QStringLiteral("字幕"));
        auto *group = new QActionGroup(tracksMenu);
        bool any = false, anySelected = false;
        for (const Track &track : tracks) {
            if (track.kind != kind)
                continue;
            any = true;
            anySelected = anySelected || track.selected;
        }
        if (!audio) {
            connect(choice(group, QStringLiteral("关闭"), !anySelected), &QAction::triggered, this,
                    [this] { emit trackRequested(Track::Kind::Subtitle, 0); });
        } else if (!any) {
            tracksMenu->addAction(QStringLiteral("（没有音轨）"))->setEnabled(false);
        }
        for (const Track &track : tracks) {
            if (track.kind != kind)
                continue;
            connect(choice(group, trackLabel(track), track.selected), &QAction::triggered, this,
                    [this, kind, id = track.id] { emit trackRequested(kind, id); });
        }
        tracksMenu->addSeparator();
    }
    heading(QStringLiteral("速度"));
    auto *group = new QActionGroup(tracksMenu);
    const double current = player ? player->speed() : 1.0;
    for (const double speed : Speeds) {
        connect(choice(group, QStringLiteral("%1×").arg(speed), qAbs(current - speed) < 0.001), &QAction::triggered,
                this, [this, speed] { emit speedRequested(speed); });
    }
}

QList<QWidget *> ControlBar::tabOrder() const
{
    QList<QWidget *> controls;
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget *control = layout()->itemAt(i)->widget();
        if (control && (control->focusPolicy() & Qt::TabFocus))
            controls.append(control);
    }
    return controls;
}

bool ControlBar::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(watched);
    if (!control || control->parentWidget() != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update(); // the focus ring, drawn by the bar around the control
        break;
    case QEvent::MouseMove:
        if (control == seekBar)
            showTimeUnder(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // A focused control's keys act on it, before the window's shortcuts (Home
        // restarts the entry while the resume notice shows) and never reach mpv through
        // the player area: Space and Enter press a button, the arrows, PageUp/PageDown
        // and Home/End move a bar. Other keys go on to the area as before (m, f, 9, 0…).
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool moves = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up
            || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown
            || key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
        const bool presses = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        auto *button = qobject_cast<QToolButton *>(control);
        if (!plain || !(moves || (presses && button)))
            break;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the key comes as a key press, not as a shortcut
            return true;
        }
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (button->menu())
                button->showMenu();
            else
                button->click();
            return true;
        }
        if (button && !presses && key->key() != Qt::Key_Left && key->key() != Qt::Key_Right)
            return true; // Up, Down and the rest: nothing to do on a button, and not mpv's
        // The control's own handling: a button presses on Space and moves the focus
        // on Left/Right, a bar moves its knob.
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ControlBar::paintEvent(QPaintEvent *)
{
    // Translucent over the video, so that the picture still shows through.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 170));
    // The focused control in a light ring: the styles' own focus marks are dark, or
    // absent on raised-on-hover buttons.
    QWidget *focused = focusWidget();
    if (focused && focused->hasFocus() && focused->parentWidget() == this && focused->isVisible()) {
        const int width = std::max(2, fontMetrics().height() / 8);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(120, 190, 255), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(focused->geometry().adjusted(-width, -width, width, width)), width * 1.5,
                                width * 1.5);
    }
}
