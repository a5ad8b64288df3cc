// One running Tavrin per playlist file, whatever the environment of each start (a desktop
// terminal, su, ssh, cron). The first start for a playlist owns it: it holds a lock
// (flock) on the folder that holds the playlist file, through a descriptor of that folder
// kept open for as long as it runs, and the kernel lets go of it when the process ends,
// however it ends. Every start of the same playlist reaches that folder the same way,
// and nothing is written beside the playlist. The owner listens on a socket in Linux's
// abstract namespace named after the user and the playlist's key (PlaylistKey: the same
// after its folder is renamed): no file at all, so nothing to swap, remove or leave
// behind. A later start for the same playlist hands what it was asked to open to the
// owner over the socket and ends, without reading or writing the file.
//
// Anyone may bind an abstract name, so both ends check that the other is this user's.
// The folder's lock and the name back each other up:
// - the name taken by another user: the owner of the folder runs on without it (logged),
//   and a later start, which cannot reach it, fails rather than owning the playlist too;
// - a folder that cannot be locked (no read access, a file system without locks on
//   folders such as NFS), or one held by this user's owner of another playlist file in
//   the same folder (reached through a link), which says so on a second name, the
//   folder's: the playlist's name alone is the lock, as only one socket can hold it. An
//   owner of the folder that then finds the name held by one of this user's processes
//   hands its request over to it;
// - a folder held by anything else (another program, or an owner this start cannot
//   see, in another network namespace): the start fails as with an owner that does not
//   answer, rather than become a second one.
#pragma once

#include "handoverrequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // What a start asks the owner of its playlist to do: show its window, append and play
    // `entries` (when there are any), and tell about `leftOut`.
    using Request = HandOverRequest;

    enum class Outcome {
        Owner,      // this process owns the playlist now (or could not tell: it runs alone)
        HandedOver, // the owner took the request; this process ends
        Failed,     // an owner holds the playlist but does not answer; see error()
    };

    // `canonicalPlaylist` names the playlist (canonicalPlaylistPath()); an empty one
    // claims nothing.
    explicit SingleInstance(QByteArray canonicalPlaylist, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the playlist, or hands `request` to the process that has it. Waits at most
    // `timeoutMs` for an owner that is still starting or ending.
    Outcome claim(const Request &request, int timeoutMs = 20000);
    QString error() const { return failure; }

    // Whether this process owns the playlist without a lock, because neither the folder
    // could be locked nor the name taken: a second start would not find it, and the user
    // must know.
    bool unguarded() const { return unguardedStart; }

    // Called in the owner for each request that arrives; returns false when it can no
    // longer take one (the window is closing), and the sender then waits for the lock.
    std::function<bool(const Request &request)> handler;

    // The canonical path of ./ridir29.rbm: the file's own after resolving links, or the
    // current directory's with the name when there is no file yet. Empty when the current
    // directory is gone.
    static QByteArray canonicalPlaylistPath();

    // The name of the owner's socket in the abstract namespace (without the leading zero
    // byte) for the playlist whose canonical path is given; empty for an empty path.
    static QByteArray socketName(const QByteArray &canonicalPlaylist);

private:
    enum class Lock {
        Taken,    // this process holds the lock of the playlist's folder
        Held,     // another process holds it
        Unusable, // the folder cannot be opened, or its file system has no locks
    };
    enum class Name {
        Listening, // this process holds the name and listens on it
        InUse,     // another socket holds it
        Failed,    // no socket could be made or bound
    };
    enum class HandOver {
        Taken,     // the owner carried the request out
        NotTaken,  // nobody took it (the owner ending or busy, no answer in time)
        Unknown,   // the owner was told to go on but did not answer in time
        Nobody,    // nothing listens under the name
        Stranger,  // what listens under the name is another user's
    };

    Lock lockFolder();
    Name takeName();
    void markFolder();
    bool folderHeldForAnotherPlaylist() const;
    HandOver handOver(const Request &request, int timeoutMs);
    void accept();

    const QByteArray folder;     // of the canonical playlist file
    const QByteArray name;       // socketName()
    const QByteArray folderName; // the folder's, for the owner that holds its lock
    int folderFd = -1;           // holds the folder's lock while open
    int markFd = -1;             // listens under folderName
    QSocketNotifier *marker = nullptr;
    bool unguardedStart = false; // owner without a lock
    int listenFd = -1;
    QSocketNotifier *listener = nullptr;
    int connections = 0; // accepted, not yet answered or dropped
    QString failure;
};
