// The kept playback state's periodic write, on the real main window with a test double
// for the player (offscreen unless a platform is given), with a playlist of 10,000
// entries and 1,000 kept positions: the longest stall of the window's event loop from a
// position report until the write it causes has finished (on a worker thread), beside
// the longest stall of the idle loop in the same run; and the final write at unload.
// Usage: bench_playbackstate [-platform xcb]
#include "fakeplayer.h"
#include "form1.h"
#include "heartbeat.h"
#include "playbackmemory.h"
#include "playbackstate.h"
#include "playlistkey.h"
#include "playlistfile.h"
#include "playlistmodel.h"
#include "playbacksequencer.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 5;
constexpr int Entries = 10000;

void report(const char *what, QList<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-40s median %8.2f ms   (min %.2f, max %.2f)\n", what, values.at(values.size() / 2),
                values.first(), values.last());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::TemporaryCurrentDir cwd;
    QStringList entries;
    QByteArray playlist;
    for (int i = 0; i < Entries; ++i) {
        entries.append(QStringLiteral("/home/user/视频/剧集 %1/%2 - 第 %2 集.mkv").arg(i / 12).arg(i, 5, 10, QLatin1Char('0')));
        playlist += entries.last().toUtf8() + "\r\n";
    }
    if (!TestSupport::writeFile(QStringLiteral("ridir29.rbm"), playlist))
        qFatal("cannot write the playlist");
    TestSupport::useStateHomeHere();
    PlaybackState full;
    for (int i = 0; i < PlaybackStateFile::MaxPositions; ++i)
        full.positions.append({entries.at(i * 7), 400.0 + i});
    const QString statePath = PlaybackStateFile::playlistStatePath(PlaylistKey::canonicalPlaylistPath(PlaylistFile::FileName));
    if (!PlaybackStateFile::save(statePath, full).isEmpty())
        qFatal("cannot write the state");

    // Reading at start-up: a state file of 10,000 positions (ten times what is ever
    // written, as a file from elsewhere may hold) beside the playlist file it goes with.
    {
        QByteArray many = "tavrin-state 1\n";
        for (int i = 0; i < Entries; ++i)
            many += "at 400.000 " + entries.at(i).toUtf8() + '\n';
        const QString manyPath = QFileInfo(statePath).path() + QStringLiteral("/many.state");
        if (!TestSupport::writeFile(manyPath, many))
            qFatal("cannot write the state");
        QList<double> state, list;
        for (int run = 0; run < 15; ++run) {
            QElapsedTimer clock;
            clock.start();
            if (PlaybackStateFile::load(manyPath).state.positions.size() != PlaybackStateFile::MaxPositions)
                qFatal("the state file was not read");
            state.append(clock.nsecsElapsed() / 1e6);
            clock.restart();
            if (PlaylistFile::load(PlaylistFile::currentPath()).entries.size() != Entries)
                qFatal("the playlist was not read");
            list.append(clock.nsecsElapsed() / 1e6);
        }
        std::printf("reading at start-up (%d runs):\n", 15);
        report("state file of 10,000 positions", state);
        report("the playlist of 10,000 entries (peer)", list);
    }

    const std::unique_ptr<Form1> form = TestSupport::makeForm(std::make_unique<FakePlayer>());
    auto *player = static_cast<FakePlayer *>(form->player());
    form->warn = [](const QString &text) { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); };
    form->load();
    form->show();
    QApplication::processEvents();
    PlaybackMemory *memory = form->playbackMemory();

    // An entry plays a long medium.
    form->list()->setCurrentIndex(form->playlist()->index(Entries / 2));
    form->sequencer().listDoubleClicked();
    emit player->mediaLoaded();
    player->updateDuration(7200);

    QList<double> idle, write, writeWork;
    for (int run = 0; run < Runs; ++run) {
        idle.append(idleStall(600));
        bool saved = false;
        const QMetaObject::Connection done = QObject::connect(memory, &PlaybackMemory::saveFinished, [&] { saved = true; });
        const Heartbeat heartbeat;
        player->updatePosition(1000 + run * 10);
        while (!saved)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(done);
        write.append(heartbeat.longestGapMs());
        writeWork.append(heartbeat.longestGapCpuMs());
    }
    QElapsedTimer timer;
    timer.start();
    form->unload(false);
    const double unloadMs = timer.nsecsElapsed() / 1e6;

    std::printf("%d entries, %lld kept positions, %d periodic writes (each %d ms after a report):\n", Entries,
                static_cast<long long>(PlaybackStateFile::MaxPositions), Runs, PlaybackMemory::SaveDelayMs);
    report("longest window stall, report to written", write);
    report("  the GUI thread's own work in it", writeWork);
    report("longest window stall, idle, 600 ms", idle);
    std::printf("  %-40s %8.2f ms\n", "final write at unload (synchronous)", unloadMs);
    return 0;
}
