#include "controlbar.h"
#include "elidedtext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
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

// The play mode's symbol, drawn as the other buttons' are (see Glyph).
class ModeGlyph : public QIconEngine
{
public:
    explicit ModeGlyph(PlayMode mode) : mode(mode) {}

    QIconEngine *clone() const override { return new ModeGlyph(mode); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode iconMode, QIcon::State) override
    {
        const qreal side = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 16, side / 16);
        const QColor ink = iconMode == QIcon::Disabled ? QColor(255, 255, 255, 110) : QColor(Qt::white);
        // Two units wide on whole units: strokes as solid as the other buttons' shapes.
        painter->setPen(QPen(ink, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        const auto head = [&](QPointF tip, qreal dx) { // a filled arrowhead pointing along x
            painter->save();
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawPolygon(QPolygonF({tip, tip + QPointF(-dx, -2.5), tip + QPointF(-dx, 2.5)}));
            painter->restore();
        };
        switch (mode) {
        case PlayMode::InOrder:
        case PlayMode::RepeatOne:
            // A loop: along the top to the right, back along the bottom to the left.
            painter->drawPolyline(QPolygonF({{3, 10}, {3, 5}, {11, 5}}));
            head({15, 5}, 4);
            painter->drawPolyline(QPolygonF({{13, 6}, {13, 11}, {5, 11}}));
            head({1, 11}, -4);
            if (mode == PlayMode::RepeatOne)
                painter->drawLine(QPointF(8, 7), QPointF(8, 10)); // a "1" inside
            break;
        case PlayMode::Shuffle:
            // Two paths that cross.
            painter->drawPolyline(QPolygonF({{1, 4}, {5, 4}, {10, 12}, {12, 12}}));
            head({16, 12}, 4);
            painter->drawPolyline(QPolygonF({{1, 12}, {5, 12}, {10, 4}, {12, 4}}));
            head({16, 4}, 4);
            break;
        case PlayMode::StopAfter:
            // Up to a bar, and no further.
            painter->drawLine(QPointF(1, 8), QPointF(9, 8));
            head({13, 8}, 4);
            painter->drawLine(QPointF(14, 3), QPointF(14, 13));
            break;
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode iconMode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), iconMode, state);
        return pixmap;
    }

private:
    PlayMode mode;
};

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
// The title is the file's (or the name of the file beside it), shortened. As menu text
// its ampersands are doubled, so that they show rather than make mnemonics.
QString trackLabel(const Track &track)
{
    QString label = QString::number(track.id);
    // A language by its Chinese name; a tag that names none known here as it is, in
    // brackets.
    const QString language = ControlBar::languageName(track.language);
    if (!language.isEmpty())
        label += u' ' + (language == track.language ? QStringLiteral("[%1]").arg(elidedText(language, 16)) : language);
    if (!track.title.isEmpty())
        label += u' ' + elidedText(track.title, 60);
    if (track.external)
        label += QStringLiteral("（外挂）");
    return label;
}

// The Chinese names of the languages tracks are most often tagged with.
struct LanguageName
{
    QLocale::Language language;
    const char16_t *name;
};
constexpr LanguageName LanguageNames[] = {
    {QLocale::Chinese, u"国语"},       {QLocale::Cantonese, u"粤语"},    {QLocale::English, u"英语"},
    {QLocale::Japanese, u"日语"},      {QLocale::Korean, u"韩语"},       {QLocale::French, u"法语"},
    {QLocale::German, u"德语"},        {QLocale::Spanish, u"西班牙语"},  {QLocale::Italian, u"意大利语"},
    {QLocale::Portuguese, u"葡萄牙语"}, {QLocale::Russian, u"俄语"},      {QLocale::Thai, u"泰语"},
    {QLocale::Vietnamese, u"越南语"},  {QLocale::Arabic, u"阿拉伯语"},   {QLocale::Hindi, u"印地语"},
    {QLocale::Indonesian, u"印尼语"},  {QLocale::Malay, u"马来语"},      {QLocale::Dutch, u"荷兰语"},
    {QLocale::Swedish, u"瑞典语"},     {QLocale::Danish, u"丹麦语"},     {QLocale::NorwegianBokmal, u"挪威语"},
    {QLocale::NorwegianNynorsk, u"挪威语"}, {QLocale::Finnish, u"芬兰语"}, {QLocale::Polish, u"波兰语"},
    {QLocale::Czech, u"捷克语"},       {QLocale::Hungarian, u"匈牙利语"}, {QLocale::Greek, u"希腊语"},
    {QLocale::Turkish, u"土耳其语"},   {QLocale::Hebrew, u"希伯来语"},   {QLocale::Ukrainian, u"乌克兰语"},
    {QLocale::Persian, u"波斯语"},     {QLocale::Filipino, u"菲律宾语"},
    {QLocale::Romanian, u"罗马尼亚语"}, {QLocale::Tibetan, u"藏语"},      {QLocale::Mongolian, u"蒙古语"},
    {QLocale::Latin, u"拉丁语"},
};

