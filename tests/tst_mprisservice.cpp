// The desktop's media controls as the service answers them, off the bus: on the main
// window with the player's test double. (tst_e2e_mpris drives the real program through
// playerctl.)
#include "mprisservice.h"
#include "pathbytes.h"
#include "playbacksequencer.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QMetaClassInfo>
#include <QSignalSpy>
#include <QUrl>

#include <limits>

using namespace TestSupport;

class TestMprisService : public QObject
{
    Q_OBJECT
private slots:
    void tracksWhatPlaysBeforeItStarts();
    void newTrackCarriesNothingOfTheOneBefore();
    void urlNamesTheFileOnDisk_data();
    void urlNamesTheFileOnDisk();
    void positionStaysInTheTrack_data();
    void positionStaysInTheTrack();
    void tagsAndCoverOfWhatPlays();
    void playModeAsLoopStatusAndShuffle_data();
    void playModeAsLoopStatusAndShuffle();
    void rateFollowsTheSpeed();
};

namespace {

MprisService::Parts partsOf(Form1 &form)
{
    return {*form.player(), form.sequencer(), *form.playlist(), [] {}, [] {}};
}

// The adaptor that serves `interface` on the bus.
QObject *adaptor(const MprisService &service, const char *interface)
{
    for (QObject *child : service.children()) {
        const QMetaObject *meta = child->metaObject();
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (info >= 0 && qstrcmp(meta->classInfo(info).value(), interface) == 0)
            return child;
    }
    return nullptr;
}

} // namespace

void TestMprisService::tracksWhatPlaysBeforeItStarts()
{
    // `tavrin FILE` plays the file before the service is up: it is the track from the
    // start, not only from the next entry on.
    Form1InTempDir f;
    QVERIFY(f.startedQuietly());
    Form1 &form = *f.started->form;
    const QString file = f.cwd.path() + QStringLiteral("/一 a.wav");
    QVERIFY(form.openEntries({file}));
    QCOMPARE(f.started->player->played, QStringList{file});

    MprisService service(partsOf(form), nullptr);
    QCOMPARE(service.playbackStatus(), QStringLiteral("Playing"));
    const QVariantMap metadata = service.metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("一 a.wav"));
    QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(),
             QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    // The media's own title, once the player reads one.
    f.started->player->updateMediaTitle(QStringLiteral("第一首"));
    QCOMPARE(service.metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("第一首"));
}

void TestMprisService::newTrackCarriesNothingOfTheOneBefore()
{
    // The player reports the new file's title and length only once it has opened it;
    // until then what it reports is the previous file's.
    Form1InTempDir f;
    Form1 &form = *f.started->form;
    FakePlayer &player = *f.started->player;
    const QString first = f.cwd.path() + QStringLiteral("/a.wav");
    const QString second = f.cwd.path() + QStringLiteral("/二 b.wav");
    QVERIFY(form.openEntries({first, second}));
    MprisService service(partsOf(form), nullptr);
    connect(&form, &Form1::entryStarted, &service, &MprisService::trackStarted);
    emit player.mediaLoaded();
    player.updateMediaTitle(QStringLiteral("第一首"));
    player.updateDuration(60);
    QCOMPARE(service.metadata().value(QStringLiteral("mpris:length")).toLongLong(), qint64(60000000));

    form.sequencer().next();
    QCOMPARE(player.played.last(), second);
    QVariantMap metadata = service.metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(), QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded));
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("二 b.wav"));
    QVERIFY(!metadata.contains(QStringLiteral("mpris:length")));
    QObject *transport = adaptor(service, "org.mpris.MediaPlayer2.Player");
    QVERIFY(transport);
    QVERIFY(!transport->property("CanSeek").toBool()); // not by the old length
    // A length reported while the file opens may still be the old one's.
    player.updateDuration(60);
    QVERIFY(!service.metadata().contains(QStringLiteral("mpris:length")));

    // Opened: its own title and length from now on.
    emit player.mediaLoaded();
    player.updateDuration(30);
    player.updateMediaTitle(QStringLiteral("第二首"));
    metadata = service.metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("第二首"));
    QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), qint64(30000000));
    QVERIFY(transport->property("CanSeek").toBool());
}

