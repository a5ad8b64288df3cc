/*
 * Checks which mounted volumes are offered for picking: helpers build Volume records that differ
 * only in root, type and label, and each data row feeds pickableVolumes a mount list with the
 * current directory's root, comparing the roots it returns in order. Further tests check the name
 * shown for a volume and, against this machine's own mounts, that the current directory's volume
 * is offered and ready.
 */
#include "volumes.h"

#include <QDir>
#include <QTest>

namespace {

// Every record gets the same device, so only root, type and label tell rows apart.
Volume volume(const QString &root, const QString &type, const QString &label = {})
{
    Volume v;
    v.rootPath = root;
    v.fileSystemType = type;
    v.label = label;
    v.device = QStringLiteral("/dev/x");
    return v;
}

// Keeps the roots in their returned order, so comparisons test both which volumes pass and how
// they are ordered.
QStringList roots(const QList<Volume> &volumes)
{
    QStringList result;
    for (const Volume &v : volumes)
        result.append(v.rootPath);
    return result;
}

} // namespace

class TestVolumes : public QObject
{
    Q_OBJECT
private slots:
    void pickable_data();
    void pickable();
    void displayName();
    void currentVolumeIsOffered();
};

void TestVolumes::pickable_data()
{
    QTest::addColumn<QList<Volume>>("mounted");
    QTest::addColumn<QString>("currentRoot");
    QTest::addColumn<QStringList>("expected");

    const QList<Volume> desktop{
        volume("/proc", "proc"),
        volume("/sys", "sysfs"),
        volume("/dev", "devtmpfs"),
        volume("/run", "tmpfs"),
        volume("/run/user/1000", "tmpfs"),
        volume("/sys/fs/cgroup", "cgroup2"),
        volume("/snap/core22/1380", "squashfs"),
        volume("/home", "ext4", "home"),
        volume("/", "ext4"),
        volume("/boot/efi", "vfat"),
        volume("/media/u/STICK", "vfat", "STICK"),
        volume("/run/media/u/DISK", "exfat", "DISK"),
        volume("/mnt/data", "xfs"),
        volume("/var/lib/docker/overlay2/abc/merged", "overlay"),
        volume("/run/user/1000/gvfs", "fuse.gvfsd-fuse"),
    };
    // Pseudo file systems, snaps, container layers, gvfs and /boot/efi drop out; the rest come
    // sorted by root, / first, not in mount order.
    QTest::addRow("desktop: disks and removable media, root first")
        << desktop << "/home" << QStringList{"/", "/home", "/media/u/STICK", "/mnt/data", "/run/media/u/DISK"};

    const QList<Volume> container{
        volume("/", "overlay"),
        volume("/proc", "proc"),
        volume("/dev/shm", "tmpfs"),
        volume("/work", "ext4"),
    };
    // Holding the current directory keeps a volume whose type would drop it: the overlay / stays
    // only while it is the current root.
    QTest::addRow("container: an overlay root holding the current directory stays")
        << container << "/" << QStringList{"/", "/work"};
    QTest::addRow("container: an overlay root elsewhere goes") << container << "/work" << QStringList{"/work"};
    QTest::addRow("a tmpfs holding the current directory stays")
        << QList<Volume>{volume("/", "ext4"), volume("/tmp", "tmpfs")} << "/tmp" << QStringList{"/", "/tmp"};
    QTest::addRow("a mount point listed twice is offered once")
        << QList<Volume>{volume("/", "ext4"), volume("/mnt/a", "ext4"), volume("/mnt/a", "ext4")} << "/"
        << QStringList{"/", "/mnt/a"};
    QTest::addRow("nothing mounted") << QList<Volume>{} << "/" << QStringList{};
}

void TestVolumes::pickable()
{
    QFETCH(QList<Volume>, mounted);
    QFETCH(QString, currentRoot);
    QFETCH(QStringList, expected);
    QCOMPARE(roots(pickableVolumes(mounted, currentRoot)), expected);
}

void TestVolumes::displayName()
{
    QCOMPARE(volumeDisplayName(volume("/", "ext4")), QStringLiteral("/"));
    // A label follows the root in square brackets; with no label the root alone is shown.
    QCOMPARE(volumeDisplayName(volume("/media/u/优盘", "vfat", "优盘")), QStringLiteral("/media/u/优盘 [优盘]"));
}

void TestVolumes::currentVolumeIsOffered()
{
    // Whatever this machine mounts, the volume of the current directory is on the list.
    const Volume current = volumeOf(QDir::currentPath());
    QVERIFY(!current.rootPath.isEmpty());
    QVERIFY(roots(pickableVolumes(mountedVolumes(), current.rootPath)).contains(current.rootPath));
    QVERIFY(volumeReady(current.rootPath));
}

QTEST_GUILESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
