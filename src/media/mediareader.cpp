#include "mediareader.h"

#include "mediacache.h"
#include "mediaprobe.h"
#include "pathbytes.h"
#include "safefile.h"
#include "xdgfolders.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <deque>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMedia, "tavrin.media", QtInfoMsg)

namespace {

// Results go back at most this often, or when this many are waiting: the list repaints
// once per batch, not once per file.
constexpr qint64 BatchMs = 100;
constexpr qsizetype BatchSize = 512;
// While the queue stays busy, the cache is written this often: a crash loses at most
// this much reading.
constexpr qint64 SaveEveryMs = 30000;
// How long the owner waits for a worker that is stopping.
constexpr int StopWaitMs = 2000;

// A list of entries to read, from `next` on; or one entry whose cover is asked for.
struct Job
{
    QStringList entries;
    qsizetype next = 0;
    bool cover = false;
};

} // namespace

// What the owner and the worker share, under `mutex`: the queue and the flags. The worker
// holds its own reference, so a worker left behind at the end never reads freed memory.
struct MediaReader::Shared
{
    QMutex mutex;
    QWaitCondition wake;  // work queued, or stop
    QWaitCondition ended; // the worker has finished
    std::deque<Job> jobs;
    bool stopping = false;
    bool finished = false;
    QString cacheFolder;
    MediaReader::LocalFile localFile;
    MediaReader *owner = nullptr; // signals are queued to it while !stopping
    std::thread thread;
};

namespace {

class Worker
{
public:
    explicit Worker(std::shared_ptr<MediaReader::Shared> shared) : shared(std::move(shared)) {}

    void run();

private:
    struct Kept
    {
        MediaCache::Record record;
        qint64 used = 0; // higher: used more recently
    };

    void loadCache();
    void saveCache();
    MediaInfo readOne(const QString &path);
    QString coverFile(const QString &path);
    // Queues `post` to the owner, unless it is going (call with the mutex held).
    template<typename Post>
    void deliver(Post post);
    void flushResults();
    QString intern(const QString &text);

    std::shared_ptr<MediaReader::Shared> shared;
    QString cacheFile;
    QString covers;
    QHash<QByteArray, Kept> cache;
    qint64 clock = 0;
    bool dirty = false;
    QList<MediaReader::Result> batch;
    QElapsedTimer sinceDelivered;
    QElapsedTimer sinceSaved;
    QHash<QString, QString> pool; // artists and albums, one copy of each text
};

template<typename Post>
void Worker::deliver(Post post)
{
    if (shared->stopping || !shared->owner)
        return;
    // Crossing to the owner's thread: the call runs there, from its event loop; should
    // the owner go first, Qt drops the call with it (its destructor sets `stopping`
    // under the mutex held here, before it is gone).
    QMetaObject::invokeMethod(shared->owner, std::move(post), Qt::QueuedConnection);
}

void Worker::flushResults()
{
    sinceDelivered.start();
    if (batch.isEmpty())
        return;
    QMutexLocker lock(&shared->mutex);
    MediaReader *owner = shared->owner;
    deliver([owner, results = std::exchange(batch, {})] { emit owner->mediaRead(results); });
}

QString Worker::intern(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Bounded: a library of many artists keeps only the most recent ones shared.
    if (pool.size() > 20000)
        pool.clear();
    const auto found = pool.constFind(text);
    if (found != pool.cend())
        return *found;
    pool.insert(text, text);
    return text;
}

void Worker::loadCache()
{
    const QString folder = shared->cacheFolder;
    cacheFile = MediaCache::filePath(folder);
    covers = MediaCache::coverFolder(folder);
    const MediaCache::LoadResult loaded = MediaCache::load(cacheFile);
    if (!loaded.error.isEmpty())
        qCInfo(lcMedia) << "ignoring the media cache" << cacheFile << loaded.error;
    cache.reserve(loaded.records.size());
    // Oldest last: the file's order is the order of use.
    qint64 used = -loaded.records.size();
    for (auto it = loaded.records.crbegin(); it != loaded.records.crend(); ++it)
        cache.insert(it->path, {*it, used++});
}

void Worker::saveCache()
{
    sinceSaved.start();
    if (!dirty || cacheFile.isEmpty())
        return;
    dirty = false;
    QList<const Kept *> order;
    order.reserve(cache.size());
    for (const Kept &kept : std::as_const(cache))
        order.append(&kept);
    std::sort(order.begin(), order.end(), [](const Kept *a, const Kept *b) { return a->used > b->used; });
    if (order.size() > MediaCache::MaxRecords) {
        for (qsizetype i = MediaCache::MaxRecords; i < order.size(); ++i)
            cache.remove(order.at(i)->record.path);
        order.resize(MediaCache::MaxRecords);
    }
    QList<MediaCache::Record> records;
    records.reserve(order.size());
    for (const Kept *kept : std::as_const(order))
        records.append(kept->record);
    if (const QString error = MediaCache::save(cacheFile, records); !error.isEmpty())
        qCWarning(lcMedia) << "cannot write the media cache" << cacheFile << error;
}

MediaInfo Worker::readOne(const QString &path)
{
    const QByteArray native = PathBytes::encode(path);
    const std::optional<MediaProbe::Stamp> stamp = MediaProbe::stamp(native);
    if (!stamp) {
        // Missing, or not a file at all: nothing to keep, it may come back.
        MediaInfo unknown;
        unknown.state = MediaInfo::State::Unknown;
        return unknown;
    }
    const auto found = cache.find(native);
    if (found != cache.end() && found->record.stamp == *stamp) {
        found->used = ++clock;
        return found->record.info;
    }
    MediaProbe::Stamp read;
    MediaInfo info = MediaProbe::read(native, &read);
    info.artist = intern(info.artist);
    info.album = intern(info.album);
    if (read.size >= 0) {
        cache.insert(native, {{native, read, info}, ++clock});
        dirty = true;
    }
    return info;
}

QString Worker::coverFile(const QString &path)
{
    if (covers.isEmpty())
        return {};
    const QByteArray native = PathBytes::encode(path);
    const std::optional<MediaProbe::Stamp> stamp = MediaProbe::stamp(native);
    if (!stamp)
        return {};
    // Named after the file's version: a changed file gets its cover anew.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(native);
    hash.addData(QByteArray::number(stamp->size) + ' ' + QByteArray::number(stamp->modifiedNs));
    const QString name = QString::fromLatin1(hash.result().toHex());
    const QDir folder(covers);
    for (const char *suffix : {"jpg", "png", "gif", "webp"}) {
        const QString file = folder.filePath(name + u'.' + QLatin1String(suffix));
        struct stat info = {};
        if (::lstat(PathBytes::encode(file).constData(), &info) == 0 && S_ISREG(info.st_mode))
            return file;
    }
    const std::optional<MediaProbe::Cover> cover = MediaProbe::cover(native);
    if (!cover)
        return {};
    if (const QString why = XdgFolders::preparePrivate(PathBytes::encode(QString(covers + u'/'))); !why.isEmpty()) {
        qCWarning(lcMedia) << "cannot keep cover art in" << covers << why;
        return {};
    }
    const QString file = folder.filePath(name + u'.' + cover->suffix);
    if (const SafeFile::WriteResult written = SafeFile::write(file, cover->bytes, SafeFile::OwnerOnly); !written.ok()) {
        qCWarning(lcMedia) << "cannot keep cover art" << file << written.error;
        return {};
    }
    // Bounded: the oldest covers go.
    const QFileInfoList kept = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);
    for (qsizetype i = MediaCache::MaxCovers; i < kept.size(); ++i)
        QFile::remove(kept.at(i).filePath());
    return file;
}