void TestMprisService::urlNamesTheFileOnDisk_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("url"); // empty: none given
    QTest::addRow("UTF-8 name") << "/音乐/歌.wav" << "file:///%E9%9F%B3%E4%B9%90/%E6%AD%8C.wav";
    // Latin-1 bytes, as an old disk names them: kept as bytes, given as bytes.
    QTest::addRow("name that is not UTF-8") << PathBytes::decode("/m/caf\xe9 \xff.wav") << "file:///m/caf%E9%20%FF.wav";
    QTest::addRow("percent, hash and question mark")
        << "/m/100%25 #1?.wav" << "file:///m/100%2525%20%231%3F.wav";
    QTest::addRow("characters a path keeps") << "/m/a!$&'()*+,;=:@~-_.wav" << "file:///m/a!$&'()*+,;=:@~-_.wav";
    QTest::addRow("URL") << "http://example.invalid/a b.mp3" << "http://example.invalid/a%20b.mp3";
    QTest::addRow("refused scheme") << "lavfi://sine" << "";
}

void TestMprisService::urlNamesTheFileOnDisk()
{
    QFETCH(QString, entry);
    QFETCH(QString, url);
    Form1InTempDir f;
    MprisService service(partsOf(*f.started->form), nullptr);
    service.trackStarted(entry);
    const QVariantMap metadata = service.metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(), url);
    // A file URL names the very bytes of the file's name.
    if (url.startsWith(QLatin1String("file://")))
        QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7).toLatin1()), PathBytes::encode(entry));
}

void TestMprisService::positionStaysInTheTrack_data()
{
    QTest::addColumn<qint64>("offset"); // microseconds, as Seek takes it
    QTest::addColumn<double>("seconds"); // where the track is then
    QTest::addRow("ten seconds on") << qint64(10000000) << 40.0;
    QTest::addRow("before the start") << qint64(-100000000) << 0.0;
    QTest::addRow("past the end") << qint64(100000000) << 60.0;
    QTest::addRow("the smallest offset") << std::numeric_limits<qint64>::min() << 0.0;
    QTest::addRow("the largest offset") << std::numeric_limits<qint64>::max() << 60.0;
}

void TestMprisService::positionStaysInTheTrack()
{
    QFETCH(qint64, offset);
    QFETCH(double, seconds);
    Form1InTempDir f;
    Form1 &form = *f.started->form;
    FakePlayer &player = *f.started->player;
    QVERIFY(form.openEntries({f.cwd.path() + QStringLiteral("/a.wav")}));
    player.updateDuration(60);
    player.updatePosition(30);
    MprisService service(partsOf(form), nullptr);
    QObject *transport = adaptor(service, "org.mpris.MediaPlayer2.Player");
    QVERIFY(transport);
    QSignalSpy seeked(transport, SIGNAL(Seeked(qlonglong)));

    QVERIFY(QMetaObject::invokeMethod(transport, "Seek", Q_ARG(qlonglong, offset)));
    QCOMPARE(player.position(), seconds);
    QCOMPARE(seeked.count(), 1);
    QCOMPARE(seeked.first().at(0).toLongLong(), qint64(seconds * 1e6));
    QCOMPARE(transport->property("Position").toLongLong(), qint64(seconds * 1e6));

    // mpv reports a seek's target as the position until it gets there: the position
    // read meanwhile is still within the track.
    player.updatePosition(30 + double(offset) / 1e6);
    QCOMPARE(service.positionMicroseconds(), qint64(seconds * 1e6));
}

void TestMprisService::tagsAndCoverOfWhatPlays()
{
    // The desktop's media controls show the artist, album, track and cover the media
    // reader found, for the entry that plays, and hear when they become known.
    Form1InTempDir f;
    Form1 &form = *f.started->form;
    PlaylistModel &model = *form.playlist();
    const QString file = f.cwd.path() + QStringLiteral("/a.mp3");
    const QString other = f.cwd.path() + QStringLiteral("/b.mp3");
    model.append({other});
    QVERIFY(form.openEntries({file}));
    MprisService service(partsOf(form), nullptr);
    QVariantMap metadata = service.metadata();
    QVERIFY(!metadata.contains(QStringLiteral("xesam:artist")));
    QVERIFY(!metadata.contains(QStringLiteral("mpris:artUrl")));

    MediaInfo info;
    info.state = MediaInfo::State::Read;
    info.title = QStringLiteral("Title");
    info.artist = QStringLiteral("歌手");
    info.album = QStringLiteral("Album");
    info.track = 4;
    info.hasCover = true;
    // Another entry's tags change nothing here.
    model.setMediaInfo({{other, info}});
    QVERIFY(!service.metadata().contains(QStringLiteral("xesam:artist")));
    model.setMediaInfo({{file, info}});
    const QString cover = f.cwd.path() + QStringLiteral("/cache/封面.png");
    model.setCoverFile(file, cover);
    metadata = service.metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("歌手")});
    QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Album"));
    QCOMPARE(metadata.value(QStringLiteral("xesam:trackNumber")).toInt(), 4);
    QCOMPARE(metadata.value(QStringLiteral("mpris:artUrl")).toString(),
             QUrl::fromLocalFile(cover).toString(QUrl::FullyEncoded));
    // The caption stays the entry, as before.
    QCOMPARE(form.windowTitle(), file);
}

