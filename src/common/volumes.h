// The mounted volumes a user would pick files from (the root, other disks, removable
// media, the home volume), without the system's own: the picker's volume list offers
// them, and a dropped folder is listed without descending into the others.
#pragma once

#include <QList>
#include <QSet>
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

// Whether `volume` belongs to the system rather than to the user: a pseudo file system
// (/proc, /sys, tmpfs, cgroups…) or one mounted where the system keeps its own (/dev,
// /run, /boot, snaps, containers). The one rule for the picker and a drop.
bool isSystemVolume(const Volume &volume);

// The mount points of the system's volumes among `mounted`, except `keptRoot`: what a
// listing that starts inside `keptRoot` leaves out (a drop of "/" skips /proc and /sys,
// a drop of a folder in a tmpfs still lists that folder).
QSet<QString> systemMountPoints(const QList<Volume> &mounted, const QString &keptRoot);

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
