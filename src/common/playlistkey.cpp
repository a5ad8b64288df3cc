#include "playlistkey.h"

#include "pathbytes.h"

#include <QCryptographicHash>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace PlaylistKey {

QByteArray of(const QByteArray &canonicalPlaylist)
{
    if (canonicalPlaylist.isEmpty())
        return {};
    const qsizetype slash = canonicalPlaylist.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? canonicalPlaylist.left(slash) : QByteArray("/");
    const QByteArray name = canonicalPlaylist.mid(slash + 1);
    struct stat info;
    if (::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // The folder's identity, and the file's name in it (one folder, one playlist
        // name today, but a link may lead to a file of another name).
        const QByteArray nameHash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(8);
        return QByteArray::number(quint64(info.st_dev), 16) + '-' + QByteArray::number(quint64(info.st_ino), 16)
            + '-' + nameHash;
    }
    return QCryptographicHash::hash(canonicalPlaylist, QCryptographicHash::Sha1).toHex();
}

QByteArray canonicalPlaylistPath(const char *fileName)
{
    // The current directory by its bytes, however long (getcwd into a PATH_MAX buffer
    // fails for a deeper one).
    const QByteArray cwd = PathBytes::encode(PathBytes::currentDirectory());
    if (cwd.isEmpty())
        return {};
    const QByteArray file = cwd + '/' + fileName;
    char resolved[PATH_MAX];
    if (::realpath(file.constData(), resolved))
        return QByteArray(resolved);
    if (::realpath(cwd.constData(), resolved))
        return QByteArray(resolved) + '/' + fileName;
    return file;
}

} // namespace PlaylistKey
