#include "playlistfile.h"

#include "pathbytes.h"
#include "playlistcodec.h"
#include "safefile.h"

#include <QDir>
#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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
// the same. The lines split the same way whatever the encoding (CR and LF are single
// bytes in all of them), so the n-th line is the n-th entry.
void keepFileNameBytes(const QByteArray &bytes, QStringList &entries)
{
    if (PathBytes::isUtf8(bytes))
        return;
    const QByteArrayView body = bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : bytes;
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != '\r' && body[i] != '\n')
            continue;
        lines.push_back(body.sliced(start, i - start));
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < body.size())
        lines.push_back(body.sliced(start));
    if (qsizetype(lines.size()) != entries.size())
        return;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (PathBytes::isUtf8(lines[i]))
            continue;
        struct stat info = {};
        if (::lstat(lines[i].toByteArray().constData(), &info) == 0)
            entries[qsizetype(i)] = PathBytes::decode(lines[i]);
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
    result.entries = PlaylistCodec::decode(read.bytes);
    keepFileNameBytes(read.bytes, result.entries);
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
