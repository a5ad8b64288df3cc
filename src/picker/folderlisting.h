// What the picker's folder and file lists show of a folder on disk: its visible
// subfolders and plain files sorted by name, or why the folder cannot be read.
#pragma once

#include <QString>
#include <QStringList>

struct FolderContents
{
    QStringList names; // names only, without the folder
    QString error;     // why the folder could not be read, in Chinese; empty when it could
    bool ok() const { return error.isEmpty(); }
};

// The plain files of `folder` whose names match `pattern` (see matchesPattern). Hidden
// files (names starting with ".") and special files are left out.
FolderContents listFiles(const QString &folder, const QString &pattern);

// The visible subfolders of `folder`.
FolderContents listSubfolders(const QString &folder);

// Case-insensitive name order; names that differ only in case keep a fixed order.
void sortByName(QStringList &names);

// The playlist entry for a file: the folder, one "/" unless the folder already ends
// with one (as the root "/" does), then the name.
QString joinPath(const QString &folder, const QString &name);

// The folders from `root` down to `folder`, both included: "/home/u" under "/" gives
// "/", "/home", "/home/u". A folder outside `root` gives the folder alone.
QStringList pathChain(const QString &root, const QString &folder);
