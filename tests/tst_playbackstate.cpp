// The kept playback state: what is written reads back the same, and a file that is
// damaged, of another version, too large or not a regular file of our own is ignored
// (never read through a link, never waited on) and replaced at the next save.
#include "playbackstate.h"
#include "pathbytes.h"
#include "testsupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using TestSupport::readFile;
using TestSupport::writeFile;

// Fixture for the kept playback state; QTest runs each private slot as a test, and each slot
// ending in _data fills the rows that the slot of the same name without the suffix runs once per
// row.
class TestPlaybackState : public QObject
{
    Q_OBJECT
private slots:
    void roundTripsAwkwardEntries();
    void keepsOnlyTheMiddleOfLongMedia_data();
    void keepsOnlyTheMiddleOfLongMedia();
    void ignoresWhatIsNotAStateFile_data();
    void ignoresWhatIsNotAStateFile();
    void pruneDropsRemovedEntriesAndBoundsTheCount();
    void saveReplacesALinkAndKeepsItsTargetAndIsPrivate();
    void saveFailsWhereTheFolderCannotBe();
    void stateFolderIsUsedOnlyWhenOurs_data();
    void stateFolderIsUsedOnlyWhenOurs();
};

namespace {

// Every field is set away from its default, so comparing a read state with this one checks them
// all; several tests below save and reload this state and expect it back whole.
PlaybackState sample()
{
    PlaybackState state;
    state.lastEntry = QStringLiteral("/媒体/电影 1.mkv");
    state.lastRow = 7;
    state.volume = 35;
    state.muted = 1;
    // A tab, a '%', a lone non-UTF-8 byte (kept by PathBytes) and a URL.
    state.positions = {{QStringLiteral("/a\tb%41.mkv"), 3723.5},
                       {PathBytes::decode("/old/\xE9t\xE9.avi"), 61},
                       {QStringLiteral("http://example.org/x?a=1&b=%20"), 400}};
    return state;
}

} // namespace

void TestPlaybackState::roundTripsAwkwardEntries()
{
    const PlaybackState state = sample();
    // The first line of the encoded bytes is the header checked next; the version row in the
    // ignored-files table rewrites this same text to make another version.
    const QByteArray bytes = PlaybackStateFile::encode(state);
    QVERIFY(bytes.startsWith("tavrin-state 1\n"));
    QVERIFY(!bytes.contains('\t')); // escaped: one line per record whatever the entry holds
    const std::optional<PlaybackState> back = PlaybackStateFile::decode(bytes);
    QVERIFY(back);
    QCOMPARE(back->positions, state.positions);
    QCOMPARE(*back, state);

    // An entry too long to keep is left out, the rest stays.
    PlaybackState withLong = state;
    // The entry is all 'x', one UTF-8 byte each, so it is exactly one byte over MaxEntryBytes;
    // after the round trip it is gone and the other three positions are as before.
    withLong.setPosition(QString(PlaybackStateFile::MaxEntryBytes + 1, u'x'), 500);
    const std::optional<PlaybackState> shorter = PlaybackStateFile::decode(PlaybackStateFile::encode(withLong));
    QVERIFY(shorter);
    QCOMPARE(shorter->positions, state.positions);

    // Each play mode, and none kept.
    for (const PlayMode mode : {PlayMode::InOrder, PlayMode::RepeatOne, PlayMode::Shuffle, PlayMode::StopAfter}) {
        PlaybackState modeOnly;
        modeOnly.mode = mode;
        const std::optional<PlaybackState> read = PlaybackStateFile::decode(PlaybackStateFile::encode(modeOnly));
        QVERIFY(read);
        QCOMPARE(read->mode, std::optional<PlayMode>(mode));
    }
    // sample() leaves mode unset: no mode record is written, and the read state has no mode rather
    // than a default one.
    QVERIFY(!PlaybackStateFile::encode(state).contains("mode"));
    QCOMPARE(PlaybackStateFile::decode(PlaybackStateFile::encode(state))->mode, std::nullopt);
}

