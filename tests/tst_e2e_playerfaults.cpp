// The libmpv player when its sources misbehave: a server that never answers, a file cut
// short while it plays, a damaged file. The program must stay responsive and go on
// playing what comes next. And on a machine without a GPU, PipeWire or a sound card, it
// plays without a word on the terminal that is not its own.
#include "mpvplayer.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <clocale>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

const MpvPlayer::Options RealTime = {{"ao", "null"}};

// The longest the event loop went without running a 10 ms timer, over `ms`.
int longestStall(int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    while (clock.elapsed() < ms)
        QTest::qWait(20);
    return int(longest);
}

} // namespace

class TestE2ePlayerFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void silentServerLeavesTheProgramResponsive();
    void fileCutShortWhilePlaying();
    void damagedFile_data();
    void damagedFile();
    void megabyteEntryIsNamedShortened();
    void playsWithoutStrangersOnTheTerminal();

private:
    std::unique_ptr<MpvPlayer> makeShownPlayer();
    QTemporaryDir dir;
};

void TestE2ePlayerFaults::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display");
    std::setlocale(LC_NUMERIC, "C");
    QVERIFY(dir.isValid());
    QVERIFY(makeTone(dir.filePath(QStringLiteral("tone.wav"))));
    QVERIFY(makeTone(dir.filePath(QStringLiteral("long.wav")), 20));
    QVERIFY(makeClip(dir.filePath(QStringLiteral("clip.mp4")), 2));
}

std::unique_ptr<MpvPlayer> TestE2ePlayerFaults::makeShownPlayer()
{
    MpvPlayer::Created created = MpvPlayer::create(RealTime);
    std::unique_ptr<MpvPlayer> player = std::move(created.player);
    if (!player)
        qWarning("MpvPlayer::create: %s", qPrintable(created.error));
    else {
        player->widget()->resize(320, 240);
        player->widget()->show();
    }
    return player;
}

void TestE2ePlayerFaults::silentServerLeavesTheProgramResponsive()
{
    // Accepts connections and never says a word.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(server >= 0);
    QList<int> held;
    const auto closeAll = qScopeGuard([&] {
        for (int fd : std::as_const(held))
            ::close(fd);
        ::close(server);
    });
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    QVERIFY(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(server, 8) == 0);
    QVERIFY(::getsockname(server, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    QSocketNotifier incoming(server, QSocketNotifier::Read);
    connect(&incoming, &QSocketNotifier::activated, this, [&] {
        for (int fd; (fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            held.append(fd);
    });

    auto player = makeShownPlayer();
    QVERIFY(player);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    player->setSource(QStringLiteral("http://127.0.0.1:%1/stream.mp3").arg(ntohs(address.sin_port)));
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);

    // The wait for the server happens inside libmpv, not on this thread.
    const int stall = longestStall(1500);
    QVERIFY2(stall < 1000, qPrintable(QStringLiteral("event loop stalled for %1 ms").arg(stall)));
    QCOMPARE(ends.count(), 0);

    // Going on to another entry abandons the silent stream.
    player->setSource(dir.filePath(QStringLiteral("tone.wav")));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 15000);
}

void TestE2ePlayerFaults::fileCutShortWhilePlaying()
{
    const QString path = dir.filePath(QStringLiteral("cut.wav"));
    QFile::remove(path);
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("long.wav")), path));

    auto player = makeShownPlayer();
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    player->setSource(path);
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QTest::qWait(300);

    QFile file(path);
    QVERIFY(file.resize(0));
    // The stream ends early, or the player says it cannot go on; either way it does not
    // hang on the 20 seconds the file once had, and nothing else breaks.
    QTRY_VERIFY_WITH_TIMEOUT(ends.count() == 1 || !lastMessage(messages).isEmpty(), 15000);
    qInfo("cut short: %s", ends.count() ? "ended early" : qPrintable(lastMessage(messages)));

    const int before = int(ends.count());
    player->setSource(dir.filePath(QStringLiteral("tone.wav")));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(int(ends.count()), before + 1, 15000);
}

