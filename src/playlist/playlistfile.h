// Reading and writing the playlist file "ridir29.rbm". The name is relative: it
// resolves against the process's current directory at each open.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace PlaylistFile {

inline constexpr char FileName[] = "ridir29.rbm";

// Larger files are refused at load: room for millions of entries, and no way to fill
// the memory with something that only has the playlist's name (a link to a huge file).
inline constexpr qint64 MaxFileSize = qint64(256) * 1024 * 1024;

// The file's absolute path as it resolves right now; empty when the current directory
// no longer exists (it was removed while the program ran).
QString currentPath();

struct LoadResult
{
    QStringList entries;
    // The bytes of the lines that were read by a guess, one for each entry or none at
    // all (see PlaylistCodec::Decoded::keptLines): saved again, they are written as read.
    QList<QByteArray> keptLines;
    QString error; // why it failed, in Chinese; empty when it was read
    bool ok() const { return error.isEmpty(); }
};

// Creates the file empty when it does not exist, then reads it. Only a regular file (or
// a link to one, which another user may not have planted: see SafeFile) of at most
// MaxFileSize is read; anything else is refused and left alone, and never waited on (a
// FIFO), as is a file that is not text (a NUL) or a damaged UTF-16 file. An empty path
// fails.
LoadResult load(const QString &path);

struct SaveResult
{
    QString error; // why it failed, in Chinese; empty when the file was written
    // After a failure: whether the previous file is still whole. Only a file rewritten in
    // place (see save()) can have been cut short.
    bool previousKept = true;
    bool ok() const { return error.isEmpty(); }
};

// Replaces the file atomically: on any failure the previous file stays whole. The one
// exception is a folder the user cannot create files in while the file itself is
// writable: the file is then rewritten in place, which a crash can leave cut short.
// An empty path fails. `keptLines` is empty or holds the bytes each entry is written as
// instead of its text (as LoadResult::keptLines).
SaveResult save(const QString &path, const QStringList &entries, const QList<QByteArray> &keptLines = {});

} // namespace PlaylistFile