// The rows mark the edges: 300 s is not long enough, so only longer media keep a position; exactly
// 30 s in and exactly 30 s before the end (7170 of 7200) are both dropped, 30.5 s is kept; a
// duration of 0 keeps nothing.
void TestPlaybackState::keepsOnlyTheMiddleOfLongMedia_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("kept");
    QTest::addRow("middle of a film") << 3723.0 << 7200.0 << true;
    QTest::addRow("five minutes exactly is not long") << 100.0 << 300.0 << false;
    QTest::addRow("first 30 s start over") << 30.0 << 7200.0 << false;
    QTest::addRow("just past the first 30 s") << 30.5 << 7200.0 << true;
    QTest::addRow("last 30 s count as seen") << 7170.0 << 7200.0 << false;
    QTest::addRow("unknown duration (a stream)") << 600.0 << 0.0 << false;
}

void TestPlaybackState::keepsOnlyTheMiddleOfLongMedia()
{
    QFETCH(double, seconds);
    QFETCH(double, duration);
    QFETCH(bool, kept);
    QCOMPARE(PlaybackStateFile::keepsPosition(seconds, duration), kept);
}

void TestPlaybackState::ignoresWhatIsNotAStateFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    // The damaged rows start from a good encoding of sample(), so each fails for its one change
    // only.
    const QByteArray good = PlaybackStateFile::encode(sample());
    QTest::addRow("missing") << "missing" << QByteArray();
    QTest::addRow("empty") << "file" << QByteArray();
    QTest::addRow("another version") << "file" << QByteArray(good).replace("tavrin-state 1", "tavrin-state 2");
    QTest::addRow("another program's file") << "file" << QByteArray("[General]\nvolume=3\n");
    // The good bytes end in a newline, so dropping the last three bytes leaves the final record
    // without its end.
    QTest::addRow("cut short mid-line") << "file" << good.left(good.size() - 3);
    QTest::addRow("bad escape") << "file" << QByteArray("tavrin-state 1\nat 40 /a%G1\n");
    QTest::addRow("escape cut off") << "file" << QByteArray("tavrin-state 1\nat 40 /a%4\n");
    QTest::addRow("negative position") << "file" << QByteArray("tavrin-state 1\nat -40 /a\n");
    QTest::addRow("position not a number") << "file" << QByteArray("tavrin-state 1\nat nan /a\n");
    QTest::addRow("volume out of range") << "file" << QByteArray("tavrin-state 1\nvolume 1000\n");
    QTest::addRow("raw control byte") << "file" << QByteArray("tavrin-state 1\nat 40 /a\x01\n");
    QTest::addRow("unknown record") << "file" << QByteArray("tavrin-state 1\nplay /bin/sh\n");
    // The header plus MaxFileSize bytes is larger than MaxFileSize by the header's length.
    QTest::addRow("oversize") << "file" << QByteArray("tavrin-state 1\n") + QByteArray(PlaybackStateFile::MaxFileSize, 'a');
    // The rows below carry no bytes, or bytes for another file; the kind column alone decides what
    // is made at the path.
    QTest::addRow("FIFO (would block)") << "fifo" << QByteArray();
    QTest::addRow("link to a good file elsewhere") << "link" << good;
    // A link to /dev/zero, which reads endless zero bytes, stands for a device at the path.
    QTest::addRow("device") << "device" << QByteArray();
    QTest::addRow("directory") << "directory" << QByteArray();
}

