#include "safefile.h"

#include "filedescriptor.h"
#include "pathbytes.h"
#include "systemerror.h"

#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

// Why a file of this kind and size is not read; empty when it is.
QString refusal(const struct stat &info, qint64 maxSize, const QString &tooLarge)
{
    if (S_ISDIR(info.st_mode))
        return SystemError::describe(EISDIR);
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("这是一个命名管道，不是普通文件");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("这是一个设备，不是普通文件");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("这是一个符号链接，不是普通文件");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("这不是普通文件");
    if (info.st_size > maxSize)
        return tooLarge;
    return {};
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

QString plantedLink(uid_t owner)
{
    return QStringLiteral("这是（或经由）另一个用户（uid %1）建立的符号链接，可能指向不该改写的文件，因此不予跟随")
        .arg(owner);
}

struct Resolved
{
    QByteArray path; // where the links lead: no link at the end (as far as was seen)
    QString error;   // why they are not followed; empty when they are
};

// Where `native` leads when its last part is a symbolic link, followed hop by hop as
// open() and QSaveFile would, but a link only when it belongs to this user or to the
// owner of the folder holding it. That is the kernel's rule for sticky world-writable
// folders (fs.protected_symlinks), applied in every folder: in a shared one (sticky, or
// writable by a group) another user can plant a link under the name we open, and
// writing through it would replace whatever it points to with our bytes.
// Each link is opened itself (O_PATH | O_NOFOLLOW), and its owner and its target are
// read from that one descriptor: it cannot be swapped for another link in between.
Resolved resolveLinks(QByteArray native)
{
    // As many hops as the kernel follows (MAXSYMLINKS) before it gives up with ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        const qsizetype slash = native.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
        const QByteArray name = native.mid(slash + 1);
        const FileDescriptor folderFd(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (name.isEmpty() || folderFd.fd < 0)
            return {native, {}}; // nothing to follow here: the open that comes says why
        const FileDescriptor entry(::openat(folderFd.fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info = {};
        if (entry.fd < 0 || ::fstat(entry.fd, &info) != 0 || !S_ISLNK(info.st_mode))
            return {native, {}}; // missing, or no link: the end
        struct stat folderInfo = {};
        if (::fstat(folderFd.fd, &folderInfo) != 0)
            return {{}, SystemError::describe(errno)};
        if (info.st_uid != ::geteuid() && info.st_uid != folderInfo.st_uid)
            return {{}, plantedLink(info.st_uid)};
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(entry.fd, "", target.data(), size_t(target.size()));
        if (length < 0)
            return {{}, SystemError::describe(errno)};
        if (length == target.size())
            return {{}, SystemError::describe(ENAMETOOLONG)};
        target.truncate(length);
        // A relative target is relative to the folder holding the link.
        native = target.startsWith('/') ? target : folder + '/' + target;
    }
    return {{}, SystemError::describe(ELOOP)};
}

} // namespace

ReadResult read(const QString &path, qint64 maxSize, const QString &tooLarge, int flags)
{
    ReadResult result;
    const bool refuseLinks = flags & RefuseLinks;
    // Opened by its bytes: the name need not be UTF-8. Links are followed here, each one
    // looked at, rather than by the open below, which refuses any link it still meets.
    QByteArray native = PathBytes::encode(path);
    if (!refuseLinks) {
        Resolved resolved = resolveLinks(native);
        if (!resolved.error.isEmpty()) {
            result.error = resolved.error;
            return result;
        }
        native = std::move(resolved.path);
    }

    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat info = {};
    if (::lstat(native.constData(), &info) == 0) {
        result.error = refusal(info, maxSize, tooLarge);
        if (!result.ok())
            return result;
    } else if (errno != ENOENT || !(flags & CreateMissing)) {
        result.missing = errno == ENOENT;
        result.error = SystemError::describe(errno);
        return result;
    }

    // Opened for reading only: a read-only file is still read. A missing file is created
    // empty (CreateMissing), which needs only the folder to be writable (at the end of a
    // dangling link: where it points). O_NONBLOCK: a FIFO put there since the look above
    // must not hang the start; O_NOFOLLOW: nor may a link put there meanwhile lead
    // elsewhere.
    const int flagsToOpen = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(native.constData(), flagsToOpen);
    if (fd < 0 && errno == ENOENT && (flags & CreateMissing))
        fd = ::open(native.constData(), flagsToOpen | O_CREAT, 0666);
    if (fd < 0) {
        result.missing = errno == ENOENT;
        result.error = errno == ELOOP ? QStringLiteral("这是一个符号链接，不是普通文件") : SystemError::describe(errno);
        return result;
    }
    const FileDescriptor file(fd);
    if (::fstat(file.fd, &info) != 0) {
        result.error = SystemError::describe(errno);
        return result;
    }
    result.error = refusal(info, maxSize, tooLarge);
    if (!result.ok())
        return result;

    // One byte more than the size: a read that fills it shows a file that grew meanwhile.
    QByteArray &bytes = result.bytes;
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize) {
                result.bytes.clear();
                result.error = tooLarge;
                return result;
            }
            bytes.resize(qMin<qsizetype>(maxSize + 1, qMax<qsizetype>(4096, bytes.size() * 2)));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.bytes.clear();
            result.error = SystemError::describe(errno);
            return result;
        }
        filled += got;
    }
    bytes.truncate(filled);
    return result;
}

