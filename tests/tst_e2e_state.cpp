// "Where I was" with the real program and libmpv, ended every way it can end: a six-minute
// medium with a kept position resumes there (its kept position moves on from it while it
// plays), and what it reached survives a close, SIGTERM and a kill -9; two playlists keep
// their own state; a state folder that cannot be written changes nothing else.
#include "playbackstate.h"
#include "playlistkey.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace TestSupport;

class TestE2eState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resumesAndKeepsWhatWasReached_data();
    void resumesAndKeepsWhatWasReached();
    void twoPlaylistsInTwoFoldersKeepTheirOwn();

private:
    QTemporaryDir media;
    QString film; // six minutes of silence
};

namespace {

// The state file of the playlist in `folder`, with `stateHome` as $XDG_STATE_HOME.
QString stateFileOf(const QString &folder, const QString &stateHome)
{
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
    const QByteArray playlist = QFile::encodeName(QDir(folder).canonicalPath()) + "/ridir29.rbm";
    return PlaybackStateFile::playlistStatePath(playlist);
}

double keptPosition(const QString &stateFile, const QString &entry)
{
    return PlaybackStateFile::load(stateFile).state.positionOf(entry);
}

} // namespace

void TestE2eState::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
    film = media.filePath(QStringLiteral("film.m4a"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"),
                                            QStringLiteral("360"), QStringLiteral("-c:a"), QStringLiteral("aac"), film});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

void TestE2eState::resumesAndKeepsWhatWasReached_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("window closed") << "close";
    QTest::addRow("SIGTERM") << "sigterm";
    QTest::addRow("kill -9 while playing") << "kill";
    QTest::addRow("state folder unwritable") << "unwritable";
}

void TestE2eState::resumesAndKeepsWhatWasReached()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QTemporaryDir stateHome;
    const QString stateFile = stateFileOf(dir.path(), stateHome.path());
    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(playlist, film.toUtf8() + "\r\n"));
    if (how == "unwritable") {
        QVERIFY(writeFile(stateHome.filePath(QStringLiteral("tavrin")), "in the way"));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(stateFile).path()));
        QVERIFY(writeFile(stateFile, "tavrin-state 1\nat 100.000 " + film.toUtf8() + '\n'));
    }

    // Played from the command line: appended, and started as a double-click would.
    QProcess tavrin;
    startTavrin(tavrin, dir.path(), {QStringLiteral("XDG_STATE_HOME=") + stateHome.path()}, {film});
    QVERIFY2(tavrin.waitForStarted(), qPrintable(tavrin.errorString()));
    quint64 window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$|film"))) != 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), film, 20000);

    if (how != "unwritable") {
        // Started at 100 s, not 0 (which would keep nothing for 30 s), and written while
        // it plays, the window untouched.
        QTRY_VERIFY_WITH_TIMEOUT(keptPosition(stateFile, film) > 101, 20000);
        QVERIFY(keptPosition(stateFile, film) < 130);
    } else {
        QTest::qWait(2000);
    }
    const double reached = keptPosition(stateFile, film);

    if (how == "close") {
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    } else if (how == "kill") {
        ::kill(pid_t(tavrin.processId()), SIGKILL);
    } else {
        tavrin.terminate();
    }
    QVERIFY(tavrin.waitForFinished(20000));
    if (how == "kill") {
        QCOMPARE(tavrin.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tavrin.exitCode(), 0);
    }

    // The playlist holds exactly the playlist: the entry and its copy from the command line.
    QCOMPARE(readFile(playlist), film.toUtf8() + "\r\n" + film.toUtf8() + "\r\n");
    if (how == "unwritable") {
        QCOMPARE(readFile(stateHome.filePath(QStringLiteral("tavrin"))), QByteArray("in the way"));
        return;
    }
    const PlaybackState kept = PlaybackStateFile::load(stateFile).state;
    QCOMPARE(kept.lastEntry, film);
    QCOMPARE(kept.lastRow, 1);
    // A kill loses at most the last few seconds; an ordinary end loses nothing.
    QVERIFY(kept.positionOf(film) >= reached);
    QVERIFY(kept.positionOf(film) < 140);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(stateFile).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

void TestE2eState::twoPlaylistsInTwoFoldersKeepTheirOwn()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir stateHome;
    const QString firstState = stateFileOf(first.path(), stateHome.path());
    const QString secondState = stateFileOf(second.path(), stateHome.path());
    QVERIFY(firstState != secondState);
    QVERIFY(QDir().mkpath(QFileInfo(firstState).path()));
    QVERIFY(writeFile(firstState, "tavrin-state 1\nat 200.000 " + film.toUtf8() + '\n'));

    // Both at once: each folder's playlist has its own Tavrin.
    QProcess a;
    QProcess b;
    startTavrin(a, first.path(), {QStringLiteral("XDG_STATE_HOME=") + stateHome.path()}, {film});
    startTavrin(b, second.path(), {QStringLiteral("XDG_STATE_HOME=") + stateHome.path()}, {film});
    QVERIFY(a.waitForStarted() && b.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(keptPosition(firstState, film) > 201, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(PlaybackStateFile::load(secondState).state.lastEntry, film, 30000);
    a.terminate();
    b.terminate();
    QVERIFY(a.waitForFinished(20000) && b.waitForFinished(20000));
    QVERIFY(keptPosition(firstState, film) > 200);
    QCOMPARE(keptPosition(secondState, film), 0.0); // started at 0, a few seconds in
}

QTEST_GUILESS_MAIN(TestE2eState)
#include "tst_e2e_state.moc"
