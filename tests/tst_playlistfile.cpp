// The playlist file on disk under faults: a write that fails part way, a kill in the
// middle of a save, links, hostile content and a large list.
#include "playlistcodec.h"
#include "playlistfile.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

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
    const QStringList lists[2] = {numberedEntries(20000, QStringLiteral("A")),
                                  numberedEntries(30000, QStringLiteral("B"))};
    ::write(STDOUT_FILENO, "ready\n", 6);
    for (unsigned i = 0;; ++i) {
        if (!PlaylistFile::save(path, lists[i % 2]).ok())
            return 1;
    }
}

} // namespace

class TestPlaylistFile : public QObject
{
    Q_OBJECT
private slots:
    void writeFailingPartWayKeepsThePreviousFile();
    void killDuringSaveLeavesOldOrNewFile();
    void symlinkedPlaylistIsWrittenThrough();
    void danglingSymlinkIsCreatedAtItsTarget();
    void hostileContentSurvives_data();
    void hostileContentSurvives();
    void largeListSavesBackUnchanged();
};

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
    small.rlim_cur = 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = PlaylistFile::save(path, numberedEntries(5000, QStringLiteral("new"))).error;
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(!error.isEmpty(), "a failed write was reported as success");
    QCOMPARE(readFile(path), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ridir29.rbm")});
}

void TestPlaylistFile::killDuringSaveLeavesOldOrNewFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    const QByteArray a = PlaylistCodec::encode(numberedEntries(20000, QStringLiteral("A")));
    const QByteArray b = PlaylistCodec::encode(numberedEntries(30000, QStringLiteral("B")));
    QVERIFY(writeFile(path, a));

    for (int round = 0; round < 12; ++round) {
        QProcess saver;
        saver.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-forever"), path});
        QVERIFY(saver.waitForReadyRead(10000));
        QTest::qSleep(int(QRandomGenerator::global()->bounded(5, 120)));
        ::kill(pid_t(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(10000));
        const QByteArray now = readFile(path);
        QVERIFY2(now == a || now == b, qPrintable(QStringLiteral("round %1: a mix of %2 bytes").arg(round).arg(now.size())));
    }
}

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
    QCOMPARE(PlaylistFile::save(link, {QStringLiteral("a"), QStringLiteral("b")}).error, QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), QByteArray("a\r\nb\r\n"));
}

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
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("no/such/folder/x")), link));
    QVERIFY(!PlaylistFile::load(link).ok());
}

void TestPlaylistFile::hostileContentSurvives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    const QByteArray huge(1 << 20, 'x');
    QTest::addRow("1 MB entry") << QByteArray("/a\r\n" + huge + "\r\n") << QStringList{"/a", QString::fromLatin1(huge)};
    QTest::addRow("NUL bytes") << QByteArray("\0\0\r\na\0\r\n", 8)
                               << QStringList{QString(2, QChar(0)), QString::fromUtf8("a\0", 2)};
    // Not UTF-8, not GB18030: every byte still becomes a character.
    QTest::addRow("invalid UTF-8") << QByteArray("/m/\xC3\x28\xFF.mp3\r\n")
                                   << QStringList{QString::fromUtf8("/m/\xC3\x83(\xC3\xBF.mp3")};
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
    QCOMPARE(PlaylistFile::save(path, loaded.entries).error, QString());
    QCOMPARE(PlaylistFile::load(path).entries, entries);
}

void TestPlaylistFile::largeListSavesBackUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ridir29.rbm"));
    const QByteArray bytes = PlaylistCodec::encode(numberedEntries(200000, QStringLiteral("大")));
    QVERIFY(writeFile(path, bytes));
    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    QVERIFY(loaded.ok());
    QCOMPARE(loaded.entries.size(), 200000);
    QCOMPARE(PlaylistFile::save(path, loaded.entries).error, QString());
    QVERIFY(readFile(path) == bytes);
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--save-forever") == 0)
        return saveForever(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestPlaylistFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playlistfile.moc"
