#include "folderlisting.h"

#include "filepattern.h"
#include "pathbytes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// QDir lists an unreadable folder as empty; opening it first tells the user why.
QString whyUnreadable(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("文件夹路径为空");
    DIR *dir = ::opendir(PathBytes::encode(folder).constData());
    if (dir) {
        ::closedir(dir);
        return {};
    }
    switch (errno) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有读取该文件夹的权限");
    case ENOENT:
        return QStringLiteral("该文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("这不是一个文件夹");
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return QStringLiteral("设备尚未就绪或已被移除");
    default:
        return QStringLiteral("读取失败（错误代码 %1）").arg(errno);
    }
}

FolderContents list(const QString &folder, QDir::Filters filters, const QString &pattern)
{
    FolderContents contents;
    contents.error = whyUnreadable(folder);
    if (!contents.ok())
        return contents;
    // Read by the bytes of the names: QDir would turn a byte that is not UTF-8 into
    // U+FFFD, and such a file could not be found again (nor be listed: QDir looks it up
    // by the changed name). Dot files, broken links, devices, sockets and pipes stay out.
    const bool wantFiles = filters & QDir::Files;
    DIR *dir = ::opendir(PathBytes::encode(folder).constData());
    if (!dir)
        return contents;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info = {};
        // Links are followed: a link to a file is a file.
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0)
            continue;
        if (wantFiles ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode))
            continue;
        const QString name = PathBytes::decode(entry->d_name);
        if (pattern.isNull() || matchesPattern(name, pattern))
            contents.names.append(name);
    }
    ::closedir(dir);
    sortByName(contents.names);
    return contents;
}

} // namespace

FolderContents listFiles(const QString &folder, const QString &pattern)
{
    return list(folder, QDir::Files, pattern.isNull() ? QStringLiteral("") : pattern);
}

FolderContents listSubfolders(const QString &folder)
{
    return list(folder, QDir::Dirs, QString());
}

void sortByName(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int byFold = QString::compare(a, b, Qt::CaseInsensitive);
        return byFold != 0 ? byFold < 0 : a < b;
    });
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
