// The real program on a private session bus, driven as a desktop's media controls and
// media keys drive it: through playerctl and dbus-send.
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestE2eMpris : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void transportAndMetadata();
    void fileOpenedAtStartHasItsTitle();
    void burstOfNextEndsOnTheRightEntry();
    void raisesFromTheTray();
    void quitSavesAsClosingDoes();
    void startsWithoutAReachableBus();
    void playModeFromTheDesktopAndTheKeyIsKept();

private:
    // Starts Tavrin in `dir` on the private bus and waits for its window and bus name.
    void startOnBus(const QStringList &arguments = {});
    QString playerctl(const QStringList &arguments);
    QString status() { return playerctl({QStringLiteral("status")}); }
    QString metadata(const QString &key) { return playerctl({QStringLiteral("metadata"), key}); }
    void callRoot(const QString &method);

    QProcess bus;
    QString busAddress;
    std::unique_ptr<QTemporaryDir> dir;
    QProcess tavrin;
    quint64 window = 0;
};

void TestE2eMpris::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
    for (const char *tool : {"playerctl", "dbus-daemon", "dbus-send"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: scripts/install-deps.sh --test").arg(QLatin1String(tool))));
    }
    // A bus of our own, as dbus-run-session makes one: nothing else on it, gone at the end.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    QVERIFY(bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 10000);
    busAddress = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(busAddress.startsWith(QLatin1String("unix:")));
}

void TestE2eMpris::cleanupTestCase()
{
    if (bus.state() != QProcess::NotRunning) {
        bus.terminate();
        bus.waitForFinished();
    }
}

void TestE2eMpris::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    window = 0;
}

void TestE2eMpris::cleanup()
{
    if (tavrin.state() != QProcess::NotRunning) {
        tavrin.terminate();
        if (!tavrin.waitForFinished(10000))
            tavrin.kill();
        tavrin.waitForFinished();
    }
    dir.reset();
}

QString TestE2eMpris::playerctl(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=tavrin")} + arguments);
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TestE2eMpris::callRoot(const QString &method)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.mpris.MediaPlayer2.tavrin"), QStringLiteral("/org/mpris/MediaPlayer2"),
                   QStringLiteral("org.mpris.MediaPlayer2.") + method});
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitCode(), 0);
}

void TestE2eMpris::startOnBus(const QStringList &arguments)
{
    startTavrin(tavrin, dir->path(), {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + busAddress}, arguments);
    QVERIFY(tavrin.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("--list-all")}), QStringLiteral("tavrin"), 20000);
}

void TestE2eMpris::transportAndMetadata()
{
    // Long enough not to end during the test. The second has a title of its own.
    const QString a = dir->filePath(QStringLiteral("a.wav"));
    const QString b = dir->filePath(QStringLiteral("b 二.wav"));
    QVERIFY(makeTone(a, 60));
    QVERIFY(runTool(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=660:duration=60"), QStringLiteral("-metadata"),
                     QStringLiteral("title=第二首"), b})
                .isEmpty());
    QVERIFY(QFileInfo::exists(b));
    QVERIFY(writeFile(dir->filePath(QStringLiteral("ridir29.rbm")), (a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n")).toUtf8()));
    startOnBus();

    QCOMPARE(status(), QStringLiteral("Stopped"));

    // Play with nothing loaded starts the current entry, as a double-click would.
    playerctl({QStringLiteral("play-pause")});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), a, 10000);
    QCOMPARE(metadata(QStringLiteral("xesam:url")), QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded));
    // No title tag: mpv names the file.
    QCOMPARE(metadata(QStringLiteral("xesam:title")), QStringLiteral("a.wav"));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(metadata(QStringLiteral("mpris:length")).toLongLong() - 60000000) < 100000, 10000);
    const QString firstTrack = metadata(QStringLiteral("mpris:trackid"));
    // An object path, which playerctl prints quoted.
    QVERIFY2(firstTrack.startsWith(QLatin1String("'/")), qPrintable(firstTrack));

    playerctl({QStringLiteral("play-pause")});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 10000);
    playerctl({QStringLiteral("play-pause")});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 10000);

    // Position and volume, in MPRIS's units (seconds for playerctl, 0..1).
    playerctl({QStringLiteral("position"), QStringLiteral("30")});
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("position")}).toDouble() >= 30, 10000);
    QVERIFY(playerctl({QStringLiteral("position")}).toDouble() < 40);
    playerctl({QStringLiteral("volume"), QStringLiteral("0.25")});
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("volume")}).toDouble(), 0.25, 10000);

    // Next: the second entry, with its own title; then next wraps to the first, and
    // previous from the first wraps to the last.
    playerctl({QStringLiteral("next")});
    QTRY_COMPARE_WITH_TIMEOUT(metadata(QStringLiteral("xesam:title")), QStringLiteral("第二首"), 20000);
    QCOMPARE(windowTitle(window), b);
    QCOMPARE(metadata(QStringLiteral("xesam:url")), QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded));
    QVERIFY(metadata(QStringLiteral("mpris:trackid")) != firstTrack);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 10000);
    playerctl({QStringLiteral("next")});
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), a, 20000);
    playerctl({QStringLiteral("previous")});
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), b, 20000);

    playerctl({QStringLiteral("stop")});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 10000);
}

void TestE2eMpris::fileOpenedAtStartHasItsTitle()
{
    // `tavrin FILE` plays it before the media controls are on the bus: they name it
    // from the start, not only from the next entry on.
    const QString a = dir->filePath(QStringLiteral("一 a.wav"));
    QVERIFY(makeTone(a, 60));
    startOnBus({a});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    QCOMPARE(metadata(QStringLiteral("xesam:title")), QStringLiteral("一 a.wav"));
    QCOMPARE(metadata(QStringLiteral("xesam:url")), QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded));
}

