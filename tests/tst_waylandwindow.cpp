// The main window on native Wayland, in a headless Weston the test starts for itself:
// its own title bar instead of the toolkit's decoration, and the layout rule giving the
// same sizes as with a frame (the rows of tst_windowlayout, which runs without one).
#include "testsupport.h"

#include "playlistmodel.h"
#include "titlebar.h"
#include "twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMenuBar>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

class TestWaylandWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { fixture.enter(); }
    void cleanup() { fixture.leave(); }
    void ownBarInsteadOfTheToolkitsDecoration();
    void layoutAsWithAFrame_data();
    void layoutAsWithAFrame();
    void closeButtonEndsAsTheFramesDid();
    void minimiseButtonMinimises();

private:
    FormFixture fixture;
};

void TestWaylandWindow::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void TestWaylandWindow::ownBarInsteadOfTheToolkitsDecoration()
{
    fixture.start("a.wav\n");
    Form1 &form = *fixture.form;
    TitleBar *bar = form.ownTitleBar();
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    // Qt draws no decoration: no frame outside the window.
    QVERIFY(form.windowHandle()->flags() & Qt::FramelessWindowHint);
    QCOMPARE(form.frameGeometry(), form.geometry());
    // Minimise and close, no maximise.
    QStringList buttons;
    for (const QAbstractButton *button : bar->findChildren<QAbstractButton *>())
        buttons.append(button->accessibleName());
    buttons.sort();
    QCOMPARE(buttons, QStringList({QStringLiteral("关闭"), QStringLiteral("最小化")}));
    // The menu and the content below the bar.
    QCOMPARE(form.menuBar()->geometry().top(), OwnFrame::BarHeight);
    QCOMPARE(form.centralWidget()->geometry().top(), OwnFrame::BarHeight + form.menuBar()->height());

    // The caption follows what plays, in the bar as in the native window's title.
    form.list()->setCurrentIndex(form.playlist()->index(0));
    QTest::keyClick(form.list(), Qt::Key_Return);
    QTRY_COMPARE(fixture.player->played.size(), 1);
    QVERIFY(form.windowHandle()->title() != QStringLiteral("Tavrin"));
    QCOMPARE(bar->shownTitle(), form.windowHandle()->title());
}

void TestWaylandWindow::layoutAsWithAFrame_data()
{
    // As under X11 and offscreen. With Qt's own decoration the last two were the same
    // here; the first settled at 313 x 366 (the decoration's side borders added to the
    // least width once more).
    addMainWindowLayoutRows();
}

void TestWaylandWindow::layoutAsWithAFrame()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, settled);
    QFETCH(int, playerHeight);
    QFETCH(int, listHeight);

    fixture.start();
    Form1 &form = *fixture.form;
    // The bar and the border are the frame: the window's own size is its outer size.
    form.resize(requested);
    QTRY_COMPARE(form.frameGeometry().size(), settled);
    QCOMPARE(form.size(), settled);
    QCOMPARE(fixture.player->widget()->geometry(),
             QRect(0, 0, twipsToPixels(settled.width() * 15 - 50), playerHeight));
    QCOMPARE(form.list()->geometry(),
             QRect(0, twipsToPixels(playerHeight * 15 + 10), twipsToPixels(settled.width() * 15 - 200), listHeight));
    // The client area is the one Qt's decoration left: 3 pixels of border on each side,
    // 30 of title bar and border above.
    QCOMPARE(form.centralWidget()->width(), settled.width() - 6);
    QCOMPARE(form.centralWidget()->height(), settled.height() - 33 - form.menuBar()->height());
}

void TestWaylandWindow::closeButtonEndsAsTheFramesDid()
{
    fixture.start("a.wav\nb.wav\n");
    QVERIFY(fixture.form->ownTitleBar());
    QTest::mouseClick(fixture.form->ownTitleBar()->closeButton(), Qt::LeftButton);
    // The close event's road: the window is gone and the playlist saved (CR LF).
    QTRY_VERIFY(!fixture.form->isVisible());
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), QByteArray("a.wav\r\nb.wav\r\n"));
}

void TestWaylandWindow::minimiseButtonMinimises()
{
    fixture.start();
    Form1 &form = *fixture.form;
    QVERIFY(form.ownTitleBar());
    QSignalSpy states(form.windowHandle(), &QWindow::windowStateChanged);
    QTest::mouseClick(form.ownTitleBar()->minimiseButton(), Qt::LeftButton);
    // Asked of the compositor; a Wayland client never learns whether it is minimised
    // (Qt takes the state back at once), and so never hides behind the tray there.
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first().at(0).value<Qt::WindowState>(), Qt::WindowMinimized);
    QVERIFY(form.isVisible());
}

namespace {

// Starts a headless Weston with its socket in `runtime`; returns its process id, or 0
// when its socket did not appear within 10 s.
pid_t startWeston(const QByteArray &runtime)
{
    const QByteArray log = runtime + "/weston.log";
    const pid_t weston = fork();
    if (weston == 0) {
        const int fd = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        execlp("weston", "weston", "--backend=headless-backend.so", "--socket=tavrin-test", "--width=1024",
               "--height=768", "--no-config", static_cast<char *>(nullptr));
        _exit(127);
    }
    if (weston < 0)
        return 0;
    const QByteArray socket = runtime + "/tavrin-test";
    struct stat info;
    for (int i = 0; i < 100; ++i) {
        if (stat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
            return weston;
        if (waitpid(weston, nullptr, WNOHANG) == weston)
            break;
        usleep(100 * 1000);
    }
    kill(weston, SIGTERM);
    waitpid(weston, nullptr, 0);
    std::fprintf(stderr, "Weston did not start:\n%s\n", readFile(QString::fromLocal8Bit(log)).constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir runtime; // 0700, as XDG_RUNTIME_DIR must be
    if (!runtime.isValid())
        return 1;
    const QByteArray runtimePath = QFile::encodeName(runtime.path());
    const pid_t weston = startWeston(runtimePath);
    if (!weston)
        return 1;
    // Native Wayland only: with no X display there is no falling back to X11.
    qputenv("XDG_RUNTIME_DIR", runtimePath);
    qputenv("WAYLAND_DISPLAY", "tavrin-test");
    qputenv("QT_QPA_PLATFORM", "wayland");
    qunsetenv("DISPLAY");
    int status;
    {
        QApplication app(argc, argv);
        TestWaylandWindow test;
        status = QTest::qExec(&test, argc, argv);
    }
    kill(weston, SIGTERM);
    waitpid(weston, nullptr, 0);
    return status;
}

#include "tst_waylandwindow.moc"
