// The media reader: the tags, length and cover of real files made by ffmpeg; "unknown",
// quickly, for what is not a plain media file (a FIFO, a device, a folder, text); the
// cache, which answers a second start without reading and is read again once the file
// changes, and which is ignored and replaced when it is damaged; network entries are
// never probed.
#include "mediacache.h"
#include "mediaprobe.h"
#include "mediareader.h"
#include "pathbytes.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::readFile;
using TestSupport::writeFile;

// Every slot works on files that initTestCase makes with ffmpeg in one temporary folder, so the
// suite needs ffmpeg on the PATH. Slots that go through a MediaReader give it a cache home of
// their own, so one test's cache never answers another test's read.
class TestMediaReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTagsLengthAndCover();
    void unknownForWhatIsNotAMediaFile_data();
    void unknownForWhatIsNotAMediaFile();
    void cacheRoundTripsAwkwardTexts();
    void ignoresWhatIsNotACacheFile_data();
    void ignoresWhatIsNotACacheFile();
    void secondStartAnswersFromTheCacheUntilTheFileChanges();
    void damagedCacheIsReplacedAndPrivate();
    void coverIsExtractedOnce();
    void networkEntriesAreNotProbed();

private:
    // Holds every generated file, plus the cache home that initTestCase points XDG_CACHE_HOME
    // into. It lives as long as the test object, so files made once are shared by all slots.
    QTemporaryDir dir;
    QString tagged;  // title, artist, album, track, 1 s, a cover
    QString plain;   // no tags, 0.5 s
};

namespace {

// Runs ffmpeg with only errors printed and with -y, so an existing output file is overwritten. It
// is true only when the process ends within 30 s, does not crash and exits with 0. If the program
// cannot be started, waitForFinished returns false, and the QVERIFY in initTestCase fails.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                          QStringLiteral("-y")} + arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The results a reader gives for `entries`, `expected` of them.
QList<MediaReader::Result> readAll(MediaReader &reader, const QStringList &entries, qsizetype expected = -1)
{
    // A negative count means one result per entry. networkEntriesAreNotProbed passes 1 for its two
    // entries, because the network entry yields no result.
    if (expected < 0)
        expected = entries.size();
    QList<MediaReader::Result> results;
    // Results come in batches through mediaRead. The reader is the connection's context, so the
    // lambda is cut off when the reader is destroyed.
    QObject::connect(&reader, &MediaReader::mediaRead, &reader,
                     [&results](const QList<MediaReader::Result> &batch) { results += batch; });
    // The spy exists before read() is called, so an idle sent during or soon after the read is not
    // lost. Each wait below gives up after 10 s, so a reader that never reaches the expected count
    // returns fewer results, and the callers' size checks catch that.
    QSignalSpy idle(&reader, &MediaReader::idle);
    reader.read(entries);
    // An idle may be the one from before the read was queued: the results count.
    while (results.size() < expected && idle.wait(10000)) {
    }
    return results;
}

// Maps an entry to a local path: an entry starting with a slash maps to itself, anything else,
// such as an http URL, to an empty string. networkEntriesAreNotProbed relies on that empty string
// to keep the entry from being read.
MediaReader::LocalFile localFiles()
{
    return [](const QString &entry) { return entry.startsWith(u'/') ? entry : QString(); };
}

} // namespace

void TestMediaReader::initTestCase()
{
    QVERIFY(dir.isValid());
    // Set before any reader exists, so no cache is ever written outside the temporary folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache-home"))));
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1", cover}));
    tagged = dir.filePath(QStringLiteral("tagged.mp3"));
    // Makes a 1 s sine MP3 that carries the 16x16 PNG as an attached picture and ID3v2.3 tags,
    // with Chinese and non-ASCII text in the title and artist.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", cover, "-map", "0", "-map", "1",
                    "-c:v", "png", "-disposition:v", "attached_pic", "-id3v2_version", "3",
                    "-metadata", "title=第一首 Song", "-metadata", "artist=Ärtist", "-metadata", "album=Album",
                    "-metadata", "track=7", tagged}));
    plain = dir.filePath(QStringLiteral("plain.ogg"));
    // -map_metadata -1 drops every tag, so this 0.5 s file has only a length to report.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-map_metadata", "-1", plain}));
}

