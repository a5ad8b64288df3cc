// The playlist file on disk under faults: a write that fails part way, a kill in the
// middle of a save, links, hostile content and a large list.
#include "playlistcodec.h"
#include "playlistfile.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Builds COUNT entries under a tag, numbered with six zero-padded digits: tag "A" with i = 42
// gives /home/用户/音乐/A/000042 - 曲目.flac, and the padding gives every entry of a tag the same
// length.
QStringList numberedEntries(int count, const QString &tag)
{
    QStringList entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(QStringLiteral("/home/用户/音乐/%1/%2 - 曲目.flac").arg(tag).arg(i, 6, 10, QLatin1Char('0')));
    return entries;
}

// Child mode: save two different lists in turn, for ever, until killed.
int saveForever(const QString &path)
{
    // Two lists of different sizes, so that a file mixing parts of both is told apart from either
    // one.
    const QStringList lists[2] = {numberedEntries(20000, QStringLiteral("A")),
                                  numberedEntries(30000, QStringLiteral("B"))};
    // The raw write reaches the parent at once with no stdio buffer, so the parent's
    // waitForReadyRead wakes before the saves begin.
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        return 1;
    // Only a failed save ends the loop; otherwise the child runs until the parent kills it.
    for (unsigned i = 0;; ++i) {
        if (!PlaylistFile::save(path, lists[i % 2]).ok())
            return 1;
    }
}

// Child mode, run as another user: load the playlist, then save it with one entry more;
// prints what each said.
int loadThenSave(const QString &path)
{
    // Both errors are printed even when empty, one per line, so the parent finds each one by its
    // line after splitting on newlines.
    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    const PlaylistFile::SaveResult saved = PlaylistFile::save(path, loaded.entries + QStringList{QStringLiteral("new")});
    std::printf("%s\n%s\n", qPrintable(loaded.error), qPrintable(saved.error));
    return 0;
}

// Child mode, run as another user: save COUNT entries; prints the error and whether the
// previous file was kept.
int saveMany(const QString &path, int count)
{
    const PlaylistFile::SaveResult saved = PlaylistFile::save(path, numberedEntries(count, QStringLiteral("new")));
    // previousKept is printed as kept=0 or kept=1.
    std::printf("%s\nkept=%d\n", qPrintable(saved.error), int(saved.previousKept));
    return 0;
}

// A small tmpfs at `dir`, filled up to the last byte; unmounted when it goes.
class FullFileSystem
{
public:
    // Nothing is mounted until mount() is called.
    explicit FullFileSystem(const QString &dir) : dir(dir) {}
    ~FullFileSystem()
    {
        // MNT_DETACH detaches the file system even while a file on it is still open.
        if (mounted)
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    }
    bool mount()
    {
        // Without root the mount cannot work, so why is set and the caller skips the test.
        if (::geteuid() != 0) {
            why = QStringLiteral("mounting a small file system needs root");
            return false;
        }
        // 64 KiB fills up in 128 writes of 512 bytes.
        if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") != 0) {
            why = QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Set only after success, so the destructor unmounts only what was mounted here.
        mounted = true;
        return true;
    }
    // Why mount() failed.
    QString reason() const { return why; }
    bool fill()
    {
        QFile filler(dir + QStringLiteral("/filler"));
        // Unbuffered, so each write reaches the file system and fails there, rather than in
        // QFile's buffer.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'f');
        // Writes whole blocks until one fails.
        while (filler.write(block) > 0) {
        }
        // The last bytes, one at a time, so that not even a small file fits.
        while (filler.write("f", 1) == 1) {
        }
        // The failing writes are what fill() is for, so it returns true once the file could be
        // opened.
        return true;
    }

private:
    QString dir;
    QString why;
    bool mounted = false;
};

} // namespace

class TestPlaylistFile : public QObject
{
    Q_OBJECT
private slots:
    void writeFailingPartWayKeepsThePreviousFile();
    void killDuringSaveLeavesOldOrNewFile();
    void symlinkedPlaylistIsWrittenThrough();
    void danglingSymlinkIsCreatedAtItsTarget();
    void linkPlantedByAnotherUserIsNotFollowed_data();
    void linkPlantedByAnotherUserIsNotFollowed();
    void hostileContentSurvives_data();
    void hostileContentSurvives();
    void largeListSavesBackUnchanged();
    void utf16IsReadAndSavedAsUtf8_data();
    void utf16IsReadAndSavedAsUtf8();
    void fullDiskKeepsThePreviousFile_data();
    void fullDiskKeepsThePreviousFile();
    void fullDiskInPlaceSaysTheFileMayBeCut();
    void refusesWhatIsNotAPlaylist_data();
    void refusesWhatIsNotAPlaylist();
    void permissions_data();
    void permissions();
};

