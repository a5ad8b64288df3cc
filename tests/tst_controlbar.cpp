// The player's own controls, on the player's test double: what they show for the state
// they are given, and which requests the user's clicks make.
#include "controlbar.h"
#include "fakeplayer.h"
#include "playmode.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <limits>

class TestControlBar : public QObject
{
    Q_OBJECT
private slots:
    void formatsTime_data();
    void formatsTime();
    void settingTheStateRequestsNothing();
    void clicksRequestTheOtherState();
    void barsRequestWhereTheyAreMoved();
    void buttonsAskTheWindow();
    void fitsAndFolds_data();
    void fitsAndFolds();
    void menusAreMadeWhenFirstNeeded();
    void tracksMenuListsThePlayersTracksAndAsksIt();
    void attachedBarShowsThePlayerAndAsksIt();
    void clickOnABarJumpsThere_data();
    void clickOnABarJumpsThere();
    void symbolsAreLightOnClear_data();
    void symbolsAreLightOnClear();
    void playModeButtonNamesTheModeAndAsksForTheNext();
    void languageNames_data();
    void languageNames();
    void togglesAreCheckBoxesUnderOneName();
    void seekBarTellsWhereTheUserPutsIt();
    void timeIsTextToRead();
    void tracksMenuChoicesSayTheirKind();
};

namespace {

QToolButton *button(const ControlBar &bar, const QString &toolTip)
{
    for (QToolButton *b : bar.findChildren<QToolButton *>()) {
        if (b->toolTip() == toolTip)
            return b;
    }
    return nullptr;
}

// The menu's actions as it shows them: a menu is filled when it opens.
QList<QAction *> opened(QMenu *menu)
{
    menu->popup(QPoint(0, 0));
    const QList<QAction *> actions = menu->actions();
    menu->hide();
    return actions;
}

QAction *action(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *a : actions) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The texts of the checked actions, in menu order.
QStringList checked(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *a : actions) {
        if (a->isChecked())
            texts << a->text();
    }
    return texts;
}

QSlider *slider(const ControlBar &bar, const QString &toolTip)
{
    for (QSlider *s : bar.findChildren<QSlider *>()) {
        if (s->toolTip() == toolTip)
            return s;
    }
    return nullptr;
}

} // namespace

void TestControlBar::formatsTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << "0:00";
    QTest::addRow("fractions drop") << 59.9 << "0:59";
    QTest::addRow("minutes") << 61.0 << "1:01";
    QTest::addRow("an hour") << 3600.0 << "1:00:00";
    QTest::addRow("hours") << 3725.0 << "1:02:05";
    QTest::addRow("negative") << -3.0 << "0:00";
    QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0:00";
    QTest::addRow("infinite") << std::numeric_limits<double>::infinity() << "0:00";
}

void TestControlBar::formatsTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(ControlBar::formatTime(seconds), text);
}

void TestControlBar::settingTheStateRequestsNothing()
{
    // The player reports position and volume many times a second; a report that made
    // a request would seek or set the volume again and again.
    ControlBar bar;
    QSignalSpy pause(&bar, &ControlBar::pauseRequested);
    QSignalSpy seek(&bar, &ControlBar::seekRequested);
    QSignalSpy volume(&bar, &ControlBar::volumeRequested);
    QSignalSpy mute(&bar, &ControlBar::muteRequested);

    bar.setDuration(90);
    bar.setPosition(12.5);
    bar.setVolume(70);
    bar.setPaused(true);
    bar.setMuted(true);
    bar.setDuration(0); // the next file, not known yet
    bar.setPosition(std::numeric_limits<double>::quiet_NaN());

    QCOMPARE(pause.count() + seek.count() + volume.count() + mute.count(), 0);
    QVERIFY(button(bar, QStringLiteral("播放")));
    QVERIFY(button(bar, QStringLiteral("取消静音")));
}

