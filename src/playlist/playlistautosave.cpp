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
    // Every way the model tells its views of a change; removals come as a layout change.
    connect(model, &QAbstractItemModel::rowsInserted, this, &PlaylistAutosave::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &PlaylistAutosave::changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, &PlaylistAutosave::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &PlaylistAutosave::changed);
    connect(model, &QAbstractItemModel::dataChanged, this, &PlaylistAutosave::changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, &PlaylistAutosave::changed);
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
    // A copy of the list costs a reference count (implicit sharing); the model detaches
    // at its next change while the worker reads this one.
    const QStringList entries = model->entries();
    const QString path = PlaylistFile::currentPath();
    const quint64 current = ++generation;
    auto error = std::make_shared<QString>();
    worker = QThread::create([path, entries, error] { *error = PlaylistFile::save(path, entries).error; });
    // Queued to this object's (the GUI) thread: finished is emitted on the worker.
    connect(worker, &QThread::finished, this, [this, current, path, error] { finished(current, path, *error); });
    worker->start();
}

void PlaylistAutosave::finished(quint64 finishedGeneration, const QString &path, const QString &error)
{
    if (finishedGeneration != generation || !worker)
        return; // stopped meanwhile: that save no longer counts
    waitForWorker();
    if (!error.isEmpty()) {
        qCWarning(lcPlaylist) << "cannot save the playlist after a change" << path << error;
        if (!failureReported) {
            failureReported = true;
            emit saveFailed(path, error);
        }
    } else {
        failureReported = false;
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
