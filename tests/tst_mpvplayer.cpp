// The libmpv player component against real libmpv, on a real X display, with tiny
// media made by ffmpeg for the run.
#include "controlbar.h"
#include "mpvplayer.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <QVBoxLayout>
#include <QWindow>

#include <clocale>
#include <utility>

using namespace TestSupport;

namespace {

// LC_NUMERIC as QApplication left it, before the fix that main() also applies.
QByteArray numericLocaleAtStart;

// How long to keep listening after an expected event, to catch a second one.
constexpr int SettleMs = 400;

const MpvPlayer::Options Fast = {{"ao", "null"}, {"ao-null-untimed", "yes"}};
const MpvPlayer::Options RealTime = {{"ao", "null"}};

std::unique_ptr<MpvPlayer> makePlayer(const MpvPlayer::Options &options)
{
    MpvPlayer::Created created = MpvPlayer::create(options);
    if (!created.player)
        qWarning("MpvPlayer::create: %s", qPrintable(created.error));
    return std::move(created.player);
}

// The player's area shown at `size` on its own; null when it never appeared.
QWidget *showArea(MpvPlayer &player, QSize size)
{
    QWidget *area = player.widget();
    area->resize(size);
    area->show();
    return QTest::qWaitForWindowExposed(area) ? area : nullptr;
}

// Share of the pixels in `part` of the area that are not (nearly) black, as the screen
// shows them: the video has a native window of its own, which grab() would not see.
double litShare(QWidget *area, QRect part)
{
    const QPoint origin = area->mapToGlobal(part.topLeft());
    const QImage image =
        area->screen()->grabWindow(0, origin.x(), origin.y(), part.width(), part.height()).toImage();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            lit += qGray(image.pixel(x, y)) > 40;
    }
    return image.isNull() ? 0 : double(lit) / (image.width() * image.height());
}

} // namespace

class TestMpvPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void playsToTheEndOnce_data();
    void playsToTheEndOnce();
    void replacingAPlayingSourceRaisesNothingForIt_data();
    void replacingAPlayingSourceRaisesNothingForIt();
    void aBurstOfSourcesEndsOnlyTheLast();
    void handedAheadSourcePlaysOnlyWhenSetAtTheEnd_data();
    void handedAheadSourcePlaysOnlyWhenSetAtTheEnd();
    void expandedPlaylistEndsOnceAfterItsLastEntry_data();
    void expandedPlaylistEndsOnceAfterItsLastEntry();
    void unplayableSourceShowsWhyAndRaisesNothing_data();
    void unplayableSourceShowsWhyAndRaisesNothing();
    void refusedSchemeIsNeverPlayed_data();
    void refusedSchemeIsNeverPlayed();
    void emptySourceStopsAndClearsTheMessage();
    void audioSourceShowsTheController();
    void controlsDriveThePlayer();
    void keysStillControlThePlayer_data();
    void keysStillControlThePlayer();
    void keysReportInChinese();
    void subtitleBesideTheFileIsListedAndChosen();
    void nothingInTheStartFolderRuns();
    void quitKeysDoNotStopThePlayer();
    void survivesEitherTeardownOrder();
    void callsWhileTheCoreStartsRunInOrder();
    void goesWhileTheCoreStarts();
    void firstPlayKeepsTheWindowAndShowsVideo_data();
    void firstPlayKeepsTheWindowAndShowsVideo();
    void keepsPlayingWhenAdoptedByAnotherWindow();
    void playsUnderChineseLocale();
    void unusableLibraryShowsWhyAtPlay_data();
    void unusableLibraryShowsWhyAtPlay();

private:
    QString media(const QString &name) const { return dir.filePath(name); }
    bool ffmpeg(const QStringList &args);

    QTemporaryDir dir;
    QString startDir;
};

