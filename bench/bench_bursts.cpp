// One run of the burst figures: the real main window and player with a playlist of
// short entries (FILE one per line, e.g. 1,000 tones of 0.05 s). Two bursts, each timed
// with the 1 ms heartbeat beside the idle floor of the same run:
//   eos    the first entry double-clicked, then the end-of-stream run over every entry
//          (the sequencer goes on to the next at each end), from the second entry's
//          start (the first play loads libmpv: bench/first_play.sh times that) to the
//          last entry's end
//   click  a double-click on each entry in turn, each as soon as the event loop has
//          handled the one before, to 1 s after the last
// Prints on one line: idle_ms, eos_stall_ms, eos_cpu_ms (the GUI thread's own time
// within that stall), eos_s, eos_started, click_stall_ms, click_cpu_ms, click_s.
// Usage: bench_bursts PLAYLIST_FILE
#include "form1.h"
#include "heartbeat.h"
#include "playlistmodel.h"
#include "shownwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PLAYLIST_FILE\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), QStringLiteral("ridir29.rbm")))
        return 1;
    const std::unique_ptr<Form1> window = shownMainWindow();
    if (!window)
        return 1;
    Form1 &form = *window;
    QListView *list = form.list();
    const int entries = form.playlist()->rowCount();
    if (entries < 2)
        return 1;

    // Wakes the waiting loops below now and then, whatever else happens.
    QTimer poll;
    poll.start(10);
    const auto runFor = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const auto doubleClick = [&](int row) {
        const QModelIndex index = form.playlist()->index(row);
        list->scrollTo(index);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    };

    const double idle = idleStall(1000);

    // The end-of-stream run. Its end: the last entry started, then played out.
    std::unique_ptr<Heartbeat> heartbeat;
    int started = 0;
    bool lastStarted = false;
    const QString lastEntry = form.playlist()->index(entries - 1).data().toString();
    QMetaObject::Connection watch = QObject::connect(&form, &Form1::entryStarted, [&](const QString &entry) {
        if (++started == 2)
            heartbeat = std::make_unique<Heartbeat>();
        if (started > 1 && entry == lastEntry)
            lastStarted = true;
    });
    doubleClick(0);
    QElapsedTimer runClock;
    runClock.start();
    while (!lastStarted && runClock.elapsed() < 600'000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    runFor(500);
    QObject::disconnect(watch);
    const double eosStall = heartbeat ? heartbeat->longestGapMs() : -1;
    const double eosCpu = heartbeat ? heartbeat->longestGapCpuMs() : -1;
    const double eosSeconds = heartbeat ? heartbeat->elapsedMs() / 1000 : -1;
    heartbeat.reset();
    runFor(500);

    // The double-click burst: each click queued behind the events of the one before.
    heartbeat = std::make_unique<Heartbeat>();
    int row = 0;
    bool clicked = false;
    std::function<void()> next = [&] {
        doubleClick(row);
        if (++row < entries)
            QTimer::singleShot(0, heartbeat->context(), next);
        else
            clicked = true;
    };
    QTimer::singleShot(0, heartbeat->context(), next);
    while (!clicked)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    runFor(1000);
    std::printf("idle_ms=%.1f eos_stall_ms=%.1f eos_cpu_ms=%.1f eos_s=%.1f eos_started=%d click_stall_ms=%.1f "
                "click_cpu_ms=%.1f click_s=%.1f\n",
                idle, eosStall, eosCpu, eosSeconds, started, heartbeat->longestGapMs(),
                heartbeat->longestGapCpuMs(), heartbeat->elapsedMs() / 1000);
    std::fflush(stdout);
    heartbeat.reset();
    form.unload(false);
    return lastStarted ? 0 : 1;
}
