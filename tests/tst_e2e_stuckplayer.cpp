// The real program ended while its player is stuck in a read that nothing can cancel:
// an entry naming a FIFO that no program writes to. The playlist is saved and the
// program ends all the same.
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace TestSupport;

namespace {

// Whether a thread of the process waits in open() for the other end of a FIFO.
bool waitsForFifoWriter(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (readFile(tasks + u'/' + task + QStringLiteral("/wchan")) == "wait_for_partner")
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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO on every row, so that a double-click anywhere in the list plays it; LF
    // line ends, so that the rewrite at the end shows.
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += QFile::encodeName(fifo) + '\n';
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
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), fifo, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(waitsForFifoWriter(tavrin.processId()), 15000);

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