// A save that hits a size limit part way must report failure and leave both the previous bytes and
// no temporary file behind.
void TestPlaylistFile::writeFailingPartWayKeepsThePreviousFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    const QByteArray previous("/m/old.mp3\r\n");
    QVERIFY(writeFile(path, previous));

    // A file size limit makes the write fail part way, as a full disk would.
    struct rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // 4096 bytes is far below the 5000 entries saved, each of which is several tens of bytes long.
    small.rlim_cur = 4096;
    // Writing past the limit raises SIGXFSZ, which would end the test; with the signal ignored,
    // the write fails instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const PlaylistFile::SaveResult result = PlaylistFile::save(path, numberedEntries(5000, QStringLiteral("new")));
    // The limit and the handler are restored before any check, so a failing check still leaves the
    // process as it was.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(!result.ok(), "a failed write was reported as success");
    QCOMPARE(readFile(path), previous);
    // QDir::Hidden also lists dot-named files, so a leftover temporary file of any name would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ridir29.rbm")});
}

void TestPlaylistFile::killDuringSaveLeavesOldOrNewFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    // The exact bytes of both full lists, to compare the file against after each kill.
    const QByteArray a = PlaylistCodec::encode(numberedEntries(20000, QStringLiteral("A")));
    const QByteArray b = PlaylistCodec::encode(numberedEntries(30000, QStringLiteral("B")));
    QVERIFY(writeFile(path, a));

    // Twelve rounds, each killed after a random 5 to 119 ms, since bounded excludes its upper end.
    for (int round = 0; round < 12; ++round) {
        QProcess saver;
        saver.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-forever"), path});
        // Waits for the child's ready line.
        QVERIFY(saver.waitForReadyRead(10000));
        QTest::qSleep(int(QRandomGenerator::global()->bounded(5, 120)));
        ::kill(pid_t(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(10000));
        const QByteArray now = readFile(path);
        // After any kill, the file must hold one whole list and never a mix.
        QVERIFY2(now == a || now == b, qPrintable(QStringLiteral("round %1: a mix of %2 bytes").arg(round).arg(now.size())));
    }
}

// The save writes through the link to its target and leaves the link itself a link.
void TestPlaylistFile::symlinkedPlaylistIsWrittenThrough()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("kept-elsewhere.txt"));
    const QString link = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(target, "a\r\n"));
    QVERIFY(QFile::link(target, link));

    const PlaylistFile::LoadResult loaded = PlaylistFile::load(link);
    QVERIFY(loaded.ok());
    QCOMPARE(loaded.entries, QStringList{QStringLiteral("a")});
    // An empty error means the save succeeded.
    QCOMPARE(PlaylistFile::save(link, {QStringLiteral("a"), QStringLiteral("b")}).error, QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), QByteArray("a\r\nb\r\n"));
}

// Loading a dangling link is not an error and gives no entries, and saving creates the file where
// the link points.
void TestPlaylistFile::danglingSymlinkIsCreatedAtItsTarget()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("not-yet.txt"));
    const QString link = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(QFile::link(target, link));

    const PlaylistFile::LoadResult loaded = PlaylistFile::load(link);
    QVERIFY(loaded.ok());
    QVERIFY(loaded.entries.isEmpty());
    QCOMPARE(PlaylistFile::save(link, {QStringLiteral("x")}).error, QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), QByteArray("x\r\n"));

    // A link into a folder that does not exist cannot be created: an error, not a crash.
    QVERIFY(QFile::remove(link));
    // The link now points into folders that do not exist.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("no/such/folder/x")), link));
    QVERIFY(!PlaylistFile::load(link).ok());
}

void TestPlaylistFile::linkPlantedByAnotherUserIsNotFollowed_data()
{
    // A folderOwner of -1 keeps the current user; otherwise the folder is given to that uid and
    // gid.
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("linkOwner"); // -1: this user
    QTest::addColumn<bool>("followed");
    // In a shared folder anyone may put a link under the playlist's name: followed, it
    // would have the program read and rewrite a file of the user's (or root's) choosing.
    QTest::addRow("another user's link, sticky shared folder") << -1 << 01777 << 65534 << false;
    QTest::addRow("another user's link, group-writable folder of a third") << 1000 << 0775 << 65534 << false;
    QTest::addRow("own link, sticky shared folder") << -1 << 01777 << -1 << true;
    QTest::addRow("the folder owner's link") << 1000 << 0755 << 1000 << true;
}

