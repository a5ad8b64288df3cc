// The real program keeps the playlist whatever happens to it: a full disk when it is
// ended by a signal, and a kill -9 after an edit or a move.
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// As startTavrin, with what the program prints on stderr kept for the test.
void startKeepingErrors(QProcess &process, const QString &directory)
{
    // Starts from the runner's own environment but drops QT_QPA_PLATFORM, so the program chooses
    // its display platform itself and opens real windows; stderr stays a separate channel the test
    // reads afterwards.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(directory);
    process.start(QStringLiteral(TAVRIN_EXECUTABLE), {});
}

} // namespace

class TestE2eDataSafety : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullDiskAtSigtermIsReported_data();
    void fullDiskAtSigtermIsReported();
    void killAfterEditKeepsTheEdit_data();
    void killAfterEditKeepsTheEdit();
};

void TestE2eDataSafety::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
}

// The same check with a playlist of 2 entries and one of 2000.
void TestE2eDataSafety::fullDiskAtSigtermIsReported_data()
{
    QTest::addColumn<int>("count");
    QTest::addRow("small playlist") << 2;
    QTest::addRow("large playlist") << 2000;
}

void TestE2eDataSafety::fullDiskAtSigtermIsReported()
{
    QFETCH(int, count);
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // A 64 KiB tmpfs over the temporary folder; without root or mount support the test is skipped.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a tmpfs here");
    // A lazy detach, so the unmount succeeds even if something still holds the mount.
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });

    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    QByteArray previous;
    // The playlist is written before the disk is filled, so these bytes must survive any failed
    // save.
    for (int i = 0; i < count; ++i)
        previous += "/m/" + QByteArray::number(i) + ".mp3\r\n";
    QVERIFY(writeFile(playlist, previous));
    {
        // Fills the file system: 512-byte writes until one fails, then single bytes until not even
        // one fits. Unbuffered, each write reaches the file system at once, so its failure shows.
        QFile filler(dir.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(512, 'f')) > 0) {
        }
        while (filler.write("f", 1) == 1) {
        }
    }

    QProcess tavrin;
    startKeepingErrors(tavrin, dir.path());
    QVERIFY2(tavrin.waitForStarted(), qPrintable(tavrin.errorString()));
    // A window titled exactly Tavrin from this process means start-up is done.
    QTRY_VERIFY_WITH_TIMEOUT(findWindow(tavrin.processId(), QStringLiteral("^Tavrin$")) != 0, 20000);
    // SIGTERM: the program must save on its way out.
    tavrin.terminate();
    QVERIFY(tavrin.waitForFinished(20000));
    // NormalExit: it handled the signal instead of dying from it.
    QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);

    const QString said = QString::fromUtf8(tavrin.readAllStandardError());
    // Both the failure to save and its cause, a full disk, must be reported.
    QVERIFY2(said.contains(QStringLiteral("无法保存播放列表文件")) && said.contains(QStringLiteral("磁盘空间已满")),
             qPrintable(said));
    // The failed save left the old file whole.
    QCOMPARE(readFile(playlist), previous);
}

void TestE2eDataSafety::killAfterEditKeepsTheEdit_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("saved");
    // Entry a is selected, so Del leaves only b.
    QTest::addRow("Del") << "Delete" << QByteArray("/m/b.mp3\r\n");
    // The player area has the focus at the start; Tab takes it to the list.
    QTest::addRow("Ctrl+Down") << "Tab ctrl+Down" << QByteArray("/m/b.mp3\r\n/m/a.mp3\r\n");
}

void TestE2eDataSafety::killAfterEditKeepsTheEdit()
{
    QFETCH(QString, keys);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(playlist, "/m/a.mp3\r\n/m/b.mp3\r\n"));
    QProcess tavrin;
    startTavrin(tavrin, dir.path());
    QVERIFY(tavrin.waitForStarted());
    quint64 window = 0;
    // The assignment keeps the window id for xdotool.
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);

    // Entry 0 is selected at the start; Del removes it, Ctrl+Down moves it below b.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    runTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys.split(u' '));
    // The program saves the edit by itself, with no exit.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(playlist), saved, 10000);

    ::kill(pid_t(tavrin.processId()), SIGKILL);
    QVERIFY(tavrin.waitForFinished(20000));
    QCOMPARE(tavrin.exitStatus(), QProcess::CrashExit);
    QCOMPARE(readFile(playlist), saved);
}

// The test drives a separate process and needs no widgets of its own.
QTEST_GUILESS_MAIN(TestE2eDataSafety)
#include "tst_e2e_datasafety.moc"
