// Watching a film in the real window, with real libmpv under Xvfb: the pointer hides
// over the picture, the subtitles stay clear of the controls, nothing hidden stays
// painted, and the resume notice does what its parts say. What the user sees is read
// from the screen (the video has a native window of its own, which grab() would not
// see) and the pointer from the X server (XFixes).
#include "controlbar.h"
#include "playbacksequencer.h"
#include "playerarea.h"
#include "playlistmodel.h"
#include "resumenotice.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

using namespace TestSupport;

namespace {

// A black picture of `seconds` with sound, and beside it `film.srt` with one white line
// for the whole of it: on the screen, what is light is the subtitle.
bool makeBlackFilm(const QString &path, double seconds, bool withSubtitle)
{
    QProcess ffmpeg;
    const QString duration = QString::number(seconds);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=black:s=320x240:r=25:d=%1").arg(duration), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=880:duration=%1").arg(duration), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-shortest"), path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return false;
    if (!withSubtitle)
        return true;
    QString srt = path;
    srt.replace(QRegularExpression(QStringLiteral("\\.[^.]+$")), QStringLiteral(".srt"));
    return writeFile(srt, "1\r\n00:00:00,000 --> 01:00:00,000\r\nHHHH 字幕 HHHH\r\n\r\n");
}

// The screen's pixels under `part` of `widget`.
QImage onScreen(QWidget *widget, QRect part)
{
    const QPoint origin = widget->mapToGlobal(part.topLeft());
    return widget->screen()->grabWindow(0, origin.x(), origin.y(), part.width(), part.height()).toImage();
}

// The lightest grey in `image`.
int lightest(const QImage &image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qGray(image.pixel(x, y)));
    return most;
}

// The first and last rows of `image` with a light pixel; (-1, -1) when none has one.
std::pair<int, int> lightRows(const QImage &image)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// How many pixels of the pointer's image, as the X server shows it now, can be seen.
int visiblePointerPixels()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    int visible = -1;
    if (XFixesCursorImage *image = XFixesGetCursorImage(display)) {
        visible = 0;
        for (int i = 0; i < image->width * image->height; ++i)
            visible += (image->pixels[i] >> 24 & 0xff) != 0;
        XFree(image);
    }
    XCloseDisplay(display);
    return visible;
}

// Moves the real pointer to `at` in `widget`, as a user's hand would.
void movePointer(QWidget *widget, QPoint at)
{
    const QPoint global = widget->mapToGlobal(at);
    int exitCode = -1;
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())},
            &exitCode);
    QCOMPARE(exitCode, 0);
}

void clickPointer()
{
    int exitCode = -1;
    runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}, &exitCode);
    QCOMPARE(exitCode, 0);
}

} // namespace

class TestE2eWatching : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pointerHidesOverThePicture_data();
    void pointerHidesOverThePicture();
    void subtitlesStayAboveTheControls();
    void nothingHiddenStaysPainted();
    void menuButtonAfterAChoice();
    void noticeOnlyInformsButItsButton_data();
    void noticeOnlyInformsButItsButton();
    void noticeAndMessagesHaveTheirOwnPlaces();
    void rightClickOpensTheControlsItems();
    void seekBarTellsTheTimeUnderThePointer();

private:
    // Starts the window with the real player on `playlist` and plays its first entry;
    // returns once the picture plays.
    void playFirst(const QStringList &playlist);
    PlayerArea *area() const { return static_cast<PlayerArea *>(form->player()->widget()); }
    // Waits until the window manager has answered and the controls are laid out for the
    // window's width: what the pointer is aimed at stays where it is.
    void settle();

    QTemporaryDir media;
    std::optional<TemporaryCurrentDir> cwd;
    std::unique_ptr<StartedForm> started;
    Form1 *form = nullptr;
};

void TestE2eWatching::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display");
    QVERIFY(media.isValid());
    QVERIFY(makeBlackFilm(media.filePath(QStringLiteral("film.mp4")), 30, true));
    QVERIFY(makeBlackFilm(media.filePath(QStringLiteral("short.mp4")), 2, false));
}