WriteResult write(const QString &path, const QByteArray &bytes, int flags)
{
    // QSaveFile would follow a link by itself, whoever put it there: it is given where
    // the links lead, each one looked at.
    const Resolved resolved = resolveLinks(PathBytes::encode(path));
    if (!resolved.error.isEmpty())
        return {resolved.error};
    const QByteArray &native = resolved.path;

    // QSaveFile refuses these two with texts of its own (in English); the system says why.
    struct stat info = {};
    const bool existed = ::lstat(native.constData(), &info) == 0;
    if (existed) {
        if (S_ISDIR(info.st_mode))
            return {SystemError::describe(EISDIR)};
        if (S_ISLNK(info.st_mode)) // put there since the links were followed
            return {QStringLiteral("这是一个符号链接，不是普通文件")};
        if (::access(native.constData(), W_OK) != 0)
            return {SystemError::describe(errno)};
    }

    const QtFileName name(PathBytes::decode(native));
    QSaveFile file(name.name());
    // When the folder does not let us create the temporary file but the file itself is
    // writable, it may be rewritten in place (not atomic); otherwise it could never be saved.
    file.setDirectWriteFallback(flags & InPlaceFallback);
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
    // QSaveFile resolves links again as it opens: one put there since they were followed
    // above may have been taken, and is refused now, before anything is written. (One put
    // there later is replaced by the rename, not followed.)
    struct stat now = {};
    if (::lstat(native.constData(), &now) == 0 && S_ISLNK(now.st_mode)) {
        file.cancelWriting();
        return {QStringLiteral("这是一个符号链接，不是普通文件"), !inPlace};
    }
    // Before anything is written into it: QSaveFile gives a new file the usual 0644.
    if ((flags & OwnerOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        file.cancelWriting();
        return {SystemError::describe(error)};
    }

    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int error = errno;
        WriteResult result{SystemError::describe(file, error), !inPlace};
        file.cancelWriting();
        return result;
    }
    // commit() syncs too but ignores what that says; space may be found missing only now
    // (delayed allocation, network file systems, quotas).
    if (::fsync(file.handle()) != 0 && errno != EINVAL) {
        WriteResult result{SystemError::describe(errno), !inPlace};
        file.cancelWriting();
        return result;
    }
    errno = 0;
    if (!file.commit())
        return {SystemError::describe(file, errno), !inPlace};
    return {};
}

} // namespace SafeFile