void TestMediaReader::readsTagsLengthAndCover()
{
    MediaProbe::Stamp stamp;
    // The stamp is an out-parameter; its size must equal the file's size on disk.
    const MediaInfo info = MediaProbe::read(PathBytes::encode(tagged), &stamp);
    QCOMPARE(info.state, MediaInfo::State::Read);
    QCOMPARE(info.title, QStringLiteral("第一首 Song"));
    QCOMPARE(info.artist, QStringLiteral("Ärtist"));
    QCOMPARE(info.album, QStringLiteral("Album"));
    QCOMPARE(info.track, 7);
    // Allows 100 ms either way around the 1000 ms that ffmpeg was asked to make.
    QVERIFY2(qAbs(info.durationMs - 1000) < 100, qPrintable(QString::number(info.durationMs)));
    QVERIFY(info.hasCover);
    QCOMPARE(stamp.size, QFileInfo(tagged).size());
    // 1000 ms formats as minutes, a colon and two-digit seconds: "0:01".
    QCOMPARE(formatDuration(info.durationMs), QStringLiteral("0:01"));

    // No tags: read, with its length and nothing else. Its name is not UTF-8.
    const QByteArray odd = PathBytes::encode(dir.path()) + "/\xB2\xE2\xCA\xD4.ogg";
    {
        // Written with stdio, so the raw name bytes reach fopen as they are, with no QString
        // conversion between them.
        const QByteArray bytes = readFile(plain);
        FILE *copy = std::fopen(odd.constData(), "wb");
        QVERIFY(copy);
        // Checks the whole byte count and a clean fclose, so a short copy fails here rather than
        // showing up later as an Unknown probe.
        QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), copy), size_t(bytes.size()));
        QCOMPARE(std::fclose(copy), 0);
    }
    // The unlink comes right after the probe and before any check, because a failing check returns
    // from the slot and would leave the file behind.
    const MediaInfo bare = MediaProbe::read(odd);
    ::unlink(odd.constData()); // QTemporaryDir cannot remove a name that is not UTF-8
    QCOMPARE(bare.state, MediaInfo::State::Read);
    QVERIFY(bare.title.isEmpty() && bare.artist.isEmpty() && !bare.hasCover);
    QVERIFY(qAbs(bare.durationMs - 500) < 100);
}

// Each row names a file in the temporary folder, or an absolute path that is used as it stands,
// which here is only /dev/zero.
void TestMediaReader::unknownForWhatIsNotAMediaFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("missing") << QStringLiteral("missing.mp3");
    QTest::addRow("a folder") << QStringLiteral("folder.mp3");
    QTest::addRow("a FIFO, no writer") << QStringLiteral("fifo.mp3");
    QTest::addRow("a device") << QStringLiteral("/dev/zero");
    QTest::addRow("text named .mp3") << QStringLiteral("text.mp3");
    QTest::addRow("an MP3 tag header alone") << QStringLiteral("cut.mp3");
    QTest::addRow("empty") << QStringLiteral("empty.flac");
}

