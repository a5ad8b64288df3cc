// The control bar by keyboard alone, in the main window: Tab from the player area walks
// its controls and goes on to the list, a focused control takes its keys (and mpv does
// not), the bar stays up while a control has the focus, and the focus shows on it.
#include "controlbar.h"
#include "playerarea.h"
#include "resumenotice.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace TestSupport;

namespace {

// The test double with the real player area and its bar: what the bar asks comes back
// as the double's state, and what the area would send to mpv is recorded.
class BarPlayer : public FakePlayer
{
public:
    BarPlayer()
        : area(new PlayerArea)
    {
        area->controls()->attach(*this);
        area->attach([this](std::initializer_list<const char *> words) {
            QStringList command;
            for (const char *word : words)
                command.append(QString::fromUtf8(word));
            sentToMpv.append(command.join(u' '));
        }, nullptr);
        area->setControlsAvailable(true);
        updateDuration(60);
        updatePosition(30);
    }
    ~BarPlayer() override { delete area; }

    QWidget *widget() override { return area; }
    PlayerArea *playerArea() const { return area; }

    QStringList sentToMpv;

private:
    QPointer<PlayerArea> area; // adopted by the main window
};

QString roleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible)
        return QStringLiteral("none");
    switch (accessible->role()) {
    case QAccessible::PushButton:
        return QStringLiteral("button");
    case QAccessible::ButtonMenu:
        return QStringLiteral("menu button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::Slider:
        return QStringLiteral("slider");
    case QAccessible::List:
        return QStringLiteral("list");
    default:
        return QString::number(accessible->role());
    }
}

// Where the focus is: the control's accessible name and role, "area" or "list".
QString focusName(BarPlayer *player, QListView *list)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return QStringLiteral("nowhere");
    if (focused == player->widget())
        return QStringLiteral("area");
    if (focused == list)
        return QStringLiteral("list");
    return focused->accessibleName() + u':' + roleName(focused);
}

} // namespace

class TestControlBarFocus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tabWalksTheControlsThenTheList();
    void foldedControlsAreLeftOut();
    void barStaysWhileAControlHasTheFocus();
    void keysActOnTheFocusedControl_data();
    void keysActOnTheFocusedControl();
    void focusShowsOnTheDarkBar();

private:
    void start();
    // Tabs from the player area to the control named `name` (or stays on the area for
    // an empty name, or goes to the list for "list").
    bool focusOn(const QString &name);
    QString state() const;

    std::optional<TemporaryCurrentDir> cwd;
    std::unique_ptr<StartedForm> started;
    BarPlayer *player = nullptr;
    Form1 *form = nullptr;
    ControlBar *bar = nullptr;
};

void TestControlBarFocus::init()
{
    cwd.emplace();
    QVERIFY(cwd->isValid());
}

void TestControlBarFocus::cleanup()
{
    started.reset();
    cwd.reset();
}

void TestControlBarFocus::start()
{
    auto barPlayer = std::make_unique<BarPlayer>();
    player = barPlayer.get();
    started = startForm("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n", std::move(barPlayer));
    QVERIFY2(started->warnings.isEmpty(), qPrintable(started->warnings.join(u'\n')));
    form = started->form.get();
    bar = player->playerArea()->controls();
    // Wide enough for every control of the bar: none is folded.
    form->resize(640, form->height());
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    player->widget()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(focusName(player, form->list()), QStringLiteral("area"));
    // No mouse has moved over the area: the bar is folded away.
    QVERIFY(bar->isHidden());
}

bool TestControlBarFocus::focusOn(const QString &name)
{
    if (name.isEmpty())
        return true;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString now = focusName(player, form->list());
        if (now == name || now.section(u':', 0, 0) == name)
            return true;
    }
    return false;
}

QString TestControlBarFocus::state() const
{
    return QStringLiteral("muted %1, paused %2, volume %3, at %4, row %5")
        .arg(player->isMuted())
        .arg(player->isPaused())
        .arg(player->volume())
        .arg(player->position())
        .arg(form->list()->currentIndex().row());
}

