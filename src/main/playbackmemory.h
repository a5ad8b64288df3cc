// Keeps "where I was" between runs: the entry that played last, the position in each
// long medium left in the middle, the volume and mute, the play mode (see
// PlaybackStateFile). It
// follows the player and the list, and writes the state files on a worker thread a
// few seconds after a change while playing, at once when playback stops, and for the
// last time at exit (finish()).
#pragma once

#include "playbackstate.h"

#include <QObject>
#include <QString>
#include <QTimer>

class Player;
class PlaylistModel;
class QThread;

class PlaybackMemory : public QObject
{
    Q_OBJECT
public:
    // How long after a change the state is written: a kill loses at most this much.
    static constexpr int SaveDelayMs = 3000;

    PlaybackMemory(Player *player, PlaylistModel *model, QObject *parent = nullptr);
    // Waits for a write in flight.
    ~PlaybackMemory() override;

    // Reads what was kept for the playlist whose state file is `playlistPath` and the
    // user's (`playerPath`, `modePath`; empty paths: nothing kept there), gives the
    // player its volume and mute, and marks the entry that played last in the list,
    // which must hold what was loaded. Returns that entry's row, -1 when there is none.
    // Nothing is written until something changes.
    int load(const QString &playlistPath, const QString &playerPath, const QString &modePath = QString());

    // The play mode kept (顺序 when none was), and a new one to keep.
    PlayMode playMode() const { return playerState.mode.value_or(PlayMode::InOrder); }
    void setPlayMode(PlayMode mode);

    // Where `entry` starts when it is played now: its kept position, or 0.
    double startPosition(const QString &entry) const { return kept.positionOf(entry); }
    // An entry has been handed to the player (its row is the model's playing row).
    void entryStarted(const QString &entry);

    // Writes for the last time, on the calling thread, what changed; nothing after.
    void finish();

    const PlaybackState &playlistState() const { return kept; }

signals:
    // A write finished (successful or not): for tests and measurements.
    void saveFinished();

private:
    struct Snapshot
    {
        QString playlistPath;
        PlaybackState playlist; // empty path: not written
        QString playerPath;
        PlaybackState player;
        QString modePath; // empty: not written
        PlaybackState mode;
        QStringList entries; // to drop positions of entries no longer there
    };

    void sampled();
    void takeCurrentPosition();
    void changed(bool playlistChanged);
    void saveSoon();
    Snapshot snapshot();
    void saveInBackground();
    struct Errors
    {
        QString playlist;
        QString player;
        QString mode;
    };
    static void write(const Snapshot &snapshot, Errors *errors);
    void report(const QString &path, const QString &error, bool *reported);
    void waitForWorker();

    Player *player;
    PlaylistModel *model;
    QString playlistPath;
    QString playerPath;
    QString modePath;
    PlaybackState kept;        // the playlist's: last entry and positions
    PlaybackState playerState; // the user's: volume and mute, and the mode (in a file of its own)
    bool playlistDirty = false;
    bool playerDirty = false;
    bool modeDirty = false;
    bool finished = false;

    // The entry playing now, and its last position and duration once its media has
    // loaded: reports before that still belong to the source before.
    QString current;
    bool currentLoaded = false;
    double currentSeconds = 0;
    double currentDuration = 0;
    bool currentKept = false; // it has a kept position (to move on or to forget)

    QTimer timer;
    QThread *worker = nullptr; // the write in flight, if any; one at a time
    bool playlistErrorReported = false;
    bool playerErrorReported = false;
    bool modeErrorReported = false;
};