void TestControlBar::clicksRequestTheOtherState()
{
    ControlBar bar;
    QSignalSpy pause(&bar, &ControlBar::pauseRequested);
    QSignalSpy mute(&bar, &ControlBar::muteRequested);

    QToolButton *pauseButton = button(bar, QStringLiteral("暂停"));
    QToolButton *muteButton = button(bar, QStringLiteral("静音"));
    QVERIFY(pauseButton && muteButton);
    pauseButton->click();
    muteButton->click();
    QCOMPARE(pause.takeFirst().at(0).toBool(), true);
    QCOMPARE(mute.takeFirst().at(0).toBool(), true);
    // Asking changes nothing yet: only the player's report does.
    QCOMPARE(pauseButton->toolTip(), QStringLiteral("暂停"));

    bar.setPaused(true);
    bar.setMuted(true);
    QCOMPARE(pauseButton->toolTip(), QStringLiteral("播放"));
    QCOMPARE(muteButton->toolTip(), QStringLiteral("取消静音"));
    pauseButton->click();
    muteButton->click();
    QCOMPARE(pause.takeFirst().at(0).toBool(), false);
    QCOMPARE(mute.takeFirst().at(0).toBool(), false);
}

void TestControlBar::barsRequestWhereTheyAreMoved()
{
    ControlBar bar;
    QSignalSpy seek(&bar, &ControlBar::seekRequested);
    QSignalSpy volume(&bar, &ControlBar::volumeRequested);
    bar.setDuration(120);
    bar.setPosition(30);
    bar.setVolume(100);

    QSlider *seekBar = slider(bar, QStringLiteral("进度"));
    QSlider *volumeBar = slider(bar, QStringLiteral("音量"));
    QVERIFY(seekBar && volumeBar);
    seekBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    volumeBar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(seek.count(), 1);
    QCOMPARE(seek.first().at(0).toDouble(), 40.0);
    QCOMPARE(volume.count(), 1);
    QCOMPARE(volume.first().at(0).toDouble(), 90.0);

    // While the knob is held, reports of the position leave it where the user put it.
    seekBar->setSliderDown(true);
    bar.setPosition(31);
    QCOMPARE(seekBar->value(), 40000);
    seekBar->setSliderDown(false);
}

void TestControlBar::buttonsAskTheWindow()
{
    ControlBar bar;
    QSignalSpy previous(&bar, &ControlBar::previousRequested);
    QSignalSpy next(&bar, &ControlBar::nextRequested);
    QSignalSpy fullScreen(&bar, &ControlBar::fullScreenRequested);
    for (const char *toolTip : {"上一个", "下一个", "下一个", "全屏"}) {
        QToolButton *b = button(bar, QString::fromUtf8(toolTip));
        QVERIFY2(b, toolTip);
        b->click();
    }
    QCOMPARE(previous.count(), 1);
    QCOMPARE(next.count(), 2);
    QCOMPARE(fullScreen.count(), 1);
    // Full screen, the same button leaves it.
    bar.setFullScreen(true);
    QVERIFY(!button(bar, QStringLiteral("全屏")));
    button(bar, QStringLiteral("退出全屏"))->click();
    QCOMPARE(fullScreen.count(), 2);
}

void TestControlBar::fitsAndFolds_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<qreal>("fontScale");
    QTest::addColumn<QString>("folds"); // yes, no, or as the font needs

    // 307 px is the window's least width; twice the font is how 2x scale lays it out
    // (the window's width follows the scale too, in twips).
    QTest::addRow("wide: everything on the bar") << 900 << 1.0 << "no";
    QTest::addRow("least width") << 307 << 1.0 << "any";
    QTest::addRow("least width at 2x") << 614 << 2.0 << "any";
    QTest::addRow("least width, font twice as large") << 307 << 2.0 << "yes";
    QTest::addRow("least width, font one and a half") << 307 << 1.5 << "yes";
    QTest::addRow("wide at 2x") << 1800 << 2.0 << "no";
    QTest::addRow("very narrow") << 120 << 1.0 << "yes";
    QTest::addRow("very narrow at 2x") << 240 << 2.0 << "yes";
}

