// One run of the audio latency figures: the real main window and player play MEDIA (a
// steady tone) as its only entry, started with Enter on the list; 2 s after it has
// loaded it is paused, 1.5 s later played on, 1.5 s later its volume is set from 100 to
// 25, and 1.5 s later the program ends. Each step's CLOCK_MONOTONIC time is printed, for
// bench/audiolatency.sh to find what the listener hears after it in its recording.
// Usage: bench_audiolatency MEDIA [mpv option=value ...]
#include "form1.h"
#include "mpvplayer.h"
#include "waitforpaint.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <ctime>

namespace {

double monotonic()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MEDIA [mpv option=value ...]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    MpvPlayer::Options options;
    for (int i = 2; i < argc; ++i) {
        const QByteArray option(argv[i]);
        options.append({option.left(option.indexOf('=')), option.mid(option.indexOf('=') + 1)});
    }
    QFile playlist(QStringLiteral("ridir29.rbm"));
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write(QByteArray(argv[1]) + "\r\n") < 0)
        return 1;
    playlist.close();
    MpvPlayer::Created created = MpvPlayer::create(options);
    if (!created.ok())
        return 1;
    MpvPlayer *player = created.player.get();
    Form1 form(std::move(created.player));
    form.load();
    form.show();
    waitForPaint(form.list()->viewport());

    double play = 0, pause = 0, resume = 0, volume = 0;
    QObject::connect(player, &MpvPlayer::mediaLoaded, &app, [&] {
        QTimer::singleShot(2000, &app, [&] {
            pause = monotonic();
            player->setPaused(true);
            QTimer::singleShot(1500, &app, [&] {
                resume = monotonic();
                player->setPaused(false);
                QTimer::singleShot(1500, &app, [&] {
                    volume = monotonic();
                    player->setVolume(25);
                    QTimer::singleShot(1500, &app, &QApplication::quit);
                });
            });
        });
    });
    QTimer::singleShot(20000, &app, [] {
        std::fprintf(stderr, "the medium did not load within 20 s\n");
        QApplication::exit(1);
    });
    player->setVolume(100);
    play = monotonic();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form.list(), &enter);
    const int code = QApplication::exec();
    form.unload(false);
    std::printf("play=%.4f pause=%.4f resume=%.4f volume=%.4f\n", play, pause, resume, volume);
    return code;
}