void TestPlaybackState::ignoresWhatIsNotAStateFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.state"));
    const QByteArray native = QFile::encodeName(path);
    // No branch handles "missing", so nothing is made at the path for that row.
    if (kind == "file") {
        QVERIFY(writeFile(path, bytes));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == "link") {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("elsewhere")), bytes));
        QCOMPARE(::symlink("elsewhere", native.constData()), 0);
    } else if (kind == "device") {
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
    } else if (kind == "directory") {
        QVERIFY(QDir().mkdir(path));
    }

    // Whatever is at the path, a refused file yields a default state, never part of what was read.
    const PlaybackStateFile::LoadResult loaded = PlaybackStateFile::load(path);
    QCOMPARE(loaded.state, PlaybackState());
    QCOMPARE(loaded.missing, kind == "missing");
    QCOMPARE(loaded.error.isEmpty(), kind == "missing"); // one reason for the log line

    // Replaced at the next save; a link's target is left as it was.
    if (kind == "directory")
        return;
    // save returns an empty string on success and the reason otherwise.
    QCOMPARE(PlaybackStateFile::save(path, sample()), QString());
    const PlaybackStateFile::LoadResult again = PlaybackStateFile::load(path);
    QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
    QCOMPARE(again.state, sample());
    // The target still holds its old bytes, so the save replaced the link itself rather than
    // writing through it.
    if (kind == "link")
        QCOMPARE(readFile(dir.filePath(QStringLiteral("elsewhere"))), bytes);
}

void TestPlaybackState::pruneDropsRemovedEntriesAndBoundsTheCount()
{
    PlaybackState state;
    // Entries /m/0 to /m/(MaxPositions + 9), each with position 100 + i.
    for (int i = 0; i < PlaybackStateFile::MaxPositions + 10; ++i)
        state.positions.append({QStringLiteral("/m/%1").arg(i), 100.0 + i});
    state.positions.append({QStringLiteral("/m/0"), 5}); // a second copy: the first counts
    QStringList entries;
    for (int i = 0; i < PlaybackStateFile::MaxPositions + 10; ++i) {
        if (i != 3) // removed from the playlist
            entries.append(QStringLiteral("/m/%1").arg(i));
    }
    // Dropping /m/3 and the second /m/0 leaves MaxPositions + 9 records, so the count check needs
    // prune to cut 9 more.
    PlaybackStateFile::prune(state, entries);
    QCOMPARE(state.positions.size(), PlaybackStateFile::MaxPositions);
    QCOMPARE(state.positionOf(QStringLiteral("/m/0")), 100.0);
    QCOMPARE(state.positionOf(QStringLiteral("/m/3")), 0.0);
    // The kept records are /m/0 to /m/MaxPositions without /m/3, so this check holds only while
    // MaxPositions is 1000.
    QCOMPARE(state.positions.last().entry, QStringLiteral("/m/1000")); // the oldest go

    // A read file with too many keeps the most recent, and a write never grows past the cap.
    QByteArray many = "tavrin-state 1\n";
    for (int i = 0; i < 10000; ++i)
        many += "at 400 /m/" + QByteArray::number(i) + '\n';
    const std::optional<PlaybackState> read = PlaybackStateFile::decode(many);
    QVERIFY(read);
    QCOMPARE(read->positions.size(), PlaybackStateFile::MaxPositions);
    // The first record is kept, so reading stops once MaxPositions records are in and drops those
    // after.
    QCOMPARE(read->positions.first().entry, QStringLiteral("/m/0"));
    PlaybackState huge;
    for (int i = 0; i < PlaybackStateFile::MaxPositions; ++i)
        huge.positions.append({QString(PlaybackStateFile::MaxEntryBytes - 8, u'\x01') + QString::number(i), 400});
    QVERIFY(PlaybackStateFile::encode(huge).size() <= PlaybackStateFile::MaxFileSize);
}

void TestPlaybackState::saveReplacesALinkAndKeepsItsTargetAndIsPrivate()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/tavrin")); // parents made too
    const QString path = folder + QStringLiteral("/k.state");
    // The state folder and its parent do not exist yet; save makes both.
    QCOMPARE(PlaybackStateFile::save(path, sample()), QString());
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare.
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(PlaybackStateFile::load(path).state, sample());
}