void TestControlBar::fitsAndFolds()
{
    QFETCH(int, width);
    QFETCH(qreal, fontScale);
    QFETCH(QString, folds);
    QWidget area;
    QFont font = area.font();
    font.setPointSizeF(font.pointSizeF() * fontScale);
    area.setFont(font);
    auto *bar = new ControlBar(&area);
    area.resize(width, 200);
    bar->setGeometry(0, 0, width, bar->sizeHint().height());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Nothing shown runs past the bar's right edge, nor overlaps its neighbour.
    int right = 0;
    QList<QWidget *> shown;
    for (QWidget *w : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible() && !qobject_cast<QMenu *>(w))
            shown << w;
    }
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    for (QWidget *w : shown) {
        QVERIFY2(w->x() >= right, qPrintable(w->toolTip()));
        right = w->geometry().right();
        QVERIFY2(right < width, qPrintable(w->toolTip()));
    }
    QToolButton *more = button(*bar, QStringLiteral("更多"));
    QVERIFY(more);
    if (folds != u"any")
        QCOMPARE(more->isVisible(), folds == u"yes");
    QVERIFY(button(*bar, QStringLiteral("暂停"))->isVisible()); // never folded
    // In folding order: nothing folds while a control folded after it still shows.
    const QList<QWidget *> order = {slider(*bar, QStringLiteral("音量")), button(*bar, QStringLiteral("音轨、字幕和速度")),
                                    button(*bar, QStringLiteral("静音"))};
    for (int i = 1; i < order.size(); ++i)
        QVERIFY2(order[i]->isHidden() <= order[i - 1]->isHidden(), qPrintable(order[i]->toolTip()));
    if (!more->isVisible())
        return;
    // What is folded is in the menu, and asks what its control would.
    QSignalSpy volume(bar, &ControlBar::volumeRequested);
    bar->setVolume(50);
    const QList<QAction *> actions = opened(more->menu());
    QVERIFY(action(actions, QStringLiteral("音量减小")));
    action(actions, QStringLiteral("音量减小"))->trigger();
    QCOMPARE(volume.count(), 1);
    QCOMPARE(volume.first().at(0).toDouble(), 40.0);
    // The tracks, folded, are a submenu with the same choices.
    QAction *tracks = action(actions, QStringLiteral("音轨、字幕和速度"));
    QCOMPARE(bool(tracks), order[1]->isHidden());
    if (tracks) {
        QVERIFY(tracks->menu());
        QSignalSpy speed(bar, &ControlBar::speedRequested);
        action(opened(tracks->menu()), QStringLiteral("2×"))->trigger();
        QCOMPARE(speed.count(), 1);
        QCOMPARE(speed.first().at(0).toDouble(), 2.0);
    }
}

void TestControlBar::menusAreMadeWhenFirstNeeded()
{
    // The bar exists from the start, hidden until something plays; menus are made
    // when it shows, and filled when they open.
    QWidget area;
    auto *bar = new ControlBar(&area);
    bar->hide();
    area.resize(200, 200);
    bar->setGeometry(0, 0, 200, bar->sizeHint().height()); // narrow: something folds
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(bar->findChildren<QMenu *>().isEmpty());

    bar->show();
    QToolButton *more = button(*bar, QStringLiteral("更多"));
    QToolButton *tracks = button(*bar, QStringLiteral("音轨、字幕和速度"));
    QVERIFY(more && tracks);
    QVERIFY(more->isVisible());
    QVERIFY(more->menu() && tracks->menu());
    QVERIFY(more->menu()->actions().isEmpty());
    QVERIFY(tracks->menu()->actions().isEmpty());
    QVERIFY(action(opened(more->menu()), QStringLiteral("音量减小")));
    QVERIFY(action(opened(tracks->menu()), QStringLiteral("1×")));

    // Shown wide from the start: nothing folded, no more menu.
    ControlBar wide;
    wide.resize(900, wide.sizeHint().height());
    wide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wide));
    QVERIFY(!button(wide, QStringLiteral("更多"))->menu());
    QVERIFY(button(wide, QStringLiteral("音轨、字幕和速度"))->menu());
}