void TestControlBarFocus::tabWalksTheControlsThenTheList()
{
    start();
    QListView *list = form->list();
    const QStringList controls = {
        QStringLiteral("上一个:button"), QStringLiteral("暂停:check box"), QStringLiteral("下一个:button"),
        QStringLiteral("进度:slider"),   QStringLiteral("静音:check box"), QStringLiteral("音量:slider"),
        QStringLiteral("音轨、字幕和速度:menu button"), QStringLiteral("全屏:button"),
        QStringLiteral("播放模式：顺序:button"),
    };

    QStringList forward;
    for (int i = 0; i <= controls.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(focusName(player, list));
        if (i == 0)
            QVERIFY(bar->isVisible()); // Tab brought the bar up
    }
    QCOMPARE(forward, controls + QStringList{QStringLiteral("list")});

    // Back, with the bar gone meanwhile: Shift+Tab from the list brings it up again at
    // its last control.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 5000);
    QStringList backward;
    for (int i = 0; i <= controls.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.append(focusName(player, list));
    }
    QStringList reversed(controls.crbegin(), controls.crend());
    QCOMPARE(backward, reversed + QStringList{QStringLiteral("area")});
    QVERIFY(player->sentToMpv.isEmpty());
}

void TestControlBarFocus::foldedControlsAreLeftOut()
{
    start();
    // A bar too narrow for its controls folds some of them into ⋯.
    QFont large = bar->font();
    large.setPointSizeF(large.pointSizeF() * 3);
    bar->setFont(large);
    player->playerArea()->resize(bar->sizeHint().width() / 2, player->widget()->height());
    QVERIFY(focusOn(QStringLiteral("更多")));
    QWidget *more = QApplication::focusWidget();
    QVERIFY(bar->isVisible());

    // Enter opens its menu: the bar stays under it however long it is open, and the
    // focus comes back to ⋯.
    QTimer *idle = player->playerArea()->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(idle);
    QString menuShown;
    bool barStayed = false;
    QTimer::singleShot(0, this, [&] {
        QWidget *menu = QApplication::activePopupWidget();
        menuShown = menu && !menu->actions().isEmpty() ? menu->actions().first()->text() : QString();
        const int interval = idle->interval();
        QSignalSpy idleEnded(idle, &QTimer::timeout);
        idle->start(0);
        idleEnded.wait();
        idle->setInterval(interval);
        barStayed = bar->isVisible();
        if (menu)
            menu->close();
    });
    QTest::keyClick(more, Qt::Key_Return);
    QCOMPARE(menuShown, QStringLiteral("静音")); // the first folded control, mute
    QVERIFY(barStayed);
    QTRY_COMPARE(QApplication::focusWidget(), more);

    QVERIFY(focusOn(QStringLiteral("list")));
    QStringList walked;
    for (int i = 0; i < 12 && QApplication::focusWidget() != player->widget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused->isVisible(), qPrintable(focused->accessibleName()));
        walked.append(focusName(player, form->list()));
    }
    QVERIFY2(walked.contains(QStringLiteral("更多:menu button")), qPrintable(walked.join(u' ')));
    QVERIFY(walked.contains(QStringLiteral("进度:slider")));
    QVERIFY(!walked.contains(QStringLiteral("音量:slider"))); // folded first
}

void TestControlBarFocus::barStaysWhileAControlHasTheFocus()
{
    start();
    PlayerArea *area = player->playerArea();
    QTimer *idle = area->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(idle);
    QVERIFY(focusOn(QStringLiteral("静音")));
    QVERIFY(bar->isVisible());

    // The mouse leaves and stays away: the bar stays for the focused control.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area, &leave);
    QVERIFY(bar->isVisible());
    const int interval = idle->interval();
    QSignalSpy idleEnded(idle, &QTimer::timeout);
    idle->start(0);
    QVERIFY(idleEnded.wait());
    idle->setInterval(interval);
    QVERIFY(bar->isVisible());

    // Focus on to the list: the bar goes the usual while after.
    QVERIFY(focusOn(QStringLiteral("list")));
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 5000);

    // Nothing to control any more while a control has the focus: the focus goes back
    // to the area, not on to the list.
    QTest::keyClick(form->list(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(player, form->list()), QStringLiteral("播放模式：顺序:button")); // the last control
    area->setControlsAvailable(false);
    QVERIFY(bar->isHidden());
    QCOMPARE(focusName(player, form->list()), QStringLiteral("area"));
}

