#include "playlistautosave.h"

#include "playlistfile.h"
#include "playlistmodel.h"

#include <QLoggingCategory>
#include <QThread>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcPlaylist)

PlaylistAutosave::PlaylistAutosave(const PlaylistModel *model, QObject *parent)
    : QObject(parent)
    , model(model)
{
    timer.setSingleShot(true);
    timer.setInterval(DelayMs);
    connect(&timer, &QTimer::timeout, this, &PlaylistAutosave::saveNow);
}

PlaylistAutosave::~PlaylistAutosave()
{
    waitForWorker();
}

void PlaylistAutosave::start()
{
    if (watching)
        return;
    watching = true;
    // The entries only: the playing mark moves at every play and advance, and a save
    // then would rewrite the file for nothing (and, with a read-only playlist, tell the
    // user it failed although nothing was edited).
    connect(model, &PlaylistModel::entriesChanged, this, &PlaylistAutosave::changed);
}

void PlaylistAutosave::stop()
{
    watching = false;
    disconnect(model, nullptr, this, nullptr);
    timer.stop();
    dirty = false;
    waitForWorker();
}

bool PlaylistAutosave::isBusy() const
{
    return dirty || worker;
}

void PlaylistAutosave::changed()
{
    dirty = true;
    // While a save is in flight, its end starts the next one.
    if (!worker && !timer.isActive())
        timer.start();
}

void PlaylistAutosave::saveNow()
{
    if (!watching || worker)
        return;
    dirty = false;
    // A copy of the list, and of the lines kept for its entries, costs a reference count
    // each (implicit sharing); the model detaches at its next change while the worker
    // reads these.
    const QStringList entries = model->entries();
    const QList<QByteArray> keptLines = model->keptLines();
    const QString path = PlaylistFile::currentPath();
    const quint64 current = ++generation;
    auto result = std::make_shared<PlaylistFile::SaveResult>();
    worker = QThread::create(
        [path, entries, keptLines, result] { *result = PlaylistFile::save(path, entries, keptLines); });
    // Queued to this object's (the GUI) thread: finished is emitted on the worker.
    connect(worker, &QThread::finished, this, [this, current, path, result] { finished(current, path, *result); });
    worker->start();
}

void PlaylistAutosave::finished(quint64 finishedGeneration, const QString &path, const PlaylistFile::SaveResult &result)
{
    if (finishedGeneration != generation || !worker)
        return; // stopped meanwhile: that save no longer counts
    waitForWorker();
    if (!result.ok()) {
        qCWarning(lcPlaylist) << "cannot save the playlist after a change" << path << result.error
                              << (result.previousKept ? "(previous file kept)" : "(previous file may be cut short)");
        // A file found cut short is news even after a failure that kept it whole.
        const Failure now = result.previousKept ? Failure::FileKept : Failure::FileCut;
        if (now > failureReported) {
            failureReported = now;
            emit saveFailed(path, result);
        }
    } else {
        failureReported = Failure::None;
    }
    emit saveFinished();
    if (dirty && watching)
        timer.start();
}

void PlaylistAutosave::waitForWorker()
{
    if (!worker)
        return;
    worker->wait();
    delete worker;
    worker = nullptr;
    ++generation;
}
