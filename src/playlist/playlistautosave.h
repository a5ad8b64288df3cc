// Saves the playlist shortly after each change, so that a crash, a kill or a lost
// display keeps the edits made since the start. The file is encoded and written on a
// worker thread: saving a long playlist must not stall the window.
#pragma once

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
    // A save failed; said once until a save succeeds again.
    void saveFailed(const QString &path, const QString &error);
    // A save finished (successful or not): for tests and measurements.
    void saveFinished();

private:
    void changed();
    void saveNow();
    void finished(quint64 generation, const QString &path, const QString &error);
    void waitForWorker();

    const PlaylistModel *model;
    QTimer timer;
    QThread *worker = nullptr; // the save in flight, if any; one at a time
    quint64 generation = 0;    // tells a stale finish (after stop) from the current one
    bool watching = false;
    bool dirty = false;           // changed since the last snapshot
    bool failureReported = false; // the last save failed and the user was told
};
