#include "playlistfile.h"

#include "pathbytes.h"
#include "playlistcodec.h"
#include "safefile.h"

#include <QDir>
#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlaylist, "tavrin.playlist", QtInfoMsg)

namespace PlaylistFile {

namespace {

QString noDirectoryReason()
{
    return QStringLiteral("当前目录已不存在");
}

QString tooLarge()
{
    return QStringLiteral("文件大于 %1 MiB，不像是播放列表").arg(MaxFileSize / (1024 * 1024));
}

// A line that is not UTF-8 is read in one of the older encodings, unless its bytes name
// a file that exists: they are then that file's name, which is not UTF-8, and are kept
// as they are (see PathBytes), so that the file can still be opened. (Either way the
// line is written back as it was read.)
void keepFileNameBytes(PlaylistCodec::Decoded &decoded)
{
    for (qsizetype i = 0; i < decoded.keptLines.size(); ++i) {
        const QByteArray &line = decoded.keptLines.at(i);
        struct stat info = {};
        if (!line.isEmpty() && ::lstat(line.constData(), &info) == 0)
            decoded.entries[i] = PathBytes::decode(line);
    }
}

// Why bytes that are there cannot be read as a playlist; empty when they can.
QString unreadableReason(PlaylistCodec::Decoded::Unreadable unreadable)
{
    switch (unreadable) {
    case PlaylistCodec::Decoded::Unreadable::No:
        break;
    case PlaylistCodec::Decoded::Unreadable::DamagedUtf16:
        return QStringLiteral("文件以 UTF-16 的字节顺序标记开头，其余内容却不是有效的 UTF-16 文本");
    case PlaylistCodec::Decoded::Unreadable::HoldsNul:
        return QStringLiteral("文件含有空字符（NUL），不是文本文件（可能是没有字节顺序标记的 UTF-16 文件）");
    }
    return {};
}

} // namespace

QString currentPath()
{
    // QDir::currentPath() answers "/" once the current directory has been removed, which
    // would put the playlist somewhere the user never chose, and loses the bytes of a
    // name that is not UTF-8; ask the system directly.
    const QString folder = PathBytes::currentDirectory();
    if (folder.isEmpty())
        return {};
    return (folder.endsWith(u'/') ? folder : folder + u'/') + QString::fromLatin1(FileName);
}

LoadResult load(const QString &path)
{
    LoadResult result;
    if (path.isEmpty()) {
        result.error = noDirectoryReason();
        return result;
    }
    const SafeFile::ReadResult read = SafeFile::read(path, MaxFileSize, tooLarge(), SafeFile::CreateMissing);
    if (!read.ok()) {
        result.error = read.error;
        return result;
    }
    PlaylistCodec::Decoded decoded = PlaylistCodec::read(read.bytes);
    result.error = unreadableReason(decoded.unreadable);
    if (!result.ok())
        return result;
    keepFileNameBytes(decoded);
    result.entries = std::move(decoded.entries);
    result.keptLines = std::move(decoded.keptLines);
    qCDebug(lcPlaylist) << "loaded" << result.entries.size() << "entries from" << path;
    return result;
}

SaveResult save(const QString &path, const QStringList &entries, const QList<QByteArray> &keptLines)
{
    if (path.isEmpty())
        return {noDirectoryReason()};
    const SafeFile::WriteResult written
        = SafeFile::write(path, PlaylistCodec::encode(entries, keptLines), SafeFile::InPlaceFallback);
    if (!written.ok())
        return {written.error, written.previousKept};
    qCDebug(lcPlaylist) << "saved" << entries.size() << "entries to" << path;
    return {};
}

} // namespace PlaylistFile
