#include "playbackmemory.h"

#include "player.h"
#include "playlistmodel.h"

#include <QLoggingCategory>
#include <QThread>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcState)

PlaybackMemory::PlaybackMemory(Player *player, PlaylistModel *model, QObject *parent)
    : QObject(parent)
    , player(player)
    , model(model)
{
    timer.setSingleShot(true);
    timer.setInterval(SaveDelayMs);
    connect(&timer, &QTimer::timeout, this, &PlaybackMemory::saveInBackground);
    // Played to its end: the next play starts at 0. Connected here, before the sequencer
    // moves on to the next entry at the same notification (the main window makes this
    // object first): slots run in the order they were connected.
    connect(player, &Player::endOfStream, this, [this] {
        if (current.isEmpty())
            return;
        kept.setPosition(current, 0);
        currentKept = false;
        currentLoaded = false;
        changed(true);
    });
}

PlaybackMemory::~PlaybackMemory()
{
    waitForWorker();
}

int PlaybackMemory::load(const QString &playlistFile, const QString &playerFile, const QString &modeFile)
{
    playlistPath = playlistFile;
    playerPath = playerFile;
    modePath = modeFile;
    // One line in the log for a file that is not used, and no more: it is replaced at
    // the next write, and what it held is lost as if the folder had been deleted.
    const auto read = [](const QString &path) {
        PlaybackStateFile::LoadResult loaded = PlaybackStateFile::load(path);
        if (!loaded.error.isEmpty())
            qCWarning(lcState) << "ignoring the kept state" << path << loaded.error;
        return loaded.state;
    };
    kept = read(playlistPath);
    kept.volume = -1; // these live in the user's files alone
    kept.muted = -1;
    kept.mode.reset();
    const PlaybackState user = read(playerPath);
    playerState.volume = user.volume;
    playerState.muted = user.muted;
    playerState.mode = read(modePath).mode;

    // Before the window shows: the control bar has them from its first frame.
    if (playerState.volume >= 0)
        player->setVolume(playerState.volume);
    if (playerState.muted >= 0)
        player->setMuted(playerState.muted != 0);

    // The entry is found by its text where it was; else, moved by edits, its first
    // copy; else (deleted) there is none.
    int row = -1;
    if (kept.lastRow >= 0) {
        const QStringList &entries = model->entries();
        row = kept.lastRow < entries.size() && entries.at(kept.lastRow) == kept.lastEntry
                  ? kept.lastRow
                  : int(entries.indexOf(kept.lastEntry));
    }
    model->setLastPlayedRow(row);

    // From here on, what changes is written.
    connect(player, &Player::volumeChanged, this, [this](double volume) {
        if (playerState.volume == volume)
            return;
        playerState.volume = volume;
        changed(false);
    });
    connect(player, &Player::mutedChanged, this, [this](bool muted) {
        if (playerState.muted == int(muted))
            return;
        playerState.muted = muted ? 1 : 0;
        changed(false);
    });
    connect(player, &Player::mediaLoaded, this, [this] {
        currentLoaded = true;
        sampled();
    });
    connect(player, &Player::positionChanged, this, &PlaybackMemory::sampled);
    connect(player, &Player::durationChanged, this, &PlaybackMemory::sampled);
    // Stopped (or failed): what was reached is written now.
    connect(player, &Player::activeChanged, this, [this](bool active) {
        if (active)
            return;
        takeCurrentPosition();
        currentLoaded = false;
        if ((playlistDirty || playerDirty || modeDirty) && !finished) {
            timer.stop();
            saveInBackground();
        }
    });
    return row;
}

void PlaybackMemory::setPlayMode(PlayMode mode)
{
    if (playerState.mode == mode)
        return;
    playerState.mode = mode;
    modeDirty = true;
    if (!finished && !timer.isActive() && !worker)
        timer.start();
}

void PlaybackMemory::entryStarted(const QString &entry)
{
    takeCurrentPosition(); // of the entry before
    current = entry;
    currentLoaded = false;
    currentSeconds = 0;
    currentDuration = 0;
    currentKept = kept.positionOf(entry) > 0;
    kept.lastEntry = entry;
    kept.lastRow = model->playingRow();
    changed(true);
}