void TestE2ePlayerFaults::damagedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("keep"); // bytes kept of the clip; negative: scrambled instead
    QTest::addRow("video cut in half") << "half.mp4" << 50;
    QTest::addRow("only the first 2 KiB") << "head.mp4" << 2048;
    QTest::addRow("middle overwritten") << "scrambled.mp4" << -1;
}

void TestE2ePlayerFaults::damagedFile()
{
    QFETCH(QString, name);
    QFETCH(int, keep);

    QFile clip(dir.filePath(QStringLiteral("clip.mp4")));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    QByteArray bytes = clip.readAll();
    if (keep == 50)
        bytes.truncate(bytes.size() / 2);
    else if (keep > 0)
        bytes.truncate(keep);
    else
        for (qsizetype i = bytes.size() / 4; i < bytes.size() * 3 / 4; i += 7)
            bytes[i] = char(i * 31);
    const QString path = dir.filePath(name);
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();

    auto player = makeShownPlayer();
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    player->setSource(path);
    player->play();
    // What can be decoded plays and then ends; what cannot is reported.
    QTRY_VERIFY_WITH_TIMEOUT(ends.count() == 1 || !lastMessage(messages).isEmpty(), 20000);
    if (ends.isEmpty())
        QVERIFY(lastMessage(messages).contains(path));
    qInfo("%s: %s", qPrintable(name), ends.count() ? "played what it could, then ended" : qPrintable(lastMessage(messages)));

    const int before = int(ends.count());
    player->setSource(dir.filePath(QStringLiteral("tone.wav")));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(int(ends.count()), before + 1, 15000);
}

void TestE2ePlayerFaults::megabyteEntryIsNamedShortened()
{
    // A playlist line may be any length; the message names it without laying out 1 MB.
    const QString entry = QStringLiteral("/no/such/") + QString(1 << 20, u'x') + QStringLiteral(".mp3");
    auto player = makeShownPlayer();
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    player->setSource(entry);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(!lastMessage(messages).isEmpty(), 15000);
    const QString message = lastMessage(messages);
    QVERIFY(message.startsWith(QStringLiteral("无法播放：/no/such/xxx")));
    QVERIFY(message.contains(QStringLiteral("x.mp3")));
    QVERIFY2(message.size() < 1000, qPrintable(QString::number(message.size())));
    QCOMPARE(ends.count(), 0);
}

// What the libraries under libmpv print themselves when they probe for what is not there
// (VDPAU, PipeWire, ALSA) is not for the user's terminal: only the program's own log
// categories ("tavrin.…: ") may speak there.
void TestE2ePlayerFaults::playsWithoutStrangersOnTheTerminal()
{
    // This desktop has no GPU, no PipeWire server and no sound card: all of them probed.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString first = folder.filePath(QStringLiteral("first.mp4"));
    const QString second = folder.filePath(QStringLiteral("second.mp4"));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("clip.mp4")), first));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("clip.mp4")), second));
    QProcess tavrin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHomeFor(folder.path()));
    tavrin.setProcessEnvironment(env);
    tavrin.setWorkingDirectory(folder.path());
    tavrin.start(QStringLiteral(TAVRIN_EXECUTABLE), {first, second});
    QVERIFY(tavrin.waitForStarted());
    const auto stop = qScopeGuard([&] {
        tavrin.terminate();
        if (!tavrin.waitForFinished(10000))
            tavrin.kill();
    });
    // The first clip played to its end (video and sound opened), and the second began.
    QTRY_VERIFY_WITH_TIMEOUT(windowTitle(findWindow(tavrin.processId(), QStringLiteral("."))).endsWith(u"second.mp4"),
                             20000);
    tavrin.terminate();
    QVERIFY(tavrin.waitForFinished(10000));
    QStringList strangers;
    for (const QString &line : QString::fromUtf8(tavrin.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("tavrin.")))
            strangers.append(line);
    }
    QVERIFY2(strangers.isEmpty(), qPrintable(strangers.join(u'\n')));
}

QTEST_MAIN(TestE2ePlayerFaults)
#include "tst_e2e_playerfaults.moc"