void TestControlBar::tracksMenuListsThePlayersTracksAndAsksIt()
{
    FakePlayer player;
    const auto track = [](Track::Kind kind, qint64 id, const char *language, const char *title, bool external,
                          bool selected) {
        return Track{kind, id, QString::fromUtf8(language), QString::fromUtf8(title), external, selected};
    };
    player.updateTracks({track(Track::Kind::Audio, 1, "jpn", "", false, true),
                         track(Track::Kind::Audio, 2, "chi", "国语 & 粤语", false, false),
                         track(Track::Kind::Subtitle, 1, "", "film.srt", true, false),
                         track(Track::Kind::Subtitle, 2, "chi", "", false, false)});
    player.setSpeed(1.5);
    ControlBar bar;
    bar.attach(player);
    bar.resize(900, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QMenu *menu = button(bar, QStringLiteral("音轨、字幕和速度"))->menu();
    QVERIFY(menu);

    // Headings, the tracks with the selected ones checked, 关闭 for subtitles, speeds.
    QList<QAction *> actions = opened(menu);
    QStringList texts;
    for (QAction *a : actions)
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(texts, QStringList({"音轨", "1 日语", "2 国语 国语 && 粤语", "-", "字幕", "关闭", "1 film.srt（外挂）",
                                 "2 国语", "-", "速度", "0.5×", "0.75×", "1×", "1.25×", "1.5×", "2×"}));
    QCOMPARE(checked(actions), QStringList({"1 日语", "关闭", "1.5×"}));
    QVERIFY(!action(actions, QStringLiteral("音轨"))->isEnabled());

    // The choices reach the player, and the menu shows its report when next opened.
    action(actions, QStringLiteral("2 国语 国语 && 粤语"))->trigger();
    action(actions, QStringLiteral("1 film.srt（外挂）"))->trigger();
    action(actions, QStringLiteral("0.75×"))->trigger();
    QCOMPARE(player.speed(), 0.75);
    QCOMPARE(checked(opened(menu)), QStringList({"2 国语 国语 && 粤语", "1 film.srt（外挂）", "0.75×"}));
    action(opened(menu), QStringLiteral("关闭"))->trigger();
    QCOMPARE(checked(opened(menu)), QStringList({"2 国语 国语 && 粤语", "关闭", "0.75×"}));

    // The next file has no tracks (yet), and plays at a speed the menu does not offer.
    player.updateTracks({});
    player.setSpeed(1.1);
    actions = opened(menu);
    QVERIFY(action(actions, QStringLiteral("（没有音轨）")));
    QVERIFY(!action(actions, QStringLiteral("（没有音轨）"))->isEnabled());
    QCOMPARE(checked(actions), QStringList({"关闭"}));
}

void TestControlBar::attachedBarShowsThePlayerAndAsksIt()
{
    // A player that has reported before the bar is attached, and one that never
    // reports its volume: it starts at 100 and does not change.
    FakePlayer player;
    player.updateDuration(120);
    player.updatePosition(30);
    player.setPaused(true);
    player.updateMuted(true);
    ControlBar bar;
    bar.attach(player);
    QSlider *seekBar = slider(bar, QStringLiteral("进度"));
    QSlider *volumeBar = slider(bar, QStringLiteral("音量"));
    QVERIFY(seekBar && volumeBar);
    QCOMPARE(volumeBar->value(), 100);
    QCOMPARE(seekBar->maximum(), 120000);
    QCOMPARE(seekBar->sliderPosition(), 30000);
    QToolButton *pauseButton = button(bar, QStringLiteral("播放"));
    QToolButton *muteButton = button(bar, QStringLiteral("取消静音"));
    QVERIFY(pauseButton && muteButton);

    // The requests reach the player's transport, and its reports come back.
    pauseButton->click();
    QVERIFY(!player.isPaused());
    QCOMPARE(pauseButton->toolTip(), QStringLiteral("暂停"));
    muteButton->click();
    QVERIFY(!player.isMuted());
    seekBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(player.position(), 40.0);
    volumeBar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(player.volume(), 90.0);
    player.updatePosition(75);
    QCOMPARE(seekBar->sliderPosition(), 75000);
}

void TestControlBar::clickOnABarJumpsThere_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<double>("fraction"); // where along the bar it is clicked
    QTest::addRow("seek, three quarters in") << "进度" << 0.75;
    QTest::addRow("seek, near the start") << "进度" << 0.1;
    QTest::addRow("volume, the middle") << "音量" << 0.5;
}

