// One running program per playlist: a second start in the same folder hands over to the
// first and ends, and files named on the command line are appended and played.
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace TestSupport;

namespace {

// The state of a file that shows any write: its bytes and its modification time.
struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &other) const { return bytes == other.bytes && modified == other.modified; }
};

FileState fileState(const QString &path)
{
    return {readFile(path), QFileInfo(path).fileTime(QFileDevice::FileModificationTime)};
}

quint64 waitForWindow(const QProcess &process, const QString &titlePattern)
{
    quint64 window = 0;
    for (int i = 0; i < 400 && window == 0; ++i) {
        window = findWindow(process.processId(), titlePattern);
        if (window == 0)
            QTest::qWait(50);
    }
    return window;
}

QString titleIs(const QString &text)
{
    return u'^' + QRegularExpression::escape(text) + u'$';
}

bool endNormally(QProcess &process)
{
    process.terminate();
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestE2eInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondStartShowsTheFirstAndLeavesTheFile_data();
    void secondStartShowsTheFirstAndLeavesTheFile();
    void killedOwnerDoesNotBlockAStart();
    void twoStartsAtOnceMakeOneWindow();
    void argumentsAreAppendedAndTheFirstPlays();
    void argumentsGoToTheRunningOne();
    void signalEndsAStartWaitingForAStoppedOwner_data();
    void signalEndsAStartWaitingForAStoppedOwner();

private:
    QString canonical(const QTemporaryDir &dir) const { return QFileInfo(dir.path()).canonicalFilePath(); }
};

void TestE2eInstance::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
}

void TestE2eInstance::secondStartShowsTheFirstAndLeavesTheFile_data()
{
    QTest::addColumn<QString>("firstWindow");
    QTest::addColumn<bool>("secondRuntimeDirectory"); // an su, ssh or cron shell has none
    QTest::addRow("shown") << "shown" << true;
    QTest::addRow("minimised to the tray") << "minimised" << true;
    QTest::addRow("second start without a runtime directory") << "shown" << false;
}

void TestE2eInstance::secondStartShowsTheFirstAndLeavesTheFile()
{
    QFETCH(QString, firstWindow);
    QFETCH(bool, secondRuntimeDirectory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(playlist, "/a.mp3\nb.mp3\n")); // LF ends: a rewrite would show

    QProcess first;
    startTavrin(first, dir.path());
    QVERIFY(first.waitForStarted());
    const quint64 window = waitForWindow(first, QStringLiteral("^Tavrin$"));
    QVERIFY(window != 0);
    if (firstWindow == QLatin1String("minimised")) {
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window)});
        QTRY_VERIFY_WITH_TIMEOUT(findWindow(first.processId(), QStringLiteral("^Tavrin$")) == 0, 10000);
    }
    // Far enough in the past that a rewrite within the same second would show.
    QFile file(playlist);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    const FileState before = fileState(playlist);

    // Through a link to the folder: the same playlist after resolving links.
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(dir.path(), link));
    QProcess second;
    QTemporaryDir cache; // and another cache folder, as under another HOME
    QVERIFY(cache.isValid());
    startTavrin(second, link,
                secondRuntimeDirectory ? QStringList()
                                       : QStringList{QStringLiteral("XDG_RUNTIME_DIR="),
                                                     QStringLiteral("XDG_CACHE_HOME=") + cache.path()});
    QVERIFY(second.waitForStarted());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(fileState(playlist) == before);

    // The first one's window is there (again), and it still owns the playlist.
    QCOMPARE(waitForWindow(first, QStringLiteral("^Tavrin$")), window);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(endNormally(first));
    QCOMPARE(readFile(playlist), QByteArray("/a.mp3\r\nb.mp3\r\n"));
}

void TestE2eInstance::killedOwnerDoesNotBlockAStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess first;
    startTavrin(first, dir.path());
    QVERIFY(first.waitForStarted());
    QVERIFY(waitForWindow(first, QStringLiteral("^Tavrin$")) != 0);
    first.kill();
    QVERIFY(first.waitForFinished(10000));

    // Its lock and its socket's name went with it: nothing is left to clear away.
    QProcess second;
    startTavrin(second, dir.path());
    QVERIFY(second.waitForStarted());
    QVERIFY(waitForWindow(second, QStringLiteral("^Tavrin$")) != 0);
    QVERIFY(endNormally(second));
}