bool TestMpvPlayer::ffmpeg(const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-v", "error", "-nostdin", "-y"} + args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("ffmpeg %s: %s", qPrintable(args.join(' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

void TestMpvPlayer::initTestCase()
{
    if (!haveDisplay())
        QSKIP("DISPLAY is not set: these tests need an X server (Xvfb)");
    QVERIFY2(!QStandardPaths::findExecutable("ffmpeg").isEmpty(), "ffmpeg is needed to make test media");
    QVERIFY(dir.isValid());
    startDir = QDir::currentPath();

    QVERIFY(makeTone(media("tone.wav")));
    QVERIFY(makeTone(media("tone2.wav"), 0.3, 880));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:duration=30", "-ac", "1", "-ar", "8000", "long.wav"}));
    QVERIFY(makeClip(media("clip.mp4")));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=30:size=160x120:rate=10",
                    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast", "longclip.mp4"}));

    // Files whose names mpv would read otherwise if handed over as typed.
    QVERIFY(QFile::copy(media("tone.wav"), media("-")));
    QVERIFY(QFile::copy(media("tone.wav"), media("-tone.wav")));
    QVERIFY(QDir(dir.path()).mkpath("lavfi:"));
    QVERIFY(QFile::copy(media("tone.wav"), media("lavfi:/tone.wav")));

    QByteArray bytes;
    for (int i = 0; i < 64 * 1024; ++i)
        bytes += char((i * 7919 + 13) % 251);
    QVERIFY(writeFile(media("garbage.mp4"), bytes));
    QVERIFY(writeFile(media("empty.m3u"), "#EXTM3U\n"));
    QVERIFY(writeFile(media("list.m3u"), "#EXTM3U\ntone.wav\ntone2.wav\n"));
    QVERIFY(writeFile(media("twice.m3u"), "#EXTM3U\nlist.m3u\n./list.m3u\n"));
    // Playlist files that must not get mpv to read local files through a pseudo
    // protocol, nor to follow playlists forever.
    QVERIFY(writeFile(media("edl.m3u"), "#EXTM3U\nedl://" + QFile::encodeName(media("tone.wav")) + ",0,0.2\n"));
    QVERIFY(writeFile(media("self.m3u"), "#EXTM3U\nself.m3u\ntone.wav\n"));
    QVERIFY(writeFile(media("ping.m3u"), "#EXTM3U\npong.m3u\n"));
    QVERIFY(writeFile(media("pong.m3u"), "#EXTM3U\n./ping.m3u\n"));
    for (int i = 0; i < 20; ++i)
        QVERIFY(writeFile(media(QStringLiteral("deep%1.m3u").arg(i)), QStringLiteral("#EXTM3U\ndeep%1.m3u\n").arg(i + 1).toUtf8()));
    QVERIFY(writeFile(media("deep20.m3u"), "#EXTM3U\ntone.wav\n"));
}

void TestMpvPlayer::init()
{
    QDir::setCurrent(startDir);
}

void TestMpvPlayer::playsToTheEndOnce_data()
{
    QTest::addColumn<QString>("workingDir");
    QTest::addColumn<QString>("source");

    QTest::addRow("audio, absolute path") << "" << media("tone.wav");
    QTest::addRow("video with audio") << "" << media("clip.mp4");
    QTest::addRow("relative path") << dir.path() << "tone.wav";
    QTest::addRow("file URL") << "" << QUrl::fromLocalFile(media("tone.wav")).toString();
    QTest::addRow("file named -") << dir.path() << "-";
    QTest::addRow("file named like an option") << dir.path() << "-tone.wav";
    QTest::addRow("absolute path with :// inside") << "" << dir.path() + "/lavfi://tone.wav";
}

void TestMpvPlayer::playsToTheEndOnce()
{
    QFETCH(QString, workingDir);
    QFETCH(QString, source);
    if (!workingDir.isEmpty())
        QDir::setCurrent(workingDir);

    auto player = makePlayer(Fast);
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QVERIFY(showArea(*player, QSize(320, 240)));
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);

    player->setSource(source);
    player->play();
    QCOMPARE(ends.count(), 0); // only ever through the event loop

    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    QCOMPARE(ends.first().first().toInt(), 0);
    QCOMPARE(loaded.count(), 1);
    QTest::qWait(SettleMs);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(lastMessage(messages), QString());

    // play() after the end plays the same source again.
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, 10000);
}

void TestMpvPlayer::replacingAPlayingSourceRaisesNothingForIt_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("expectedEnds");
    QTest::addColumn<bool>("expectMessage");

    QTest::addRow("by a playable file") << media("tone.wav") << 1 << false;
    QTest::addRow("by a missing file") << media("missing.wav") << 0 << true;
    QTest::addRow("by an empty source") << "" << 0 << false;
    QTest::addRow("by itself") << media("long.wav") << 0 << false;
}

void TestMpvPlayer::replacingAPlayingSourceRaisesNothingForIt()
{
    QFETCH(QString, replacement);
    QFETCH(int, expectedEnds);
    QFETCH(bool, expectMessage);

    auto player = makePlayer(RealTime);
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);

    player->setSource(media("long.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000); // the old source really plays

    player->setSource(replacement);
    player->play();
    if (expectMessage)
        QTRY_VERIFY_WITH_TIMEOUT(!lastMessage(messages).isEmpty(), 10000);
    if (expectedEnds > 0)
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), expectedEnds, 10000);
    QTest::qWait(SettleMs);
    QCOMPARE(ends.count(), expectedEnds);
    QCOMPARE(!lastMessage(messages).isEmpty(), expectMessage);
}