void TestE2eWatching::init()
{
    cwd.emplace();
    QVERIFY(cwd->isValid());
}

void TestE2eWatching::cleanup()
{
    started.reset();
    form = nullptr;
    cwd.reset();
}

void TestE2eWatching::playFirst(const QStringList &playlist)
{
    started = startFormWithMpv((playlist.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    QVERIFY(started);
    form = started->form.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->list()->setCurrentIndex(form->playlist()->index(0));
    form->sequencer().listDoubleClicked();
    QTRY_VERIFY_WITH_TIMEOUT(form->player()->position() > 0.3, 20000);
}

void TestE2eWatching::settle()
{
    const ControlBar *bar = area()->controls();
    QRect last;
    for (int quiet = 0, tries = 0; quiet < 3 && tries < 40; ++tries) {
        QTest::qWait(150);
        const QRect now(form->geometry().topLeft() + bar->geometry().topLeft(), bar->size());
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

void TestE2eWatching::pointerHidesOverThePicture_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::addRow("in the window") << false;
    QTest::addRow("full screen") << true;
}

void TestE2eWatching::pointerHidesOverThePicture()
{
    QFETCH(bool, fullScreen);
    playFirst({media.filePath(QStringLiteral("film.mp4"))});
    if (fullScreen) {
        QTest::keyClick(area(), Qt::Key_F);
        QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry(), form->screen()->geometry(), 5000);
    }
    const QPoint middle = area()->rect().center() - QPoint(0, area()->height() / 4);
    movePointer(area(), middle);
    QTRY_VERIFY(area()->underMouse());
    QVERIFY2(visiblePointerPixels() > 0, "the pointer shows at first");
    // About a second without a move hides it; any move brings it back.
    QTRY_COMPARE_WITH_TIMEOUT(visiblePointerPixels(), 0, 3000);
    movePointer(area(), middle + QPoint(5, 5));
    QTRY_VERIFY_WITH_TIMEOUT(visiblePointerPixels() > 0, 2000);

    // Over the controls it stays, for as long as it rests there.
    const ControlBar *bar = area()->controls();
    QTRY_VERIFY(bar->isVisible());
    movePointer(area(), QPoint(area()->width() / 2, bar->geometry().center().y()));
    QTest::qWait(PlayerArea::PointerIdleMs + 700);
    QVERIFY(visiblePointerPixels() > 0);
}

// A line of subtitles at the bottom of the picture, and the controls showing over the
// bottom edge: the line moves up above them, whole, and back down once they go.
void TestE2eWatching::subtitlesStayAboveTheControls()
{
    playFirst({media.filePath(QStringLiteral("film.mp4"))});
    const ControlBar *bar = area()->controls();
    // Without the controls: where the line is, and how tall.
    movePointer(form, QPoint(-20, -20)); // off the area
    QTRY_VERIFY(!bar->isVisible());
    std::pair<int, int> alone;
    QTRY_VERIFY_WITH_TIMEOUT((alone = lightRows(onScreen(area(), area()->rect()))).first >= 0, 10000);
    const int lineHeight = alone.second - alone.first;
    QVERIFY2(alone.second > area()->height() * 3 / 4, "the line is at the bottom");

    movePointer(area(), QPoint(area()->width() / 2, area()->height() / 4));
    QTRY_VERIFY(bar->isVisible());
    const QRect above(0, 0, area()->width(), bar->y());
    std::pair<int, int> withBar;
    QTRY_VERIFY2_WITH_TIMEOUT((withBar = lightRows(onScreen(area(), above))).first >= 0
                                  && withBar.second - withBar.first >= lineHeight - 2
                                  && withBar.second < bar->y() - 1,
                              qPrintable(QStringLiteral("alone rows %1-%2, above the controls (top %3) rows %4-%5")
                                             .arg(alone.first).arg(alone.second).arg(bar->y())
                                             .arg(withBar.first).arg(withBar.second)),
                              5000);

    // Once they go, the line goes back down.
    movePointer(form, QPoint(-20, -20));
    QTRY_VERIFY(!bar->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(lightRows(onScreen(area(), area()->rect())), alone, 5000);
}

// The round goes from a film that ends, with the pointer on it and the controls up, to
// an entry that cannot play: the controls and a notice shown earlier are hidden, and no
// pixel of them stays on the screen.
void TestE2eWatching::nothingHiddenStaysPainted()
{
    playFirst({media.filePath(QStringLiteral("short.mp4")), media.filePath(QStringLiteral("gone.mp4"))});
    ResumeNotice *notice = form->resumeNotice();
    notice->showAt(561);
    QTRY_VERIFY(notice->isVisible());
    QTest::qWait(200);
    const QRect noticeWas = notice->geometry() & area()->visibleRegion().boundingRect();
    notice->dismiss();
    const ControlBar *bar = area()->controls();
    movePointer(area(), area()->rect().center());
    QTRY_VERIFY(bar->isVisible());
    // What of it the window shows (the layout lets the area reach under the frame).
    const QRect barWas = bar->geometry() & area()->visibleRegion().boundingRect();
    // Kept up by the pointer until the film ends.
    for (int i = 0; i < 100 && bar->isVisible(); ++i) {
        movePointer(area(), area()->rect().center() + QPoint(i % 2, 0));
        QTest::qWait(100);
    }
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().endsWith(QStringLiteral("gone.mp4")), 5000);
    QTest::qWait(300);
    QVERIFY2(lightest(onScreen(area(), barWas)) < 40,
             qPrintable(QStringLiteral("where the controls were: %1").arg(lightest(onScreen(area(), barWas)))));
    QVERIFY2(lightest(onScreen(area(), noticeWas)) < 40,
             qPrintable(QStringLiteral("where the notice was: %1").arg(lightest(onScreen(area(), noticeWas)))));
}

// Choosing an item of the tracks menu with the mouse leaves the button as it was: a
// light symbol on the dark bar, not a blank light square.
void TestE2eWatching::menuButtonAfterAChoice()
{
    playFirst({media.filePath(QStringLiteral("film.mp4"))});
    // The button on the bar, not folded into ⋯, and the whole window on the screen.
    ControlBar *bar = area()->controls();
    form->resize(560, form->height());
    form->move(20, 20);
    QTRY_VERIFY(form->screen()->geometry().contains(form->frameGeometry()));
    settle();
    QToolButton *tracks = nullptr;
    for (QToolButton *button : bar->findChildren<QToolButton *>())
        if (button->toolTip() == QStringLiteral("音轨、字幕和速度"))
            tracks = button;
    QVERIFY(tracks);
    movePointer(area(), area()->rect().center());
    QTRY_VERIFY(bar->isVisible() && tracks->isVisible());
    const auto lightShare = [&] {
        const QImage image = onScreen(tracks, tracks->rect());
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                light += qGray(image.pixel(x, y)) > 160;
        return double(light) / (image.width() * image.height());
    };
    const double before = lightShare();
    QVERIFY2(before < 0.4, qPrintable(QString::number(before)));

    // The menu runs an event loop of its own: the choice is made from inside it.
    QMenu *menu = nullptr;
    QTimer choose;
    connect(&choose, &QTimer::timeout, this, [&] {
        menu = tracks->menu();
        if (!menu || !menu->isVisible())
            return;
        choose.stop();
        QTest::qWait(300); // placed and painted
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("1.25×")) {
                movePointer(menu, menu->actionGeometry(action).center());
                QTest::qWait(200);
                clickPointer();
            }
        }
    });
    choose.start(100);
    movePointer(tracks, tracks->rect().center());
    clickPointer();
    QTRY_COMPARE(form->player()->speed(), 1.25);
    QTest::qWait(300);
    const double after = lightShare();
    QVERIFY2(after < 0.4, qPrintable(QStringLiteral("light share before %1, after %2").arg(before).arg(after)));
}

