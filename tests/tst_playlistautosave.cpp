// The save shortly after each edit, on the main window with the player's test double:
// playing is not an edit, and a save that failed tells the truth about the file on disk.
#include "playlistautosave.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QListView>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Child mode, started in a folder holding a playlist: loads it into the main window,
// limits the size of any file written from now on to `limit` bytes, appends entries and
// prints what the window tells the user after the save that follows.
int editUnderSizeLimit(rlim_t limit)
{
    auto started = startForm();
    Form1 &form = *started->form;
    // Past the limit a write fails (EFBIG) instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        return 3;
    QStringList entries;
    for (int i = 0; i < 20; ++i)
        entries.append(QStringLiteral("/music/new/%1 - 曲目.flac").arg(i));
    form.playlist()->append(entries);
    QSignalSpy finished(form.playlistAutosave(), &PlaylistAutosave::saveFinished);
    if (!finished.wait(10000))
        return 4;
    std::printf("%s", qPrintable(started->warnings.join(u'|')));
    return 0;
}

} // namespace

class TestPlaylistAutosave : public QObject
{
    Q_OBJECT
private slots:
    void playingIsNotAnEdit();
    void failedSaveSaysWhatBecameOfTheFile_data();
    void failedSaveSaysWhatBecameOfTheFile();
};

void TestPlaylistAutosave::playingIsNotAnEdit()
{
    TemporaryCurrentDir cwd;
    QVERIFY(cwd.isValid());
    const QByteArray playlist("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n");
    auto started = startForm(playlist);
    Form1 &form = *started->form;
    FakePlayer &player = *started->player;
    const PlaylistAutosave &autosave = *form.playlistAutosave();
    const QString path = QDir::current().filePath(QStringLiteral("ridir29.rbm"));
    const ino_t loaded = inodeOf(path);
    QVERIFY(loaded != 0);

    // A play, then two advances: the playing mark moves each time.
    QTest::keyClick(form.list(), Qt::Key_Return);
    player.finishStream();
    player.finishStream();
    QCOMPARE(player.played, (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    QCOMPARE(form.playlist()->playingRow(), 2);
    // A change taken for an edit would be waiting to be saved now.
    QVERIFY(!autosave.isBusy());
    QCoreApplication::processEvents();
    QCOMPARE(inodeOf(path), loaded);
    QCOMPARE(readFile(path), playlist);

    // An edit is saved: the file is replaced, so it is a new one.
    QSignalSpy finished(&autosave, &PlaylistAutosave::saveFinished);
    form.playlist()->append(QStringLiteral("/m/d.mp3"));
    QVERIFY(autosave.isBusy());
    QVERIFY(finished.wait(5000));
    QVERIFY(inodeOf(path) != loaded);
    QCOMPARE(readFile(path), playlist + "/m/d.mp3\r\n");
    QVERIFY(started->warnings.isEmpty());
}

void TestPlaylistAutosave::failedSaveSaysWhatBecameOfTheFile_data()
{
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("fileKept");
    // The temporary file cannot grow past the limit: the save fails, the old file stays.
    QTest::addRow("replaced atomically: the old file stays")
        << true << QStringLiteral("刚才的修改尚未保存") << true;
    // No new file in the folder: the file itself is emptied and rewritten, and the write
    // stops at the limit part way.
    QTest::addRow("rewritten in place: the old file may be cut short")
        << false << QStringLiteral("原有的文件可能已不完整") << false;
}

void TestPlaylistAutosave::failedSaveSaysWhatBecameOfTheFile()
{
    QFETCH(bool, folderWritable);
    QFETCH(QString, told);
    QFETCH(bool, fileKept);

    // Root may create files in any folder: then the save runs as nobody.
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is needed to run as another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("music"));
    const QString path = folder + QStringLiteral("/ridir29.rbm");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray previous("/m/old-1.mp3\r\n/m/old-2.mp3\r\n");
    QVERIFY(writeFile(path, previous));
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderWritable ? 0777 : 0555), 0);

    // Big enough for the old file, too small for the new one.
    const QString limit = QString::number(previous.size() + 16);
    QProcess child;
    child.setWorkingDirectory(folder);
    const QString self = QCoreApplication::applicationFilePath();
    if (root)
        child.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", self,
                                                "--edit-under-size-limit", limit});
    else
        child.start(self, {"--edit-under-size-limit", limit});
    QVERIFY(child.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitCode() == 0, qPrintable(errors));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(said.startsWith(QStringLiteral("无法保存播放列表文件“%1”").arg(path)), qPrintable(said));
    QVERIFY2(said.contains(told), qPrintable(said));
    QCOMPARE(readFile(path) == previous, fileKept);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0); // so that it can be removed
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--edit-under-size-limit") == 0) {
        QApplication app(argc, argv);
        return editUnderSizeLimit(rlim_t(std::atoll(argv[2])));
    }
    QApplication app(argc, argv);
    TestPlaylistAutosave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playlistautosave.moc"
