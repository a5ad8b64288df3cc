// What a folder on disk holds, as the picker's lists and a dropped folder show it: its
// visible plain files and subfolders in the order a file manager shows them, or why it
// cannot be read. Plain functions with no shared state: the picker and a drop call them
// on worker threads.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

struct FolderContents
{
    QStringList files;      // plain files (and links to them), names only
    QStringList subfolders; // folders (and links to them), names only
    QString error;          // why the folder could not be read, in Chinese; empty when it could
    bool cancelled = false; // the listing was stopped part way; the lists are incomplete
    bool ok() const { return error.isEmpty(); }
};

// Lists `folder` once, both kinds in one pass. Hidden names (".name"), broken links and
// special files are left out, and so are links in the kernel's own file systems (/proc,
// /sys…), whose targets are anywhere. Each list is sorted by sortByName. `cancelled`, when given,
// is checked at each name, so that a stopped listing of a huge folder ends at once.
FolderContents listFolder(const QString &folder, const std::atomic<bool> *cancelled = nullptr);

// The order of a file manager: the locale's collation (Chinese names by their reading
// under a Chinese locale), runs of digits by their value (1, 2, 10), case ignored; names
// that differ only in case keep a fixed order.
void sortByName(QStringList &names);

// The playlist entry for a file: the folder, one "/" unless the folder already ends
// with one (as the root "/" does), then the name.
QString joinPath(const QString &folder, const QString &name);

// The folders from `root` down to `folder`, both included: "/home/u" under "/" gives
// "/", "/home", "/home/u". A folder outside `root` gives the folder alone.
QStringList pathChain(const QString &root, const QString &folder);
