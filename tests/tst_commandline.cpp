// Tavrin's command line: its own options, files that look like options, and the
// launcher's playlist. The parse runs here; what the program does with it (what it
// prints, what it leaves alone, what Qt never sees) runs the real program on the
// offscreen platform.
#include "commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Action = CommandLine::Parsed::Action;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Environment variables set for one test and put back after it.
class ScopedEnvironment
{
public:
    ~ScopedEnvironment()
    {
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    void set(const char *name, const QByteArray &value) // a null value unsets
    {
        if (!saved.contains(name))
            saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

private:
    QHash<QByteArray, QByteArray> saved;
};

// The real program in `folder`, on the offscreen platform, with its runtime and data
// folders under `home` and `extra` in its environment.
void startTavrin(QProcess &process, const QString &folder, const QString &home, const QStringList &arguments,
                 const QStringList &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("XDG_CACHE_HOME"));
    env.remove(QStringLiteral("DISPLAY"));
    for (const QString &assignment : extra)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(TAVRIN_EXECUTABLE), arguments);
}

// Waits until the program has read its playlist `playlist` (it creates a missing one at
// load, when its signal handling is in place), then ends it as logout does and checks
// that it ended well, having saved the list.
bool runUntilLoadedThenEnd(QProcess &process, const QString &playlist)
{
    for (int i = 0; i < 800 && !QFile::exists(playlist); ++i) {
        if (process.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(25);
    }
    process.terminate();
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void refusalIsPrintable();
    void launcherFolder_data();
    void launcherFolder();
    void launcherFolderIsMadePrivate();
    void endsWithoutAWindow_data();
    void endsWithoutAWindow();
    void noDisplayIsSaidInChinese_data();
    void noDisplayIsSaidInChinese();
    void plantedPlatformPluginIsNeverLoaded();
    void launcherStartUsesItsOwnList();
    void startWithoutAPrivateFolderIsGuarded();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("launcher");
    QTest::addColumn<QStringList>("files");

    const QStringList none;
    QTest::addRow("nothing") << none << Action::Run << false << none;
    QTest::addRow("files and URLs") << QStringList{"a.wav", "/音乐/b.mp3", "http://example.invalid/c"} << Action::Run
                                    << false << QStringList{"a.wav", "/音乐/b.mp3", "http://example.invalid/c"};
    QTest::addRow("-h") << QStringList{"-h"} << Action::Help << false << none;
    QTest::addRow("--help beside a file") << QStringList{"a.wav", "--help"} << Action::Help << false << QStringList{"a.wav"};
    QTest::addRow("-v") << QStringList{"-v"} << Action::Version << false << none;
    QTest::addRow("--version") << QStringList{"--version"} << Action::Version << false << none;
    QTest::addRow("--launcher with files") << QStringList{"--launcher", "file:///a.wav", "b.wav"} << Action::Run << true
                                           << QStringList{"file:///a.wav", "b.wav"};
    QTest::addRow("-- ends the options") << QStringList{"--", "-platform", "vnc:port=5977", "--help", "--"}
                                         << Action::Run << false
                                         << QStringList{"-platform", "vnc:port=5977", "--help", "--"};
    QTest::addRow("--launcher before --") << QStringList{"--launcher", "--", "-reverse"} << Action::Run << true
                                          << QStringList{"-reverse"};
    // What `tavrin *` gives in a folder of such files: refused, nothing added.
    QTest::addRow("Qt's -platform") << QStringList{"-platform", "-platform-evil", "-platformpluginpath", "x.d"}
                                    << Action::Refuse << false << none;
    QTest::addRow("an option after a file") << QStringList{"a.wav", "-stylesheet", "x.qss"} << Action::Refuse << false
                                            << none;
    QTest::addRow("--platform") << QStringList{"--platform", "wayland"} << Action::Refuse << false << none;
    QTest::addRow("short options glued") << QStringList{"-hv"} << Action::Refuse << false << none;
    QTest::addRow("a value for a flag") << QStringList{"--launcher=yes"} << Action::Refuse << false << none;
    QTest::addRow("a lone dash") << QStringList{"-"} << Action::Refuse << false << none;
    QTest::addRow("-launcher, one dash") << QStringList{"-launcher", "a.wav"} << Action::Refuse << false << none;
    QTest::addRow("-help, one dash") << QStringList{"-help"} << Action::Refuse << false << none;
    QTest::addRow("-version, one dash") << QStringList{"-version"} << Action::Refuse << false << none;
    QTest::addRow("--h, --v: two dashes on a short one") << QStringList{"--h", "--v"} << Action::Refuse << false << none;
    QTest::addRow("-- after a refused one") << QStringList{"-x", "--", "a.wav"} << Action::Refuse << false << none;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, launcher);
    QFETCH(QStringList, files);

    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    QCOMPARE(parsed.action, action);
    QCOMPARE(parsed.error.isEmpty(), action != Action::Refuse);
    if (action == Action::Refuse)
        return;
    QCOMPARE(parsed.launcher, launcher);
    QCOMPARE(parsed.files, files);
}

