// Helpers shared by the tests and benchmarks: the main window in a temporary current
// directory, files, generated media and the display check.
#pragma once

#include "fakeplayer.h"
#include "form1.h"
#include "mpvplayer.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace TestSupport {

// A file's bytes, or a marker that cannot be mistaken for content when it is unreadable.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The text a spy on a player's messageChanged(QString) last saw: the message shown now,
// empty when none is.
inline QString lastMessage(const QSignalSpy &messages)
{
    return messages.isEmpty() ? QString() : messages.last().at(0).toString();
}

// A fresh temporary directory, current for the life of this object; the previous
// current directory comes back when it goes. The main window reads and writes its
// playlist file in the current directory.
class TemporaryCurrentDir
{
public:
    TemporaryCurrentDir()
        : previous(QDir::currentPath())
        , entered(dir.isValid() && QDir::setCurrent(dir.path()))
    {
    }
    ~TemporaryCurrentDir() { QDir::setCurrent(previous); }
    TemporaryCurrentDir(const TemporaryCurrentDir &) = delete;
    TemporaryCurrentDir &operator=(const TemporaryCurrentDir &) = delete;

    bool isValid() const { return entered; }
    QString path() const { return dir.path(); }
    bool remove() { return dir.remove(); }

private:
    QTemporaryDir dir;
    const QString previous;
    const bool entered;
};

// Tests keep the playback state (last entry, positions, volume and mute) apart from the
// user's and from each other's: one state folder per current directory, under a folder
// removed when the test ends. Returns $XDG_STATE_HOME for `directory`.
inline QString stateHomeFor(const QString &directory)
{
    static QTemporaryDir root;
    const QByteArray name = QCryptographicHash::hash(QFile::encodeName(QDir(directory).absolutePath()),
                                                     QCryptographicHash::Sha1).toHex();
    return root.path() + u'/' + QString::fromLatin1(name);
}

// Sets $XDG_STATE_HOME for a window started in the current directory, and returns it.
// The media cache goes beside it ($XDG_CACHE_HOME), apart from the user's too.
inline QString useStateHomeHere()
{
    const QString home = stateHomeFor(QDir::currentPath());
    qputenv("XDG_STATE_HOME", QFile::encodeName(home));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("-cache")));
    return home;
}

// The one place tests and benchmarks construct the main window; it owns the player.
inline std::unique_ptr<Form1> makeForm(std::unique_ptr<Player> player)
{
    useStateHomeHere();
    return std::make_unique<Form1>(std::move(player));
}

// The main window as a test starts it, with a test double for the player unless given
// one: what it would tell or ask the user is recorded instead of shown.
struct StartedForm
{
    FakePlayer *player = nullptr; // the test double, owned by the form; null with a real player
    std::unique_ptr<Form1> form;
    QStringList warnings;
    QStringList prompts;
    QString answer; // what the user "types" when asked
};

// Writes `playlist` as the playlist file of the current directory when given, then
// builds the main window (with `player`, or a FakePlayer) and lets it load the file.
inline std::unique_ptr<StartedForm> startForm(const QByteArray &playlist = {},
                                              std::unique_ptr<Player> player = nullptr)
{
    if (!playlist.isEmpty() && !writeFile(QStringLiteral("ridir29.rbm"), playlist))
        qFatal("cannot write the playlist");
    auto started = std::make_unique<StartedForm>();
    if (!player) {
        auto fake = std::make_unique<FakePlayer>();
        started->player = fake.get();
        player = std::move(fake);
    }
    started->form = makeForm(std::move(player));
    StartedForm *raw = started.get();
    started->form->warn = [raw](const QString &text) { raw->warnings.append(text); };
    started->form->ask = [raw](const QString &prompt) {
        raw->prompts.append(prompt);
        return raw->answer;
    };
    started->form->load();
    return started;
}

// The main window with the real player, as the program starts it; null, with the reason
// logged, when the player cannot be created.
inline std::unique_ptr<StartedForm> startFormWithMpv(const QByteArray &playlist = {})
{
    MpvPlayer::Created created = MpvPlayer::create();
    if (!created.player) {
        qWarning("MpvPlayer::create: %s", qPrintable(created.error));
        return nullptr;
    }
    return startForm(playlist, std::move(created.player));
}

// A main window started as above in a temporary current directory of its own, for a
// test that needs one just for itself.
struct Form1InTempDir
{
    TemporaryCurrentDir cwd;
    const std::unique_ptr<StartedForm> started = startForm();

    // In its directory, and started without a word to the user.
    bool startedQuietly() const { return cwd.isValid() && started->warnings.isEmpty(); }
};

