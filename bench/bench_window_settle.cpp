// Measures, under a real window manager, how the main window's layout rule settles after
// the window is sized below its minimum or widened: the time until the last resize event
// and the number of resize events it took (a resize loop would show as many).
// Also the time from minimising to hidden and from the show rule to exposed again.
// Usage (needs a display with a window manager and a tray): scripts/headless.sh
//   build/bench/bench_window_settle [ROUNDS]
// Prints: settle_ms_median=<float> settle_ms_max=<float> resize_events_max=<int>
//         hide_ms_median=<float> show_ms_median=<float>
#include "fakeplayer.h"
#include "form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class ResizeCounter : public QObject
{
public:
    int count = 0;
    QElapsedTimer since;
    double lastMs = 0; // when the last resize event came, from `since`
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            ++count;
            lastMs = double(since.nsecsElapsed()) / 1e6;
        }
        return false;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Waits until `done` holds, processing events; returns the milliseconds it took, or -1.
template<typename Done>
double waitFor(Done done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    Form1 form{std::make_unique<FakePlayer>()};
    form.warn = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    form.load();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    // Let the window manager frame the window.
    waitFor([&] { return form.frameGeometry() != form.geometry(); });
    QTest::qWait(200);

    ResizeCounter counter;
    form.installEventFilter(&counter);
    std::vector<double> settle, hide, show;
    int eventsMax = 0;
    const QSize minimum(307, 361); // 4600 x 5415 twips, frame included
    for (int i = 0; i < rounds; ++i) {
        for (const int width : {50, 640}) {
            counter.count = 0;
            const QSize frame = form.frameGeometry().size() - form.size();
            counter.since.start();
            form.resize(QSize(width, 50) - frame);
            // The window manager answers within a few round trips; anything later would
            // be a loop or jitter and shows in the count.
            QTest::qWait(400);
            const bool settled = width == 50 ? form.frameGeometry().size() == minimum
                                             : form.frameGeometry().width() == width
                                                   && form.frameGeometry().height() > minimum.height();
            if (!settled) {
                std::fprintf(stderr, "did not settle: %dx%d\n", form.frameGeometry().width(),
                             form.frameGeometry().height());
                return 1;
            }
            settle.push_back(counter.lastMs);
            eventsMax = std::max(eventsMax, counter.count);
        }

        form.showMinimized();
        hide.push_back(waitFor([&] { return form.isHidden(); }));
        QTest::qWait(100);
        form.mouseMoveReport(1);
        show.push_back(waitFor([&] { return form.isVisible() && form.windowHandle()->isExposed(); }));
        QTest::qWait(100);
    }

    std::printf("settle_ms_median=%.1f settle_ms_max=%.1f resize_events_max=%d hide_ms_median=%.1f "
                "show_ms_median=%.1f\n",
                median(settle), *std::max_element(settle.begin(), settle.end()), eventsMax, median(hide), median(show));
    form.close();
    return 0;
}