void TestE2eWatching::noticeOnlyInformsButItsButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("startsOver");
    QTest::addRow("a click on the words") << "words" << false;
    QTest::addRow("a click on 从头播放") << "button" << true;
    QTest::addRow("Home") << "home" << true;
}

// "从 4:08 继续播放 · 从头播放": the words say where it goes on, the button starts over.
void TestE2eWatching::noticeOnlyInformsButItsButton()
{
    QFETCH(QString, how);
    QFETCH(bool, startsOver);
    started = startForm("/m/film.mkv\r\n");
    form = started->form.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->player()->setPosition(248.7);
    ResumeNotice *notice = form->resumeNotice();
    notice->showAt(248.7);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("从 4:08 继续播放 · 从头播放"));

    // Clicked where the user sees them, through the window.
    QWindow *window = form->windowHandle();
    const auto click = [&](QWidget *on, QPoint at) {
        QTest::mouseClick(window, Qt::LeftButton, {}, on->mapTo(form, at));
    };
    if (how == u"words")
        click(notice, QPoint(notice->fontMetrics().height(), notice->height() / 2));
    else if (how == u"button")
        click(notice->restartButton(), notice->restartButton()->rect().center());
    else
        QTest::keyClick(form->list(), Qt::Key_Home);
    QCOMPARE(form->player()->position(), startsOver ? 0.0 : 248.7);
    QTRY_VERIFY(!notice->isVisible());
}

