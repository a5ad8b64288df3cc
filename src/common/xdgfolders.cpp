/*
 * Finds and readies the program's private folders. home picks the XDG variable or the $HOME
 * fallback, and programFolder appends "/tavrin" unless standing reports it not ours.
 * preparePrivate creates the folder with makePrivate, then checks it with standing. standing uses
 * lstat, so a symbolic link is judged as a link. sessionBusConfigured looks at the environment
 * first, then at the runtime folder's socket.
 */
#include "xdgfolders.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace XdgFolders {

QByteArray home(const char *variable, const char *underHome)
{
    const QByteArray value = qgetenv(variable);
    if (value.startsWith('/'))
        return value;
    const QByteArray user = qgetenv("HOME");
    if (!user.startsWith('/'))
        return {};
    // A trailing slash is dropped: "/home/u/" and "/.local/share" give "/home/u/.local/share".
    return (user.endsWith('/') ? user.chopped(1) : user) + underHome;
}

int makePrivate(const QByteArray &folder)
{
    if (folder.isEmpty())
        return ENOENT;
    // Each prefix ending before a slash, skipping the leading one: "/a/b" makes "/a", then "/a/b"
    // on the last pass, where slash is -1.
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        // A prefix ending in a slash comes from a doubled or trailing slash ("/a//b" gives "/a/")
        // and names a folder already handled. EEXIST is accepted whatever exists there; standing
        // judges it afterwards.
        if (!part.endsWith('/') && ::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash < 0)
            return 0;
    }
}

Standing standing(const QByteArray &folder, QString *why)
{
    const auto notOurs = [why](const QString &what) {
        if (why)
            *why = what;
        return Standing::NotOurs;
    };
    struct stat info = {};
    if (::lstat(folder.constData(), &info) != 0) {
        if (errno == ENOENT)
            return Standing::Missing;
        return notOurs(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(info.st_mode))
        return notOurs(QStringLiteral("a symbolic link"));
    if (!S_ISDIR(info.st_mode))
        return notOurs(QStringLiteral("not a folder"));
    if (info.st_uid != ::getuid())
        return notOurs(QStringLiteral("owned by user %1").arg(info.st_uid));
    // Any group or other write bit refuses the folder: 0755 passes, 0775 does not.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return notOurs(QStringLiteral("writable by others (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return Standing::Ours;
}

QByteArray programFolder(const char *variable, const char *underHome, QString *why)
{
    const QByteArray base = home(variable, underHome);
    if (base.isEmpty())
        return {};
    const QByteArray folder = base + "/tavrin";
    // A missing folder passes: preparePrivate can make it later.
    if (standing(folder, why) == Standing::NotOurs)
        return {};
    return folder;
}

QString preparePrivate(const QByteArray &folder)
{
    if (const int made = makePrivate(folder); made != 0)
        return QString::fromLocal8Bit(std::strerror(made));
    QString why;
    // Missing also fails here: the folder was just made, so it must exist.
    if (standing(folder, &why) != Standing::Ours)
        return QStringLiteral("not ours alone: ") + why;
    return {};
}

bool sessionBusConfigured()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Any address set counts, without trying to connect to it.
    if (!address.isEmpty())
        return address != NoSessionBus;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    // What libdbus accepts there before it would launch a bus: a socket, owned by the user.
    struct stat info = {};
    return ::stat((runtime + "/bus").constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

} // namespace XdgFolders
