// The composition root: creates the application, the player component and the main
// window, and wires them together.
#include "commandline.h"
#include "form1.h"
#include "glvideo.h"
#include "mprisservice.h"
#include "mpvplayer.h"
#include "platformchoice.h"
#include "pathbytes.h"
#include "playlistentry.h"
#include "signalwatcher.h"
#include "singleinstance.h"
#include "xdgfolders.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The files and URLs named on the command line, as entries; a relative name is made
// absolute against `currentDir`, the folder Tavrin was started in.
SingleInstance::Request requestFromArguments(const QStringList &files, const QString &currentDir)
{
    const PlaylistEntry::Taken taken = PlaylistEntry::fromArguments(files, currentDir);
    return {taken.entries, taken.leftOut};
}

// The media keys and the desktop's media controls, on the window's player and list.
void startMpris(Form1 &form)
{
    MprisService *mpris = MprisService::start(
        {*form.player(), form.sequencer(), *form.playlist(), [&form] { form.bringToFront(); },
         [&form] { form.close(); }}, // closing the window ends the program
        &form);
    if (mpris)
        QObject::connect(&form, &Form1::entryStarted, mpris, &MprisService::trackStarted);
}

} // namespace

int main(int argc, char *argv[])
{
    // Taken from the bytes: a file name need not be valid UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(PathBytes::decode(argv[i]));
    const CommandLine::Parsed commandLine = CommandLine::parse(arguments);
    switch (commandLine.action) {
    case CommandLine::Parsed::Action::Help:
        std::fputs(CommandLine::helpText().toUtf8().constData(), stdout);
        return 0;
    case CommandLine::Parsed::Action::Version:
        std::fputs(CommandLine::versionText().toUtf8().constData(), stdout);
        return 0;
    case CommandLine::Parsed::Action::Refuse:
        std::fputs(commandLine.error.toUtf8().constData(), stderr);
        return 2;
    case CommandLine::Parsed::Action::Run:
        break;
    }

    // With no session bus to talk to, the first request for one (Qt's accessibility
    // bridge as the window is built, its tray and menu probes, the tray icon, MPRIS) has
    // libdbus launch a bus of its own for the X display: a dbus-launch and a dbus-daemon
    // that outlive Tavrin, and ~/.dbus written. An address libdbus cannot open stops
    // that for every one of them, before Qt starts: each connection fails at once.
    if (!XdgFolders::sessionBusConfigured())
        qputenv("DBUS_SESSION_BUS_ADDRESS", XdgFolders::NoSessionBus);

    // On a Wayland desktop, XWayland: only there can a minimised window hide to the tray.
    preferX11Platform();
    if (!displayReachable()) {
        std::fputs("tavrin：无法连接到图形显示：没有可用的 X11 显示（DISPLAY）或 Wayland 显示（WAYLAND_DISPLAY）。\n"
                   "请在桌面会话中启动 Tavrin。\n",
                   stderr);
        return 1;
    }
    // Should the video be drawn with OpenGL (a real GPU), then through EGL, where VAAPI
    // hands decoded frames over without a copy.
    GlVideo::preferEgl();
    // Qt is given the program's name alone. It would take its own options (-platform,
    // -platformpluginpath, -stylesheet, -display...) out of the arguments, after "--" as
    // well, and `tavrin *` in a folder holding files of those names would load a plugin
    // from it: every argument is the command line's above. QApplication keeps a
    // reference to its argc, so both live as long as it does.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    // libmpv refuses to start unless numbers are formatted the C way, and QApplication
    // has just set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationVersion(CommandLine::version());
    // The desktop entry tavrin.desktop: its icon and name for the window and the bus.
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
    // Closing the main window ends the program (Form1 quits); no other window does.
    QApplication::setQuitOnLastWindowClosed(false);

    // Every text the user sees is Simplified Chinese, Qt's own dialogs included.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // Relative file names are the start folder's; a launcher start then moves to the one
    // folder that holds the launcher's playlist, wherever the launcher started it.
    const SingleInstance::Request request = requestFromArguments(commandLine.files, PathBytes::currentDirectory());
    if (QString error; commandLine.launcher && !CommandLine::enterLauncherFolder(&error)) {
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(error));
        QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), error);
        return 1;
    }

    // Before the playlist is read: a second start for the same playlist hands over to the
    // first one and ends here, leaving the file alone. SIGTERM and Ctrl+C keep their
    // default here, and while a failure is shown: they end a start that waits at once.
    SingleInstance instance(SingleInstance::canonicalPlaylistPath());
    switch (instance.claim(request)) {
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(instance.error()));
        QMessageBox::warning(nullptr, QStringLiteral("Tavrin"), instance.error());
        return 1;
    case SingleInstance::Outcome::Owner:
        break;
    }
    // From here on this process owns the playlist: a SIGTERM that comes while the window
    // is still being built waits in the watcher until the event loop runs, and then
    // unloads as usual.
    SignalWatcher signalWatcher;

    MpvPlayer::Created created = MpvPlayer::create();
    if (!created.ok()) {
        const QString text = QStringLiteral("无法启动播放组件（libmpv）：%1").arg(created.error);
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(text));
        QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), text);
        return 1;
    }

    auto ownedForm = std::make_unique<Form1>(std::move(created.player));
    Form1 &form = *ownedForm;
    // A launcher start's current folder holds only its playlist: the picker opens in the
    // home folder instead, as a file manager would.
    if (commandLine.launcher) {
        const QByteArray home = qgetenv("HOME");
        form.setPickerFolder(home.startsWith('/') ? PathBytes::decode(home) : QDir::homePath());
    }
    form.load();
    form.show();
    // The media keys and controls, once the window is up: the bus costs start-up nothing.
    QObject::connect(&form, &Form1::started, &form, [&form] { startMpris(form); });

    const auto open = [&form](const SingleInstance::Request &opened) {
        if (!opened.leftOut.isEmpty()) {
            const QString text = PlaylistEntry::leftOutMessage(opened.leftOut);
            QMetaObject::invokeMethod(&form, [&form, text] { form.warn(text); }, Qt::QueuedConnection);
        }
        return form.openEntries(opened.entries);
    };
    if (instance.unguarded()) {
        // The first thing the event loop does, before any input reaches the window.
        const QString text = QStringLiteral(
            "无法锁定播放列表文件所在的文件夹，也无法取得用来找到正在运行的 Tavrin 的名字（它可能被别的用户占用了），"
            "无法确保只有一个 Tavrin 使用这个播放列表文件。\n请不要在同一个文件夹中再启动一个 Tavrin，"
            "否则两个窗口的修改会互相覆盖。");
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(text));
        QMetaObject::invokeMethod(&form, [&form, text] { form.warn(text); }, Qt::QueuedConnection);
    }
    open(request);
    instance.handler = [&form, open](const SingleInstance::Request &opened) {
        if (!open(opened))
            return false;
        form.bringToFront();
        return true;
    };

    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &form, [&form] {
        form.unload(false);
        QCoreApplication::quit();
    });

    const int code = QApplication::exec();
    // The playlist is saved and the tray icon removed (unload), and the player waits its
    // while for mpv's core as the window goes. A core stuck in a read would keep the
    // normal exit waiting for its threads forever: nothing is left to do, so leave now.
    instance.handler = nullptr;
    ownedForm.reset();
    if (MpvPlayer::coreLeftBehind()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