// The notice and mpv's own messages (here 静音：开 after m) never share a line: while the
// notice shows, mpv's messages start below it.
void TestE2eWatching::noticeAndMessagesHaveTheirOwnPlaces()
{
    playFirst({media.filePath(QStringLiteral("film.mp4"))});
    QTest::keyClick(area(), Qt::Key_V); // the subtitle hidden: only messages are light
    ResumeNotice *notice = form->resumeNotice();
    notice->showAt(248);
    QTRY_VERIFY(notice->isVisible());
    QTest::keyClick(area(), Qt::Key_M);
    QTRY_VERIFY(form->player()->isMuted());
    // The top of the area beside and below the notice, the notice itself left out.
    const QRect top(0, 0, area()->width(), area()->height() / 2);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QImage image = onScreen(area(), top);
            QPainter blank(&image);
            blank.fillRect(notice->geometry(), Qt::black);
            blank.end();
            const auto rows = lightRows(image);
            return rows.first > notice->geometry().bottom();
        }(),
        5000);
}

// A right click on the picture opens a menu of the controls' items; it no longer pauses
// (mpv's own binding of the right button).
void TestE2eWatching::rightClickOpensTheControlsItems()
{
    playFirst({media.filePath(QStringLiteral("film.mp4"))});
    movePointer(area(), area()->rect().center());
    int exitCode = -1;
    runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")}, &exitCode);
    QCOMPARE(exitCode, 0);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QStringList items;
    for (const QAction *action : menu->actions())
        items.append(action->text());
    QCOMPARE(items, QStringList({"暂停", "上一个", "下一个", "静音", "音量加大", "音量减小", "音轨、字幕和速度", "全屏"}));
    QTest::qWait(500);
    QVERIFY(!form->player()->isPaused());

    // Its items do what the controls do.
    menu->actions().constFirst()->trigger();
    menu->close();
    QTRY_VERIFY(form->player()->isPaused());
}

// Over the seek bar a tip tells the time a click there would go to.
void TestE2eWatching::seekBarTellsTheTimeUnderThePointer()
{
    playFirst({media.filePath(QStringLiteral("film.mp4"))});
    movePointer(area(), area()->rect().center());
    ControlBar *bar = area()->controls();
    QTRY_VERIFY(bar->isVisible());
    settle();
    QSlider *seek = nullptr;
    for (QSlider *slider : bar->findChildren<QSlider *>())
        if (slider->toolTip() == QStringLiteral("进度"))
            seek = slider;
    QVERIFY(seek);
    const int knob = seek->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, seek);
    // A quarter of the way along the knob's run: a quarter of 30 s.
    movePointer(seek, QPoint(knob / 2 + (seek->width() - knob) / 4, seek->height() / 2));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("0:07"));
    movePointer(seek, QPoint(seek->width() - 1, seek->height() / 2));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("0:30"));
}

QTEST_MAIN(TestE2eWatching)
#include "tst_e2e_watching.moc"