// A file name is printed back in the refusal: a name holding a terminal's escape
// sequence, or bytes that are not UTF-8, is shown with '?' in their place.
void TestCommandLine::refusalIsPrintable()
{
    const QString name = QStringLiteral("-\x1b]0;title\x07") + QChar(0xdcff) + QStringLiteral("\U0001F3B5");
    const CommandLine::Parsed parsed = CommandLine::parse({name});
    QCOMPARE(parsed.action, Action::Refuse);
    QVERIFY2(parsed.error.contains(QStringLiteral("“-?]0;title??\U0001F3B5”")), qPrintable(parsed.error));
}

void TestCommandLine::launcherFolder_data()
{
    QTest::addColumn<QByteArray>("dataHome"); // null: unset
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("folder");

    QTest::addRow("XDG_DATA_HOME") << QByteArray("/data/") << QByteArray("/home/u") << "/data/tavrin";
    QTest::addRow("unset: under the home") << QByteArray() << QByteArray("/home/u/") << "/home/u/.local/share/tavrin";
    QTest::addRow("relative: under the home") << QByteArray("data") << QByteArray("/home/u")
                                              << "/home/u/.local/share/tavrin";
    QTest::addRow("no home at all") << QByteArray() << QByteArray("") << QString();
}

void TestCommandLine::launcherFolder()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, folder);
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", dataHome);
    env.set("HOME", home);
    QCOMPARE(CommandLine::launcherFolder(), folder);
}

void TestCommandLine::launcherFolderIsMadePrivate()
{
    const QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString previous = QDir::currentPath();
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", QByteArray());
    env.set("HOME", QFile::encodeName(home.path()));
    QVERIFY(QDir().mkdir(home.filePath(QStringLiteral(".local"))));
    QCOMPARE(::chmod(QFile::encodeName(home.filePath(QStringLiteral(".local"))).constData(), 0755), 0);

    QString error;
    QVERIFY2(CommandLine::enterLauncherFolder(&error), qPrintable(error));
    const QString folder = home.filePath(QStringLiteral(".local/share/tavrin"));
    QCOMPARE(QDir::currentPath(), folder);
    // The folders it made are the user's alone; the one that was there is left as it was.
    const auto mode = [](const QString &path) {
        struct stat info = {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(home.filePath(QStringLiteral(".local/share"))), 0700);
    QCOMPARE(mode(home.filePath(QStringLiteral(".local"))), 0755);

    // A file where the folder should be: a clear reason, and the current folder stays.
    QVERIFY(QDir::setCurrent(previous));
    env.set("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("file"))));
    QVERIFY(QFile(home.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly));
    QVERIFY(!CommandLine::enterLauncherFolder(&error));
    QVERIFY2(error.contains(home.filePath(QStringLiteral("file/tavrin"))), qPrintable(error));
    QCOMPARE(QDir::currentPath(), previous);
}

void TestCommandLine::endsWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed"); // a part of what it prints
    QTest::addColumn<bool>("onStdout");

    QTest::addRow("--help") << QStringList{"--help"} << 0 << "--launcher" << true;
    QTest::addRow("-h") << QStringList{"-h"} << 0 << "用法：tavrin" << true;
    QTest::addRow("-v") << QStringList{"-v"} << 0 << "Tavrin " + CommandLine::version() << true;
    QTest::addRow("unknown option") << QStringList{"a.wav", "-display", "127.0.0.1:5"} << 2 << "“-display”" << false;
}

// No window, no playlist read or written, and no lock taken.
void TestCommandLine::endsWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(bool, onStdout);

    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tavrin;
    // No display, and a platform that cannot start: only an exit before QApplication
    // passes.
    startTavrin(tavrin, dir.path(), dir.path(), arguments, {QStringLiteral("QT_QPA_PLATFORM=xcb")});
    QVERIFY(tavrin.waitForFinished(20000));
    QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavrin.exitCode(), exitCode);
    const QString out = QString::fromUtf8(tavrin.readAllStandardOutput());
    const QString err = QString::fromUtf8(tavrin.readAllStandardError());
    QVERIFY2((onStdout ? out : err).contains(printed), qPrintable(out + err));
    QVERIFY2((onStdout ? err : out).isEmpty(), qPrintable(out + err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
}

void TestCommandLine::noDisplayIsSaidInChinese_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addRow("no DISPLAY") << QStringList{"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=/nonexistent/wl"};
    QTest::addRow("DISPLAY of no server") << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:987"};
    QTest::addRow("Wayland asked, no compositor")
        << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=", "WAYLAND_DISPLAY=/nonexistent/wl"};
}

// Qt ends a program it cannot give a platform with abort() (a core dump) and an English
// message; Tavrin says why in Chinese and ends with status 1, before touching a playlist.
void TestCommandLine::noDisplayIsSaidInChinese()
{
    QFETCH(QStringList, environment);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tavrin;
    startTavrin(tavrin, dir.path(), dir.path(), {QStringLiteral("a.wav")}, environment);
    QVERIFY(tavrin.waitForFinished(20000));
    QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavrin.exitCode(), 1);
    const QString err = QString::fromUtf8(tavrin.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("无法连接到图形显示")), qPrintable(err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
}

