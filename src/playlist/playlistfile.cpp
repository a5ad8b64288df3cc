#include "playlistfile.h"

#include "pathbytes.h"
#include "playlistcodec.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <fcntl.h>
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

// Qt opens a file by a name that it encodes as UTF-8, so it cannot reach one in a folder
// whose name holds bytes that are not UTF-8. Such a folder is opened by its bytes, and
// the file named to Qt through /proc/self/fd, which leads to the same place.
class QtFileName
{
public:
    explicit QtFileName(const QString &path)
    {
        if (!PathBytes::hasRawBytes(path)) {
            qtName = path;
            return;
        }
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString name = path.mid(slash + 1);
        if (slash >= 0 && !PathBytes::hasRawBytes(name)) {
            const QByteArray folder = slash > 0 ? PathBytes::encode(QStringView(path).left(slash)) : QByteArray("/");
            folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        qtName = folderFd >= 0 ? QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd).arg(name) : path;
    }
    ~QtFileName()
    {
        if (folderFd >= 0)
            ::close(folderFd);
    }
    QtFileName(const QtFileName &) = delete;
    QtFileName &operator=(const QtFileName &) = delete;

    const QString &name() const { return qtName; }

private:
    int folderFd = -1;
    QString qtName;
};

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
    const QtFileName name(path);
    QFile file(name.name());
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
    keepFileNameBytes(bytes, result.entries);
    qCDebug(lcPlaylist) << "loaded" << result.entries.size() << "entries from" << path;
    return result;
}

SaveResult save(const QString &path, const QStringList &entries)
{
    if (path.isEmpty())
        return {noDirectoryReason()};
    const QtFileName name(path);
    QSaveFile file(name.name());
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
