// A 1 ms heartbeat on the GUI thread's event loop, shared by the benchmarks that time
// stalls from inside the program: the gaps between its beats are the stalls a user
// would feel. With each gap goes the processor time the GUI thread itself used in it:
// on a machine busy with other work, a long gap with little of it is the thread waiting
// for a core, not work the program does there.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

class Heartbeat
{
public:
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - lastBeat > longestGap) {
                longestGap = now - lastBeat;
                longestGapCpu = cpu - lastCpu;
            }
            lastBeat = now;
            lastCpu = cpu;
        });
        clock.start();
        lastCpu = threadCpuNs();
        timer.start();
    }
    double elapsedMs() const { return clock.nsecsElapsed() / 1e6; }
    double longestGapMs() const { return longestGap / 1e6; }
    // The GUI thread's processor time within the longest gap.
    double longestGapCpuMs() const { return longestGapCpu / 1e6; }
    // Lives as long as the heartbeat: a context for connections made meanwhile.
    QObject *context() { return &timer; }

private:
    static qint64 threadCpuNs()
    {
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QElapsedTimer clock;
    QTimer timer;
    qint64 lastBeat = 0;
    qint64 longestGap = 0;
    qint64 lastCpu = 0;
    qint64 longestGapCpu = 0;
};

// The longest stall of an idle event loop over `ms`: the machine's own noise.
inline double idleStall(int ms)
{
    const Heartbeat heartbeat;
    while (heartbeat.elapsedMs() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return heartbeat.longestGapMs();
}
