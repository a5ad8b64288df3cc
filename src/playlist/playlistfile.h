// Reading and writing the playlist file "ridir29.rbm". The name is relative: it
// resolves against the process's current directory at each open.
#pragma once

#include <QString>
#include <QStringList>

namespace PlaylistFile {

inline constexpr char FileName[] = "ridir29.rbm";

// The file's absolute path as it resolves right now; empty when the current directory
// no longer exists (it was removed while the program ran).
QString currentPath();

struct LoadResult
{
    QStringList entries;
    QString error; // why it failed; empty when it did not
    bool ok() const { return error.isEmpty(); }
};

struct SaveResult
{
    QString error; // why it failed; empty when it did not
    bool ok() const { return error.isEmpty(); }
};

// Creates the file empty when it does not exist, then reads it. An empty path fails.
LoadResult load(const QString &path);

// Replaces the file atomically: on any failure the previous file stays whole.
// An empty path fails.
SaveResult save(const QString &path, const QStringList &entries);

} // namespace PlaylistFile