// A thousand Next calls as fast as the bus carries them (a media key held down, a
// script): each moves the list on, the last one decides what plays, and it plays.
void TestE2eMpris::burstOfNextEndsOnTheRightEntry()
{
    QStringList entries;
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        entries.append(dir->filePath(QLatin1String(name)));
        QVERIFY(makeTone(entries.constLast(), 60));
    }
    QVERIFY(writeFile(dir->filePath(QStringLiteral("ridir29.rbm")), (entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()));
    startOnBus();
    playerctl({QStringLiteral("play")});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), entries.at(0), 10000);

    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, QStringLiteral("burst"));
    QVERIFY(connection.isConnected());
    constexpr int Calls = 1000;
    for (int i = 0; i < Calls; ++i) {
        QDBusMessage next = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.tavrin"),
                                                           QStringLiteral("/org/mpris/MediaPlayer2"),
                                                           QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                           QStringLiteral("Next"));
        next.setAutoStartService(false);
        QVERIFY(connection.send(next));
    }
    // A property read goes to the window's thread behind the calls before it (a Ping
    // would be answered by the bus thread at once): its answer comes after all of them.
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.tavrin"), QStringLiteral("/org/mpris/MediaPlayer2"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    read << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    const QDBusMessage last = connection.call(read, QDBus::Block, 120000);
    QCOMPARE(last.type(), QDBusMessage::ReplyMessage);
    QDBusConnection::disconnectFromBus(QStringLiteral("burst"));

    const QString expected = entries.at(Calls % entries.size());
    QTRY_COMPARE_WITH_TIMEOUT(windowTitle(window), expected, 30000);
    QCOMPARE(metadata(QStringLiteral("xesam:url")), QUrl::fromLocalFile(expected).toString(QUrl::FullyEncoded));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    // Still playing a moment later: nothing failed on the way.
    QTest::qWait(1500);
    QCOMPARE(status(), QStringLiteral("Playing"));
    QVERIFY(playerctl({QStringLiteral("position")}).toDouble() > 0.5);
}

void TestE2eMpris::raisesFromTheTray()
{
    startOnBus();
    // Minimised, the window hides behind the tray icon.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(findWindow(tavrin.processId(), QStringLiteral("^Tavrin$")) == 0, 10000);
    callRoot(QStringLiteral("Raise"));
    QTRY_VERIFY_WITH_TIMEOUT(findWindow(tavrin.processId(), QStringLiteral("^Tavrin$")) != 0, 10000);
}

void TestE2eMpris::quitSavesAsClosingDoes()
{
    // LF line ends: the save at unload rewrites them as CR LF.
    const QString playlist = dir->filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(playlist, "/音乐/a.mp3\nhttp://example.invalid/b\n"));
    startOnBus();
    callRoot(QStringLiteral("Quit"));
    QVERIFY(tavrin.waitForFinished(15000));
    QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavrin.exitCode(), 0);
    QCOMPARE(readFile(playlist), QByteArray("/音乐/a.mp3\r\nhttp://example.invalid/b\r\n"));
}

void TestE2eMpris::startsWithoutAReachableBus()
{
    // A session bus address that leads nowhere (a bus that has gone): the window comes
    // up as always, the program says why in its log, and no message box comes up.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir->filePath(QStringLiteral("no-bus")));
    tavrin.setProcessEnvironment(env);
    tavrin.setProcessChannelMode(QProcess::SeparateChannels);
    tavrin.setWorkingDirectory(dir->path());
    tavrin.start(QStringLiteral(TAVRIN_EXECUTABLE), {});
    QVERIFY(tavrin.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += tavrin.readAllStandardError()).contains("cannot reach the session bus"), 20000);
    const QString windows = runTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(tavrin.processId()), QStringLiteral("--name"), QStringLiteral(".")});
    for (const QString &id : windows.split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(!isManaged(id.toULongLong()) || id.toULongLong() == window, "a second window came up");
    QCOMPARE(playerctl({QStringLiteral("--list-all")}), QString());
    tavrin.terminate();
    QVERIFY(tavrin.waitForFinished(15000));
    QCOMPARE(tavrin.exitCode(), 0);
}

void TestE2eMpris::playModeFromTheDesktopAndTheKeyIsKept()
{
    const auto loop = [this] { return playerctl({QStringLiteral("loop")}); };
    const auto shuffle = [this] { return playerctl({QStringLiteral("shuffle")}); };
    startOnBus();
    QCOMPARE(loop(), QStringLiteral("Playlist")); // 顺序, the rule of the list
    QCOMPARE(shuffle(), QStringLiteral("Off"));

    playerctl({QStringLiteral("loop"), QStringLiteral("Track")});
    QTRY_COMPARE_WITH_TIMEOUT(loop(), QStringLiteral("Track"), 10000); // 单曲循环
    // Ctrl+R in the window: the next mode, 随机, as the desktop sees it.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+r")});
    QTRY_COMPARE_WITH_TIMEOUT(shuffle(), QStringLiteral("On"), 10000);
    QCOMPARE(loop(), QStringLiteral("Playlist"));
    playerctl({QStringLiteral("loop"), QStringLiteral("None")});
    QTRY_COMPARE_WITH_TIMEOUT(loop(), QStringLiteral("None"), 10000); // 播完停止
    QCOMPARE(shuffle(), QStringLiteral("Off"));

    // Kept to the next start.
    callRoot(QStringLiteral("Quit"));
    QVERIFY(tavrin.waitForFinished(15000));
    startOnBus();
    QCOMPARE(loop(), QStringLiteral("None"));
}

QTEST_MAIN(TestE2eMpris)
#include "tst_e2e_mpris.moc"
