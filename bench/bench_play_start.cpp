// The first play of a session and the memory while playing: the real main window and
// player in the current directory with a playlist of one file, shown on the current
// display; Enter on the list plays the entry as a user would. Prints on one line:
//   first_play_ms  Enter to the player's report that the file is open and plays
//   rss_kib, pss_kib  resident and proportional memory 3 s after Enter
// A fresh process per run, as a user's first play loads libmpv: bench/play_start.sh
// runs it repeatedly and prints medians.
// Usage: bench_play_start MEDIA_FILE
#include "form1.h"
#include "mpvplayer.h"
#include "waitforpaint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

// A field of /proc/self/smaps_rollup in KiB, or -1.
long rollupKib(const QByteArray &field)
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MEDIA_FILE\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QFile playlist(QStringLiteral("ridir29.rbm"));
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write(QFile::encodeName(QString::fromLocal8Bit(argv[1])) + "\r\n") < 0)
        return 1;
    playlist.close();

    MpvPlayer::Created created = MpvPlayer::create();
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error));
        return 1;
    }
    MpvPlayer *player = created.player.get();
    Form1 form(std::move(created.player));
    form.load();
    form.show();
    waitForPaint(form.list()->viewport());

    QElapsedTimer clock;
    qint64 loadedMs = -1;
    QObject::connect(player, &MpvPlayer::mediaLoaded, [&] {
        if (loadedMs < 0)
            loadedMs = clock.elapsed();
    });
    clock.start();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form.list(), &enter);
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("first_play_ms=%lld rss_kib=%ld pss_kib=%ld\n", loadedMs, rollupKib("Rss"), rollupKib("Pss"));
    return loadedMs >= 0 ? 0 : 1;
}
