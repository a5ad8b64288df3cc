// Times drops of folders on the real main window with a test double for the player
// (offscreen unless a platform is given), and the picker opening on the same folders:
// the longest stall of the window's event loop from the drop until the files are in
// the list and it has been drawn, and the GUI thread's own processor time within that
// stall, beside the longest stall of the idle loop just before (the machine's own noise). The question asked above 10,000 files is answered
// "继续" at once.
// Usage: bench_drop [-platform xcb] FOLDER...   (bench/drop.sh makes the folders)
#include "fakeplayer.h"
#include "form1.h"
#include "heartbeat.h"
#include "op.h"
#include "playlistdrop.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListView>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Runs the event loop for `ms` more: the list lays out and draws what was added.
void settle(const Heartbeat &heartbeat, double ms)
{
    const double until = heartbeat.elapsedMs() + ms;
    while (heartbeat.elapsedMs() < until)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void dropOn(Form1 &form, const QString &folder)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    QWidget *on = form.list()->viewport();
    QDragEnterEvent enter(on->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &enter);
    QDropEvent drop(on->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &drop);
}

void benchDrop(const QString &folder)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const std::unique_ptr<Form1> created = TestSupport::makeForm(std::make_unique<FakePlayer>());
    Form1 &form = *created;
    QString told;
    form.warn = [&told](const QString &text) { told = text; };
    int asked = 0;
    form.confirm = [&asked](const QString &) {
        ++asked;
        return true;
    };
    form.load();
    form.show();
    QApplication::processEvents();

    const double idle = idleStall(1000);
    Heartbeat heartbeat;
    dropOn(form, folder);
    while (form.dropListing()->isBusy())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double listedMs = heartbeat.elapsedMs();
    settle(heartbeat, 500);
    std::printf("drop of %s: %lld entries added in %.0f ms (asked %d time(s), %d lines told)\n"
                "  longest window stall %.1f ms, GUI thread busy %.1f ms of it   (idle floor, same run: %.1f ms)\n",
                qPrintable(folder), qlonglong(form.playlist()->rowCount()), listedMs, asked,
                told.isEmpty() ? 0 : int(told.count(u'\n')) + 1, heartbeat.longestGapMs(),
                heartbeat.longestGapCpuMs(), idle);
    std::fflush(stdout);
    form.unload(false);
    QDir::setCurrent(previous);
}

void benchPicker(const QString &folder)
{
    op picker({Volume{QStringLiteral("/"), {}, {}, QStringLiteral("ext4"), true}});
    picker.show();
    while (picker.isListing())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double idle = idleStall(1000);
    Heartbeat heartbeat;
    picker.setFolder(folder);
    while (picker.isListing())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double listedMs = heartbeat.elapsedMs();
    settle(heartbeat, 500);
    std::printf("picker on %s: %lld files listed in %.0f ms\n"
                "  longest window stall %.1f ms, GUI thread busy %.1f ms of it   (idle floor, same run: %.1f ms)\n",
                qPrintable(folder), qlonglong(picker.fileNames().size()), listedMs, heartbeat.longestGapMs(),
                heartbeat.longestGapCpuMs(), idle);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList folders = app.arguments().mid(1);
    if (folders.isEmpty()) {
        std::fprintf(stderr, "usage: bench_drop [-platform xcb] FOLDER...\n");
        return 2;
    }
    for (const QString &folder : folders)
        benchDrop(QFileInfo(folder).absoluteFilePath());
    for (const QString &folder : folders)
        benchPicker(QFileInfo(folder).absoluteFilePath());
    return 0;
}