// A test class's main window with the player's test double: each test function gets a
// current directory of its own (enter() in init, leave() in cleanup) and starts the
// window on a playlist there.
struct FormFixture
{
    std::optional<TemporaryCurrentDir> cwd;
    std::unique_ptr<StartedForm> started;
    FakePlayer *player = nullptr;
    Form1 *form = nullptr;

    enum class Show { No, Yes };

    void enter()
    {
        cwd.emplace();
        QVERIFY(cwd->isValid());
    }

    void leave()
    {
        form = nullptr;
        player = nullptr;
        started.reset();
        cwd.reset();
    }

    // Starts the window on `playlist` without a word to the user, and shows it unless
    // told not to.
    void start(const QByteArray &playlist = {}, Show show = Show::Yes)
    {
        started = startForm(playlist);
        QVERIFY2(started->warnings.isEmpty(), qPrintable(started->warnings.join(u'\n')));
        player = started->player;
        form = started->form.get();
        if (show == Show::Yes) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
        }
    }
};

// Rows of outer sizes the main window is asked for and where the layout rule settles it,
// with its player's and list's heights: the same on every platform, whoever draws the frame.
inline void addMainWindowLayoutRows()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("settled");
    QTest::addColumn<int>("playerHeight");
    QTest::addColumn<int>("listHeight");

    // Outer sizes. 307 px = 4605 twips wide; the player 4004.3 -> 267 px; list 5415 - 4005 - 1000 = 410.
    QTest::addRow("dragged below the minimum") << QSize(100, 100) << QSize(307, 361) << 267 << 27;
    // 600 px = 9000 wide: player 7826 -> 522 px = 7830; window 8830 -> 589 px; the list
    // gets its least 100 twips.
    QTest::addRow("widened") << QSize(600, 361) << QSize(600, 589) << 522 << 7;
    QTest::addRow("tall") << QSize(400, 700) << QSize(400, 700) << 348 << 700 - 348 - 67;
}

// A menu command of the main window by its name in the program (dak, jia, shan).
inline QAction *menuAction(const Form1 &form, const char *name)
{
    QAction *action = form.findChild<QAction *>(QLatin1String(name));
    if (!action)
        qFatal("no menu command %s", name);
    return action;
}

// Tests that need a display skip without one, unless the test script asked for it.
inline bool haveDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    if (qEnvironmentVariableIntValue("TAVRIN_REQUIRE_DISPLAY") == 1)
        qFatal("no DISPLAY: run the tests through ./test.sh");
    return false;
}

// Makes a short stereo tone with ffmpeg; returns false when ffmpeg fails.
inline bool makeTone(const QString &path, double seconds = 0.3, int frequency = 440, int rate = 44100)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QString::number(rate), path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Makes a short video clip with sound.
inline bool makeClip(const QString &path, double seconds = 0.5)
{
    QProcess ffmpeg;
    const QString duration = QString::number(seconds);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=duration=%1:size=320x240:rate=25").arg(duration),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=880:duration=%1").arg(duration),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-shortest"), path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Runs a helper program (xdotool, xprop...) and returns what it printed, trimmed.
inline QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(15000);
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Whether the window manager manages the window (lists it in _NET_CLIENT_LIST, as
// its task list shows them).
inline bool isManaged(quint64 window)
{
    const QString list = runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    return list.contains(QRegularExpression(QStringLiteral("\\b0x%1\\b").arg(window, 0, 16)));
}

// The first visible top-level window of the process whose title matches the regular
// expression and that the window manager manages, or 0 when there is none yet. (The
// tray icon bears the program's name too, but it is docked, not managed.)
inline quint64 findWindow(qint64 pid, const QString &titlePattern)
{
    const QString out = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid), QStringLiteral("--name"), titlePattern});
    for (const QString &id : out.split(u'\n', Qt::SkipEmptyParts)) {
        if (isManaged(id.toULongLong()))
            return id.toULongLong();
    }
    return 0;
}

inline QString windowTitle(quint64 window)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)});
}

#ifdef TAVRIN_EXECUTABLE // the tests' build names the program; the benchmarks' does not
// Starts the real program in `directory` with the given extra environment and arguments.
inline void startTavrin(QProcess &process, const QString &directory, const QStringList &environment = {},
                        const QStringList &arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHomeFor(directory));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), stateHomeFor(directory) + QStringLiteral("-cache"));
    for (const QString &assignment : environment)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TAVRIN_EXECUTABLE), arguments);
}
#endif

} // namespace TestSupport
