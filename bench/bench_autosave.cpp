// Times the save after an edit on the real main window with a test double for the
// player (offscreen unless a platform is given), for a small playlist and for 200,000
// entries: the delay from an edit (one entry appended) to the file on disk holding it,
// and the longest stall of the window's event loop from the edit until then.
// Usage: bench_autosave [-platform xcb]
#include "fakeplayer.h"
#include "form1.h"
#include "heartbeat.h"
#include "playlistautosave.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 7;

struct Figures
{
    double editMs;     // the edit itself, on the GUI thread
    double onDiskMs;   // edit to the file holding it
    double longestGap; // longest time the event loop did not run, meanwhile
};

Figures oneEdit(Form1 &form, int run)
{
    const QString added = QStringLiteral("/home/user/音乐/新加/%1 - 曲目.flac").arg(run);
    const QByteArray tail = added.toUtf8() + "\r\n";
    PlaylistAutosave *autosave = form.playlistAutosave();

    Heartbeat heartbeat;
    form.playlist()->append(added);
    const double editMs = heartbeat.elapsedMs();
    // The file is read only after each save has finished, so polling cannot slow it.
    double onDiskMs = -1;
    QObject::connect(autosave, &PlaylistAutosave::saveFinished, heartbeat.context(), [&] {
        QFile file(QStringLiteral("ridir29.rbm"));
        if (onDiskMs < 0 && file.open(QIODevice::ReadOnly) && file.size() >= tail.size()
            && file.seek(file.size() - tail.size()) && file.readAll() == tail)
            onDiskMs = heartbeat.elapsedMs();
    });
    while (onDiskMs < 0 || autosave->isBusy())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {editMs, onDiskMs, heartbeat.longestGapMs()};
}

void report(const char *what, QList<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-34s median %8.1f ms   (min %.1f, max %.1f)\n", what, values.at(values.size() / 2),
                values.first(), values.last());
}

void bench(int entries)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        QFile file(QStringLiteral("ridir29.rbm"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the playlist");
        for (int i = 0; i < entries; ++i)
            file.write(QStringLiteral("/home/user/音乐/专辑 %1/%2 - 曲目.flac\r\n").arg(i / 12).arg(i, 6, 10, QLatin1Char('0')).toUtf8());
    }
    const std::unique_ptr<Form1> created = TestSupport::makeForm(std::make_unique<FakePlayer>());
    Form1 &form = *created;
    form.warn = [](const QString &text) { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); };
    form.load();
    form.show();
    QApplication::processEvents();

    QList<double> edit, onDisk, gap, idle;
    for (int run = 0; run < Runs; ++run) {
        idle.append(idleStall(600));
        const Figures figures = oneEdit(form, run);
        edit.append(figures.editMs);
        onDisk.append(figures.onDiskMs);
        gap.append(figures.longestGap);
    }
    QElapsedTimer timer;
    timer.start();
    form.unload(false);
    const double unloadMs = timer.nsecsElapsed() / 1e6;

    std::printf("%d entries, %d edits (saved %d ms after the first change):\n", entries, Runs, PlaylistAutosave::DelayMs);
    report("edit (append one entry)", edit);
    report("edit to file on disk", onDisk);
    report("longest window stall meanwhile", gap);
    report("longest stall, idle, 600 ms", idle);
    std::printf("  %-34s %8.1f ms\n", "save at unload (synchronous)", unloadMs);
    std::fflush(stdout);
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench(100);
    bench(200000);
    return 0;
}
