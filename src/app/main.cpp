// The composition root: creates the application, the player component and the main
// window, and wires them together.
#include "form1.h"
#include "mpvplayer.h"
#include "platformchoice.h"
#include "signalwatcher.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

    MpvPlayer::Created created = MpvPlayer::create();
    if (!created.ok()) {
        const QString text = QStringLiteral("无法启动播放组件（libmpv）：%1").arg(created.error);
        std::fprintf(stderr, "tavrin: %s\n", qPrintable(text));
        QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), text);
        return 1;
    }

    auto form = std::make_unique<Form1>(std::move(created.player));
    form->load();
    form->show();

    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, form.get(), [&form] {
        form->unload(false);
        QCoreApplication::quit();
    });

    const int code = QApplication::exec();
    // The playlist is saved and the tray icon removed (unload), and the player has
    // waited its while for mpv's core. A core stuck in a read would keep the normal
    // exit waiting for its threads forever: nothing is left to do, so leave now.
    form.reset();
    if (MpvPlayer::coreLeftBehind()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