void TestControlBar::clickOnABarJumpsThere()
{
    QFETCH(QString, toolTip);
    QFETCH(double, fraction);
    ControlBar bar;
    bar.setDuration(120);
    bar.setPosition(60);
    bar.setVolume(90);
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSlider *knobBar = slider(bar, toolTip);
    QVERIFY(knobBar);
    QSignalSpy seek(&bar, &ControlBar::seekRequested);
    QSignalSpy volume(&bar, &ControlBar::volumeRequested);

    const QPoint at(int(knobBar->width() * fraction), knobBar->height() / 2);
    QTest::mouseClick(knobBar, Qt::LeftButton, {}, at);

    // Where the click was, give or take the knob's half width; one page towards it
    // would be 50 or 70 seconds of 120, or 80 percent.
    QSignalSpy &requests = toolTip == QStringLiteral("进度") ? seek : volume;
    QCOMPARE(seek.count() + volume.count(), 1);
    QCOMPARE(requests.count(), 1);
    const double full = toolTip == QStringLiteral("进度") ? 120 : 100;
    const double asked = requests.first().at(0).toDouble() / full;
    QVERIFY2(qAbs(asked - fraction) < 0.06, qPrintable(QString::number(asked)));
}

void TestControlBar::playModeButtonNamesTheModeAndAsksForTheNext()
{
    ControlBar bar;
    QSignalSpy requested(&bar, &ControlBar::playModeRequested);
    QToolButton *mode = button(bar, QStringLiteral("播放模式：顺序")); // before any is told
    QVERIFY(mode);
    QImage drawn;
    for (const PlayMode m : {PlayMode::RepeatOne, PlayMode::Shuffle, PlayMode::StopAfter, PlayMode::InOrder}) {
        bar.setPlayMode(m);
        // A screen reader hears the mode and what it does; the symbol changes with it.
        QCOMPARE(mode->accessibleName(), QStringLiteral("播放模式：") + PlayModes::name(m));
        QCOMPARE(mode->toolTip(), mode->accessibleName());
        QCOMPARE(mode->accessibleDescription(), PlayModes::description(m));
        const QImage image = mode->icon().pixmap(QSize(16, 16)).toImage();
        QVERIFY(image != drawn);
        drawn = image;
    }
    QCOMPARE(requested.count(), 0); // being told is no request
    mode->click();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(mode->accessibleName(), QStringLiteral("播放模式：顺序")); // until the window says otherwise

    // Reached with Tab after the other controls, before ⋯.
    const QList<QWidget *> order = bar.tabOrder();
    QCOMPARE(order.indexOf(mode), order.indexOf(button(bar, QStringLiteral("全屏"))) + 1);
    QCOMPARE(order.indexOf(button(bar, QStringLiteral("更多"))), order.indexOf(mode) + 1);
    QVERIFY(mode->focusPolicy() & Qt::TabFocus);

    // Folded on a narrow bar, it is in the ⋯ menu and asks the same.
    QWidget area;
    auto *narrow = new ControlBar(&area);
    area.resize(200, 100);
    narrow->setGeometry(0, 0, 200, narrow->sizeHint().height());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(button(*narrow, QStringLiteral("播放模式：顺序"))->isHidden());
    QSignalSpy folded(narrow, &ControlBar::playModeRequested);
    QAction *item = action(opened(button(*narrow, QStringLiteral("更多"))->menu()), QStringLiteral("播放模式：顺序"));
    QVERIFY(item);
    item->trigger();
    QCOMPARE(folded.count(), 1);
}

QTEST_MAIN(TestControlBar)
#include "tst_controlbar.moc"

void TestControlBar::symbolsAreLightOnClear_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("toolTip");
    QTest::addRow("pause") << false << false << "暂停";
    QTest::addRow("play") << true << false << "播放";
    QTest::addRow("mute") << false << false << "静音";
    QTest::addRow("unmute") << false << true << "取消静音";
    QTest::addRow("previous") << false << false << "上一个";
    QTest::addRow("next") << false << false << "下一个";
    QTest::addRow("full screen") << false << false << "全屏";
    QTest::addRow("tracks and speed") << false << false << "音轨、字幕和速度";
    QTest::addRow("play mode") << false << false << "播放模式：顺序";
}