// What screen readers get for a control of the bar that switches something on and off
// (pause, mute): a check box, named by what it switches whatever its tip says a click
// would do now, checked while that is on.
class ToggleAccessible : public QAccessibleWidget
{
public:
    ToggleAccessible(QToolButton *button, std::function<bool()> isOn)
        : QAccessibleWidget(button, QAccessible::CheckBox), isOn(std::move(isOn))
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = isOn();
        return state;
    }
    // The tip would say the opposite of the state half of the time: no description.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Description ? QString() : QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction() || action == toggleAction())
            static_cast<QToolButton *>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    std::function<bool()> isOn;
};

// The seek bar for screen readers: the position the knob shows, in whole seconds (its
// milliseconds, read out, were a long number), and the time as its description
// ("1:02 / 10:00"). The player's reports move only the knob (see
// ControlBar::showOnSeekBar): its value, and so what screen readers are told of, changes
// when the user moves it.
class SeekAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    SeekAccessible(QSlider *slider, std::function<QString()> timeText)
        : QAccessibleWidget(slider, QAccessible::Slider), timeText(std::move(timeText))
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Description ? timeText() : QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->sliderPosition() / 1000; }
    // As the user would move it: the player is asked to go there.
    void setCurrentValue(const QVariant &value) override { slider()->setValue(value.toInt() * 1000); }
    QVariant maximumValue() const override { return slider()->maximum() / 1000; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return slider()->singleStep() / 1000; }

private:
    QSlider *slider() const { return static_cast<QSlider *>(widget()); }

    std::function<QString()> timeText;
};

// The time beside the seek bar for screen readers: its text ("0:31 / 10:00") as text
// to read, under its name 已播放 / 总长. Its changes are not told: they come many
// times a second.
class TimeAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TimeAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Read only, with no selection and no cursor.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    using QAccessibleWidget::text;

private:
    QString shown() const { return static_cast<QLabel *>(widget())->text(); }
};

// A choice of the tracks menu for screen readers: what Qt gives a menu item, named by
// the action's tip, which says its kind ("音轨 1 日语", "字幕 关闭", "速度 1.5×"): the
// headings above the choices are not items a screen reader stops on.
class ChoiceAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ChoiceAccessible(QAction *action, QMenu *menu) : action(action), menu(menu) {}

    bool isValid() const override { return action && menu; }
    QObject *object() const override { return action; }
    QWindow *window() const override { return menu->windowHandle(); }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(menu); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? action->toolTip() : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const QRect at = menu->actionGeometry(action);
        return QRect(menu->mapToGlobal(at.topLeft()), at.size());
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !menu->isVisible() || !action->isVisible();
        state.focusable = true;
        state.focused = menu->activeAction() == action;
        state.disabled = !action->isEnabled();
        state.checkable = action->isCheckable();
        state.checked = action->isChecked();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && action->isEnabled())
            action->trigger();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QAction> action;
    QPointer<QMenu> menu;
};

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
    , modeButton(new QToolButton(this))
    , moreButton(new QToolButton(this))
{
    ready = true;
    // Before anything asks for the controls' interfaces (the names set below do).
    [[maybe_unused]] static const bool accessibleInstalled =
        (QAccessible::installFactory(&ControlBar::accessibleFor), true);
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
    // A step of the keys (or of a screen reader) goes from where the knob shows the
    // player to be, which the slider's value, where the user last put it, lags: the
    // slider lets the position be set again here, before it becomes the value.
    connect(seekBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        const int from = seekShown;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            seekBar->setSliderPosition(from + seekBar->singleStep());
            break;
        case QAbstractSlider::SliderSingleStepSub:
            seekBar->setSliderPosition(from - seekBar->singleStep());
            break;
        case QAbstractSlider::SliderPageStepAdd:
            seekBar->setSliderPosition(from + seekBar->pageStep());
            break;
        case QAbstractSlider::SliderPageStepSub:
            seekBar->setSliderPosition(from - seekBar->pageStep());
            break;
        default:
            break;
        }
    });
    connect(seekBar, &QSlider::valueChanged, this, [this](int ms) {
        if (updating)
            return;
        seekShown = ms;
        emit seekRequested(ms / 1000.0);
        // The user moved it: the new time is the bar's description now. (Qt 6.4's AT-SPI
        // bridge sends this change without the text, which Orca 43 then cannot say; it
        // says the value, in seconds, and reads the description on focus and when asked.)
        QAccessibleEvent moved(seekBar, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&moved);
    });
    connect(volumeBar, &QSlider::valueChanged, this, [this](int percent) {
        if (!updating)
            emit volumeRequested(percent);
    });

    // The play mode: after the other controls in the Tab order, before ⋯.
    modeButton->setObjectName(QStringLiteral("playMode"));
    modeButton->setAutoRaise(true);
    modeButton->setFocusPolicy(Qt::TabFocus);
    modeButton->installEventFilter(this);
    row->insertWidget(row->indexOf(moreButton), modeButton);
    connect(modeButton, &QToolButton::clicked, this, &ControlBar::playModeRequested);

    setPaused(false);
    setMuted(false);
    setFullScreen(false);
    setPlayMode(PlayMode::InOrder);
    showTime();
}

