// Plays one video in the real main window, resized so that the player area is large or
// small, for bench/video.sh to measure from the outside: the program's CPU time from
// /proc, and mpv's dropped frames through its IPC socket (the option input-ipc-server).
// Prints "area=WIDTHxHEIGHT" once the video has started, then plays until killed.
// Usage: bench_video MEDIA_FILE WINDOW_WIDTH WINDOW_HEIGHT SOCKET
#include "form1.h"
#include "mpvplayer.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QTimer>

#include <clocale>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MEDIA_FILE WINDOW_WIDTH WINDOW_HEIGHT SOCKET\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QFile playlist(QStringLiteral("ridir29.rbm"));
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write(QByteArray(argv[1]) + "\r\n") < 0)
        return 1;
    playlist.close();

    MpvPlayer::Created created = MpvPlayer::create({{"input-ipc-server", argv[4]}});
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error));
        return 1;
    }
    MpvPlayer *player = created.player.get();
    Form1 form(std::move(created.player));
    form.load();
    form.move(0, 0);
    form.show();
    form.resize(std::atoi(argv[2]), std::atoi(argv[3]));
    QObject::connect(player, &MpvPlayer::mediaLoaded, [&] {
        QTimer::singleShot(500, [&] {
            const QSize area = player->widget()->size();
            std::printf("area=%dx%d\n", area.width(), area.height());
            std::fflush(stdout);
        });
    });
    QTimer::singleShot(200, [&] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(form.list(), &enter);
    });
    return QApplication::exec();
}