void TestControlBar::symbolsAreLightOnClear()
{
    QFETCH(bool, paused);
    QFETCH(bool, muted);
    QFETCH(QString, toolTip);
    ControlBar bar;
    bar.setPaused(paused);
    bar.setMuted(muted);
    const QToolButton *b = button(bar, toolTip);
    QVERIFY(b);
    for (const qreal scale : {1.0, 2.0}) {
        const QImage image = b->icon().pixmap(QSize(16, 16), scale).toImage();
        QCOMPARE(image.size(), QSize(16, 16) * scale);
        // A white symbol on nothing: the corners are clear, whatever the pixmap held.
        const int last = image.width() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        int white = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                white += image.pixel(x, y) == qRgba(255, 255, 255, 255);
        }
        QVERIFY2(white >= 10 * scale * scale, qPrintable(QString::number(white)));
    }
}

void TestControlBar::languageNames_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    QTest::addRow("chi, ISO 639-2/B") << "chi" << "国语";
    QTest::addRow("zho, ISO 639-2/T") << "zho" << "国语";
    QTest::addRow("zh") << "zh" << "国语";
    QTest::addRow("zh-CN, with its region") << "zh-CN" << "国语";
    QTest::addRow("yue") << "yue" << "粤语";
    QTest::addRow("eng") << "eng" << "英语";
    QTest::addRow("en") << "en" << "英语";
    QTest::addRow("EN in capitals") << "EN" << "英语";
    QTest::addRow("jpn") << "jpn" << "日语";
    QTest::addRow("ja") << "ja" << "日语";
    QTest::addRow("ger, ISO 639-2/B") << "ger" << "德语";
    QTest::addRow("pt_BR") << "pt_BR" << "葡萄牙语";
    QTest::addRow("unknown code, as it is") << "xyz" << "xyz";
    QTest::addRow("undetermined, as it is") << "und" << "und";
    QTest::addRow("a known language without a name here") << "swa" << "swa";
    QTest::addRow("not a code") << "Japanese" << "Japanese";
    QTest::addRow("none") << "" << "";
}

void TestControlBar::languageNames()
{
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QCOMPARE(ControlBar::languageName(tag), name);
}

void TestControlBar::togglesAreCheckBoxesUnderOneName()
{
    // Pause and mute keep their names whatever their tips say a click would do, and say
    // whether they are on.
    ControlBar bar;
    QSignalSpy pause(&bar, &ControlBar::pauseRequested);
    QSignalSpy mute(&bar, &ControlBar::muteRequested);
    for (const bool on : {false, true, false}) {
        bar.setPaused(on);
        bar.setMuted(on);
        const QList<QPair<QString, QString>> tipsAndNames = {{on ? "播放" : "暂停", "暂停"},
                                                             {on ? "取消静音" : "静音", "静音"}};
        for (const auto &[tip, name] : tipsAndNames) {
            QToolButton *toggle = button(bar, tip);
            QVERIFY2(toggle, qPrintable(tip));
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), QAccessible::CheckBox);
            QCOMPARE(accessible->text(QAccessible::Name), name);
            QVERIFY(accessible->text(QAccessible::Description).isEmpty());
            QVERIFY(accessible->state().checkable);
            QCOMPARE(bool(accessible->state().checked), on);
        }
    }

    // Pressed through the screen reader, a toggle asks as a click does.
    QAccessibleInterface *muteToggle = QAccessible::queryAccessibleInterface(button(bar, QStringLiteral("静音")));
    QVERIFY(muteToggle->actionInterface());
    QVERIFY(muteToggle->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    muteToggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QAccessible::queryAccessibleInterface(button(bar, QStringLiteral("暂停")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(mute.count(), 1);
    QCOMPARE(mute.first().at(0).toBool(), true);
    QCOMPARE(pause.count(), 1);
    QCOMPARE(pause.first().at(0).toBool(), true);
}

void TestControlBar::seekBarTellsWhereTheUserPutsIt()
{
    ControlBar bar;
    QSlider *seekBar = slider(bar, QStringLiteral("进度"));
    QVERIFY(seekBar);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(seekBar);
    QVERIFY(accessible);
    // What Qt's AT-SPI bridge would pass on: the value at each change of the slider's
    // value (Qt tells screen readers of each, just before this signal).
    QList<QVariant> told;
    connect(seekBar, &QSlider::valueChanged, this, [&] {
        if (QAccessibleValueInterface *value = accessible->valueInterface())
            told.append(value->currentValue());
    });

    bar.setDuration(600);
    // The player's reports, many a second: shown, not told.
    for (double at = 61.0; at < 63.0; at += 1.0 / 15)
        bar.setPosition(at);
    QCOMPARE(seekBar->sliderPosition() / 1000, 62); // the knob moves
    QCOMPARE(told, QList<QVariant>());
    QVERIFY(accessible->valueInterface());
    QCOMPARE(accessible->role(), QAccessible::Slider);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("进度"));
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 62);
    QCOMPARE(accessible->valueInterface()->maximumValue().toInt(), 600);
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("1:02 / 10:00"));

    // Moved by the user (an arrow key does this): the new place is told, in seconds,
    // and the time it shows now.
    QSignalSpy seek(&bar, &ControlBar::seekRequested);
    seekBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(seek.count(), 1);
    QCOMPARE(told, QList<QVariant>{QVariant(72)});
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("1:12 / 10:00"));

    // A screen reader that sets the value moves it as the user would.
    accessible->valueInterface()->setCurrentValue(300);
    QCOMPARE(seek.count(), 2);
    QCOMPARE(seek.last().at(0).toDouble(), 300.0);
}

