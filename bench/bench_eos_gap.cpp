// Measures the gap between one stream's natural end and the next stream's first audio
// with libmpv, driven the way the program drives it: the wakeup callback queues a call,
// the GUI thread drains the events and, on END_FILE (EOF), starts the next file at once
// with the player's own commands ("stop", then "loadfile ... replace").
// The gap is END_FILE to the next PLAYBACK_RESTART; START_FILE and FILE_LOADED split it.
// The options are the player component's, except that there is no video output (the
// render API needs a widget to render into) and so no on-screen controller.
//
// libmpv is loaded the way the player loads it, with dlopen through MpvLibrary.
//
// Usage: bench_eos_gap [transitions] [mpv option=value ...]
//   e.g. bench_eos_gap 20 ao=null   (skip probing the sound devices for every file)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "mpvlibrary.h"
#include "mpvplayer.h"
#include "testsupport.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

using namespace TestSupport;

namespace {

const MpvLibrary *lib = nullptr;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Bench
{
    mpv_handle *mpv = nullptr;
    QStringList files;
    int transitions = 20;
    int next = 0;
    QElapsedTimer clock;
    qint64 endAt = -1, startAt = -1, loadedAt = -1;
    std::vector<double> toStart, toLoaded, toRestart, loadfileCall;

    void load()
    {
        const QByteArray path = files.at(next % files.size()).toUtf8();
        ++next;
        const char *stop[] = {"stop", nullptr};
        const char *command[] = {"loadfile", path.constData(), "replace", nullptr};
        const qint64 before = clock.nsecsElapsed();
        lib->command(mpv, stop);
        lib->command(mpv, command);
        loadfileCall.push_back((clock.nsecsElapsed() - before) / 1e6);
    }

    void drain()
    {
        while (mpv) {
            mpv_event *event = lib->wait_event(mpv, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            const qint64 now = clock.nsecsElapsed();
            switch (event->event_id) {
            case MPV_EVENT_END_FILE: {
                const auto *end = static_cast<mpv_event_end_file *>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR) {
                    std::fprintf(stderr, "playback failed: %s\n", lib->error_string(end->error));
                    QCoreApplication::exit(1);
                    return;
                }
                if (end->reason != MPV_END_FILE_REASON_EOF)
                    break;
                if (int(toRestart.size()) >= transitions) {
                    QCoreApplication::quit();
                    return;
                }
                endAt = now;
                startAt = loadedAt = -1;
                load();
                break;
            }
            case MPV_EVENT_START_FILE:
                startAt = now;
                break;
            case MPV_EVENT_FILE_LOADED:
                loadedAt = now;
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                if (endAt >= 0) {
                    toStart.push_back((startAt - endAt) / 1e6);
                    toLoaded.push_back((loadedAt - endAt) / 1e6);
                    toRestart.push_back((now - endAt) / 1e6);
                    endAt = -1;
                }
                break;
            default:
                break;
            }
        }
    }
};

Bench *bench = nullptr;

void wakeup(void *)
{
    // A foreign thread: only queue the drain on the GUI thread.
    QMetaObject::invokeMethod(qApp, [] { bench->drain(); }, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    Bench b;
    bench = &b;
    const QStringList args = app.arguments().mid(1);
    if (!args.isEmpty())
        b.transitions = std::max(1, args.first().toInt());

    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i) {
        b.files << dir.filePath(QStringLiteral("tone%1.wav").arg(i));
        if (!makeTone(b.files.last(), 0.2, 400 + 100 * i)) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
    }

    const MpvLibrary::Loaded loaded = MpvLibrary::load(MpvPlayer::DefaultLibrary);
    lib = loaded.library;
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error));
        return 1;
    }
    b.mpv = lib->create();
    if (!b.mpv) {
        std::fprintf(stderr, "mpv_create failed\n");
        return 1;
    }
    const char *options[][2] = {
        {"vo", "null"},          {"idle", "yes"},         {"keep-open", "no"},
        {"audio-fallback-to-null", "yes"}, {"gapless-audio", "no"}, {"ytdl", "no"},
        {"gpu-hwdec-interop", "no"},
    };
    for (const auto &option : options)
        lib->set_option_string(b.mpv, option[0], option[1]);
    for (const QString &extra : args.mid(1)) {
        const QByteArray name = extra.section(u'=', 0, 0).toUtf8(), value = extra.section(u'=', 1).toUtf8();
        if (int error = lib->set_option_string(b.mpv, name.constData(), value.constData()); error < 0) {
            std::fprintf(stderr, "option %s: %s\n", name.constData(), lib->error_string(error));
            return 1;
        }
    }
    if (int error = lib->initialize(b.mpv); error < 0) {
        std::fprintf(stderr, "mpv_initialize: %s\n", lib->error_string(error));
        return 1;
    }
    lib->set_wakeup_callback(b.mpv, wakeup, nullptr);

    b.clock.start();
    b.load();
    const int result = app.exec();

    // Clear the callback before the handle goes: it may still be running on mpv's thread.
    lib->set_wakeup_callback(b.mpv, nullptr, nullptr);
    lib->terminate_destroy(b.mpv);
    b.mpv = nullptr;
    if (result != 0)
        return result;

    std::printf("transitions: %zu (0.2 s tones)\n", b.toRestart.size());
    std::printf("END_FILE -> START_FILE        median %7.2f ms\n", median(b.toStart));
    std::printf("END_FILE -> FILE_LOADED       median %7.2f ms\n", median(b.toLoaded));
    std::printf("END_FILE -> PLAYBACK_RESTART  median %7.2f ms  (min %.2f, max %.2f)\n", median(b.toRestart),
                b.toRestart.empty() ? 0 : *std::min_element(b.toRestart.begin(), b.toRestart.end()),
                b.toRestart.empty() ? 0 : *std::max_element(b.toRestart.begin(), b.toRestart.end()));
    std::printf("stop + loadfile on the GUI thread  median %.2f ms\n", median(b.loadfileCall));
    return 0;
}
