// One run of the playlist figures: loads a playlist file into the real main window (or,
// as the floor, into a bare Qt window with a QListWidget) on the current display and
// prints key=value figures on one line. bench/playlist.sh runs it repeatedly and prints
// medians.
// Usage: playlistbench tavrin|floor PLAYLIST_FILE
//        playlistbench playing MEDIA_FILE [mpv option=value ...]
//            (resident memory 3 s, or BENCH_HOLD_MS, into playing it, with the main window as the program
//            makes it; with BENCH_SMAPS=FILE set, /proc/self/smaps is copied to FILE.idle
//            before the play and to FILE then; an empty MEDIA_FILE only loads libmpv)
//        playlistbench longentry PLAYLIST_FILE   (one huge entry: see runLongEntry)
#include "form1.h"
#include "mpvlibrary.h"
#include "mpvplayer.h"
#include "playlistmodel.h"
#include "waitforpaint.h"
#include "windowtitle.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelection>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QMainWindow>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// A figure of /proc/self/status in KiB: "VmRSS:" now, "VmHWM:" the peak so far.
long statusKib(const char *field = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

long residentKib()
{
    return statusKib();
}

// The longest time the event loop went without getting round to a zero timer, over
// `duration` ms of running it: how long the program could not react to input.
double longestStall(int duration)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    return longest / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Scrolls the list from top to bottom a page at a time, painting each step; returns
// the median and the longest step.
std::pair<double, double> scrollThrough(QListView *list)
{
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(0);
    std::vector<double> steps;
    const int stride = std::max(bar->pageStep(), (bar->maximum() + 199) / 200);
    for (int value = 0; value <= bar->maximum() && steps.size() < 200; value += stride) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        list->viewport()->repaint();
        steps.push_back(ms(timer));
    }
    return {median(steps), steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end())};
}

int runFloor(const QString &path, long rssBefore)
{
    QElapsedTimer timer;
    timer.start();
    QMainWindow window;
    auto *list = new QListWidget;
    list->setUniformItemSizes(true); // as the main window's list
    window.setCentralWidget(list);
    window.resize(307, 440);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    list->addItems(lines);
    window.show();
    waitForPaint(list->viewport());
    const double loadShow = ms(timer);
    const double stall = longestStall(1000);
    const auto [scrollMedian, scrollMax] = scrollThrough(list);
    std::printf("entries=%d load_show_ms=%.1f stall_ms=%.1f scroll_step_ms=%.2f scroll_max_ms=%.2f "
                "rss_delta_kib=%ld\n",
                list->count(), loadShow, stall, scrollMedian, scrollMax, residentKib() - rssBefore);
    return 0;
}

// The real main window with the real player, loaded and shown: how long the load took,
// and how long from creating the window until its list was first painted.
struct ShownForm
{
    std::unique_ptr<Form1> form;
    double loadMs = 0;
    double loadShowMs = 0;
};

std::optional<ShownForm> showForm()
{
    MpvPlayer::Created created = MpvPlayer::create();
    if (!created.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error));
        return std::nullopt;
    }
    ShownForm shown;
    QElapsedTimer timer;
    timer.start();
    shown.form = std::make_unique<Form1>(std::move(created.player));
    QElapsedTimer loadTimer;
    loadTimer.start();
    shown.form->load();
    shown.loadMs = ms(loadTimer);
    shown.form->show();
    waitForPaint(shown.form->list()->viewport());
    shown.loadShowMs = ms(timer);
    return shown;
}

int runTavrin(long rssBefore)
{
    std::optional<ShownForm> shown = showForm();
    if (!shown)
        return 1;
    Form1 &form = *shown->form;
    QListView *list = form.list();
    const double load = shown->loadMs;
    const double loadShow = shown->loadShowMs;
    QElapsedTimer timer; // for the steps that follow
    const double stall = longestStall(1000);
    const long rssShown = residentKib() - rssBefore;
    const int entries = form.playlist()->rowCount();

    const auto [scrollMedian, scrollMax] = scrollThrough(list);

    // Every other entry selected: 50,000 separate runs out of 100,000.
    QItemSelection scattered;
    for (int row = 0; row < entries; row += 2)
        scattered.select(form.playlist()->index(row), form.playlist()->index(row));
    timer.restart();
    list->selectionModel()->select(scattered, QItemSelectionModel::ClearAndSelect);
    list->viewport()->repaint();
    const double selectScattered = ms(timer);

    timer.restart();
    list->selectAll();
    list->viewport()->repaint();
    const double selectAll = ms(timer);

    // A click on one entry: the whole selection gives way to it.
    list->selectionModel()->select(scattered, QItemSelectionModel::ClearAndSelect);
    timer.restart();
    list->selectionModel()->setCurrentIndex(form.playlist()->index(entries / 2),
                                            QItemSelectionModel::ClearAndSelect);
    list->viewport()->repaint();
    const double selectOne = ms(timer);

    timer.restart();
    form.unload(false);
    const double save = ms(timer);

    // 删除 with the scattered selection, through the menu item as Del would.
    list->selectionModel()->select(scattered, QItemSelectionModel::ClearAndSelect);
    QAction *remove = nullptr;
    for (QAction *action : form.findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("删除"))
            remove = action;
    }
    timer.restart();
    if (remove)
        remove->trigger();
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    const double removeMs = ms(timer);
    const int removed = entries - form.playlist()->rowCount();

    std::printf("entries=%d load_ms=%.1f load_show_ms=%.1f stall_ms=%.1f rss_delta_kib=%ld "
                "scroll_step_ms=%.2f scroll_max_ms=%.2f select_scattered_ms=%.1f select_all_ms=%.1f "
                "select_one_ms=%.1f save_ms=%.1f remove_ms=%.1f removed=%d\n",
                entries, load, loadShow, stall, rssShown, scrollMedian, scrollMax, selectScattered,
                selectAll, selectOne, save, removeMs, removed);
    return 0;
}

