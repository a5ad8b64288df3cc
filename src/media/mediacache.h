// What the media reader found, kept between runs so that a second start has it at once:
// one versioned text file, $XDG_CACHE_HOME/tavrin/media.cache (~/.cache/tavrin/), read
// and written by the reader's thread alone. Each record is keyed by the file's name (its
// bytes), size and modification time: a file changed since is read again.
//
//   tavrin-media 1
//   <path> TAB <size> TAB <mtime ns> TAB <r|u> TAB <ms> TAB <track> TAB <0|1> TAB <title> TAB <artist> TAB <album>
//
// r: read, u: could not be read; <ms> the length in milliseconds, empty when unknown;
// the last field before the texts says whether the file has cover art. Texts and the path
// have every byte below 0x20, 0x7F and '%' written as %XX. Records are written most
// recently used first, at most MaxRecords of them and MaxFileSize bytes in all. The
// folder is the user's alone (0700, the file 0600); a file that is damaged, of another
// version, too large, a link, a FIFO or a device is ignored as a whole (one log line) and
// replaced at the next write, as the kept state is.
#pragma once

#include "mediainfo.h"
#include "mediaprobe.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace MediaCache {

inline constexpr int Version = 1;
inline constexpr qsizetype MaxRecords = 200000;
inline constexpr qint64 MaxFileSize = qint64(64) * 1024 * 1024;
// At most this many cover images are kept (the most recently extracted).
inline constexpr int MaxCovers = 200;

struct Record
{
    QByteArray path;
    MediaProbe::Stamp stamp;
    MediaInfo info; // Read or Unknown
    bool operator==(const Record &) const = default;
};

// The records in their order, up to the bounds above.
QByteArray encode(const QList<Record> &records);
// Empty, with `why` (for the log), when `bytes` are not a cache file of this version.
std::optional<QList<Record>> decode(QByteArrayView bytes, QString *why = nullptr);

// $XDG_CACHE_HOME/tavrin (when absolute), else ~/.cache/tavrin; empty when neither can be
// named or what is there is not the user's alone (logged once).
QString folder();
// The cache file and the folder of extracted covers in `folder`; empty for an empty one.
QString filePath(const QString &folder);
QString coverFolder(const QString &folder);

struct LoadResult
{
    QList<Record> records;
    QString error; // why it was ignored (for the log); empty when read or missing
};
// Reads the cache file; never follows a link, never waits on a FIFO.
LoadResult load(const QString &path);
// Replaces the file atomically in a folder made private; writes nothing in a folder that
// is not the user's alone. Returns why it failed, empty on success.
QString save(const QString &path, const QList<Record> &records);

} // namespace MediaCache