void TestMediaReader::unknownForWhatIsNotAMediaFile()
{
    QFETCH(QString, name);
    QDir here(dir.path());
    // Every row recreates all the fixtures. On later rows mkfifo fails because the FIFO already
    // exists, its result is ignored, and the first FIFO stays in place.
    here.mkpath(QStringLiteral("folder.mp3"));
    ::mkfifo(QFile::encodeName(here.filePath(QStringLiteral("fifo.mp3"))).constData(), 0600);
    writeFile(here.filePath(QStringLiteral("text.mp3")), QByteArray("not media at all\n").repeated(1000));
    // Keeps the first 10 bytes of the tagged MP3, the size of an ID3v2 header, so the probe sees a
    // tag header with nothing after it.
    writeFile(here.filePath(QStringLiteral("cut.mp3")), readFile(tagged).left(10));
    writeFile(here.filePath(QStringLiteral("empty.flac")), {});
    const QString path = name.startsWith(u'/') ? name : here.filePath(name);

    // The timer starts only after the fixtures are made, so only the probe counts toward the 5000
    // ms bound.
    QElapsedTimer took;
    took.start();
    const MediaInfo info = MediaProbe::read(PathBytes::encode(path));
    QCOMPARE(info.state, MediaInfo::State::Unknown);
    // -1 is the length that an Unknown result carries.
    QCOMPARE(info.durationMs, -1);
    QVERIFY(info.title.isEmpty());
    // Never a wait on a FIFO or an endless read of a device.
    QVERIFY(took.elapsed() < 5000);
}

// The title holds a tab, a newline and a literal "%41", and the path holds raw bytes and a tab;
// each would break a tab-separated, one-line-per-record format if it were not escaped. 3723500 ms
// is 1 h 2 min 3.5 s. The stamp time 1700000000123456789 lies below the 64-bit maximum
// 9223372036854775807, while the refused row's 9700000000123456789 lies above it.
void TestMediaReader::cacheRoundTripsAwkwardTexts()
{
    MediaInfo info;
    info.state = MediaInfo::State::Read;
    info.title = QStringLiteral("a\tb%41\nc");
    info.artist = QStringLiteral("歌手");
    info.durationMs = 3723500;
    info.track = 12;
    info.hasCover = true;
    // A default record with a zero stamp, showing that an Unknown state round-trips with no tags.
    MediaInfo unknown;
    unknown.state = MediaInfo::State::Unknown;
    const QList<MediaCache::Record> records = {
        {QByteArray("/m/\xE9t\xE9\t1.mp3"), {4096, 1700000000123456789}, info},
        {QByteArray("/m/x.txt"), {0, 0}, unknown},
    };
    const QByteArray bytes = MediaCache::encode(records);
    QVERIFY(bytes.startsWith("tavrin-media 1\n"));
    // Three newlines: one ends the header, and one ends each of the two records. An unescaped
    // newline in the title would make a fourth.
    QCOMPARE(bytes.count('\n'), 3); // one line per record, whatever the texts hold
    const std::optional<QList<MediaCache::Record>> back = MediaCache::decode(bytes);
    QVERIFY(back);
    // Records compare path, stamp and info, so every field must come back exactly.
    QCOMPARE(*back, records);
}

void TestMediaReader::ignoresWhatIsNotACacheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray head = "tavrin-media 1\n";
    // The shape the decoder takes: path, size, time, a one-letter state ("r" and "u" appear in
    // these rows), three number fields, then three texts with the title first. Each row below
    // breaks one rule of that shape.
    const QByteArray good = "/a.mp3\t10\t20\tr\t1000\t1\t0\tT\tA\tB\n";
    QTest::addRow("another program's file") << QByteArray("[cache]\nx=1\n");
    QTest::addRow("another version") << QByteArray("tavrin-media 2\n") + good;
    // chopped(3) removes the tab, the "B" and the final newline, so the last line has nine fields
    // and no line end.
    QTest::addRow("cut short in a line") << head + good.chopped(3);
    QTest::addRow("a field missing") << head + "/a.mp3\t10\t20\tr\t1000\t1\t0\tT\tA\n";
    QTest::addRow("a field too many") << head + "/a.mp3\t10\t20\tr\t1000\t1\t0\tT\tA\tB\tC\n";
    QTest::addRow("a negative size") << head + "/a.mp3\t-10\t20\tr\t1000\t1\t0\tT\tA\tB\n";
    QTest::addRow("an unknown state") << head + "/a.mp3\t10\t20\tx\t1000\t1\t0\tT\tA\tB\n";
    // State "u" with a title "T": a record for an unreadable file may carry no tags.
    QTest::addRow("tags on an unreadable file") << head + "/a.mp3\t10\t20\tu\t\t0\t0\tT\t\t\n";
    QTest::addRow("a broken escape") << head + "/a%4.mp3\t10\t20\tr\t1000\t1\t0\tT\tA\tB\n";
    QTest::addRow("a title that is not UTF-8") << head + "/a.mp3\t10\t20\tr\t1000\t1\t0\t\xFF\tA\tB\n";
    QTest::addRow("an empty path") << head + "\t10\t20\tr\t1000\t1\t0\tT\tA\tB\n";
    // 19 digits, past what a 64-bit number holds: refused, not overflowed.
    QTest::addRow("a time past any number") << head + "/a.mp3\t10\t9700000000123456789\tr\t1000\t1\t0\tT\tA\tB\n";
}