void TestE2eInstance::twoStartsAtOnceMakeOneWindow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess a;
    QProcess b;
    startTavrin(a, dir.path());
    startTavrin(b, dir.path());
    QVERIFY(a.waitForStarted());
    QVERIFY(b.waitForStarted());
    // One of them ends at once, with success; the other runs on with its window.
    QTRY_VERIFY_WITH_TIMEOUT(a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, 20000);
    QProcess &ended = a.state() == QProcess::NotRunning ? a : b;
    QProcess &owner = &ended == &a ? b : a;
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QVERIFY(waitForWindow(owner, QStringLiteral("^Tavrin$")) != 0);
    QVERIFY(endNormally(owner));
}

void TestE2eInstance::argumentsAreAppendedAndTheFirstPlays()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonical(dir);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("ridir29.rbm")), "x.mp3\r\n"));
    QVERIFY(makeTone(dir.filePath(QStringLiteral("a.wav")), 5));
    QVERIFY(makeTone(dir.filePath(QStringLiteral("b.wav"))));

    QProcess tavrin;
    startTavrin(tavrin, dir.path(), {}, {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    QVERIFY(tavrin.waitForStarted());
    // The caption names what plays.
    QVERIFY(waitForWindow(tavrin, titleIs(folder + QStringLiteral("/a.wav"))) != 0);
    QVERIFY(endNormally(tavrin));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("ridir29.rbm"))),
             QByteArray("x.mp3\r\n") + folder.toUtf8() + "/a.wav\r\n" + folder.toUtf8() + "/b.wav\r\n");
}

void TestE2eInstance::argumentsGoToTheRunningOne()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonical(dir);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("ridir29.rbm")), "x.mp3\r\n"));
    QVERIFY(makeTone(dir.filePath(QStringLiteral("c.wav")), 5));

    QProcess first;
    startTavrin(first, dir.path());
    QVERIFY(first.waitForStarted());
    QVERIFY(waitForWindow(first, QStringLiteral("^Tavrin$")) != 0);

    QProcess second;
    startTavrin(second, dir.path(), {}, {QStringLiteral("c.wav"), QStringLiteral("http://example.invalid/d")});
    QVERIFY(second.waitForStarted());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QVERIFY(waitForWindow(first, titleIs(folder + QStringLiteral("/c.wav"))) != 0);
    QVERIFY(endNormally(first));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("ridir29.rbm"))),
             QByteArray("x.mp3\r\n") + folder.toUtf8() + "/c.wav\r\nhttp://example.invalid/d\r\n");
}

void TestE2eInstance::signalEndsAStartWaitingForAStoppedOwner_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("Ctrl+C") << int(SIGINT);
}

// A second start waits for an owner that does not answer (stopped); a signal ends it at
// once, and the owner, going on, does not carry out what it was never handed.
void TestE2eInstance::signalEndsAStartWaitingForAStoppedOwner()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(playlist, "x.mp3\r\n"));
    QProcess first;
    startTavrin(first, dir.path());
    QVERIFY(first.waitForStarted());
    QVERIFY(waitForWindow(first, QStringLiteral("^Tavrin$")) != 0);
    QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);
    const auto resume = qScopeGuard([&first] { ::kill(pid_t(first.processId()), SIGCONT); });

    QProcess second;
    startTavrin(second, dir.path(), {}, {QStringLiteral("ninth.wav")});
    QVERIFY(second.waitForStarted());
    // Long enough to have sent its request and be waiting for the answer.
    QVERIFY(!second.waitForFinished(1500));
    QElapsedTimer ending;
    ending.start();
    QCOMPARE(::kill(pid_t(second.processId()), signal), 0);
    QVERIFY(second.waitForFinished(5000));
    QVERIFY2(ending.elapsed() < 1000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::CrashExit); // ended by the signal, as a command is

    ::kill(pid_t(first.processId()), SIGCONT);
    // A third start is handed over once the owner runs again, after the withdrawn one.
    QProcess third;
    startTavrin(third, dir.path());
    QVERIFY(third.waitForStarted());
    QVERIFY(third.waitForFinished(20000));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY(endNormally(first));
    QCOMPARE(readFile(playlist), QByteArray("x.mp3\r\n"));
}

QTEST_GUILESS_MAIN(TestE2eInstance)
#include "tst_e2e_instance.moc"