void PlaybackMemory::sampled()
{
    if (!currentLoaded || current.isEmpty())
        return;
    currentSeconds = player->position();
    currentDuration = player->duration();
    // A song, or the first seconds of a film: nothing to keep, nothing to forget, and
    // nothing to write every few seconds.
    if (!currentKept && !PlaybackStateFile::keepsPosition(currentSeconds, currentDuration))
        return;
    changed(true);
}

// The current entry's last reported position, kept or forgotten by the rule.
void PlaybackMemory::takeCurrentPosition()
{
    if (current.isEmpty() || !currentLoaded || currentDuration <= 0)
        return;
    currentKept = PlaybackStateFile::keepsPosition(currentSeconds, currentDuration);
    kept.setPosition(current, currentKept ? currentSeconds : 0);
}

void PlaybackMemory::changed(bool playlistChanged)
{
    if (playlistChanged)
        playlistDirty = true;
    else
        playerDirty = true;
    if (!finished && !timer.isActive() && !worker)
        timer.start();
}

PlaybackMemory::Snapshot PlaybackMemory::snapshot()
{
    takeCurrentPosition();
    Snapshot taken;
    if (playlistDirty) {
        taken.playlistPath = playlistPath;
        taken.playlist = kept;
        // A copy of the list costs a reference count (implicit sharing).
        taken.entries = model->entries();
    }
    if (playerDirty) {
        taken.playerPath = playerPath;
        taken.player = playerState;
        taken.player.mode.reset(); // in its own file: see PlaybackStateFile
    }
    if (modeDirty) {
        taken.modePath = modePath;
        taken.mode.mode = playerState.mode;
    }
    playlistDirty = false;
    playerDirty = false;
    modeDirty = false;
    return taken;
}

void PlaybackMemory::write(const Snapshot &snapshot, Errors *errors)
{
    if (!snapshot.playlistPath.isEmpty()) {
        PlaybackState state = snapshot.playlist;
        PlaybackStateFile::prune(state, snapshot.entries);
        errors->playlist = PlaybackStateFile::save(snapshot.playlistPath, state);
    }
    if (!snapshot.playerPath.isEmpty())
        errors->player = PlaybackStateFile::save(snapshot.playerPath, snapshot.player);
    if (!snapshot.modePath.isEmpty())
        errors->mode = PlaybackStateFile::save(snapshot.modePath, snapshot.mode);
}

void PlaybackMemory::saveInBackground()
{
    if (finished || worker || !(playlistDirty || playerDirty || modeDirty))
        return;
    auto taken = std::make_shared<const Snapshot>(snapshot());
    auto errors = std::make_shared<Errors>();
    // The worker reads only its own copies; its results come back to this (the GUI)
    // thread through the queued finished connection.
    worker = QThread::create([taken, errors] { write(*taken, errors.get()); });
    connect(worker, &QThread::finished, this, [this, taken, errors] {
        if (!worker)
            return; // finish() waited for it already
        waitForWorker();
        report(taken->playlistPath, errors->playlist, &playlistErrorReported);
        report(taken->playerPath, errors->player, &playerErrorReported);
        report(taken->modePath, errors->mode, &modeErrorReported);
        emit saveFinished();
        if ((playlistDirty || playerDirty || modeDirty) && !finished && !timer.isActive())
            timer.start();
    });
    worker->start();
}

void PlaybackMemory::finish()
{
    if (finished)
        return;
    timer.stop();
    waitForWorker();
    finished = true;
    const Snapshot taken = snapshot();
    Errors errors;
    write(taken, &errors);
    report(taken.playlistPath, errors.playlist, &playlistErrorReported);
    report(taken.playerPath, errors.player, &playerErrorReported);
    report(taken.modePath, errors.mode, &modeErrorReported);
}

// A state that cannot be written is said in the log, once until a write succeeds: it
// costs the user nothing of today's program, and no dialog interrupts playback for it.
void PlaybackMemory::report(const QString &path, const QString &error, bool *reported)
{
    if (path.isEmpty())
        return;
    if (error.isEmpty()) {
        *reported = false;
        return;
    }
    if (!*reported)
        qCWarning(lcState) << "cannot keep the playback state" << path << error;
    *reported = true;
}

void PlaybackMemory::waitForWorker()
{
    if (!worker)
        return;
    worker->wait();
    delete worker;
    worker = nullptr;
}
