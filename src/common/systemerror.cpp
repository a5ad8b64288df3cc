#include "systemerror.h"

#include <QFileDevice>

#include <cerrno>

namespace SystemError {

QString describe(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("权限不足");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENOSPC:
        return QStringLiteral("磁盘空间已满");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ELOOP:
        return QStringLiteral("符号链接的层次过多");
    case ENOTDIR:
        return QStringLiteral("路径中的某一部分不是文件夹");
    case EIO:
        return QStringLiteral("读写设备时出错");
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return QStringLiteral("设备尚未就绪或已被移除");
    default:
        // The rest are rare: the system's text (in the user's language if it has one),
        // through Qt, which asks for it in a thread-safe way.
        return qt_error_string(errorNumber);
    }
}

QString describe(const QFileDevice &file, int errorNumber)
{
    // Qt's device text is qt_error_string(errno) when a system call failed, its own
    // text otherwise; errno may have been overwritten by a later call that succeeded.
    // A short write sets no device error at all, and errno is then the write's.
    if (errorNumber != 0
        && (file.error() == QFileDevice::NoError || qt_error_string(errorNumber) == file.errorString()))
        return describe(errorNumber);
    return file.errorString();
}

} // namespace SystemError
