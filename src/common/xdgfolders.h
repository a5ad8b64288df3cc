// The user's own folders as the XDG base directory rules name them, the making of a
// folder private to the user, the check that a folder found there is the user's, and
// whether there is a session bus to talk to.
#pragma once

#include <QByteArray>
#include <QString>

namespace XdgFolders {

// `variable` (e.g. XDG_DATA_HOME) when it holds an absolute path, else $HOME +
// `underHome` (e.g. "/.local/share"), as bytes; empty when neither is absolute. A relative
// value is ignored: it would name a different folder from each current directory.
QByteArray home(const char *variable, const char *underHome);

// Makes `folder` and each missing folder on the way, each with mode 0700; folders that
// exist are left as they are. Returns 0, or the errno of the step that failed.
int makePrivate(const QByteArray &folder);

// Whether what is at `folder` may be trusted as the user's own: missing (it can be made);
// ours, a directory itself (not a link to one) owned by the user and writable by nobody
// else; or not ours, where someone else could have put what is in it, or could put
// something there. `why` gets what it is instead, for the log.
enum class Standing { Missing, Ours, NotOurs };
Standing standing(const QByteArray &folder, QString *why = nullptr);

// The program's folder under the XDG folder `variable` names (else $HOME + `underHome`):
// ".../tavrin" as bytes; empty when neither is absolute, or when what is there is not
// ours (see standing(); `why` then says what it is, for the log). The kept state and the
// media cache each live in one.
QByteArray programFolder(const char *variable, const char *underHome, QString *why = nullptr);

// Makes `folder` (see makePrivate) and checks that it is ours: empty, or why not (for
// the log). Checked again at each write: something may have been put there since.
QString preparePrivate(const QByteArray &folder);

// An address libdbus cannot open: connecting to it fails at once, where no address at
// all would make libdbus launch a bus of its own for the X display.
inline constexpr char NoSessionBus[] = "disabled:";

// Whether there is a session bus to talk to without starting one, as libdbus finds it:
// an address in DBUS_SESSION_BUS_ADDRESS (other than NoSessionBus), else a socket of the
// user's at $XDG_RUNTIME_DIR/bus.
bool sessionBusConfigured();

} // namespace XdgFolders
