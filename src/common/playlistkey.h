// The name under which a playlist file is known outside its folder: the running Tavrin
// that owns it (its lock and socket) and the state kept for it are found by this name.
// It names the folder that holds the file by its device and inode, so it stays the same
// when the folder is renamed or moved while Tavrin runs; the path is only the fallback
// for a folder that cannot be examined.
#pragma once

#include <QByteArray>

namespace PlaylistKey {

// `canonicalPlaylist`: the playlist file's path with every link resolved (or the
// resolved folder + the file name when the file does not exist yet). Returns a name of
// lower-case hex digits and '-', at most 42 characters; empty for an empty path.
QByteArray of(const QByteArray &canonicalPlaylist);

// The canonical path of the playlist file `fileName` in the current directory, as of()
// wants it; empty when the current directory is gone.
QByteArray canonicalPlaylistPath(const char *fileName);

} // namespace PlaylistKey