void TestPlaylistFile::linkPlantedByAnotherUserIsNotFollowed()
{
    QFETCH(int, folderOwner);
    QFETCH(int, folderMode);
    QFETCH(int, linkOwner);
    QFETCH(bool, followed);
    // Only root can chown; rows that use only the current user also run without root.
    if (::geteuid() != 0 && (folderOwner >= 0 || linkOwner >= 0))
        QSKIP("giving a file to another user needs root");
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    const QByteArray folder = QFile::encodeName(shared);
    QCOMPARE(::chmod(folder.constData(), mode_t(folderMode)), 0);
    if (folderOwner >= 0)
        QCOMPARE(::chown(folder.constData(), uid_t(folderOwner), gid_t(folderOwner)), 0);
    const QString target = dir.filePath(QStringLiteral("passwd-copy"));
    // Content a link could point at; finding it unchanged afterwards proves the link was not
    // followed.
    const QByteArray secret("root:x:0:0:root:/root:/bin/bash\n");
    QVERIFY(writeFile(target, secret));
    const QString link = shared + QStringLiteral("/ridir29.rbm");
    QVERIFY(QFile::link(target, link));
    if (linkOwner >= 0)
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), uid_t(linkOwner), gid_t(linkOwner)), 0);

    const PlaylistFile::LoadResult loaded = PlaylistFile::load(link);
    const PlaylistFile::SaveResult saved = PlaylistFile::save(link, {QStringLiteral("/m/a.mp3")});
    if (followed) {
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        // The target's one line, with its \n chopped off, is read as the single entry.
        QCOMPARE(loaded.entries, QStringList{QString::fromLatin1(secret.chopped(1))});
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(readFile(target), QByteArray("/m/a.mp3\r\n"));
    } else {
        QVERIFY(!loaded.ok());
        // The error names the uid that owns the link.
        QVERIFY2(loaded.error.contains(QStringLiteral("另一个用户（uid %1）").arg(linkOwner)), qPrintable(loaded.error));
        QVERIFY(loaded.entries.isEmpty());
        // Saving refuses for the same reason and writes nothing.
        QCOMPARE(saved.error, loaded.error);
        QCOMPARE(readFile(target), secret);
    }
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestPlaylistFile::hostileContentSurvives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    // 1 << 20 is 1048576 bytes, all on one line.
    const QByteArray huge(1 << 20, 'x');
    QTest::addRow("1 MB entry") << QByteArray("/a\r\n" + huge + "\r\n") << QStringList{"/a", QString::fromLatin1(huge)};
    // Not UTF-8, not GB18030: every byte still becomes a character.
    QTest::addRow("invalid UTF-8") << QByteArray("/m/\xC3\x28\xFF.mp3\r\n")
                                   << QStringList{QString::fromUtf8("/m/\xC3\x83(\xC3\xBF.mp3")};
    // Lines that look like options or pseudo-protocols are kept as plain entries.
    QTest::addRow("pseudo-protocols kept as text") << QByteArray("lavfi://sine\r\n-\r\n--vo=x\r\n")
                                                   << QStringList{"lavfi://sine", "-", "--vo=x"};
}

void TestPlaylistFile::hostileContentSurvives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(path, bytes));

    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    QVERIFY(loaded.ok());
    QCOMPARE(loaded.entries, entries);
    // Saving what was loaded and then loading again must give the same entries.
    QCOMPARE(PlaylistFile::save(path, loaded.entries).error, QString());
    QCOMPARE(PlaylistFile::load(path).entries, entries);
}

void TestPlaylistFile::largeListSavesBackUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    // 200000 entries in the codec's own form; saving them back must give the very same bytes.
    const QByteArray bytes = PlaylistCodec::encode(numberedEntries(200000, QStringLiteral("大")));
    QVERIFY(writeFile(path, bytes));
    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    QVERIFY(loaded.ok());
    QCOMPARE(loaded.entries.size(), 200000);
    QCOMPARE(PlaylistFile::save(path, loaded.entries).error, QString());
    QVERIFY(readFile(path) == bytes);
}