void TestMprisService::playModeAsLoopStatusAndShuffle_data()
{
    QTest::addColumn<PlayMode>("mode");
    QTest::addColumn<QString>("property"); // set by the desktop
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<PlayMode>("modeAfter");

    using M = PlayMode;
    const QString loop = QStringLiteral("LoopStatus");
    const QString shuffle = QStringLiteral("Shuffle");
    QTest::addRow("Track: 单曲循环") << M::InOrder << loop << QVariant(QStringLiteral("Track")) << M::RepeatOne;
    QTest::addRow("None: 播完停止") << M::Shuffle << loop << QVariant(QStringLiteral("None")) << M::StopAfter;
    QTest::addRow("Playlist: 顺序") << M::RepeatOne << loop << QVariant(QStringLiteral("Playlist")) << M::InOrder;
    QTest::addRow("Playlist keeps 随机") << M::Shuffle << loop << QVariant(QStringLiteral("Playlist")) << M::Shuffle;
    QTest::addRow("an unknown status changes nothing") << M::RepeatOne << loop << QVariant(QStringLiteral("All")) << M::RepeatOne;
    QTest::addRow("Shuffle on: 随机") << M::StopAfter << shuffle << QVariant(true) << M::Shuffle;
    QTest::addRow("Shuffle off: 顺序") << M::Shuffle << shuffle << QVariant(false) << M::InOrder;
    QTest::addRow("Shuffle off leaves 单曲循环") << M::RepeatOne << shuffle << QVariant(false) << M::RepeatOne;
}

void TestMprisService::playModeAsLoopStatusAndShuffle()
{
    QFETCH(PlayMode, mode);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(PlayMode, modeAfter);

    Form1InTempDir f;
    Form1 &form = *f.started->form;
    form.sequencer().setMode(mode);
    MprisService service(partsOf(form), nullptr);
    QObject *transport = adaptor(service, "org.mpris.MediaPlayer2.Player");
    QVERIFY(transport);
    QVERIFY(transport->setProperty(property.toLatin1().constData(), value));
    QCOMPARE(form.sequencer().mode(), modeAfter);

    // What the desktop reads back, whoever set the mode.
    const auto expected = [](PlayMode m) {
        switch (m) {
        case PlayMode::InOrder: return std::pair(QStringLiteral("Playlist"), false);
        case PlayMode::RepeatOne: return std::pair(QStringLiteral("Track"), false);
        case PlayMode::Shuffle: return std::pair(QStringLiteral("Playlist"), true);
        case PlayMode::StopAfter: return std::pair(QStringLiteral("None"), false);
        }
        return std::pair(QString(), false);
    };
    for (const PlayMode m : {PlayMode::InOrder, PlayMode::RepeatOne, PlayMode::Shuffle, PlayMode::StopAfter}) {
        form.sequencer().setMode(m);
        QCOMPARE(transport->property("LoopStatus").toString(), expected(m).first);
        QCOMPARE(transport->property("Shuffle").toBool(), expected(m).second);
    }
}

void TestMprisService::rateFollowsTheSpeed()
{
    Form1InTempDir f;
    Form1 &form = *f.started->form;
    FakePlayer &player = *f.started->player;
    MprisService service(partsOf(form), nullptr);
    QObject *transport = adaptor(service, "org.mpris.MediaPlayer2.Player");
    QVERIFY(transport);
    QCOMPARE(transport->property("MinimumRate").toDouble(), 0.5);
    QCOMPARE(transport->property("MaximumRate").toDouble(), 2.0);

    player.setSpeed(1.5); // from the speed menu
    QCOMPARE(transport->property("Rate").toDouble(), 1.5);
    QVERIFY(transport->setProperty("Rate", 0.75));
    QCOMPARE(player.speed(), 0.75);
    QVERIFY(transport->setProperty("Rate", 8.0)); // beyond the menu's speeds: its fastest
    QCOMPARE(player.speed(), 2.0);
    // mpv's own keys go further; the range widens so that the rate lies within it.
    player.setSpeed(4);
    QCOMPARE(transport->property("Rate").toDouble(), 4.0);
    QCOMPARE(transport->property("MaximumRate").toDouble(), 4.0);
    // 0 is a pause, not a speed.
    QVERIFY(form.openEntries({f.cwd.path() + QStringLiteral("/a.wav")}));
    QVERIFY(transport->setProperty("Rate", 0.0));
    QVERIFY(player.isPaused());
    QCOMPARE(player.speed(), 4.0);
}

QTEST_MAIN(TestMprisService)
#include "tst_mprisservice.moc"
