/*
 * Sorts mounted volumes into the user's and the system's. isSystemVolume combines two tests: the
 * file system type against a fixed set of pseudo file system names, and the mount point against
 * the folders the system keeps. Both systemMountPoints and pickableVolumes filter on it, each
 * sparing one root given by the caller. mountedVolumes, volumeOf and volumeReady read
 * QStorageInfo, and the first two turn it into Volume records through fromStorage.
 */
#include "volumes.h"

#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

namespace {

// Type names are compared exactly, case included; a fuse type carries its helper's name after the
// dot.
bool isPseudoFileSystem(const QString &type)
{
    static const QSet<QString> pseudo{
        u"proc"_qs,       u"sysfs"_qs,      u"tmpfs"_qs,      u"devtmpfs"_qs,       u"devpts"_qs,
        u"cgroup"_qs,     u"cgroup2"_qs,    u"overlay"_qs,    u"squashfs"_qs,       u"mqueue"_qs,
        u"debugfs"_qs,    u"tracefs"_qs,    u"securityfs"_qs, u"pstore"_qs,         u"bpf"_qs,
        u"autofs"_qs,     u"hugetlbfs"_qs,  u"fusectl"_qs,    u"configfs"_qs,       u"binfmt_misc"_qs,
        u"nsfs"_qs,       u"ramfs"_qs,      u"efivarfs"_qs,   u"rpc_pipefs"_qs,     u"nfsd"_qs,
        u"selinuxfs"_qs,  u"rootfs"_qs,     u"aufs"_qs,       u"fuse.gvfsd-fuse"_qs, u"fuse.portal"_qs,
        u"fuse.lxcfs"_qs, u"fuse.snapfuse"_qs,
    };
    return pseudo.contains(type);
}

// Only whole path components count: "/runx" is not under "/run", while "/run" itself is.
bool under(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

// Mount points that belong to the system, not to the user, whatever their type. Disks
// that desktops mount for the user live under /media, /mnt or /run/media.
bool isSystemMountPoint(const QString &path)
{
    // Checked first because /run/media lies under /run, which the list below gives to the system.
    if (under(path, u"/run/media"_qs))
        return false;
    for (const QString &system : {u"/proc"_qs, u"/sys"_qs, u"/dev"_qs, u"/run"_qs, u"/snap"_qs,
                                  u"/var/snap"_qs, u"/var/lib/docker"_qs, u"/var/lib/containers"_qs,
                                  u"/boot"_qs}) {
        if (under(path, system))
            return true;
    }
    return false;
}

} // namespace

bool isSystemVolume(const Volume &volume)
{
    return isPseudoFileSystem(volume.fileSystemType) || isSystemMountPoint(volume.rootPath);
}

QSet<QString> systemMountPoints(const QList<Volume> &mounted, const QString &keptRoot)
{
    QSet<QString> points;
    for (const Volume &volume : mounted) {
        // The kept root stays listed even when it is a system volume, so a walk starting inside it
        // is not cut off.
        if (volume.rootPath != keptRoot && isSystemVolume(volume))
            points.insert(volume.rootPath);
    }
    return points;
}

QList<Volume> pickableVolumes(const QList<Volume> &mounted, const QString &currentRoot)
{
    QList<Volume> kept;
    QSet<QString> seen;
    for (const Volume &volume : mounted) {
        // Only the first volume reported at a mount point is kept; later ones at the same path are
        // skipped.
        if (volume.rootPath.isEmpty() || seen.contains(volume.rootPath))
            continue;
        const bool current = volume.rootPath == currentRoot;
        // The current root is kept even when its type or place would make it a system volume.
        if (!current && isSystemVolume(volume))
            continue;
        seen.insert(volume.rootPath);
        kept.append(volume);
    }
    // "/" sorts before everything; the rest by plain path order, e.g. "/", "/home",
    // "/media/u/STICK", "/mnt/data".
    std::sort(kept.begin(), kept.end(), [](const Volume &a, const Volume &b) {
        if ((a.rootPath == u'/') != (b.rootPath == u'/'))
            return a.rootPath == u'/';
        return a.rootPath < b.rootPath;
    });
    return kept;
}

namespace {

Volume fromStorage(const QStorageInfo &storage)
{
    Volume volume;
    volume.rootPath = storage.rootPath();
    volume.label = storage.name();
    volume.device = QString::fromLocal8Bit(storage.device());
    volume.fileSystemType = QString::fromLatin1(storage.fileSystemType());
    volume.ready = storage.isValid() && storage.isReady();
    return volume;
}

} // namespace

QList<Volume> mountedVolumes()
{
    QList<Volume> volumes;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        // Containers bind single files (/etc/hosts) as mounts; only folders hold files.
        if (!QFileInfo(storage.rootPath()).isDir())
            continue;
        volumes.append(fromStorage(storage));
    }
    return volumes;
}

Volume volumeOf(const QString &path)
{
    return fromStorage(QStorageInfo(path));
}

bool volumeReady(const QString &rootPath)
{
    const QStorageInfo storage(rootPath);
    // The root comparison tells a volume still mounted from the path now falling on the volume
    // beneath it, whose root path differs.
    return storage.isValid() && storage.isReady() && storage.rootPath() == rootPath;
}

QString volumeDisplayName(const Volume &volume)
{
    if (volume.label.isEmpty())
        return volume.rootPath;
    return QStringLiteral("%1 [%2]").arg(volume.rootPath, volume.label);
}
