// A 1 ms heartbeat on the GUI thread's event loop, shared by the benchmarks that time
// stalls from inside the program: the gaps between its beats are the stalls a user
// would feel.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class Heartbeat
{
public:
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastBeat);
            lastBeat = now;
        });
        clock.start();
        timer.start();
    }
    double elapsedMs() const { return clock.nsecsElapsed() / 1e6; }
    double longestGapMs() const { return longestGap / 1e6; }
    // Lives as long as the heartbeat: a context for connections made meanwhile.
    QObject *context() { return &timer; }

private:
    QElapsedTimer clock;
    QTimer timer;
    qint64 lastBeat = 0;
    qint64 longestGap = 0;
};

// The longest stall of an idle event loop over `ms`: the machine's own noise.
inline double idleStall(int ms)
{
    const Heartbeat heartbeat;
    while (heartbeat.elapsedMs() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return heartbeat.longestGapMs();
}
