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
// as they are (see PathBytes), so that the file can still be opened and is written back
// the same.
void keepFileNameBytes(PlaylistCodec::Decoded &decoded)
{
    for (const PlaylistCodec::Decoded::Line &line : decoded.legacyLines) {
        struct stat info = {};
        if (::lstat(line.bytes.toByteArray().constData(), &info) == 0)
            decoded.entries[line.entry] = PathBytes::decode(line.bytes);
    }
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
    if (decoded.damagedUtf16) {
        result.error = QStringLiteral("文件以 UTF-16 的字节顺序标记开头，其余内容却不是有效的 UTF-16 文本");
        return result;
    }
    keepFileNameBytes(decoded);
    result.entries = std::move(decoded.entries);
    qCDebug(lcPlaylist) << "loaded" << result.entries.size() << "entries from" << path;
    return result;
}

SaveResult save(const QString &path, const QStringList &entries)
{
    if (path.isEmpty())
        return {noDirectoryReason()};
    const SafeFile::WriteResult written
        = SafeFile::write(path, PlaylistCodec::encode(entries), SafeFile::InPlaceFallback);
    if (!written.ok())
        return {written.error, written.previousKept};
    qCDebug(lcPlaylist) << "saved" << entries.size() << "entries to" << path;
    return {};
}

} // namespace PlaylistFile
