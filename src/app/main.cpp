// The composition root: creates the application, the player component and the main
// window, and wires them together.
#include "form1.h"
#include "mprisservice.h"
#include "mpvplayer.h"
#include "platformchoice.h"
#include "signalwatcher.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <clocale>
#include <cstdio>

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

    Form1 form(std::move(created.player));
    form.load();
    form.show();
    // The media keys and controls, once the window is up: the bus costs start-up nothing.
    QMetaObject::invokeMethod(&form, [&form] { MprisService::start(form); }, Qt::QueuedConnection);

    QObject::connect(&signalWatcher, &SignalWatcher::terminationRequested, &form, [&form] {
        form.unload(false);
        QCoreApplication::quit();
    });

    return QApplication::exec();
}
