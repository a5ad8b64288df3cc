// Full screen under a real window manager: f, a double-click on the player area and the
// control bar's button fill the screen with the player area alone; f, Esc, a
// double-click and the button bring the window back as it was: place, size, the
// layout, the list's scroll position and selection. Minimised from full screen it hides
// behind the tray icon, and comes back full screen.
#include "playlistmodel.h"
#include "testsupport.h"
#include "trayicon.h"

#include <QDir>
#include <QListView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace TestSupport;

class TestE2eFullScreen : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enterAndLeave_data();
    void enterAndLeave();
    void doubleClickOnAPlayingVideo();
    void minimisedFromFullScreenComesBackFullScreen();

private:
    // The window as the user left it: placed, laid out, scrolled, two entries selected.
    void startSettled();

    std::optional<TemporaryCurrentDir> cwd;
    std::unique_ptr<StartedForm> started;
    Form1 *form = nullptr;
};

namespace {

// What must come back after full screen.
struct View
{
    QRect geometry;
    QRect area;
    QRect list;
    int scroll;
    QModelIndexList selected;
    int current;
    bool operator==(const View &) const = default;
};

View viewOf(Form1 &form)
{
    QModelIndexList selected = form.list()->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end());
    return {form.geometry(), form.player()->widget()->geometry(), form.list()->geometry(),
            form.list()->verticalScrollBar()->value(), selected, form.list()->currentIndex().row()};
}

char *describe(const View &v)
{
    QStringList rows;
    for (const QModelIndex &i : v.selected)
        rows << QString::number(i.row());
    return qstrdup(qPrintable(QStringLiteral("window %1,%2 %3x%4 area %5x%6 list %7,%8 %9x%10 scroll %11 selected %12 current %13")
                                  .arg(v.geometry.x()).arg(v.geometry.y()).arg(v.geometry.width()).arg(v.geometry.height())
                                  .arg(v.area.width()).arg(v.area.height())
                                  .arg(v.list.x()).arg(v.list.y()).arg(v.list.width()).arg(v.list.height())
                                  .arg(v.scroll).arg(rows.join(u',')).arg(v.current)));
}

} // namespace

namespace QTest {
template<>
char *toString(const View &view)
{
    return describe(view);
}
} // namespace QTest

void TestE2eFullScreen::init()
{
    cwd.emplace();
    QVERIFY(cwd->isValid());
}

void TestE2eFullScreen::cleanup()
{
    started.reset();
    cwd.reset();
}

void TestE2eFullScreen::startSettled()
{
    QByteArray playlist;
    for (int i = 0; i < 60; ++i)
        playlist += "/media/entry " + QByteArray::number(i) + ".ogg\r\n";
    started = startForm(playlist);
    form = started->form.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Away from the default place, so that a window put back anywhere else shows.
    form->move(form->pos() + QPoint(37, 23));
    QTest::qWait(300);
    QListView *list = form->list();
    list->setCurrentIndex(form->playlist()->index(40));
    list->selectionModel()->select(form->playlist()->index(12), QItemSelectionModel::Select);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    // Settled: the frame known and the layout done, nothing changing for a while.
    QTRY_VERIFY_WITH_TIMEOUT(form->frameGeometry() != form->geometry(), 5000);
    View last = viewOf(*form);
    for (int quiet = 0, tries = 0; quiet < 2 && tries < 40; ++tries) {
        QTest::qWait(250);
        const View now = viewOf(*form);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

void TestE2eFullScreen::enterAndLeave_data()
{
    QTest::addColumn<QString>("enter");
    QTest::addColumn<QString>("leave");
    QTest::addRow("f, then f") << "f" << "f";
    QTest::addRow("f, then Esc") << "f" << "esc";
    QTest::addRow("double-click, then double-click") << "dblclick" << "dblclick";
    QTest::addRow("button, then button") << "button" << "button";
}

void TestE2eFullScreen::enterAndLeave()
{
    QFETCH(QString, enter);
    QFETCH(QString, leave);
    startSettled();
    QWidget *area = form->player()->widget();
    const View before = viewOf(*form);
    const auto act = [&](const QString &how) {
        if (how == u"f")
            QTest::keyClick(area, Qt::Key_F);
        else if (how == u"esc")
            QTest::keyClick(area, Qt::Key_Escape);
        else if (how == u"dblclick")
            QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(20, 20));
        else
            emit form->player()->fullScreenRequested();
    };

    act(enter);
    const QRect screen = form->screen()->geometry();
    QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry(), screen, 5000);
    QVERIFY(form->isFullScreenMode());
    QVERIFY(form->player()->isFullScreen());
    QVERIFY(!form->list()->isVisible());
    QVERIFY(!form->menuBar()->isVisible());
    QTRY_COMPARE(area->geometry(), QRect(QPoint(), screen.size()));

    act(leave);
    QTRY_COMPARE_WITH_TIMEOUT(viewOf(*form), before, 5000);
    QVERIFY(!form->isFullScreenMode());
    QVERIFY(!form->player()->isFullScreen());
    QVERIFY(form->list()->isVisible());
    QVERIFY(form->menuBar()->isVisible());
    // And it stays so: no late move or resize from the window manager.
    QTest::qWait(500);
    QCOMPARE(viewOf(*form), before);
}