void TestControlBar::timeIsTextToRead()
{
    ControlBar bar;
    bar.setDuration(600);
    bar.setPosition(31);
    QLabel *time = nullptr;
    for (QLabel *label : bar.findChildren<QLabel *>()) {
        if (label->toolTip() == QStringLiteral("已播放 / 总长"))
            time = label;
    }
    QVERIFY(time);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(time);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("已播放 / 总长"));
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("0:31 / 10:00"));
    bar.setPosition(62);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("1:02 / 10:00"));
}

void TestControlBar::tracksMenuChoicesSayTheirKind()
{
    // Screen readers pass over the headings: each choice says what it chooses.
    FakePlayer player;
    player.updateTracks({Track{Track::Kind::Audio, 1, QStringLiteral("jpn"), {}, false, true},
                         Track{Track::Kind::Subtitle, 1, QStringLiteral("chi"), QStringLiteral("A & B"), false, false},
                         Track{Track::Kind::Subtitle, 2, QStringLiteral("und"), {}, false, false}});
    ControlBar bar;
    bar.attach(player);
    bar.resize(900, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QMenu *menu = button(bar, QStringLiteral("音轨、字幕和速度"))->menu();
    QVERIFY(menu);
    menu->popup(QPoint(0, 0));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessible);
    QStringList choices;
    QStringList checkedChoices;
    for (int i = 0; i < accessible->childCount(); ++i) {
        QAccessibleInterface *item = accessible->child(i);
        QVERIFY(item);
        if (item->role() == QAccessible::Separator || item->state().disabled)
            continue;
        QCOMPARE(item->role(), QAccessible::MenuItem);
        choices << item->text(QAccessible::Name);
        if (item->state().checked)
            checkedChoices << item->text(QAccessible::Name);
    }
    menu->hide();
    QCOMPARE(choices, QStringList({"音轨 1 日语", "字幕 关闭", "字幕 1 国语 A & B", "字幕 2 [und]", "速度 0.5×", "速度 0.75×", "速度 1×",
                                   "速度 1.25×", "速度 1.5×", "速度 2×"}));
    QCOMPARE(checkedChoices, QStringList({"音轨 1 日语", "字幕 关闭", "速度 1×"}));

    // Chosen through the screen reader, as with a click.
    menu->popup(QPoint(0, 0));
    accessible->child(accessible->childCount() - 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(player.speed(), 2.0);
    menu->hide();
}