void TestControlBarFocus::keysActOnTheFocusedControl_data()
{
    QTest::addColumn<QString>("control"); // empty: the player area itself
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("notice"); // the resume notice shows, and Home is its shortcut
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("mpv");

    const QString before = QStringLiteral("muted 0, paused 0, volume 100, at 30, row 0");
    QTest::addRow("Space presses mute") << "静音" << int(Qt::Key_Space) << false
                                        << "muted 1, paused 0, volume 100, at 30, row 0" << "";
    QTest::addRow("Enter presses mute") << "静音" << int(Qt::Key_Return) << false
                                        << "muted 1, paused 0, volume 100, at 30, row 0" << "";
    QTest::addRow("Space presses pause") << "暂停" << int(Qt::Key_Space) << false
                                         << "muted 0, paused 1, volume 100, at 30, row 0" << "";
    QTest::addRow("Left lowers the volume") << "音量" << int(Qt::Key_Left) << false
                                            << "muted 0, paused 0, volume 95, at 30, row 0" << "";
    QTest::addRow("PageDown lowers the volume more") << "音量" << int(Qt::Key_PageDown) << false
                                                     << "muted 0, paused 0, volume 90, at 30, row 0" << "";
    QTest::addRow("Home on the volume, not the notice's restart")
        << "音量" << int(Qt::Key_Home) << true << "muted 0, paused 0, volume 0, at 30, row 0" << "";
    QTest::addRow("Right seeks ahead") << "进度" << int(Qt::Key_Right) << false
                                       << "muted 0, paused 0, volume 100, at 35, row 0" << "";
    QTest::addRow("End seeks to the end") << "进度" << int(Qt::Key_End) << false
                                          << "muted 0, paused 0, volume 100, at 60, row 0" << "";
    QTest::addRow("Up on a button is nobody's") << "下一个" << int(Qt::Key_Up) << false << before << "";
    QTest::addRow("the area's Space stays mpv's") << "" << int(Qt::Key_Space) << false << before
                                                 << "keypress SPACE";
    QTest::addRow("the area's Right stays mpv's") << "" << int(Qt::Key_Right) << false << before
                                                 << "keypress RIGHT";
    QTest::addRow("the list's Down moves in the list") << "list" << int(Qt::Key_Down) << false
                                                       << "muted 0, paused 0, volume 100, at 30, row 1" << "";
}

void TestControlBarFocus::keysActOnTheFocusedControl()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, notice);
    QFETCH(QString, state);
    QFETCH(QString, mpv);

    start();
    QVERIFY(focusOn(control));
    QWidget *focused = QApplication::focusWidget();
    if (notice) {
        form->resumeNotice()->showAt(30);
        QVERIFY(form->resumeNotice()->isVisible());
    }
    QTest::keyClick(focused, Qt::Key(key));
    QCOMPARE(this->state(), state);
    QCOMPARE(player->sentToMpv.join(u'\n'), mpv);
    QCOMPARE(QApplication::focusWidget(), focused);
    QVERIFY(player->played.isEmpty());
}

void TestControlBarFocus::focusShowsOnTheDarkBar()
{
    start();
    QVERIFY(focusOn(QStringLiteral("静音")));
    QWidget *mute = QApplication::focusWidget();
    // Just above the button, in the bar's margin: the lightest pixel there.
    const auto lightness = [&] {
        const QImage image = bar->grab().toImage();
        int lightest = 0;
        const int x = mute->geometry().center().x() * image.width() / bar->width();
        for (int y = std::max(0, mute->geometry().top() - 6); y < mute->geometry().top(); ++y)
            lightest = std::max(lightest, image.pixelColor(x, y * image.height() / bar->height()).lightness());
        return lightest;
    };
    const int focused = lightness();
    QVERIFY(focusOn(QStringLiteral("音量")));
    const int unfocused = lightness();
    QVERIFY2(focused > 100 && unfocused < 60,
             qPrintable(QStringLiteral("focused %1, unfocused %2").arg(focused).arg(unfocused)));
}

QTEST_MAIN(TestControlBarFocus)
#include "tst_controlbarfocus.moc"
