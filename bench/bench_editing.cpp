// Times the editing commands on large playlists, on the real main window with a test
// double for the player (offscreen unless a platform is given):
//   删除 of 50,000 selected entries out of 100,000, for several selection shapes;
//   打开 on a folder of 10,000 files, then 加入列表 with all of them selected.
// Usage: bench_editing [-platform xcb]
#include "op.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using namespace TestSupport;

namespace {

constexpr int Runs = 3;

std::unique_ptr<Form1> newForm()
{
    auto form = makeForm(std::make_unique<FakePlayer>());
    form->warn = [](const QString &text) { std::fprintf(stderr, "warning: %s\n", qPrintable(text)); };
    form->show();
    QApplication::processEvents();
    return form;
}

void report(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-50s median %8.1f ms   (min %.1f, max %.1f, %d runs)\n", what, ms.at(ms.size() / 2), ms.first(),
                ms.last(), int(ms.size()));
}

void benchRemoval(const char *what, const std::function<bool(int row)> &selected)
{
    constexpr int Total = 100000;
    QStringList entries;
    for (int i = 0; i < Total; ++i)
        entries.append(QStringLiteral("/home/user/Music/album %1/track %2.mp3").arg(i / 12).arg(i % 12));

    QList<double> times;
    for (int run = 0; run < Runs; ++run) {
        auto form = newForm();
        form->playlist()->append(entries);
        int chosen = 0;
        {
            // Scoped: its ranges hold persistent indexes, which every removal would update.
            QItemSelection selection;
            for (int row = 0; row < Total; ++row) {
                if (selected(row)) {
                    selection.select(form->playlist()->index(row), form->playlist()->index(row));
                    ++chosen;
                }
            }
            form->list()->selectionModel()->select(selection, QItemSelectionModel::Select);
        }
        form->list()->selectionModel()->setCurrentIndex(form->playlist()->index(Total / 2),
                                                        QItemSelectionModel::NoUpdate);
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        menuAction(*form, "shan")->trigger();
        QApplication::processEvents(); // the list lays itself out again
        times.append(timer.nsecsElapsed() / 1e6);
        if (form->playlist()->rowCount() != Total - chosen)
            qFatal("removal left %d entries", form->playlist()->rowCount());
        form->playlist()->removeRows(0, form->playlist()->rowCount()); // nothing to save
    }
    report(what, times);
    std::fflush(stdout);
}

void benchPicker()
{
    constexpr int Files = 10000;
    QTemporaryDir dir;
    for (int i = 0; i < Files; ++i) {
        QFile file(dir.filePath(QStringLiteral("track %1.mp3").arg(i, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create the files");
    }
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QList<double> opening, adding;
    for (int run = 0; run < Runs; ++run) {
        auto form = newForm();
        QElapsedTimer timer;
        timer.start();
        menuAction(*form, "dak")->trigger();
        op *picker = form->picker();
        // The folder is read on a worker and its files go in a part at a time.
        while (picker->isListing())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        opening.append(timer.nsecsElapsed() / 1e6);

        picker->f->selectAll();
        QApplication::processEvents();
        timer.restart();
        picker->c->click();
        QApplication::processEvents();
        adding.append(timer.nsecsElapsed() / 1e6);
        if (form->playlist()->rowCount() != Files)
            qFatal("the picker added %d entries", form->playlist()->rowCount());
        form->playlist()->removeRows(0, form->playlist()->rowCount());
    }
    QDir::setCurrent(previous);
    report("打开: picker showing a folder of 10,000 files", opening);
    report("加入列表: append 10,000 selected files", adding);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The benchmark's form writes its (emptied) playlist into a scratch directory.
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());

    benchRemoval("删除: 50,000 of 100,000, every other entry", [](int row) { return row % 2 == 0; });
    benchRemoval("删除: 50,000 of 100,000, the first half", [](int row) { return row < 50000; });
    QList<bool> coin(100000);
    QList<int> order(100000);
    for (int i = 0; i < 100000; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    for (int i = 0; i < 50000; ++i)
        coin[order[i]] = true;
    benchRemoval("删除: 50,000 of 100,000, chosen at random", [&coin](int row) { return coin.at(row); });
    benchPicker();
    return 0;
}
