// Saves the playlist shortly after each change of its entries, so that a crash, a kill or
// a lost display keeps the edits made since the start; playing an entry changes nothing
// the file holds and saves nothing. The file is encoded and written on a worker thread:
// saving a long playlist must not stall the window.
#pragma once

#include "playlistfile.h"

#include <QObject>
#include <QString>
#include <QTimer>

class PlaylistModel;
class QThread;

class PlaylistAutosave : public QObject
{
    Q_OBJECT
public:
    // How long after the first change of a burst the list is taken and saved; the
    // changes that come meanwhile go into the same save.
    static constexpr int DelayMs = 500;

    explicit PlaylistAutosave(const PlaylistModel *model, QObject *parent = nullptr);
    // Waits for a save in flight.
    ~PlaylistAutosave() override;

    // Starts saving after changes (once the list holds what was loaded).
    void start();
    // Stops for good, waiting for a save in flight; what it did is of no interest to a
    // caller that saves for the last time right after.
    void stop();

    // A change is waiting to be saved or being saved.
    bool isBusy() const;

signals:
    // A save failed, with why and whether the previous file is still whole; said once
    // until a save succeeds again (and once more if a later one leaves the file cut short).
    void saveFailed(const QString &path, const PlaylistFile::SaveResult &result);
    // A save finished (successful or not): for tests and measurements.
    void saveFinished();

private:
    void changed();
    void saveNow();
    void finished(quint64 generation, const QString &path, const PlaylistFile::SaveResult &result);
    void waitForWorker();

    const PlaylistModel *model;
    QTimer timer;
    QThread *worker = nullptr; // the save in flight, if any; one at a time
    quint64 generation = 0;    // tells a stale finish (after stop) from the current one
    bool watching = false;
    bool dirty = false;           // changed since the last snapshot
    // The worst failure the user was told of since the last save that succeeded.
    enum class Failure { None, FileKept, FileCut };
    Failure failureReported = Failure::None;
};