// decode gives an empty optional and, through its second argument, a reason. Every row must give a
// non-empty reason.
void TestMediaReader::ignoresWhatIsNotACacheFile()
{
    QFETCH(QByteArray, bytes);
    QString why;
    QVERIFY(!MediaCache::decode(bytes, &why));
    QVERIFY(!why.isEmpty());
}

void TestMediaReader::secondStartAnswersFromTheCacheUntilTheFileChanges()
{
    QTemporaryDir cacheHome;
    const QString song = dir.filePath(QStringLiteral("changing.mp3"));
    // A fresh copy, so its bytes and times can change without touching the shared tagged file. Any
    // copy left from an earlier run is removed first.
    QFile::remove(song);
    QVERIFY(QFile::copy(tagged, song));
    {
        // The scoped block destroys the reader, which writes the cache file that the check after
        // the block looks for.
        MediaReader first(cacheHome.path(), localFiles());
        const QList<MediaReader::Result> results = readAll(first, {song});
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).entry, song);
        QCOMPARE(results.at(0).info.title, QStringLiteral("第一首 Song"));
    } // written as the reader stops
    QVERIFY(QFile::exists(MediaCache::filePath(cacheHome.path())));

    // The same size and time, other bytes: the cache answers, the file is not read.
    struct stat before = {};
    // The access and modification times are kept so they can be put back after the edit.
    QVERIFY(::stat(QFile::encodeName(song).constData(), &before) == 0);
    // The title is UTF-16 in an ID3v2.3 tag.
    QByteArray bytes = readFile(song);
    // "Song" with a zero byte after each letter. "Tune" has the same length, so the file size
    // stays the same.
    const QByteArray was("S\0o\0n\0g\0", 8);
    const qsizetype at = bytes.indexOf(was);
    QVERIFY(at > 0);
    bytes.replace(at, was.size(), QByteArray("T\0u\0n\0e\0", 8));
    QVERIFY(writeFile(song, bytes));
    // Restores both times to the nanosecond, so the size and time match the cached stamp even
    // though the bytes differ.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(song).constData(), times, 0) == 0);
    {
        MediaReader second(cacheHome.path(), localFiles());
        const QList<MediaReader::Result> results = readAll(second, {song});
        QCOMPARE(results.size(), 1);
        // The old title proves the answer came from the cache, not from the file.
        QCOMPARE(results.at(0).info.title, QStringLiteral("第一首 Song"));
    }
    // A new modification time: read again.
    const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 10, 0}};
    // Moves the modification time 10 s later with zero nanoseconds and leaves the size unchanged,
    // so only the time can trigger the re-read; "Tune" in the title shows it happened.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(song).constData(), later, 0) == 0);
    MediaReader third(cacheHome.path(), localFiles());
    const QList<MediaReader::Result> results = readAll(third, {song});
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).info.title, QStringLiteral("第一首 Tune"));
}

