// The composition root: creates the application, the player component and the main
// window, and wires them together.
#include "form1.h"
#include "mprisservice.h"
#include "mpvplayer.h"
#include "platformchoice.h"
#include "pathbytes.h"
#include "playlistentry.h"
#include "signalwatcher.h"
#include "singleinstance.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The files and URLs named on the command line (what QApplication left of it), as
// entries. Taken from the bytes: a file name need not be valid UTF-8.
SingleInstance::Request requestFromArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(PathBytes::decode(argv[i]));
    const PlaylistEntry::Taken taken = PlaylistEntry::fromArguments(arguments, PathBytes::currentDirectory());
    return {taken.entries, taken.leftOut};
}

} // namespace

int main(int argc, char *argv[])
{
    // On a Wayland desktop, XWayland: only there can a minimised window hide to the tray.
    preferX11Platform(argc, argv);
    QApplication app(argc, argv);
    // libmpv refuses to start unless numbers are formatted the C way, and QApplication
    // has just set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    // Closing the main window ends the program (Form1 quits); no other window does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Installed first: a SIGTERM that comes while the window is still being built waits
    // in the watcher until the event loop runs, and then unloads as usual.
    SignalWatcher signalWatcher;

    // Every text the user sees is Simplified Chinese, Qt's own dialogs included.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // Before the playlist is read: a second start for the same playlist hands over to the
    // first one and ends here, leaving the file alone.
    const SingleInstance::Request request = requestFromArguments(argc, argv);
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

    MpvPlayer::Created created = MpvPlayer::create();
    if (!created.ok()) {
        const QString text = QStringLiteral("无法启动播放组件（libmpv）：%1").arg(created.error);
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(text));
        QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), text);
        return 1;
    }

    auto ownedForm = std::make_unique<Form1>(std::move(created.player));
    Form1 &form = *ownedForm;
    form.load();
    form.show();
    // The media keys and controls, once the window is up: the bus costs start-up nothing.
    QMetaObject::invokeMethod(&form, [&form] { MprisService::start(form); }, Qt::QueuedConnection);

    const auto open = [&form](const SingleInstance::Request &opened) {
        if (!opened.leftOut.isEmpty()) {
            const QString text = PlaylistEntry::leftOutMessage(opened.leftOut);
            QMetaObject::invokeMethod(&form, [&form, text] { form.warn(text); }, Qt::QueuedConnection);
        }
        return form.openEntries(opened.entries);
    };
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