// A folder holding files named after Qt's options and a platform plugin: `tavrin *`
// there once loaded the plugin (its constructor ran). Now `tavrin *` is refused, and
// `tavrin -- *` takes each name as a file.
void TestCommandLine::plantedPlatformPluginIsNeverLoaded()
{
    const QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString marker = home.filePath(QStringLiteral("marker"));
    const QString folder = home.filePath(QStringLiteral("music"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/-platformpluginpath.d")));
    for (const char *name : {"-platform", "-platform-evil", "-platformpluginpath"})
        QVERIFY(QFile(folder + u'/' + QLatin1String(name)).open(QIODevice::WriteOnly));
    QVERIFY(QFile::copy(QStringLiteral(PLANTED_PLATFORM_PLUGIN),
                        folder + QStringLiteral("/-platformpluginpath.d/libplantedplatform.so")));
    // What `tavrin *` is given there (the shell sorts the names).
    const QStringList star = {QStringLiteral("-platform"), QStringLiteral("-platform-evil"),
                              QStringLiteral("-platformpluginpath"), QStringLiteral("-platformpluginpath.d")};
    const QString markerVariable = QStringLiteral("TAVRIN_PLANTED_MARKER=") + marker;

    // The fixture is live: asked for through the environment, which stays the user's
    // way to choose a platform, Qt loads it and the marker appears.
    {
        QProcess chosen;
        startTavrin(chosen, folder, home.path(), {},
                    {markerVariable, QStringLiteral("QT_QPA_PLATFORM=-platform-evil"),
                     QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH=") + folder + QStringLiteral("/-platformpluginpath.d")});
        QVERIFY(chosen.waitForFinished(20000));
        QCOMPARE(readAll(marker), QByteArray("planted platform plugin loaded\n"));
        QVERIFY(QFile::remove(marker));
    }

    QProcess refused;
    startTavrin(refused, folder, home.path(), star, {markerVariable});
    QVERIFY(refused.waitForFinished(20000));
    QCOMPARE(refused.exitCode(), 2);
    QVERIFY(!QFile::exists(marker));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/ridir29.rbm")));

    QProcess files;
    startTavrin(files, folder, home.path(), QStringList{QStringLiteral("--")} + star, {markerVariable});
    QVERIFY(runUntilLoadedThenEnd(files, folder + QStringLiteral("/ridir29.rbm")));
    QVERIFY(!QFile::exists(marker));
    QByteArray entries;
    for (const QString &name : star)
        entries += QFile::encodeName(QFileInfo(folder).canonicalFilePath() + u'/' + name) + "\r\n";
    QCOMPARE(readAll(folder + QStringLiteral("/ridir29.rbm")), entries);
}

// Started by a launcher, in whatever folder: one list under the data folder; relative
// names are still the start folder's.
void TestCommandLine::launcherStartUsesItsOwnList()
{
    const QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString start = home.filePath(QStringLiteral("Downloads"));
    QVERIFY(QDir().mkdir(start));

    QProcess tavrin;
    startTavrin(tavrin, start, home.path(), {QStringLiteral("--launcher"), QStringLiteral("song.wav")});
    const QString list = home.filePath(QStringLiteral("data/tavrin/ridir29.rbm"));
    QVERIFY(runUntilLoadedThenEnd(tavrin, list));
    QVERIFY(!QFile::exists(start + QStringLiteral("/ridir29.rbm")));
    QCOMPARE(readAll(list), QFile::encodeName(QFileInfo(start).canonicalFilePath()) + "/song.wav\r\n");
}

// No runtime directory, the temporary one's tavrin-UID open to all and a file where the
// cache folder goes: the start runs, and says that a second one would not find it.
// No private folder anywhere (no runtime directory, a cache that is a file, a temporary
// folder open to all): the playlist is still guarded, by a lock on its own folder, and
// the start has nothing to warn about.
void TestCommandLine::startWithoutAPrivateFolderIsGuarded()
{
    const QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString temporary = home.filePath(QStringLiteral("tmp"));
    const QString open = temporary + QStringLiteral("/tavrin-%1").arg(::getuid());
    QVERIFY(QDir().mkpath(open));
    QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    QVERIFY(QFile(home.filePath(QStringLiteral(".cache"))).open(QIODevice::WriteOnly));

    QProcess tavrin;
    startTavrin(tavrin, home.path(), home.path(), {},
                {QStringLiteral("XDG_RUNTIME_DIR="), QStringLiteral("TMPDIR=") + temporary});
    QVERIFY(runUntilLoadedThenEnd(tavrin, home.filePath(QStringLiteral("ridir29.rbm"))));
    const QString said = QString::fromUtf8(tavrin.readAllStandardError());
    QVERIFY2(!said.contains(QStringLiteral("无法确保只有一个 Tavrin")), qPrintable(said));
    // Nothing was put in the folders it could not trust.
    QCOMPARE(QDir(open).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), QStringList());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
