// The user's own folders as the XDG base directory rules name them, and the making of a
// folder private to the user.
#pragma once

#include <QByteArray>

namespace XdgFolders {

// `variable` (e.g. XDG_DATA_HOME) when it holds an absolute path, else $HOME +
// `underHome` (e.g. "/.local/share"), as bytes; empty when neither is absolute. A relative
// value is ignored: it would name a different folder from each current directory.
QByteArray home(const char *variable, const char *underHome);

// Makes `folder` and each missing folder on the way, each with mode 0700; folders that
// exist are left as they are. Returns 0, or the errno of the step that failed.
int makePrivate(const QByteArray &folder);

} // namespace XdgFolders
