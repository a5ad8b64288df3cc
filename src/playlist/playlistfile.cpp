#include "playlistfile.h"

#include "playlistcodec.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <climits>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlaylist, "tavrin.playlist", QtInfoMsg)

namespace PlaylistFile {

namespace {

QString noDirectoryReason()
{
    return QStringLiteral("当前目录已不存在");
}

} // namespace

QString currentPath()
{
    // QDir::currentPath() answers "/" once the current directory has been removed, which
    // would put the playlist somewhere the user never chose; ask the system directly.
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    return QDir(QFile::decodeName(buffer)).absoluteFilePath(QString::fromLatin1(FileName));
}

LoadResult load(const QString &path)
{
    LoadResult result;
    if (path.isEmpty()) {
        result.error = noDirectoryReason();
        return result;
    }
    QFile file(path);
    // Append mode creates a missing file (also at the end of a dangling link) and leaves
    // an existing one untouched.
    if (!file.open(QIODevice::Append)) {
        result.error = file.errorString();
        return result;
    }
    file.close();
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    result.entries = PlaylistCodec::decode(bytes);
    qCDebug(lcPlaylist) << "loaded" << result.entries.size() << "entries from" << path;
    return result;
}

SaveResult save(const QString &path, const QStringList &entries)
{
    if (path.isEmpty())
        return {noDirectoryReason()};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {file.errorString()};
    const QByteArray bytes = PlaylistCodec::encode(entries);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {reason};
    }
    if (!file.commit())
        return {file.errorString()};
    qCDebug(lcPlaylist) << "saved" << entries.size() << "entries to" << path;
    return {};
}

} // namespace PlaylistFile