void Worker::run()
{
    // Below everything the user waits for, for the processor and for the disk.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
    constexpr int IoprioClassIdle = 3, IoprioClassShift = 13, IoprioWhoProcess = 1;
    ::syscall(SYS_ioprio_set, IoprioWhoProcess, 0, IoprioClassIdle << IoprioClassShift);

    loadCache();
    sinceDelivered.start();
    sinceSaved.start();
    for (;;) {
        QString entry;
        bool cover = false;
        {
            QMutexLocker lock(&shared->mutex);
            if (shared->jobs.empty() && !shared->stopping) {
                lock.unlock();
                flushResults();
                saveCache();
                lock.relock();
                if (shared->jobs.empty() && !shared->stopping) {
                    MediaReader *owner = shared->owner;
                    deliver([owner] { emit owner->idle(); });
                    shared->wake.wait(&shared->mutex);
                }
            }
            if (shared->stopping)
                break;
            if (shared->jobs.empty())
                continue;
            // One entry at a time: a cover asked for meanwhile comes next.
            Job &job = shared->jobs.front();
            if (job.next < job.entries.size())
                entry = job.entries.at(job.next++);
            cover = job.cover;
            if (job.next >= job.entries.size())
                shared->jobs.pop_front();
        }
        const QString path = entry.isEmpty() ? QString() : shared->localFile(entry);
        if (cover) {
            const QString file = path.isEmpty() ? QString() : coverFile(path);
            QMutexLocker lock(&shared->mutex);
            MediaReader *owner = shared->owner;
            deliver([owner, entry, file] { emit owner->coverExtracted(entry, file); });
            continue;
        }
        if (path.isEmpty())
            continue;
        batch.append({entry, readOne(path)});
        if (batch.size() >= BatchSize || sinceDelivered.elapsed() >= BatchMs)
            flushResults();
        if (sinceSaved.elapsed() >= SaveEveryMs)
            saveCache();
    }
    saveCache();
    QMutexLocker lock(&shared->mutex);
    shared->finished = true;
    shared->ended.wakeAll();
}

} // namespace

MediaReader::MediaReader(const QString &cacheFolder, LocalFile localFile, QObject *parent)
    : QObject(parent)
    , shared(std::make_shared<Shared>())
{
    qRegisterMetaType<MediaReader::Result>();
    shared->cacheFolder = cacheFolder;
    shared->localFile = std::move(localFile);
    shared->owner = this;
    // The worker gets its own reference to what it shares with this object, and nothing
    // else of it.
    shared->thread = std::thread([worker = Worker(shared)]() mutable { worker.run(); });
}

MediaReader::~MediaReader()
{
    QMutexLocker lock(&shared->mutex);
    shared->stopping = true;
    shared->owner = nullptr;
    shared->wake.wakeAll();
    const QDeadlineTimer deadline(StopWaitMs);
    while (!shared->finished) {
        if (!shared->ended.wait(&shared->mutex, deadline))
            break;
    }
    const bool finished = shared->finished;
    lock.unlock();
    if (finished) {
        shared->thread.join();
    } else {
        qCWarning(lcMedia) << "leaving the media reader behind: a read does not end";
        shared->thread.detach();
    }
}

void MediaReader::read(const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    QMutexLocker lock(&shared->mutex);
    // The list is shared, not copied: handing over 100,000 entries costs nothing here.
    shared->jobs.push_back({entries, 0, false});
    shared->wake.wakeAll();
}

void MediaReader::extractCover(const QString &entry)
{
    QMutexLocker lock(&shared->mutex);
    shared->jobs.push_front({QStringList{entry}, 0, true});
    shared->wake.wakeAll();
}