void TestPlaylistFile::utf16IsReadAndSavedAsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries"); // none: refused
    const QStringList entries{u"C:\\音乐\\歌.mp3"_qs, u"http://x/y"_qs};
    // WriteBom puts the byte order mark first, and the entries are joined by CR LF with one more
    // after the last, which is the playlist's own line form.
    const auto utf16 = [&entries](QStringEncoder::Encoding encoding) -> QByteArray {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        return encoder.encode(entries.join(u"\r\n"_qs) + u"\r\n"_qs);
    };
    QTest::addRow("LE") << utf16(QStringEncoder::Utf16LE) << entries;
    QTest::addRow("BE") << utf16(QStringEncoder::Utf16BE) << entries;
    // Cutting one byte leaves an odd count, with half a UTF-16 unit at the end.
    QTest::addRow("damaged: cut mid-unit") << utf16(QStringEncoder::Utf16LE).chopped(1) << QStringList();
    // Without its mark, read a line at a time: entries full of NULs, then a file no one
    // can read once saved.
    QTest::addRow("no byte order mark: not text") << utf16(QStringEncoder::Utf16LE).sliced(2) << QStringList();
}

// Windows' Notepad saves "Unicode" as UTF-16: read by its byte order mark, saved back in
// the playlist's own form, UTF-8 CR LF. A damaged one, or one without its mark, is
// refused and left as it is.
void TestPlaylistFile::utf16IsReadAndSavedAsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    QVERIFY(writeFile(path, bytes));
    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    // An empty entries column marks a refused file: the error names UTF-16 and the file is left
    // byte for byte as it was.
    if (entries.isEmpty()) {
        QVERIFY(!loaded.ok());
        QVERIFY2(loaded.error.contains(u"UTF-16"_qs), qPrintable(loaded.error));
        QCOMPARE(readFile(path), bytes);
        return;
    }
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.entries, entries);
    QCOMPARE(PlaylistFile::save(path, loaded.entries).error, QString());
    // Saved back as UTF-8 with CR LF, without the mark.
    QCOMPARE(readFile(path), (entries.join(u"\r\n"_qs) + u"\r\n"_qs).toUtf8());
}

void TestPlaylistFile::fullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("count");
    // Smaller than QSaveFile's buffer: the write itself "succeeds", the disk is found
    // full only when the buffer goes out.
    QTest::addRow("small playlist") << 3;
    QTest::addRow("large playlist") << 2000;
}

void TestPlaylistFile::fullDiskKeepsThePreviousFile()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    // The tmpfs is mounted over the still empty temporary folder.
    FullFileSystem disk(dir.path());
    if (!disk.mount())
        QSKIP(qPrintable(disk.reason()));
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    const QByteArray previous("/m/old.mp3\r\n");
    // The previous playlist is written before the fill, so it lies on the small disk.
    QVERIFY(writeFile(path, previous));
    QVERIFY(disk.fill());

    const PlaylistFile::SaveResult saved = PlaylistFile::save(path, numberedEntries(count, QStringLiteral("new")));
    // The error is the disk-full text, and previousKept says the old file is still whole.
    QCOMPARE(saved.error, QStringLiteral("磁盘空间已满"));
    QVERIFY(saved.previousKept);
    QCOMPARE(readFile(path), previous);
    // Only the filler and the playlist remain, with no temporary file beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("ridir29.rbm")}));
}

void TestPlaylistFile::fullDiskInPlaceSaysTheFileMayBeCut()
{
    // A writable file in a folder that allows no new files is rewritten in place: a full
    // disk then leaves it cut short, and the result must not claim otherwise.
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is needed to run as another user");
    QTemporaryDir dir;
    FullFileSystem disk(dir.path());
    if (!disk.mount())
        QSKIP(qPrintable(disk.reason()));
    const QString folder = dir.filePath(QStringLiteral("music"));
    const QString path = folder + QStringLiteral("/ridir29.rbm");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray previous("/m/old.mp3\r\n");
    QVERIFY(writeFile(path, previous));
    // The file stays writable by anyone while the folder refuses new files, so the save can only
    // rewrite the file in place.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    QVERIFY(disk.fill());

    // Root may create files anywhere: the save runs as nobody.
    QProcess child;
    // setpriv switches to uid and gid 65534 with no extra groups, then runs this binary in
    // --save-many mode with 2000 entries.
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--save-many"), path, QStringLiteral("2000")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    // The child prints the error on the first line and the kept= line on the second.
    const QStringList said = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    QVERIFY2(said.size() >= 2, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
    QCOMPARE(said.at(0), QStringLiteral("磁盘空间已满"));
    // kept=0: the result does not claim that the previous file survived.
    QCOMPARE(said.at(1), QStringLiteral("kept=0"));
    QVERIFY(readFile(path) != previous); // indeed not what it was
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0); // so that it can be removed
}