void TestMediaReader::damagedCacheIsReplacedAndPrivate()
{
    QTemporaryDir cacheHome;
    const QString file = MediaCache::filePath(cacheHome.path());
    // The header is right but the next line is no record, so decoding fails. The reader must still
    // read the song and, when it stops, overwrite the file.
    QVERIFY(writeFile(file, "tavrin-media 1\ngarbage\n"));
    {
        MediaReader reader(cacheHome.path(), localFiles());
        const QList<MediaReader::Result> results = readAll(reader, {tagged});
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).info.state, MediaInfo::State::Read);
    }
    // An empty error and exactly one record, holding the tagged file's byte path, show the damaged
    // content was dropped rather than merged.
    const MediaCache::LoadResult loaded = MediaCache::load(file);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.records.size(), 1);
    QCOMPARE(loaded.records.at(0).path, PathBytes::encode(tagged));
    // Any permission bit beyond reading and writing for the owner must be clear, so the group and
    // others get nothing and nothing is executable.
    QCOMPARE(QFileInfo(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());

    // A link in its place is not read through, and is replaced, its target left alone.
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeFile(target, "kept"));
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::link(target, file));
    // load refuses a symbolic link with an error instead of reading its target.
    QVERIFY(!MediaCache::load(file).error.isEmpty());
    // save returns empty text on success. The target still reads "kept" and the path is no longer
    // a link, so the link itself was replaced.
    QVERIFY(MediaCache::save(file, loaded.records).isEmpty());
    QCOMPARE(readFile(target), QByteArray("kept"));
    QVERIFY(!QFileInfo(file).isSymLink());
}

void TestMediaReader::coverIsExtractedOnce()
{
    QTemporaryDir cacheHome;
    MediaReader reader(cacheHome.path(), localFiles());
    QSignalSpy extracted(&reader, &MediaReader::coverExtracted);
    reader.extractCover(tagged);
    QVERIFY(extracted.wait(10000));
    // A signal's arguments are the entry, then the cover file's path.
    const QString file = extracted.at(0).at(1).toString();
    QVERIFY(file.startsWith(MediaCache::coverFolder(cacheHome.path()) + u'/'));
    QVERIFY(file.endsWith(QStringLiteral(".png")));
    QVERIFY(readFile(file).startsWith("\x89PNG"));
    // Kept to compare after the second request. The 20 ms pause before that request lets a rewrite
    // show as a later modification time.
    const QDateTime written = QFileInfo(file).lastModified();

    // Asked again: the same file, not written anew. A file without a cover has none.
    QTest::qWait(20);
    reader.extractCover(tagged);
    reader.extractCover(plain);
    // Polls until three signals have come, one per request.
    QTRY_COMPARE(extracted.size(), 3);
    // Keyed by entry, because the order of the two later replies is not checked.
    QMap<QString, QString> files;
    for (const QList<QVariant> &signal : std::as_const(extracted))
        files.insert(signal.at(0).toString(), signal.at(1).toString());
    QCOMPARE(files.value(tagged), file);
    QCOMPARE(QFileInfo(file).lastModified(), written);
    QVERIFY(files.contains(plain));
    // A file without a cover still gets a reply, with an empty path.
    QVERIFY(files.value(plain).isEmpty());
}

// The http entry maps to no local file, so it gets no result. With an expected count of 1, readAll
// stops at the plain file's result instead of waiting out its timeout.
void TestMediaReader::networkEntriesAreNotProbed()
{
    QTemporaryDir cacheHome;
    MediaReader reader(cacheHome.path(), localFiles());
    const QList<MediaReader::Result> results
        = readAll(reader, {QStringLiteral("http://example.invalid/a.mp3"), plain}, 1);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).entry, plain);
}

// Runs under a QCoreApplication, which is enough for the reader's queued signals and for QProcess.
QTEST_GUILESS_MAIN(TestMediaReader)
#include "tst_mediareader.moc"