// Double-clicks in quick succession: loadfile and stop are not waited for, so many of
// them are on their way to the core while the next source is set. Only the last source
// may count: a reply to a given-up loadfile that made its entry pending would raise a
// load or an end that is nobody's, and a failure of a given-up source would show.
void TestMpvPlayer::aBurstOfSourcesEndsOnlyTheLast()
{
    auto player = makePlayer(RealTime); // long.wav must not end meanwhile
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    // The core up and a source playing, as after the first play.
    player->setSource(media("long.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);

    const QStringList sources{media("long.wav"), media("missing.wav"), media("garbage.mp4"), media("clip.mp4")};
    for (int i = 0; i < 40; ++i) {
        player->setSource(sources.at(i % sources.size()));
        player->play();
        if (i % 3 == 0)
            player->play(); // twice on one source: one loadfile
        if (i % 2 == 0)
            QCoreApplication::processEvents(); // some replies between the clicks
    }
    // A source of the burst may have loaded while events ran between the clicks.
    const qsizetype loadedBefore = loaded.count();
    player->setSource(media("tone.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    QTest::qWait(SettleMs);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(loaded.count(), loadedBefore + 1);
    QCOMPARE(lastMessage(messages), QString());
}

// What the player is told to prepare plays only when it is the source set at the end of
// the current one, and then once. mpv's pcm output writes everything it plays into one
// file, so the length of the sound there tells what played: a.wav is 10 s long, b.wav
// 0.3 s and c.wav 0.5 s. (Whether a gap comes between them, the file cannot tell: the pcm
// output has no clock, and it writes as fast as it can. bench/gapless.sh listens for
// that. The first file is long so that it is still playing when the next is handed
// ahead.)
void TestMpvPlayer::handedAheadSourcePlaysOnlyWhenSetAtTheEnd_data()
{
    QTest::addColumn<QString>("upcoming");  // handed ahead while the first plays
    QTest::addColumn<QString>("next");      // set at the first one's end ("": nothing)
    QTest::addColumn<double>("recorded");   // seconds of sound in the file at the end
    QTest::addColumn<int>("ends");

    QTest::addRow("the source handed ahead follows: a, b") << "b.wav" << "b.wav" << 10.3 << 2;
    QTest::addRow("another source set at the end: a, c") << "b.wav" << "c.wav" << 10.5 << 2;
    QTest::addRow("nothing set at the end: a alone") << "b.wav" << "" << 10.0 << 1;
    QTest::addRow("the same entry again, as in a list of one: a, a") << "a.wav" << "a.wav" << 20.0 << 2;
    // The pcm output starts its file anew when it is reopened: all of both in one file
    // shows that a change of rate kept it open.
    QTest::addRow("a source of another rate (48 kHz) follows: a, d") << "d.wav" << "d.wav" << 10.5 << 2;
}

void TestMpvPlayer::handedAheadSourcePlaysOnlyWhenSetAtTheEnd()
{
    QFETCH(QString, upcoming);
    QFETCH(QString, next);
    QFETCH(double, recorded);
    QFETCH(int, ends);
    QVERIFY(makeTone(media("a.wav"), 10, 440));
    QVERIFY(makeTone(media("b.wav"), 0.3, 660));
    QVERIFY(makeTone(media("c.wav"), 0.5, 880));
    QVERIFY(makeTone(media("d.wav"), 0.5, 550, 48000));
    const QString output = media("out.wav");
    QFile::remove(output);

    auto player = makePlayer({{"ao", "pcm"}, {"ao-pcm-file", output.toUtf8()}});
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    QSignalSpy endSpy(player.get(), &Player::endOfStream);
    // As the sequencer answers an end of stream: at once, from the slot.
    bool first = true;
    connect(player.get(), &Player::endOfStream, player.get(), [&] {
        if (!std::exchange(first, false) || next.isEmpty())
            return;
        player->setSource(media(next));
        player->play();
    });

    player->setSource(media("a.wav"));
    player->play();
    player->setUpcoming(media(upcoming));
    QTRY_COMPARE_WITH_TIMEOUT(endSpy.count(), ends, 10000);
    QTest::qWait(SettleMs);
    QCOMPARE(endSpy.count(), ends);
    QCOMPARE(loaded.count(), ends);
    QCOMPARE(lastMessage(messages), QString());
    // The file is complete once nothing plays; 2 channels of 16 bits at the one rate the
    // output keeps for every file (the tones are 44.1 kHz), from the WAV header.
    QTRY_VERIFY_WITH_TIMEOUT(!player->isActive(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 44, 5000);
    QFile wav(output);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    const quint32 rate = qFromLittleEndian<quint32>(header.constData() + 24);
    QCOMPARE(rate, 48000u);
    const double seconds = double(QFileInfo(output).size() - 44) / (rate * 2 * 2);
    QVERIFY2(qAbs(seconds - recorded) < 0.05, qPrintable(QString::number(seconds)));
}

void TestMpvPlayer::expandedPlaylistEndsOnceAfterItsLastEntry_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("files");
    QTest::addRow("two tones") << media("list.m3u") << 2;
    // Named twice is no loop.
    QTest::addRow("a playlist naming another one twice") << media("twice.m3u") << 4;
}

void TestMpvPlayer::expandedPlaylistEndsOnceAfterItsLastEntry()
{
    QFETCH(QString, source);
    QFETCH(int, files);

    auto player = makePlayer(Fast);
    QVERIFY(player);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    int loadedAtEnd = -1;
    connect(player.get(), &Player::endOfStream, this, [&] { loadedAtEnd = int(loaded.count()); });

    player->setSource(source);
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    QCOMPARE(loadedAtEnd, files); // every entry had played
    QTest::qWait(SettleMs);
    QCOMPARE(ends.count(), 1);
}

void TestMpvPlayer::unplayableSourceShowsWhyAndRaisesNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");

    QTest::addRow("missing file") << media("missing.wav") << "文件不存在";
    QTest::addRow("missing relative file") << "no such dir/missing.wav" << "文件不存在";
    QTest::addRow("garbage bytes") << media("garbage.mp4") << "无法识别的文件格式";
    QTest::addRow("playlist file without entries") << media("empty.m3u") << "没有可播放的音频或视频";
    QTest::addRow("unreachable host") << "http://127.0.0.1:9/none.mp3" << "无法连接或读取该地址";
    QTest::addRow("playlist naming an edl:// address") << media("edl.m3u") << "地址类型不支持";
    QTest::addRow("playlist listing itself") << media("self.m3u") << "播放列表嵌套过深或包含自身";
    QTest::addRow("playlists listing each other") << media("ping.m3u") << "播放列表嵌套过深或包含自身";
    QTest::addRow("playlists nested 21 deep") << media("deep0.m3u") << "播放列表嵌套过深或包含自身";
}

void TestMpvPlayer::unplayableSourceShowsWhyAndRaisesNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, reason);

    auto player = makePlayer(Fast);
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QVERIFY(showArea(*player, QSize(320, 240)));
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);

    player->setSource(source);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(!lastMessage(messages).isEmpty(), 15000);
    const QString message = lastMessage(messages);
    QVERIFY2(message.contains(QStringLiteral("无法播放：") + source), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QTest::qWait(SettleMs);
    QCOMPARE(ends.count(), 0);
    QCOMPARE(loaded.count(), 0);

    // The next source plays normally and the message goes.
    player->setSource(media("tone.wav"));
    QCOMPARE(lastMessage(messages), QString());
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
}

void TestMpvPlayer::refusedSchemeIsNeverPlayed_data()
{
    QTest::addColumn<QString>("source");
    QTest::addRow("lavfi") << "lavfi://sine=frequency=440:duration=0.2";
    QTest::addRow("av, mixed case") << "Av://lavfi:sine=duration=0.2";
    QTest::addRow("edl") << QStringLiteral("edl://%1,0,0.2").arg(media("tone.wav"));
}

void TestMpvPlayer::refusedSchemeIsNeverPlayed()
{
    QFETCH(QString, source);

    auto player = makePlayer(Fast);
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);

    player->setSource(source);
    player->play();
    const QString message = lastMessage(messages);
    QVERIFY2(message.contains(QStringLiteral("不支持的地址类型")), qPrintable(message));
    QVERIFY2(message.contains(source), qPrintable(message));
    QTest::qWait(SettleMs);
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(ends.count(), 0);
}

