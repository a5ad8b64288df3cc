// The media reader, measured beside its floor: files per second for many tagged local
// files with no cache (cold) and with a full one (warm), beside stat() alone on the same
// files; the GUI thread's longest stall while the reader feeds a shown list of them
// (beside the same list idle); the bytes per entry that what is known of 100,000
// entries adds to the model.
//   bench_mediareader [FILES]     (default 2000; made once with ffmpeg in a temporary folder)
#include "heartbeat.h"
#include "mediareader.h"
#include "playingmarkdelegate.h"
#include "playlistmodel.h"
#include "playlistview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

long statusKib(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Reads `entries` with a reader on `cacheFolder`; the seconds it took, and the longest
// stall of the GUI thread meanwhile (with `view` shown over `model`, fed the results).
double readAll(const QStringList &entries, const QString &cacheFolder, PlaylistModel *model, double *stallMs,
               double *stallCpuMs)
{
    Heartbeat beat;
    QElapsedTimer took;
    took.start();
    qsizetype answered = 0;
    {
        MediaReader reader(cacheFolder, [](const QString &entry) { return entry; });
        QObject::connect(&reader, &MediaReader::mediaRead, beat.context(),
                         [&](const QList<MediaReader::Result> &results) {
                             answered += results.size();
                             QList<std::pair<QString, MediaInfo>> found;
                             for (const MediaReader::Result &result : results)
                                 found.append({result.entry, result.info});
                             model->setMediaInfo(found);
                         });
        reader.read(entries);
        while (answered < entries.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Not the stop below, which waits for the cache to be written: that is the
        // program's end, not a stall of a running window.
        *stallMs = beat.longestGapMs();
        *stallCpuMs = beat.longestGapCpuMs();
    } // the cache is written as the reader stops
    return took.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("0.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=3",
                                            "-metadata", "title=Song", "-metadata", "artist=Artist",
                                            "-metadata", "album=Album", "-metadata", "track=1", first});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QStringList entries{first};
    for (int i = 1; i < count; ++i) {
        const QString name = dir.filePath(QStringLiteral("%1 第%1首.mp3").arg(i));
        QFile::copy(first, name);
        entries.append(name);
    }
    // Out of the page cache is beyond a benchmark's reach without root: every figure is
    // for files the system has read once (copying them).
    QElapsedTimer took;
    took.start();
    for (const QString &entry : std::as_const(entries)) {
        struct stat info = {};
        ::stat(QFile::encodeName(entry).constData(), &info);
    }
    const double statSeconds = took.nsecsElapsed() / 1e9;

    PlaylistModel model;
    model.append(entries);
    PlaylistView view;
    view.setItemDelegate(new PlayingMarkDelegate(&view));
    view.setModel(&model);
    view.resize(400, 600);
    view.show();
    double idleStall = 0;
    {
        Heartbeat beat;
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        idleStall = beat.longestGapMs();
    }
    const QString cache = dir.filePath(QStringLiteral("cache"));
    double coldStall = 0, coldCpu = 0;
    double warmStall = 0, warmCpu = 0;
    const double cold = readAll(entries, cache, &model, &coldStall, &coldCpu);
    PlaylistModel fresh;
    fresh.append(entries);
    view.setModel(&fresh);
    const double warm = readAll(entries, cache, &fresh, &warmStall, &warmCpu);
    std::printf("files=%d stat_files_per_s=%.0f cold_files_per_s=%.0f warm_files_per_s=%.0f\n", count,
                count / statSeconds, count / cold, count / warm);
    // With each stall, the GUI thread's own processor time in it: a long stall with
    // little of it is the thread waiting for a core on a busy machine.
    std::printf("longest_stall_ms idle=%.1f cold=%.1f (gui cpu %.1f) warm=%.1f (gui cpu %.1f)\n", idleStall,
                coldStall, coldCpu, warmStall, warmCpu);

    // What the tags of 100,000 entries add to the model (each its own title, as in a
    // real library; artists and albums shared, as the reader shares them).
    view.setModel(nullptr);
    {
        PlaylistModel big;
        QStringList many;
        for (int i = 0; i < 100000; ++i)
            many.append(QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 Song title number %3.mp3")
                            .arg(i / 1000).arg(i / 100).arg(i));
        big.append(many);
        many.clear();
        const long before = statusKib("VmRSS:");
        QList<std::pair<QString, MediaInfo>> found;
        const QString artist = QStringLiteral("Some Artist");
        const QString album = QStringLiteral("Some Album");
        for (int i = 0; i < 100000; ++i) {
            MediaInfo info;
            info.state = MediaInfo::State::Read;
            info.title = QStringLiteral("Song title number %1").arg(i);
            info.artist = artist;
            info.album = album;
            info.durationMs = 200000 + i;
            info.track = i % 20;
            found.append({big.entry(i), info});
        }
        big.setMediaInfo(found);
        found.clear();
        found.squeeze();
        const long after = statusKib("VmRSS:");
        std::printf("tags_bytes_per_entry=%.0f (100000 entries)\n", (after - before) * 1024.0 / 100000);
    }
    return 0;
}