void TestPlaybackState::saveFailsWhereTheFolderCannotBe()
{
    QTemporaryDir dir;
    // A file where the folder should be: nothing can be written, and it says why.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("tavrin")), "mine"));
    QVERIFY(!PlaybackStateFile::save(dir.filePath(QStringLiteral("tavrin/k.state")), sample()).isEmpty());
    // The file in the folder's place is left with its bytes.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("tavrin"))), QByteArray("mine"));
}

void TestPlaybackState::stateFolderIsUsedOnlyWhenOurs_data()
{
    QTest::addColumn<QString>("folder"); // what $XDG_STATE_HOME/tavrin is
    QTest::addColumn<bool>("used");
    // The first column picks how the folder is made below; a "mode" value is parsed as the octal
    // mode to give it.
    QTest::addRow("our own") << "ours" << true;
    QTest::addRow("open to all") << "mode 0777" << false;
    QTest::addRow("writable by the group") << "mode 0770" << false;
    QTest::addRow("a link to a folder of ours") << "a link" << false;
    QTest::addRow("another user's") << "another user's" << false;
}

// What another user could have planted there (a volume, a mark, positions) is not read,
// and nothing is written there.
void TestPlaybackState::stateFolderIsUsedOnlyWhenOurs()
{
    QFETCH(QString, folder);
    QFETCH(bool, used);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray stateHome = QFile::encodeName(home.path());
    // The guard puts the old value back however the test ends, including a skip or a failed
    // comparison.
    const auto restore = qScopeGuard([old = qgetenv("XDG_STATE_HOME")] { qputenv("XDG_STATE_HOME", old); });
    qputenv("XDG_STATE_HOME", stateHome);
    const QString tavrin = home.filePath(QStringLiteral("tavrin"));
    // For the link row the real folder is "elsewhere" and "tavrin" becomes a link to it; every
    // other row plants the folder as "tavrin" itself.
    const QString planted = home.filePath(folder == QLatin1String("a link") ? QStringLiteral("elsewhere") : QStringLiteral("tavrin"));
    QVERIFY(QDir().mkdir(planted));
    // The planted volume of 7 can only be read if the folder is used.
    const QByteArray plantedBytes = "tavrin-state 1\nvolume 7\nmute 1\n";
    QVERIFY(writeFile(planted + QStringLiteral("/player.state"), plantedBytes));
    const QByteArray native = QFile::encodeName(planted);
    if (folder == QLatin1String("a link")) {
        // The target is given mode 0700, so only its being reached through a link can make it
        // refused.
        QCOMPARE(::chmod(native.constData(), 0700), 0);
        QVERIFY(QFile::link(planted, tavrin));
    } else if (folder == QLatin1String("another user's")) {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        // Handing the folder to another uid needs root, hence the skip above.
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(native.constData(), 0755), 0);
    } else {
        // sliced(5) drops "mode ", leaving "0777" or "0770", which base 8 reads as that mode.
        QCOMPARE(::chmod(native.constData(), folder == QLatin1String("ours") ? 0700 : folder.sliced(5).toUInt(nullptr, 8)), 0);
    }

    // An empty path stands for a refused folder.
    const QString path = PlaybackStateFile::playerStatePath();
    QCOMPARE(!path.isEmpty(), used);
    QCOMPARE(PlaybackStateFile::playlistStatePath("/music/ridir29.rbm").isEmpty(), !used);
    // A refused folder gives an empty path, whose load yields the default state with volume -1.
    QCOMPARE(PlaybackStateFile::load(path).state.volume, used ? 7.0 : -1.0);
    // Nor, given the path by a caller that found the folder fit earlier, is anything
    // written there.
    const QString error = PlaybackStateFile::save(tavrin + QStringLiteral("/player.state"), sample());
    // Even given the full path, save checks the folder again and returns an error when it is not
    // fit.
    QCOMPARE(error.isEmpty(), used);
    if (!used)
        QCOMPARE(readFile(planted + QStringLiteral("/player.state")), plantedBytes);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPlaybackState)
#include "tst_playbackstate.moc"
