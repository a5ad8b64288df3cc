// Reads the tags, length and cover art of local files in the background: one worker
// thread at a low priority with a queue, never the GUI thread, never in the way of a
// play. The worker owns the media cache (MediaCache): it reads it when it starts, answers
// a file whose name, size and modification time it knows from it, reads the others
// (MediaProbe) and writes the cache back when its queue runs dry, every half minute while
// it is busy, and when it stops. Results come back to the owner's thread by queued
// signals, a batch at a time.
//
// Only local files are read: the caller says which entries name one (a network entry is
// never probed), and the worker asks it, so that handing over a long list costs the
// owner's thread nothing.
#pragma once

#include "mediainfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MediaReader : public QObject
{
    Q_OBJECT
public:
    // The local file an entry names (a PathBytes text), empty for one that names none (a
    // URL). Called on the worker's thread: it must touch nothing but its argument.
    using LocalFile = std::function<QString(const QString &entry)>;
    struct Result
    {
        QString entry;
        MediaInfo info;
    };

    // The worker starts at once; `cacheFolder` holds the cache and the extracted covers
    // (empty: nothing is kept, every start reads again).
    MediaReader(const QString &cacheFolder, LocalFile localFile, QObject *parent = nullptr);
    // Stops the worker: the file in hand is finished and the cache written. A worker
    // stuck in a read (a network file system that stopped answering) is waited for
    // 2 s, then left behind; it touches nothing of this object's.
    ~MediaReader() override;

    // Reads the files these entries name, behind what waits already; each is answered in
    // mediaRead (an entry that names no local file is not).
    void read(const QStringList &entries);
    // The cover of the file `entry` names as an image file in the cache folder, extracted
    // once and reused: ahead of the reads that wait. Answered by coverExtracted.
    void extractCover(const QString &entry);

    // What this object and its worker share (mediareader.cpp).
    struct Shared;

signals:
    void mediaRead(const QList<MediaReader::Result> &results);
    // `file`: the image, empty when the file has none that can be kept.
    void coverExtracted(const QString &entry, const QString &file);
    // The queue ran dry and the cache is written.
    void idle();

private:
    std::shared_ptr<Shared> shared;
};

Q_DECLARE_METATYPE(MediaReader::Result)
