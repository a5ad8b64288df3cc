// File and folder names that are not valid UTF-8 keep their bytes from the file system
// to the playlist file and back.
#include "pathbytes.h"
#include "playlistfile.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes by raw bytes through POSIX calls so that names which are not UTF-8 reach the file system
// unchanged; a failed open, a short write or a failed close all give false.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The descriptor is closed even after a short write, and a close error also counts as failure.
    return ::close(fd) == 0 && ok;
}

// Reads at most 4096 bytes in a single read, which is enough for the small files these tests
// write; a failed open gives the same marker as the shared test helpers.
QByteArray readRaw(const QByteArray &path)
{
    QByteArray bytes(4096, '\0');
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<unreadable>";
    const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    // A read error returns -1, which is clamped to 0, so the result is empty rather than a failed
    // truncate.
    bytes.truncate(qMax<ssize_t>(got, 0));
    return bytes;
}

// Lists a folder's entry names as raw bytes, without "." and "..", in the order readdir gives
// them; an unopenable folder yields one marker entry.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return {"<unreadable>"};
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

// Each test function gets a fresh temporary folder and may chdir into a folder whose name is not
// UTF-8, so init records the working directory by bytes and cleanup returns to it before removing
// the tree.
class TestBytePaths : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startFolderNotUtf8();
    void lineNotUtf8_data();
    void lineNotUtf8();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QByteArray root; // the temporary folder's bytes
    QByteArray previous;
};

void TestBytePaths::init()
{
    char buffer[4096];
    QVERIFY(::getcwd(buffer, sizeof buffer));
    previous = buffer;
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    root = PathBytes::encode(dir->path());
}

void TestBytePaths::cleanup()
{
    // Returning first means the next test never starts inside a folder that is about to be
    // deleted.
    QCOMPARE(::chdir(previous.constData()), 0);
    // QTemporaryDir cannot remove names that are not UTF-8; the system can, by bytes.
    std::error_code ignored;
    // Errors are ignored here, and the QTemporaryDir reset afterwards finds nothing left to
    // remove.
    std::filesystem::remove_all(root.toStdString(), ignored);
    dir.reset();
}

void TestBytePaths::startFolderNotUtf8()
{
    // The new folder's name cannot be decoded as UTF-8, so the steps below check that its bytes
    // come back exactly through the current path, the load and the save.
    const QByteArray folder = root + "/\xe9\x9f\xb3\xff\xd2\xf4"; // 音, 0xFF, half of GBK
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    QCOMPARE(::chdir(folder.constData()), 0);

    // The playlist path is built from the current directory, so its encoding must give back the
    // folder's exact bytes.
    const QString path = PlaylistFile::currentPath();
    QCOMPARE(PathBytes::encode(path), folder + "/ridir29.rbm");
    // Loading a missing playlist succeeds with no entries and creates the file, which the access
    // check confirms.
    const PlaylistFile::LoadResult created = PlaylistFile::load(path);
    QVERIFY2(created.ok(), qPrintable(created.error));
    QVERIFY(created.entries.isEmpty());
    QCOMPARE(::access((folder + "/ridir29.rbm").constData(), F_OK), 0);

    const QStringList entries{PathBytes::decode(folder + "/a\xff.wav"), QStringLiteral("http://example.invalid/b")};
    const PlaylistFile::SaveResult saved = PlaylistFile::save(path, entries);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // Every entry, the last one included, ends with CRLF, and the non-UTF-8 entry is written as
    // its original bytes.
    QCOMPARE(readRaw(folder + "/ridir29.rbm"), folder + "/a\xff.wav\r\nhttp://example.invalid/b\r\n");
    // Replaced: no temporary file is left beside it.
    QCOMPARE(namesIn(folder), QList<QByteArray>{"ridir29.rbm"});

    // The file it names exists: the line is read back with the same bytes.
    QVERIFY(writeRaw(folder + "/a\xff.wav", "x"));
    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.entries, entries);
}

void TestBytePaths::lineNotUtf8_data()
{
    QTest::addColumn<QByteArray>("name");  // under the temporary folder
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("legacy"); // how the line reads when no such file exists
    QTest::newRow("0xFF, file exists") << QByteArray("/t\xff.wav") << true << QString();
    // When no file has the line's name, the line is read as decoded text, so 0xFF becomes ÿ rather
    // than keeping its byte.
    QTest::newRow("0xFF, no such file") << QByteArray("/t\xff.wav") << false << QStringLiteral("/tÿ.wav");
    QTest::newRow("GBK, file exists") << QByteArray("/\xd2\xf4\xc0\xd6.wav") << true << QString();
    QTest::newRow("GBK, no such file") << QByteArray("/\xd2\xf4\xc0\xd6.wav") << false << QStringLiteral("/音乐.wav");
    // Valid GB18030 too (F6 72), but a Latin name.
    QTest::newRow("Latin-1, file exists") << QByteArray("/Bj\xf6rk.wav") << true << QString();
    QTest::newRow("Latin-1, no such file") << QByteArray("/Bj\xf6rk.wav") << false << QStringLiteral("/Björk.wav");
}

void TestBytePaths::lineNotUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, exists);
    QFETCH(QString, legacy);
    const QByteArray file = root + name;
    if (exists)
        QVERIFY(writeRaw(file, "x"));
    const QByteArray playlist = root + "/ridir29.rbm";
    // The first line is plain ASCII, so only the second line exercises the byte handling.
    QVERIFY(writeRaw(playlist, "/plain.wav\r\n" + file + "\r\n"));
    const PlaylistFile::LoadResult loaded = PlaylistFile::load(PathBytes::decode(playlist));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.entries.size(), 2);
    QCOMPARE(loaded.entries.at(0), QStringLiteral("/plain.wav"));
    if (exists) {
        // Only a line naming a file that exists keeps its exact bytes, both on load and when saved
        // back.
        QCOMPARE(PathBytes::encode(loaded.entries.at(1)), file);
        // Written back as the same bytes.
        QVERIFY(PlaylistFile::save(PathBytes::decode(playlist), loaded.entries).ok());
        QCOMPARE(readRaw(playlist), "/plain.wav\r\n" + file + "\r\n");
    } else {
        // The expected text is the temporary folder's path followed by the decoded name from the
        // data row.
        QCOMPARE(loaded.entries.at(1), dir->path() + legacy);
    }
}

QTEST_GUILESS_MAIN(TestBytePaths)
#include "tst_bytepaths.moc"