void copySmaps(const QByteArray &to)
{
    if (to.isEmpty())
        return;
    // Read, not copied: the kernel reports the file as empty.
    QFile from(QStringLiteral("/proc/self/smaps"));
    QFile copy(QString::fromLocal8Bit(to));
    if (from.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        copy.write(from.readAll());
}

// Plays MEDIA_FILE as the only entry, started with Enter on the list as a user would,
// and prints the resident memory 3 s later. With no media, only loads libmpv instead of
// playing: the floor of the memory while playing, as far as the program cannot choose.
int runPlaying(const QString &media, const MpvPlayer::Options &options)
{
    const QByteArray smaps = qgetenv("BENCH_SMAPS");
    QFile playlist(QStringLiteral("ridir29.rbm"));
    if (!playlist.open(QIODevice::WriteOnly) || playlist.write(QFile::encodeName(media) + "\r\n") < 0)
        return 1;
    playlist.close();
    MpvPlayer::Created created = MpvPlayer::create(options);
    if (!created.ok())
        return 1;
    MpvPlayer *player = created.player.get();
    Form1 form(std::move(created.player));
    form.load();
    form.show();
    waitForPaint(form.list()->viewport());
    const long idle = residentKib();
    if (!smaps.isEmpty())
        copySmaps(smaps + ".idle");
    if (media.isEmpty()) {
        const bool loaded = MpvLibrary::load(MpvPlayer::DefaultLibrary).ok();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        const long rss = residentKib();
        copySmaps(smaps);
        std::printf("idle_rss_kib=%ld playing_rss_kib=%ld loaded=%d\n", idle, rss, int(loaded));
        return loaded ? 0 : 1;
    }
    bool loaded = false;
    QObject::connect(player, &MpvPlayer::mediaLoaded, [&] { loaded = true; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form.list(), &enter);
    // BENCH_HOLD_MS keeps it playing longer, for measuring it from outside meanwhile.
    const int hold = qEnvironmentVariableIsSet("BENCH_HOLD_MS") ? qEnvironmentVariableIntValue("BENCH_HOLD_MS") : 3000;
    QEventLoop loop;
    QTimer::singleShot(hold, &loop, &QEventLoop::quit);
    loop.exec();
    const long playing = residentKib();
    copySmaps(smaps);
    std::printf("idle_rss_kib=%ld playing_rss_kib=%ld loaded=%d\n", idle, playing, int(loaded));
    return loaded ? 0 : 1;
}


// A playlist with one entry megabytes long: the time to the first window, the longest
// stall of the event loop after it, while a click on that entry is handled, and while
// the caption is set to it (as playing it does), and the memory then.
int runLongEntry(long rssBefore)
{
    std::optional<ShownForm> shown = showForm();
    if (!shown)
        return 1;
    Form1 &form = *shown->form;
    QListView *list = form.list();
    const double load = shown->loadMs;
    const double loadShow = shown->loadShowMs;
    QElapsedTimer timer; // for the steps that follow
    const double stall = longestStall(500);

    const QStringList &entries = form.playlist()->entries();
    const auto longest = std::max_element(entries.begin(), entries.end(),
                                          [](const QString &a, const QString &b) { return a.size() < b.size(); });
    if (longest == entries.end())
        return 1;
    const QModelIndex index = form.playlist()->index(int(longest - entries.begin()));
    list->scrollTo(index);
    longestStall(100);
    // A click as the window system delivers it: queued, then handled by the event loop.
    const QPoint at = list->visualRect(index).center();
    const QPoint global = list->viewport()->mapToGlobal(at);
    QCoreApplication::postEvent(list->viewport(), new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                                  Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(list->viewport(), new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    timer.restart();
    const double clickStall = longestStall(1000);
    const bool clicked = list->currentIndex() == index;

    setExactWindowTitle(&form, *longest);
    const double captionStall = longestStall(500);

    std::printf("entry_chars=%lld load_ms=%.1f load_show_ms=%.1f stall_ms=%.1f click_stall_ms=%.1f clicked=%d "
                "caption_stall_ms=%.1f rss_delta_kib=%ld peak_rss_kib=%ld\n",
                static_cast<long long>(longest->size()), load, loadShow, stall, clickStall, int(clicked), captionStall,
                residentKib() - rssBefore, statusKib("VmHWM:"));
    return clicked ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3 || (argc > 3 && qstrcmp(argv[1], "playing") != 0)) {
        std::fprintf(stderr, "usage: %s tavrin|floor|longentry PLAYLIST_FILE | playing MEDIA_FILE [mpv option=value ...]\n",
                     argv[0]);
        return 2;
    }
    const long rssBefore = residentKib();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("floor"))
        return runFloor(path, rssBefore);
    if (mode == QLatin1String("playing")) {
        MpvPlayer::Options options;
        for (int i = 3; i < argc; ++i) {
            const QByteArray option(argv[i]);
            options.append({option.left(option.indexOf('=')), option.mid(option.indexOf('=') + 1)});
        }
        return runPlaying(path, options);
    }
    // The window reads the playlist of the current directory.
    const QString here = QStringLiteral("ridir29.rbm");
    QFile::remove(here);
    if (!QFile::copy(path, here)) {
        std::fprintf(stderr, "cannot copy %s to the current directory\n", argv[2]);
        return 1;
    }
    return mode == QLatin1String("longentry") ? runLongEntry(rssBefore) : runTavrin(rssBefore);
}
