// The picker's volume list: the mounted volumes a user would pick files from (the root,
// other disks, removable media, the home volume), without the system's pseudo file
// systems.
#pragma once

#include <QList>
#include <QString>

struct Volume
{
    QString rootPath;       // where it is mounted
    QString label;          // the file system's label; empty when it has none
    QString device;         // e.g. /dev/sdb1
    QString fileSystemType; // e.g. ext4, vfat, tmpfs
    bool ready = true;      // mounted and answering

    bool operator==(const Volume &) const = default;
};

// Keeps the volumes worth offering, root first and then by mount point, each once. The
// volume mounted at `currentRoot` (the one holding the current directory) is always
// kept, whatever its type: in a container the root itself may be an overlay.
QList<Volume> pickableVolumes(const QList<Volume> &mounted, const QString &currentRoot);

// The volumes mounted now, as the system reports them.
QList<Volume> mountedVolumes();

// The volume that holds `path`.
Volume volumeOf(const QString &path);

// Whether the volume at `rootPath` is still mounted and ready.
bool volumeReady(const QString &rootPath);

// How the volume list shows a volume: "/media/u/STICK [STICK]" style, or the path alone.
QString volumeDisplayName(const Volume &volume);