void ControlBar::setPlayMode(PlayMode mode)
{
    modeButton->setIcon(QIcon(new ModeGlyph(mode)));
    // The name says the mode, the description what it does: both change with it.
    const QString name = QStringLiteral("播放模式：") + PlayModes::name(mode);
    modeButton->setToolTip(name);
    modeButton->setAccessibleName(name);
    modeButton->setAccessibleDescription(PlayModes::description(mode));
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

namespace {

// Tells screen readers that a toggle of the bar is now checked or not.
void tellChecked(QWidget *toggle)
{
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(toggle, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void ControlBar::setPaused(bool isPaused)
{
    const bool changed = paused != isPaused;
    paused = isPaused;
    pauseButton->setIcon(glyph(paused ? Glyph::Play : Glyph::Pause));
    pauseButton->setToolTip(paused ? QStringLiteral("播放") : QStringLiteral("暂停"));
    if (changed)
        tellChecked(pauseButton);
}

void ControlBar::setPosition(double seconds)
{
    position = seconds;
    // While the user drags, the knob stays under the pointer.
    if (!seekBar->isSliderDown())
        showOnSeekBar(sliderValue(seconds, 1000));
    showTime();
}

void ControlBar::showOnSeekBar(int ms)
{
    // The knob moves, the value stays: Qt tells screen readers of every change of a
    // slider's value, and the player reports its position many times a second.
    seekShown = std::clamp(ms, seekBar->minimum(), seekBar->maximum());
    updating = true;
    seekBar->setTracking(false); // a position that does not become the value
    seekBar->setSliderPosition(seekShown);
    seekBar->setTracking(true);
    updating = false;
}

void ControlBar::setDuration(double seconds)
{
    duration = seconds;
    // A new range (a new file) sets the value too: where the knob is. Told to screen
    // readers once, as the file changes.
    updating = true;
    seekBar->setRange(0, sliderValue(seconds, 1000));
    seekBar->setValue(sliderValue(position, 1000));
    updating = false;
    seekShown = seekBar->value();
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
    const bool changed = muted != isMuted;
    muted = isMuted;
    muteButton->setIcon(glyph(muted ? Glyph::Muted : Glyph::Volume));
    muteButton->setToolTip(muted ? QStringLiteral("取消静音") : QStringLiteral("静音"));
    if (changed)
        tellChecked(muteButton);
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
    // Each control is named as its tip says what it does now; the toggles keep one name
    // and say their state (see accessibleFor()). A name set again is told again: only
    // a change is set.
    for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QString name = control == pauseButton ? QStringLiteral("暂停")
            : control == muteButton                 ? QStringLiteral("静音")
                                                    : control->toolTip();
        if (!name.isEmpty() && control->accessibleName() != name)
            control->setAccessibleName(name);
    }
}

QString ControlBar::languageName(const QString &tag)
{
    // A language code of two or three letters (ISO 639-1, -2/B, -2/T: "zh", "chi",
    // "zho"), maybe followed by a region or script ("pt-BR", "zh_Hant").
    const QString code = tag.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    const QLocale::Language language = code.size() == 2 || code.size() == 3 ? QLocale::codeToLanguage(code)
                                                                            : QLocale::AnyLanguage;
    for (const LanguageName &known : LanguageNames) {
        if (known.language == language)
            return QString::fromUtf16(known.name);
    }
    return tag;
}

QAccessibleInterface *ControlBar::accessibleFor(const QString &, QObject *object)
{
    // A choice of a bar's tracks menu.
    if (auto *action = qobject_cast<QAction *>(object)) {
        auto *menu = qobject_cast<QMenu *>(action->parent());
        auto *button = menu ? menu->parentWidget() : nullptr;
        auto *bar = button ? qobject_cast<ControlBar *>(button->parentWidget()) : nullptr;
        if (bar && bar->ready && menu == bar->tracksMenu && action->isCheckable())
            return new ChoiceAccessible(action, menu);
        return nullptr;
    }
    // One of a bar's controls, once they all exist.
    auto *control = qobject_cast<QWidget *>(object);
    auto *bar = control ? qobject_cast<ControlBar *>(control->parentWidget()) : nullptr;
    if (!bar || !bar->ready)
        return nullptr;
    if (control == bar->pauseButton)
        return new ToggleAccessible(bar->pauseButton, [bar] { return bar->paused; });
    if (control == bar->muteButton)
        return new ToggleAccessible(bar->muteButton, [bar] { return bar->muted; });
    if (control == bar->seekBar) {
        return new SeekAccessible(bar->seekBar, [bar] {
            return formatTime(bar->seekBar->sliderPosition() / 1000.0) + QStringLiteral(" / ") + formatTime(bar->duration);
        });
    }
    if (control == bar->time)
        return new TimeAccessible(bar->time);
    return nullptr;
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
    const QList<QWidget *> order = {volumeBar, modeButton, tracksButton, muteButton, time, fullScreenButton, previousButton, nextButton};
    for (QWidget *w : order)
        w->setVisible(true);
    const QMargins margins = layout()->contentsMargins();
    const int gap = layout()->spacing();
    const int seekLeast = fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    const auto needed = [&](bool withMore) {
        int sum = margins.left() + margins.right() + seekLeast;
        int shown = 1;
        for (QWidget *w : std::initializer_list<QWidget *>{previousButton, pauseButton, nextButton, time, muteButton,
                                                            volumeBar, tracksButton, fullScreenButton, modeButton}) {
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
    if (folded.contains(modeButton))
        connect(moreMenu->addAction(modeButton->toolTip()), &QAction::triggered, this, &ControlBar::playModeRequested);
}

void ControlBar::fillTracksMenu()
{
    //   音轨            (a heading)
    //   ● 1 日语
    //   ○ 2 国语 国语配音
    //   ---
    //   字幕
    //   ○ 关闭
    //   ● 3 国语（外挂）
    //   ---
    //   速度
    //   ○ 0.5× ... ● 1× ... ○ 2×
    tracksMenu->clear();
    qDeleteAll(tracksMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    const QList<Track> tracks = player ? player->tracks() : QList<Track>();
    const auto heading = [this](const QString &text) { tracksMenu->addAction(text)->setEnabled(false); };
    // One checkable action in an exclusive group. Its tip, which the menu does not show,
    // says its kind before it, for screen readers (see ChoiceAccessible).
    const auto choice = [this](QActionGroup *group, const QString &kind, const QString &text, bool checked) {
        QAction *action = tracksMenu->addAction(QString(text).replace(u'&', QStringLiteral("&&")));
        action->setToolTip(kind + u' ' + text);
        action->setCheckable(true);
        action->setChecked(checked);
        action->setActionGroup(group);
        return action;
    };
    for (const Track::Kind kind : {Track::Kind::Audio, Track::Kind::Subtitle}) {
        const bool audio = kind == Track::Kind::Audio;
        const QString kindName = audio ? QStringLiteral("音轨") : QStringLiteral("字幕");
        heading(kindName);
        auto *group = new QActionGroup(tracksMenu);
        bool any = false, anySelected = false;
        for (const Track &track : tracks) {
            if (track.kind != kind)
                continue;
            any = true;
            anySelected = anySelected || track.selected;
        }
        if (!audio) {
            connect(choice(group, kindName, QStringLiteral("关闭"), !anySelected), &QAction::triggered, this,
                    [this] { emit trackRequested(Track::Kind::Subtitle, 0); });
        } else if (!any) {
            tracksMenu->addAction(QStringLiteral("（没有音轨）"))->setEnabled(false);
        }
        for (const Track &track : tracks) {
            if (track.kind != kind)
                continue;
            connect(choice(group, kindName, trackLabel(track), track.selected), &QAction::triggered, this,
                    [this, kind, id = track.id] { emit trackRequested(kind, id); });
        }
        tracksMenu->addSeparator();
    }
    const QString speedName = QStringLiteral("速度");
    heading(speedName);
    auto *group = new QActionGroup(tracksMenu);
    const double current = player ? player->speed() : 1.0;
    for (const double speed : Speeds) {
        connect(choice(group, speedName, QStringLiteral("%1×").arg(speed), qAbs(current - speed) < 0.001),
                &QAction::triggered, this, [this, speed] { emit speedRequested(speed); });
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
    case QEvent::Wheel:
        // The wheel steps from the slider's value: make it where the knob is first.
        if (control == seekBar && seekBar->value() != seekShown) {
            updating = true;
            seekBar->setValue(seekShown);
            updating = false;
        }
        break;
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
