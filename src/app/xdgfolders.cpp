/*
 * Resolves a user's XDG base folder from the environment, and creates a folder path with
 * owner-only permissions one component at a time.
 */
#include "xdgfolders.h"

#include <QtGlobal>

#include <cerrno>
#include <sys/stat.h>

namespace XdgFolders {

QByteArray home(const char *variable, const char *underHome)
{
    const QByteArray value = qgetenv(variable);
    if (value.startsWith('/'))
        return value;
    const QByteArray user = qgetenv("HOME");
    if (!user.startsWith('/'))
        return {};
    return (user.endsWith('/') ? user.chopped(1) : user) + underHome;
}

int makePrivate(const QByteArray &folder)
{
    if (folder.isEmpty())
        return ENOENT;
    // Each prefix up to the next slash is made in turn, the leading slash skipped: "/a/b" tries
    // "/a", then "/a/b"; a prefix ending in "/" (from "//") is skipped.
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        if (!part.endsWith('/') && ::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash < 0)
            return 0;
    }
}

} // namespace XdgFolders
