#include "playlistfile.h"

#include "pathbytes.h"
#include "playlistcodec.h"
#include "systemerror.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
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

// Why a file of this kind and size is not read as a playlist; empty when it is.
QString refusal(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return SystemError::describe(EISDIR);
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("这是一个命名管道，不是普通文件");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("这是一个设备，不是普通文件");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("这不是普通文件");
    if (info.st_size > MaxFileSize)
        return tooLarge();
    return {};
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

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
    // Opened by its bytes: the name need not be UTF-8.
    const QByteArray native = PathBytes::encode(path);

    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat info = {};
    if (::stat(native.constData(), &info) == 0) {
        result.error = refusal(info);
        if (!result.ok())
            return result;
    } else if (errno != ENOENT) {
        result.error = SystemError::describe(errno);
        return result;
    }

    // Opened for reading only: a read-only playlist is still read. A missing file (also
    // at the end of a dangling link) is created empty, which needs only the folder to be
    // writable. O_NONBLOCK: a FIFO put there since the look above must not hang the start.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(native.constData(), flags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(native.constData(), flags | O_CREAT, 0666);
    if (fd < 0) {
        result.error = SystemError::describe(errno);
        return result;
    }
    const Descriptor file(fd);
    if (::fstat(file.fd, &info) != 0) {
        result.error = SystemError::describe(errno);
        return result;
    }
    result.error = refusal(info);
    if (!result.ok())
        return result;

    // One byte more than the size: a read that fills it shows a file that grew meanwhile.
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > MaxFileSize) {
                result.error = tooLarge();
                return result;
            }
            bytes.resize(qMin<qsizetype>(MaxFileSize + 1, qMax<qsizetype>(4096, bytes.size() * 2)));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = SystemError::describe(errno);
            return result;
        }
        filled += got;
    }
    bytes.truncate(filled);
    PlaylistCodec::Decoded decoded = PlaylistCodec::read(bytes);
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
    const QByteArray native = PathBytes::encode(path);

    // QSaveFile refuses these two with texts of its own (in English); the system says why.
    struct stat info = {};
    const bool existed = ::stat(native.constData(), &info) == 0;
    if (existed) {
        if (S_ISDIR(info.st_mode))
            return {SystemError::describe(EISDIR)};
        if (::access(native.constData(), W_OK) != 0)
            return {SystemError::describe(errno)};
    }

    const QtFileName name(path);
    QSaveFile file(name.name());
    // When the folder does not let us create the temporary file but the file itself is
    // writable, it is rewritten in place (not atomic); otherwise it could never be saved.
    file.setDirectWriteFallback(true);
    // Unbuffered: Qt 6.4 buffers a small write and flushes it inside commit(), which
    // then ignores a failure (a full disk) and renames the empty file over the old one.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {SystemError::describe(file, errno)};
    // Writing the file itself (the fallback above): it is already emptied, and any failure
    // from here on leaves it cut short.
    struct stat opened = {};
    const bool inPlace = existed && ::fstat(file.handle(), &opened) == 0 && opened.st_dev == info.st_dev
                         && opened.st_ino == info.st_ino;

    const QByteArray bytes = PlaylistCodec::encode(entries);
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int error = errno;
        SaveResult result{SystemError::describe(file, error), !inPlace};
        file.cancelWriting();
        return result;
    }
    // commit() syncs too but ignores what that says; space may be found missing only now
    // (delayed allocation, network file systems, quotas).
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        SaveResult result{SystemError::describe(errno), !inPlace};
        file.cancelWriting();
        return result;
    }
    errno = 0;
    if (!file.commit())
        return {SystemError::describe(file, errno), !inPlace};
    qCDebug(lcPlaylist) << "saved" << entries.size() << "entries to" << path;
    return {};
}

} // namespace PlaylistFile