void TestPlaylistFile::refusesWhatIsNotAPlaylist_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: read as a playlist
    // Each row names a kind of path and a text that its refusal must contain.
    QTest::addRow("FIFO (would block the start)") << "fifo" << "命名管道";
    QTest::addRow("directory") << "directory" << "这是一个文件夹";
    QTest::addRow("link to /dev/zero (endless)") << "zero" << "设备";
    QTest::addRow("sparse file over the limit") << "oversized" << "256 MiB";
    QTest::addRow("dangling link: created at its target") << "dangling" << "";
}

void TestPlaylistFile::refusesWhatIsNotAPlaylist()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    const QByteArray native = QFile::encodeName(path);
    if (kind == "fifo")
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (kind == "directory")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == "dangling")
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), path));
    else if (!writeFile(path, "/a\r\n")
             || ::truncate(native.constData(), PlaylistFile::MaxFileSize + 1) != 0)
        QFAIL("cannot make the sparse file");
    // lstat looks at the path itself, so a link is compared as a link and not as its target.
    struct stat before = {};
    QCOMPARE(::lstat(native.constData(), &before), 0);

    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    if (reason.isEmpty()) {
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    } else {
        QVERIFY(!loaded.ok());
        QVERIFY2(loaded.error.contains(reason), qPrintable(loaded.error));
        QVERIFY(loaded.entries.isEmpty());
    }
    // Left as it was: same kind, same size.
    struct stat after = {};
    QCOMPARE(::lstat(native.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    // The dangling row is read as a playlist, and the link's target exists afterwards.
    if (kind == "dangling")
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("target"))));
}

void TestPlaylistFile::permissions_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // 0: no file
    QTest::addColumn<QString>("loadError");
    QTest::addColumn<QString>("saveError");
    // afterwards is compared with what readFile gives for the path once the child is done.
    QTest::addColumn<QByteArray>("afterwards");
    QTest::addRow("read-only file is read, kept at save")
        << 0777 << 0444 << "" << "权限不足" << QByteArray("/m/a.mp3\r\n");
    QTest::addRow("writable file in a read-only folder is written in place")
        << 0555 << 0666 << "" << "" << QByteArray("/m/a.mp3\r\nnew\r\n");
    QTest::addRow("missing file in a read-only folder")
        << 0555 << 0 << "权限不足" << "权限不足" << QByteArray("<unreadable>");
}

void TestPlaylistFile::permissions()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, loadError);
    QFETCH(QString, saveError);
    QFETCH(QByteArray, afterwards);
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is needed to run as another user");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("music"));
    const QString path = folder + QStringLiteral("/ridir29.rbm");
    QVERIFY(QDir().mkdir(folder));
    if (fileMode) {
        QVERIFY(writeFile(path, "/m/a.mp3\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    // Opens the temporary folder to other users so that the child, running as another user, can
    // reach the music folder inside it.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);

    // Root ignores permission bits: the checks run as nobody. Root's own run and a
    // non-root run (where setpriv cannot switch) use the current user instead.
    QProcess child;
    QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("--load-then-save"), path};
    // Under root, the child is run through setpriv as uid and gid 65534.
    if (::geteuid() == 0)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")} + command;
    // takeFirst removes the program name, so the rest of the list is the arguments.
    child.start(command.takeFirst(), command);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList said = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    QVERIFY2(said.size() >= 2, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
    // An empty expected error needs an empty line; otherwise the line must contain the expected
    // text.
    QVERIFY2(loadError.isEmpty() ? said.at(0).isEmpty() : said.at(0).contains(loadError), qPrintable(said.at(0)));
    QVERIFY2(saveError.isEmpty() ? said.at(1).isEmpty() : said.at(1).contains(saveError), qPrintable(said.at(1)));
    QCOMPARE(readFile(path), afterwards);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0); // so that it can be removed
}

int main(int argc, char *argv[])
{
    // Child modes are chosen by exact argument count before any QCoreApplication exists, so a
    // child never runs the test cases.
    if (argc == 3 && std::strcmp(argv[1], "--save-forever") == 0)
        return saveForever(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--load-then-save") == 0)
        return loadThenSave(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--save-many") == 0)
        return saveMany(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    // Otherwise the test cases run through qExec with the full command line.
    QCoreApplication app(argc, argv);
    TestPlaylistFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playlistfile.moc"
