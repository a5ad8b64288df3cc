// Measures, under a real window manager, entering and leaving full screen: from the key
// (f, then Esc) to the first frame painted at the new size (the player area at the
// screen's size; the list back at its place). The floor is a bare top-level widget of
// the same size taken full screen and back with showFullScreen()/showNormal() in the
// same run: what the window manager and the X server cost by themselves.
// Usage (needs a display with a window manager): scripts/headless.sh
//   build/bench/bench_fullscreen [ROUNDS]
// Prints: enter_ms_median=<float> leave_ms_median=<float>
//         floor_enter_ms_median=<float> floor_leave_ms_median=<float>
#include "fakeplayer.h"
#include "form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Waits for a paint of `widget` while `done` holds; the milliseconds since `since`.
class PaintWatch : public QObject
{
public:
    QWidget *widget = nullptr;
    std::function<bool()> done;
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget && event->type() == QEvent::Paint && done())
            painted = true;
        return false;
    }
};

double timeUntilPainted(QWidget *widget, const std::function<bool()> &done, const std::function<void()> &act)
{
    PaintWatch watch;
    watch.widget = widget;
    watch.done = done;
    widget->installEventFilter(&watch);
    QElapsedTimer since;
    since.start();
    act();
    while (!watch.painted && since.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(since.nsecsElapsed()) / 1e6;
    widget->removeEventFilter(&watch);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile playlist(QStringLiteral("ridir29.rbm"));
    playlist.open(QIODevice::WriteOnly);
    for (int i = 0; i < 200; ++i)
        playlist.write("/media/entry " + QByteArray::number(i) + ".ogg\r\n");
    playlist.close();

    Form1 form(std::make_unique<FakePlayer>());
    form.warn = [](const QString &) {};
    form.load();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QTest::qWait(1000); // the frame known and the layout settled
    const QSize screen = form.screen()->geometry().size();
    const QRect normal = form.geometry();
    QWidget *area = form.player()->widget();
    QWidget *list = form.list()->viewport();

    QWidget bare;
    bare.resize(normal.size());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        return 1;
    QTest::qWait(500);
    const QSize bareNormal = bare.size();

    std::vector<double> enter, leave, floorEnter, floorLeave;
    for (int i = 0; i < rounds; ++i) {
        form.activateWindow();
        area->setFocus();
        enter.push_back(timeUntilPainted(area, [&] { return area->size() == screen; },
                                         [&] { QTest::keyClick(area, Qt::Key_F); }));
        leave.push_back(timeUntilPainted(list, [&] { return form.geometry() == normal; },
                                         [&] { QTest::keyClick(area, Qt::Key_Escape); }));
        QTest::qWait(300);
        floorEnter.push_back(timeUntilPainted(&bare, [&] { return bare.size() == screen; },
                                              [&] { bare.showFullScreen(); }));
        floorLeave.push_back(timeUntilPainted(&bare, [&] { return bare.size() == bareNormal; },
                                              [&] { bare.showNormal(); }));
        QTest::qWait(300);
    }
    std::printf("enter_ms_median=%.1f leave_ms_median=%.1f floor_enter_ms_median=%.1f floor_leave_ms_median=%.1f rounds=%d\n",
                median(enter), median(leave), median(floorEnter), median(floorLeave), rounds);
    return 0;
}
