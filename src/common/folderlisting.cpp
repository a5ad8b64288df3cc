#include "folderlisting.h"

#include "pathbytes.h"
#include "systemerror.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// Whether the folder open at `fd` is on one of the kernel's own file systems, whose links
// are the kernel's "magic" ones: /proc/<pid>/cwd, /proc/<pid>/root and each process's
// open files lead anywhere (a dropped /proc offered the whole disk), and /sys links
// every device to every other.
bool onKernelFileSystem(int fd)
{
    struct statfs info = {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case NSFS_MAGIC:
    case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

FolderContents listFolder(const QString &folder, const std::atomic<bool> *cancelled)
{
    FolderContents contents;
    if (folder.isEmpty()) {
        contents.error = QStringLiteral("文件夹路径为空");
        return contents;
    }
    // Read by the bytes of the names: QDir would turn a byte that is not UTF-8 into
    // U+FFFD, and such a file could not be found again. QDir also lists an unreadable
    // folder as empty; opening it here tells the user why.
    DIR *dir = ::opendir(PathBytes::encode(folder).constData());
    if (!dir) {
        contents.error = SystemError::describe(errno);
        return contents;
    }
    const int dirFd = ::dirfd(dir);
    // Links are followed (a link to a file is a file), except the kernel's own.
    const int followLinks = onKernelFileSystem(dirFd) ? AT_SYMLINK_NOFOLLOW : 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            contents.cancelled = true;
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        struct stat info = {};
        if (::fstatat(dirFd, entry->d_name, &info, followLinks) != 0)
            continue;
        if (S_ISREG(info.st_mode))
            contents.files.append(PathBytes::decode(entry->d_name));
        else if (S_ISDIR(info.st_mode))
            contents.subfolders.append(PathBytes::decode(entry->d_name));
    }
    ::closedir(dir);
    if (!contents.cancelled) {
        sortByName(contents.files);
        sortByName(contents.subfolders);
    }
    return contents;
}

void sortByName(QStringList &names)
{
    if (names.size() < 2)
        return;
    // One collator per thread (an instance is not to be shared between threads), made
    // again when the program's locale changes.
    thread_local QCollator collator;
    thread_local bool configured = false;
    // Qt compares plainly under the C locale, numbers and case included: there the
    // common order of every language (English's) is taken.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    if (!configured || collator.locale() != locale) {
        collator = QCollator(locale);
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        configured = true;
    }
    // Sort keys are made once per name and compare as bytes: comparing through the
    // collator at each step costs several times more on a folder of 200,000 names.
    struct Keyed
    {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({collator.sortKey(names.at(i)), i});
    std::sort(keyed.begin(), keyed.end(), [&names](const Keyed &a, const Keyed &b) {
        const int byKey = a.key.compare(b.key);
        return byKey != 0 ? byKey < 0 : names.at(a.index) < names.at(b.index);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed &item : keyed)
        sorted.append(names.at(item.index));
    names.swap(sorted);
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QStringList pathChain(const QString &root, const QString &folder)
{
    const QString base = root.endsWith(u'/') ? root : root + u'/';
    if (folder != root && !folder.startsWith(base))
        return {folder};
    QStringList chain{root};
    qsizetype from = base.size();
    while (from < folder.size()) {
        qsizetype slash = folder.indexOf(u'/', from);
        if (slash < 0)
            slash = folder.size();
        if (slash > from)
            chain.append(folder.left(slash));
        from = slash + 1;
    }
    return chain;
}