void TestMpvPlayer::emptySourceStopsAndClearsTheMessage()
{
    auto player = makePlayer(Fast);
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);

    player->setSource(media("missing.wav"));
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(!lastMessage(messages).isEmpty(), 10000);

    player->setSource(QString());
    QCOMPARE(lastMessage(messages), QString());
    player->play();
    QTest::qWait(SettleMs);
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(ends.count(), 0);
    QCOMPARE(lastMessage(messages), QString());
}

void TestMpvPlayer::audioSourceShowsTheController()
{
    auto player = makePlayer(RealTime);
    QVERIFY(player);
    QWidget *area = showArea(*player, QSize(480, 270));
    QVERIFY(area);
    QCOMPARE(area->focusPolicy(), Qt::StrongFocus);
    ControlBar *controls = area->findChild<ControlBar *>();
    QVERIFY(controls);
    const auto moveTo = [area](int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), area->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
    };
    // Nothing to control before anything plays.
    moveTo(200, 250);
    QVERIFY(controls->isHidden());

    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    const QRect top(0, 0, 480, 135);
    player->setSource(media("long.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    // A dark area until mpv hears a key, such as "o", which shows the progress at the
    // top (mpv's own display, no script),
    QTRY_VERIFY_WITH_TIMEOUT(litShare(area, top) < 0.001, 5000);
    QTest::keyClick(area, Qt::Key_O);
    QTRY_VERIFY_WITH_TIMEOUT(litShare(area, top) > 0.005, 5000);

    // and the controls over the bottom edge while the pointer moves over the area,
    moveTo(240, 250);
    QVERIFY(controls->isVisible());
    QCOMPARE(controls->geometry().bottom(), area->rect().bottom());
    QCOMPARE(controls->width(), area->width());
    QCOMPARE(area->size(), QSize(480, 270));
    // gone a while after it stops,
    QTRY_VERIFY_WITH_TIMEOUT(controls->isHidden(), 5000);
    // and as soon as it leaves.
    moveTo(240, 100);
    QVERIFY(controls->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area, &leave);
    QVERIFY(controls->isHidden());
}

void TestMpvPlayer::controlsDriveThePlayer()
{
    auto player = makePlayer(RealTime);
    QVERIFY(player);
    QWidget *area = showArea(*player, QSize(480, 270));
    QVERIFY(area);
    ControlBar *controls = area->findChild<ControlBar *>();
    QVERIFY(controls);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    QSignalSpy paused(player.get(), &Player::pausedChanged);
    QSignalSpy position(player.get(), &Player::positionChanged);
    QSignalSpy duration(player.get(), &Player::durationChanged);
    QSignalSpy volume(player.get(), &Player::volumeChanged);
    QSignalSpy muted(player.get(), &Player::mutedChanged);
    const auto last = [](const QSignalSpy &spy) { return spy.isEmpty() ? QVariant() : spy.last().at(0); };

    player->setSource(media("long.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(last(duration).toDouble() - 30) < 0.1, 5000);

    const auto buttonTipped = [controls](const char *tip) {
        for (QToolButton *button : controls->findChildren<QToolButton *>()) {
            if (button->toolTip() == QString::fromUtf8(tip))
                return button;
        }
        return static_cast<QToolButton *>(nullptr);
    };
    const auto sliderTipped = [controls](const char *tip) {
        for (QSlider *slider : controls->findChildren<QSlider *>()) {
            if (slider->toolTip() == QString::fromUtf8(tip))
                return slider;
        }
        return static_cast<QSlider *>(nullptr);
    };

    QVERIFY(buttonTipped("暂停"));
    buttonTipped("暂停")->click();
    QTRY_COMPARE_WITH_TIMEOUT(last(paused), QVariant(true), 5000);
    QVERIFY(buttonTipped("播放"));

    sliderTipped("进度")->setValue(20000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(last(position).toDouble() - 20) < 0.5, 5000);

    sliderTipped("音量")->setValue(40);
    QTRY_COMPARE_WITH_TIMEOUT(last(volume).toDouble(), 40.0, 5000);

    buttonTipped("静音")->click();
    QTRY_COMPARE_WITH_TIMEOUT(last(muted), QVariant(true), 5000);

    buttonTipped("播放")->click();
    QTRY_COMPARE_WITH_TIMEOUT(last(paused), QVariant(false), 5000);
    // Playing on from where it was put.
    QTRY_VERIFY_WITH_TIMEOUT(last(position).toDouble() > 20.5, 5000);
}

void TestMpvPlayer::keysStillControlThePlayer_data()
{
    // mpv's default bindings, each a command of mpv's own, not of a script.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("expected");
    QTest::addRow("Space pauses") << int(Qt::Key_Space) << "paused" << 1.0;
    QTest::addRow("p pauses") << int(Qt::Key_P) << "paused" << 1.0;
    QTest::addRow("m mutes") << int(Qt::Key_M) << "muted" << 1.0;
    QTest::addRow("9 turns down") << int(Qt::Key_9) << "volume" << 98.0;
    QTest::addRow("0 turns up") << int(Qt::Key_0) << "volume" << 102.0;
    QTest::addRow("Right seeks 5 s ahead") << int(Qt::Key_Right) << "position" << 5.0;
}

void TestMpvPlayer::keysStillControlThePlayer()
{
    QFETCH(int, key);
    QFETCH(QString, property);
    QFETCH(double, expected);

    auto player = makePlayer(RealTime);
    QVERIFY(player);
    QWidget *area = showArea(*player, QSize(320, 240));
    QVERIFY(area);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    QSignalSpy paused(player.get(), &Player::pausedChanged);
    QSignalSpy muted(player.get(), &Player::mutedChanged);
    QSignalSpy volume(player.get(), &Player::volumeChanged);
    QSignalSpy position(player.get(), &Player::positionChanged);
    const QHash<QString, QSignalSpy *> spies = {
        {"paused", &paused}, {"muted", &muted}, {"volume", &volume}, {"position", &position}};
    QSignalSpy &spy = *spies.value(property);

    player->setSource(media("long.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QTest::keyClick(area, Qt::Key(key));
    // The position runs on as it plays: at least the step, not twice.
    const auto reached = [&] {
        if (spy.isEmpty())
            return false;
        const double value = spy.last().at(0).toDouble();
        return property == "position" ? value >= expected && value < 2 * expected : value == expected;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reached(), 5000);
}

void TestMpvPlayer::keysReportInChinese()
{
    // mpv's keys whose own bindings report on the video in English run the program's
    // bindings instead: mpv's input log names the section each key was found in and
    // the command line it ran. mpv parses every line when the section is defined, and
    // logs an error for a line it cannot parse.
    const QString log = dir.filePath("input.log");
    QFile::remove(log);
    auto player = makePlayer(RealTime + MpvPlayer::Options{{"log-file", QFile::encodeName(log)},
                                                           {"msg-level", "input=trace"}});
    QVERIFY(player);
    QWidget *area = showArea(*player, QSize(320, 240));
    QVERIFY(area);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    player->setSource(media("longclip.mp4"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);

    // They do what mpv's own did.
    QTest::keyClick(area, 'm');
    QTRY_VERIFY_WITH_TIMEOUT(player->isMuted(), 5000);
    QTest::keyClick(area, ']');
    QTRY_COMPARE_WITH_TIMEOUT(player->speed(), 1.1, 5000);

    // One key of each kind of report; the first two are those above.
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {
        {'9', {}}, {'0', {}}, {'{', {}}, {Qt::Key_Backspace, {}}, {'#', {}}, {'j', {}}, {'J', {}},
        {'v', {}}, {'v', Qt::AltModifier}, {'z', {}}, {'x', {}}, {Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier},
        {'+', Qt::ControlModifier}, {'G', {}}, {'r', {}}, {'V', {}}, {'u', {}}, {'1', {}}, {'4', {}}, {'5', {}},
        {'8', {}}, {'d', {}}, {'w', {}}, {'A', {}}, {Qt::Key_Left, Qt::AltModifier}, {'+', Qt::AltModifier},
        {Qt::Key_Backspace, Qt::AltModifier}, {Qt::Key_PageUp, {}}, {'E', {}}, {'l', {}}, {'L', {}},
        {'h', Qt::ControlModifier}, {'m', {}},
    };
    for (const auto &[key, modifiers] : keys) {
        if (key < 0x80)
            QTest::keyClick(area, char(key), modifiers);
        else
            QTest::keyClick(area, Qt::Key(key), modifiers);
        // As fast as a held key repeats. (Dozens of presses in the same millisecond
        // can hold mpv's core up for seconds.)
        QTest::qWait(30);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!player->isMuted(), 5000); // the last key has run
    player.reset(); // the log is complete once the core has gone

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression found(QStringLiteral(R"(key '([^']*)' -> '(.*)' in '([^']*)')"));
    static const QRegularExpression failed(QStringLiteral(R"(\]\[[fe]\]\[input\] .*)"));
    QStringList ran;
    for (auto match = found.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch key = match.next();
        QVERIFY2(key.captured(3) == u"tavrin", qPrintable(key.captured(0)));
        // Its report: a text with Chinese in it, not mpv's own.
        QVERIFY2(key.captured(2).contains(QRegularExpression(QStringLiteral(R"(show-text "[^"]*\p{Han})"))),
                 qPrintable(key.captured(0)));
        ran << key.captured(1);
    }
    QCOMPARE(ran.size(), 2 + int(std::size(keys)));
    const QRegularExpressionMatch error = failed.match(text);
    QVERIFY2(!error.hasMatch(), qPrintable(error.captured(0)));

    // The reports were drawn in a Chinese font named for them (the test machine has
    // one), not in mpv's "sans-serif", whose Latin font lacks every character of them.
    static const QRegularExpression selected(QStringLiteral(R"(fontselect: \(([^,]+), \d+, \d+\))"));
    QStringList families;
    for (auto match = selected.globalMatch(text); match.hasNext();)
        families << match.next().captured(1);
    families.removeAll(QStringLiteral("mpv-osd-symbols")); // the bar's symbols
    QVERIFY2(!families.isEmpty(), "no report was drawn");
    QVERIFY2(!families.contains(QStringLiteral("sans-serif")), qPrintable(families.join(", ")));
    // No character in them was looked for in another font.
    static const QRegularExpression fallback(QStringLiteral(R"(Glyph 0x[0-9a-f]+ not found.*)"));
    const QRegularExpressionMatch mixed = fallback.match(text);
    QVERIFY2(!mixed.hasMatch(), qPrintable(mixed.captured(0)));
}

void TestMpvPlayer::subtitleBesideTheFileIsListedAndChosen()
{
    // A subtitle file named after the video beside it is loaded with it, and listed
    // among its tracks; the control bar's menu switches it off and on, and sets the
    // speed. A folder and names in Chinese, as such files often have.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(makeClip(folder.filePath("影片.mp4"), 10));
    QVERIFY(writeFile(folder.filePath("影片.srt"), "1\n00:00:00,000 --> 00:00:09,000\n你好\n"));
    auto player = makePlayer(RealTime);
    QVERIFY(player);
    QWidget *area = showArea(*player, QSize(480, 270));
    QVERIFY(area);
    player->setSource(folder.filePath("影片.mp4"));
    player->play();
    const auto ofKind = [&player](Track::Kind kind) {
        QList<Track> found;
        for (const Track &track : player->tracks()) {
            if (track.kind == kind)
                found << track;
        }
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ofKind(Track::Kind::Subtitle).size(), 1, 10000);
    const Track subtitle = ofKind(Track::Kind::Subtitle).first();
    QVERIFY(subtitle.external);
    QCOMPARE(subtitle.title, QStringLiteral("影片.srt"));
    QVERIFY(subtitle.selected);
    QCOMPARE(ofKind(Track::Kind::Audio).size(), 1);
    QVERIFY(ofKind(Track::Kind::Audio).first().selected);

    ControlBar *controls = area->findChild<ControlBar *>();
    QVERIFY(controls);
    controls->show(); // as when the mouse moves over the area
    QMenu *menu = nullptr;
    for (QToolButton *button : controls->findChildren<QToolButton *>()) {
        if (button->toolTip() == u"音轨、字幕和速度")
            menu = button->menu();
    }
    QVERIFY(menu);
    const auto choose = [menu](const QString &text) {
        menu->popup(QPoint(0, 0));
        const QList<QAction *> actions = menu->actions();
        menu->hide();
        for (QAction *action : actions) {
            if (action->text() == text) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    QVERIFY(choose(QStringLiteral("关闭")));
    QTRY_VERIFY_WITH_TIMEOUT(!ofKind(Track::Kind::Subtitle).first().selected, 5000);
    QVERIFY(choose(QStringLiteral("%1 影片.srt（外挂）").arg(subtitle.id)));
    QTRY_VERIFY_WITH_TIMEOUT(ofKind(Track::Kind::Subtitle).first().selected, 5000);
    QVERIFY(choose(QStringLiteral("1.5×")));
    QTRY_COMPARE_WITH_TIMEOUT(player->speed(), 1.5, 5000);
}

void TestMpvPlayer::nothingInTheStartFolderRuns()
{
    // A start folder with the names libmpv looks up for its built-in scripts and those
    // under which Lua looks for modules, each file a script that leaves a marker.
    QTemporaryDir startFolder;
    QVERIFY(startFolder.isValid());
    const QString markers = dir.filePath("markers");
    QVERIFY(QDir().mkpath(markers));
    // libmpv 0.35 takes a folder "@osc.lua" in the current directory for its built-in
    // controller and runs require '@osc.lua/main.lua' with that folder on Lua's path,
    // which Lua reads as the file @osc/lua/main/lua.lua under it.
    QStringList planted = {"?.lua", "init.lua", "mp/options.lua", "mp/utils.lua", "mp/msg.lua",
                           "mp/assdraw.lua", "mp/defaults.lua", "mp/options/init.lua"};
    for (const QString script : {"osc", "stats", "console", "ytdl_hook", "auto_profiles"}) {
        planted << QStringLiteral("@%1.lua/main.lua").arg(script)
                << QStringLiteral("@%1.lua/@%1/lua/main/lua.lua").arg(script)
                << QStringLiteral("@%1.lua/@%1/lua/main/lua/init.lua").arg(script)
                << QStringLiteral("@%1/lua/main/lua.lua").arg(script)
                << QStringLiteral("%1.lua").arg(script);
    }
    for (const QString &name : planted) {
        const QString path = startFolder.filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QString marker = markers + u'/' + QString(name).replace(u'/', u'_');
        QVERIFY(writeFile(path, QStringLiteral("local f = io.open(\"%1\", \"w\")\n"
                                               "if f then f:write(\"ran\") f:close() end\n").arg(marker).toUtf8()));
    }
    QVERIFY(QFile::copy(media("tone.wav"), startFolder.filePath("tone.wav")));
    QVERIFY(QDir::setCurrent(startFolder.path()));

    auto player = makePlayer(Fast);
    QVERIFY(player);
    QWidget *area = showArea(*player, QSize(320, 240));
    QVERIFY(area);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    player->setSource("tone.wav");
    player->play();
    // The keys of the stats and console scripts, and the pointer the controller follows.
    QTest::keyClick(area, Qt::Key_I);
    QTest::keyClick(area, Qt::Key_I, Qt::ShiftModifier);
    QTest::mouseMove(area, QPoint(160, 220));
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    player.reset();

    const QStringList ran = QDir(markers).entryList(QDir::Files);
    QVERIFY2(ran.isEmpty(), qPrintable(QStringLiteral("ran: ") + ran.join(QStringLiteral(", "))));
}

void TestMpvPlayer::quitKeysDoNotStopThePlayer()
{
    // mpv's default bindings quit on these, which would end the core for good.
    auto player = makePlayer(Fast);
    QVERIFY(player);
    QWidget *area = player->widget();
    QTest::keyClick(area, Qt::Key_Q);
    QTest::keyClick(area, Qt::Key_Q, Qt::ShiftModifier);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_MediaStop);
    QTest::qWait(SettleMs);

    QSignalSpy ends(player.get(), &Player::endOfStream);
    player->setSource(media("tone.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
}

void TestMpvPlayer::survivesEitherTeardownOrder()
{
    // The window deletes the area first; the player keeps working without it.
    {
        auto player = makePlayer(Fast);
        QVERIFY(player);
        auto window = std::make_unique<QWidget>();
        (new QVBoxLayout(window.get()))->addWidget(player->widget());
        window->resize(320, 240);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
        player->setSource(media("longclip.mp4"));
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);

        window.reset();
        QCOMPARE(player->widget(), nullptr);
        QSignalSpy ends(player.get(), &Player::endOfStream);
        player->setSource(media("tone.wav"));
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    }
    // The player goes first while video renders into the adopted area.
    {
        QWidget window;
        auto player = makePlayer(Fast);
        QVERIFY(player);
        QPointer<QWidget> area = player->widget();
        (new QVBoxLayout(&window))->addWidget(area);
        window.resize(320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
        player->setSource(media("longclip.mp4"));
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);

        player.reset();
        QVERIFY(area.isNull());
        window.repaint();
    }
}

void TestMpvPlayer::callsWhileTheCoreStartsRunInOrder()
{
    // The core of a new player starts off the GUI thread and comes up through the event
    // loop, so that all of these calls find it still starting.
    auto player = makePlayer(Fast);
    QVERIFY(player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    QList<bool> endsOnGuiThread;
    connect(player.get(), &Player::endOfStream, this,
            [&] { endsOnGuiThread.append(QThread::currentThread() == qApp->thread()); });

    // A second source replaces the first before anything plays: the missing file is
    // never tried, so no message says it is missing.
    player->setSource(media("missing.wav"));
    player->play();
    player->setSource(media("tone.wav"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(endsOnGuiThread.size(), 1, 10000);
    QCOMPARE(endsOnGuiThread, QList<bool>{true});
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(lastMessage(messages), QString());

    // A source set after the play, with no play of its own, does not play.
    auto second = makePlayer(Fast);
    QVERIFY(second);
    QSignalSpy secondLoaded(second.get(), &MpvPlayer::mediaLoaded);
    QSignalSpy secondEnds(second.get(), &Player::endOfStream);
    second->setSource(media("tone.wav"));
    second->play();
    second->setSource(media("tone2.wav"));
    QTest::qWait(1500); // the core is up (its start takes well under a second)
    QCOMPARE(secondLoaded.count(), 0);
    QCOMPARE(secondEnds.count(), 0);
    second->play();
    QTRY_COMPARE_WITH_TIMEOUT(secondEnds.count(), 1, 10000);
    QCOMPARE(secondLoaded.count(), 1);
}

void TestMpvPlayer::goesWhileTheCoreStarts()
{
    // The window closes right after the first play: the player waits for the starting
    // core and ends it. Once at once, once after the core is up but before the event
    // loop has handed it over.
    for (const int waitMs : {0, 1500}) {
        auto player = makePlayer(Fast);
        QVERIFY(player);
        QPointer<QWidget> area = player->widget();
        area->resize(320, 240);
        area->show();
        player->setSource(media("clip.mp4"));
        player->play();
        QThread::msleep(waitMs);
        player.reset();
        QVERIFY(area.isNull());
    }
    // Nothing of them is left to arrive.
    QTest::qWait(SettleMs);
}

void TestMpvPlayer::firstPlayKeepsTheWindowAndShowsVideo_data()
{
    QTest::addColumn<QByteArray>("video"); // TAVRIN_VIDEO
    QTest::addColumn<bool>("ownWindow");
    QTest::addRow("shared memory, a window of its own") << QByteArray() << true;
    QTest::addRow("painted by the area") << QByteArray("image") << false;
    // What a machine with a GPU gets; here Mesa's software OpenGL runs it.
    QTest::addRow("OpenGL") << QByteArray("opengl") << true;
}

void TestMpvPlayer::firstPlayKeepsTheWindowAndShowsVideo()
{
    QFETCH(QByteArray, video);
    QFETCH(bool, ownWindow);
    qputenv("TAVRIN_VIDEO", video);
    const auto unset = qScopeGuard([] { qunsetenv("TAVRIN_VIDEO"); });
    // The video starts at the first play inside a window that is already up; the window
    // must stay the same native window (a new one would be a new X window to the
    // window manager and a new QWindow to everyone holding the old one).
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight()); // off the window
    QWidget window;
    auto player = makePlayer(Fast);
    QVERIFY(player);
    QWidget *area = player->widget();
    (new QVBoxLayout(&window))->addWidget(area);
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const WId nativeWindow = window.winId();
    const QPointer<QWindow> handle = window.windowHandle();
    QVERIFY(litShare(area, area->rect()) < 0.001); // dark until something plays

    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);
    player->setSource(media("longclip.mp4"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(litShare(area, area->rect()) > 0.3, 10000); // the test pattern
    QCOMPARE(window.winId(), nativeWindow);
    QCOMPARE(window.windowHandle(), handle.data());

    const auto surfaces = area->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    const bool hasOwnWindow = std::any_of(surfaces.cbegin(), surfaces.cend(), [](const QWidget *child) {
        return child->accessibleName() == QStringLiteral("视频画面") && child->internalWinId();
    });
    QCOMPARE(hasOwnWindow, ownWindow);

    // The pointer really moving over the video (not an event sent to the area): it
    // reaches the area through the video's window, and the controls come up over the
    // video, not under it.
    auto *controls = area->findChild<ControlBar *>();
    QVERIFY(controls);
    QVERIFY(controls->isHidden());
    QCursor::setPos(area->mapToGlobal(QPoint(area->width() / 2, area->height() / 3)));
    QCursor::setPos(area->mapToGlobal(QPoint(area->width() / 2 + 5, area->height() / 3)));
    QTRY_VERIFY_WITH_TIMEOUT(controls->isVisible(), 5000);
    if (ownWindow) {
        // Over a window of the video's own, the controls' see-through background shows
        // black: mostly dark, with light icons, while the video goes on above them.
        QTest::qWait(200); // a frame or two more
        const QRect bar = controls->geometry();
        QVERIFY(litShare(area, bar) < 0.3);
        QVERIFY(litShare(area, QRect(0, 0, area->width(), bar.top())) > 0.3);
    }
}

void TestMpvPlayer::keepsPlayingWhenAdoptedByAnotherWindow()
{
    // Moving into another top-level window: the video keeps rendering into the area.
    auto player = makePlayer(Fast);
    QVERIFY(player);
    QWidget *area = showArea(*player, QSize(320, 240));
    QVERIFY(area);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    player->setSource(media("clip.mp4"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);

    QWidget window;
    (new QVBoxLayout(&window))->addWidget(area);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, 10000);
    QTest::qWait(SettleMs);
    QCOMPARE(ends.count(), 2);
}

void TestMpvPlayer::playsUnderChineseLocale()
{
    if (qEnvironmentVariableIsSet("TAVRIN_LOCALE_CHILD")) {
        // This is the child run: QApplication took the locale from LC_ALL.
        QCOMPARE(numericLocaleAtStart, QByteArray("zh_CN.UTF-8"));
        // Without the LC_NUMERIC fix libmpv refuses to start ...
        setlocale(LC_NUMERIC, numericLocaleAtStart.constData());
        const MpvPlayer::Created refused = MpvPlayer::create(Fast);
        setlocale(LC_NUMERIC, "C");
        QVERIFY(!refused.player);
        QVERIFY(!refused.error.isEmpty());
        // ... and with it plays as anywhere else.
        auto player = makePlayer(Fast);
        QVERIFY(player);
        QSignalSpy ends(player.get(), &Player::endOfStream);
        player->setSource(media("tone.wav"));
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
        return;
    }

    const QString locales = qEnvironmentVariable("TAVRIN_ZH_LOCPATH");
    if (locales.isEmpty())
        QSKIP("TAVRIN_ZH_LOCPATH is not set (a folder holding a zh_CN.UTF-8 locale)");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "zh_CN.UTF-8");
    env.insert("LOCPATH", locales);
    env.insert("TAVRIN_LOCALE_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"playsUnderChineseLocale"});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestMpvPlayer::playsUnderChineseLocale()"), output.constData());
}

void TestMpvPlayer::unusableLibraryShowsWhyAtPlay_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QString>("reason");
    QTest::addRow("library missing") << QByteArray("libmpv-missing.so.2") << "请安装 libmpv2";
    QTest::addRow("library that is not libmpv") << QByteArray("libz.so.1") << "不是可用的 libmpv";
}

void TestMpvPlayer::unusableLibraryShowsWhyAtPlay()
{
    QFETCH(QByteArray, library);
    QFETCH(QString, reason);

    // libmpv is only looked for at the first play: creating the player succeeds.
    MpvPlayer::Created created = MpvPlayer::create(Fast, library);
    QVERIFY2(created.player, qPrintable(created.error));
    std::unique_ptr<MpvPlayer> player = std::move(created.player);
    QSignalSpy messages(player.get(), &MpvPlayer::messageChanged);
    QWidget *area = showArea(*player, QSize(320, 240));
    QVERIFY(area);
    QSignalSpy ends(player.get(), &Player::endOfStream);
    QSignalSpy loaded(player.get(), &MpvPlayer::mediaLoaded);

    for (int attempt = 0; attempt < 2; ++attempt) {
        player->setSource(media("tone.wav"));
        QCOMPARE(lastMessage(messages), QString());
        player->play();
        // Looked for off the GUI thread: the reason comes through the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!lastMessage(messages).isEmpty(), 10000);
        const QString message = lastMessage(messages);
        QVERIFY2(message.contains(QStringLiteral("无法播放：") + media("tone.wav")), qPrintable(message));
        QVERIFY2(message.contains(QString::fromLatin1(library)), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
    // Keys and clicks with no core behind the area go nowhere, harmlessly.
    QTest::keyClick(area, Qt::Key_Space);
    QTest::mouseClick(area, Qt::LeftButton);
    QTest::qWait(SettleMs);
    QCOMPARE(ends.count(), 0);
    QCOMPARE(loaded.count(), 0);
}

int main(int argc, char **argv)
{
    // Without a display QApplication would abort; let initTestCase say why instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    numericLocaleAtStart = setlocale(LC_NUMERIC, nullptr);
    setlocale(LC_NUMERIC, "C"); // as main() does: libmpv refuses other number formats
    TestMpvPlayer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mpvplayer.moc"