// Once a video plays, its own window covers the area: a real double-click on it (through
// the X server, as a user's) still enters and leaves full screen.
void TestE2eFullScreen::doubleClickOnAPlayingVideo()
{
    const QString clip = QDir::current().absoluteFilePath(QStringLiteral("clip.mp4"));
    QVERIFY(makeClip(clip, 20));
    started = startFormWithMpv((clip + QStringLiteral("\r\n")).toUtf8());
    QVERIFY(started);
    form = started->form.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QListView *list = form->list();
    const QPoint at = list->visualRect(form->playlist()->index(0)).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QWidget *area = form->player()->widget();
    const auto videoWindow = [area] {
        for (QWidget *child : area->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child->accessibleName() == QStringLiteral("视频画面") && child->isVisible())
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(videoWindow() && form->player()->position() > 0.3, 20000);

    const auto doubleClick = [&] {
        const QPoint centre = area->mapTo(form, area->rect().center()) + QPoint(0, -area->height() / 4);
        int exitCode = -1;
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(form->winId()),
                 QString::number(centre.x()), QString::number(centre.y()), QStringLiteral("sleep"),
                 QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")},
                &exitCode);
        QCOMPARE(exitCode, 0);
    };
    doubleClick();
    QTRY_VERIFY_WITH_TIMEOUT(form->isFullScreenMode(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry(), form->screen()->geometry(), 5000);
    QTest::qWait(500);
    doubleClick();
    QTRY_VERIFY_WITH_TIMEOUT(!form->isFullScreenMode(), 5000);
}

void TestE2eFullScreen::minimisedFromFullScreenComesBackFullScreen()
{
    startSettled();
    QVERIFY(form->trayIcon()->isUsable());
    const View before = viewOf(*form);
    QTest::keyClick(form->player()->widget(), Qt::Key_F);
    const QRect screen = form->screen()->geometry();
    QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry(), screen, 5000);

    // Minimised the way a taskbar or a key of the window manager does it (the window
    // has no frame in full screen): the window manager is asked, not the toolkit.
    int exitCode = -1;
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(form->winId())}, &exitCode);
    QCOMPARE(exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 5000);
    QVERIFY(form->isFullScreenMode());

    // A left click on the tray icon.
    form->mouseMoveReport(1);
    QTRY_VERIFY_WITH_TIMEOUT(form->isVisible(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(form->frameGeometry(), screen, 5000);
    QVERIFY(!form->list()->isVisible());

    // Left at once, while the window manager may still be framing the window again.
    QTest::keyClick(form->player()->widget(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(viewOf(*form), before, 5000);
    QTest::qWait(500);
    QCOMPARE(viewOf(*form), before);
    QVERIFY(form->isVisible());
    QVERIFY(!form->isMinimized());
}

QTEST_MAIN(TestE2eFullScreen)
#include "tst_e2e_fullscreen.moc"
