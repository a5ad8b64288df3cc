// The real program ended while its player is stuck in a read that nothing can cancel.
// The playlist is saved and the program ends all the same.
//
// The stuck read: /proc/kmsg, which the kernel calls a regular file, so mpv reads it
// without polling for its cancellation, and which blocks once the kernel log is read.
// (A FIFO with no writer does not do: mpv opens it without blocking and polls.) Only
// root may read it; elsewhere the test skips.
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

constexpr char StuckRead[] = "/proc/kmsg";

// Whether mpv's thread that opens files is at work in the process.
bool isOpening(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (readFile(tasks + u'/' + task + QStringLiteral("/comm")).startsWith("mpv/opener"))
            return true;
    }
    return false;
}

} // namespace

class TestE2eStuckPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void endsWhilePlayerIsStuck();
};

void TestE2eStuckPlayer::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
}

void TestE2eStuckPlayer::endsWhilePlayerIsStuck()
{
    const int probe = ::open(StuckRead, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0)
        QSKIP("/proc/kmsg cannot be read here (only root may)");
    ::close(probe);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The entry on every row, so that a double-click anywhere in the list plays it; LF
    // line ends, so that the rewrite at the end shows.
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += QByteArray(StuckRead) + '\n';
    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(playlist, lines));

    QProcess tavrin;
    startTavrin(tavrin, dir.path());
    QVERIFY2(tavrin.waitForStarted(), qPrintable(tavrin.errorString()));
    quint64 window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);
    const QString id = QString::number(window);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});

    // The list fills the lower part of the window: double-click in it.
    const QString height = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                               .section(QStringLiteral("HEIGHT="), 1).section(u'\n', 0, 0);
    QVERIFY(height.toInt() > 100);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("100"),
                                        QString::number(height.toInt() - 40), QStringLiteral("click"),
                                        QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                                        QStringLiteral("80"), QStringLiteral("1")});
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), QString::fromLatin1(StuckRead), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(isOpening(tavrin.processId()), 15000);

    QElapsedTimer clock;
    clock.start();
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    QVERIFY2(tavrin.waitForFinished(10000), "the program did not end");
    qInfo("ended %lld ms after the window was closed", clock.elapsed());
    QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavrin.exitCode(), 0);
    QCOMPARE(readFile(playlist), QByteArray(lines).replace("\n", "\r\n"));
}

QTEST_GUILESS_MAIN(TestE2eStuckPlayer)
#include "tst_e2e_stuckplayer.moc"
