#include "folderlisting.h"

#include "filepattern.h"
#include "systemerror.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <dirent.h>

namespace {

// QDir lists an unreadable folder as empty; opening it first tells the user why.
QString whyUnreadable(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("文件夹路径为空");
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir) {
        ::closedir(dir);
        return {};
    }
    return SystemError::describe(errno);
}

FolderContents list(const QString &folder, QDir::Filters filters, const QString &pattern)
{
    FolderContents contents;
    contents.error = whyUnreadable(folder);
    if (!contents.ok())
        return contents;
    // Without QDir::Hidden and QDir::System, dot files, broken links, devices, sockets
    // and pipes stay out.
    const QStringList all = QDir(folder).entryList(filters | QDir::NoDotAndDotDot, QDir::Unsorted);
    contents.names.reserve(all.size());
    for (const QString &name : all) {
        if (pattern.isNull() || matchesPattern(name, pattern))
            contents.names.append(name);
    }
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
