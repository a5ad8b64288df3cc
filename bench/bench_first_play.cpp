// One run of the first-play figures: the real main window and player, a playlist of one
// tone, shown on the current display; DELAY_MS after the window has been painted the
// entry is double-clicked. Prints on one line:
//   click_to_audio_ms  the double-click to mpv's report that playback started (seen on
//                      a thread of its own through mpv's IPC socket)
//   stall_ms           the longest time the GUI thread's event loop went without running
//                      a 1 ms timer, from the window shown to 1 s after the audio started
//   stall_before_ms / stall_after_ms   the same, split at the double-click
//   dblclick_ms        how long the double-click itself kept the GUI thread
//   stall_cpu_ms       the GUI thread's own processor time within the longest stall after
//                      the click: far below the stall, the thread was waiting for a core
//                      (decoder threads of a large video take both of a small machine's)
// libmpv is loaded in a fresh process, as at a user's first play: bench/first_play.sh
// runs this repeatedly and prints medians.
// Usage: bench_first_play MEDIA_FILE DELAY_MS [mpv option=value ...]
#include "form1.h"
#include "mpvipcwatch.h"
#include "mpvplayer.h"
#include "playlistmodel.h"
#include "waitforpaint.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <ctime>
#include <cstdio>
#include <unistd.h>

namespace {

long long threadCpuNs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000'000'000LL + now.tv_nsec;
}

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MEDIA_FILE DELAY_MS [mpv option=value ...]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString media = QString::fromLocal8Bit(argv[1]);
    const int delay = std::atoi(argv[2]);

    QFile playlist(QStringLiteral("ridir29.rbm"));
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write(QFile::encodeName(media) + "\r\n") < 0)
        return 1;
    playlist.close();

    const QByteArray socket = QFile::encodeName(QDir::current().absoluteFilePath(
        QStringLiteral("mpv-%1.sock").arg(::getpid())));
    MpvPlayer::Options options{{"input-ipc-server", socket}};
    for (int i = 3; i < argc; ++i) {
        const QByteArray option(argv[i]);
        options.append({option.left(option.indexOf('=')), option.mid(option.indexOf('=') + 1)});
    }
    MpvPlayer::Created created = MpvPlayer::create(options);
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error));
        return 1;
    }
    MpvIpcWatch watch(socket.toStdString());
    Form1 form(std::move(created.player));
    form.load();
    form.show();
    QListView *list = form.list();
    waitForPaint(list->viewport());

    long long last = nowNs(), lastCpu = threadCpuNs();
    long long clickAt = 0, clickDone = 0, stallBefore = 0, stallAfter = 0, stallAfterCpu = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const long long now = nowNs();
        const long long cpu = threadCpuNs();
        const bool after = clickAt && now > clickAt;
        long long &longest = after ? stallAfter : stallBefore;
        if (now - last > longest) {
            longest = now - last;
            if (after)
                stallAfterCpu = cpu - lastCpu;
        }
        last = now;
        lastCpu = cpu;
    });
    probe.start();

    QEventLoop loop;
    QTimer::singleShot(delay, [&] {
        const QRect entry = list->visualRect(form.playlist()->index(0));
        clickAt = nowNs();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        clickDone = nowNs();
    });
    QTimer poll;
    long long endAt = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const long long now = nowNs();
        if (!endAt && watch.startedNs())
            endAt = now + 1000'000'000LL;
        if ((endAt && now >= endAt) || (clickAt && now - clickAt > 20'000'000'000LL))
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    probe.stop();
    QFile::remove(QString::fromLocal8Bit(socket));

    if (!watch.startedNs()) {
        std::fprintf(stderr, "no audio within 20 s\n");
        return 1;
    }
    std::printf("click_to_audio_ms=%.1f stall_ms=%.1f stall_before_ms=%.1f stall_after_ms=%.1f "
                "dblclick_ms=%.1f stall_cpu_ms=%.1f early=%d\n",
                (watch.startedNs() - clickAt) / 1e6, std::max(stallBefore, stallAfter) / 1e6,
                stallBefore / 1e6, stallAfter / 1e6, (clickDone - clickAt) / 1e6, stallAfterCpu / 1e6,
                int(watch.connectedBeforeStart()));
    std::fflush(stdout);
    return 0;
}
