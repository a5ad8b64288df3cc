// Files, folders and URLs dropped on the window from a file manager or a browser, as
// playlist entries: what 加入列表 would append for each, in the order given.
#pragma once

#include "backgroundjob.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

class QMimeData;
class QProgressDialog;

namespace PlaylistDrop {

// The items a drop carries, as their text: the lines of its text/uri-list, or else the
// lines of its plain text that are URLs ("https://…", "file:///…"). Kept as text, not as
// QUrl, which rewrites what it parses ("fd://0" becomes "fd://0.0.0.0", a broken "%zz"
// becomes "%25zz") and so would not add what the command line adds. Empty when it
// carries nothing to add.
QStringList droppedItems(const QMimeData &data);

// Above this many entries, the user is asked before they are added.
inline constexpr qsizetype AskAbove = 10000;

struct Entries
{
    QStringList entries; // to append, in order
    QStringList refused; // names the playlist cannot take (PlaylistEntry's rule)
    QStringList notMedia; // files in dropped folders that are not media (MediaTypes), left out
    QStringList errors;  // folders that could not be read, with why, in Chinese
    bool cancelled = false; // the listing was stopped: nothing is to be added
};

// What each item means on the command line (PlaylistEntry::fromArgument): a local file,
// its path, whatever it is; a local folder, the media files in it (MediaTypes) and then
// in its subfolders, each folder's in the order a file manager shows them, recursively,
// hidden ones (".name") and the system's volumes mounted inside it (/proc, /sys… under
// "/") left out; any other URL
// (a file:// one on another host included), its text as given. Runs on a worker: when
// given, `cancelled` stops it part way (the result then says so) and `found` counts the
// entries found so far.
Entries entriesFor(const QStringList &items, const std::atomic<bool> *cancelled = nullptr,
                   std::atomic<qsizetype> *found = nullptr);

// What to tell the user about what was left out; empty when nothing was.
QString report(const Entries &entries);

// Lists dropped items on a worker, one drop after the other in the order they came, and
// hands on what each gives. While a listing takes longer than a moment, a small window
// shows how many files were found, with a button (and Esc) that cancels it.
class Listing : public QObject
{
    Q_OBJECT
public:
    // The progress window belongs to `window`.
    explicit Listing(QWidget *window);
    ~Listing() override;

    // Queues a drop.
    void list(const QStringList &items);
    // Stops the listing in flight and forgets the queued drops.
    void cancel();
    // A drop is being listed or waits.
    bool isBusy() const { return job.isRunning() || !queued.isEmpty(); }
    // The progress window, once it was made.
    QProgressDialog *progressWindow() const { return progress; }
    // How long a listing runs before the progress window shows.
    void setProgressDelay(int ms) { progressDelay.setInterval(ms); }

signals:
    // What a drop gives, on this object's thread; not sent for a cancelled one.
    void listed(const PlaylistDrop::Entries &entries);

private:
    void next();
    void showProgress();
    void updateProgress();

    QWidget *window;
    BackgroundJob job;
    QList<QStringList> queued;
    bool handingOn = false; // inside `listed`, which may ask the user (a nested event loop)
    std::shared_ptr<std::atomic<qsizetype>> found; // by the listing in flight
    QTimer progressDelay; // a quick listing shows no window
    QTimer progressTick;  // the count of files found, updated
    QProgressDialog *progress = nullptr;
};

// Takes drops on the widgets it is installed on (the list's viewport, the player area)
// and hands on what they carry.
class Target : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Makes `widget` accept drops and handles them here.
    void watch(QWidget *widget);

signals:
    void dropped(const QStringList &items);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace PlaylistDrop
