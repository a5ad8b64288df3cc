// One running Tavrin per playlist file. The first start for a playlist owns it: it holds
// a lock (flock, which the kernel lets go when the process ends, however it ends) and
// listens on a local socket, both in a folder private to the user (the runtime
// directory, else the cache folder, else one in the temporary directory) and named after
// the playlist's key (PlaylistKey: the same after its folder is renamed). A later start
// for the same playlist hands what it was asked to open to the owner over the socket and
// ends, without reading or writing the file. An owner removes its lock as it ends.
#pragma once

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
    struct Request
    {
        QStringList entries;
        QStringList leftOut;
    };

    enum class Outcome {
        Owner,      // this process owns the playlist now (or could not tell: it runs alone)
        HandedOver, // the owner took the request; this process ends
        Failed,     // an owner holds the playlist but does not answer; see error()
    };

    // `canonicalPlaylist` is the key; an empty one claims nothing.
    explicit SingleInstance(QByteArray canonicalPlaylist, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the playlist, or hands `request` to the process that has it. Waits at most
    // `timeoutMs` for an owner that is still starting or ending.
    Outcome claim(const Request &request, int timeoutMs = 20000);
    QString error() const { return failure; }

    // Whether this process owns the playlist without a lock, because no private folder
    // or no lock could be had: a second start would not find it, and the user must know.
    bool unguarded() const { return unguardedStart; }

    // Called in the owner for each request that arrives; returns false when it can no
    // longer take one (the window is closing), and the sender then waits for the lock.
    std::function<bool(const Request &request)> handler;

    // The canonical path of ./ridir29.rbm: the file's own after resolving links, or the
    // current directory's with the name when there is no file yet. Empty when the current
    // directory is gone.
    static QByteArray canonicalPlaylistPath();

private:
    enum class Lock {
        Taken,    // this process holds the lock file named for the key
        Held,     // another process holds it
        Removed,  // taken, but its owner had removed it from its name: open it again
        Unusable, // the file system has no locks
    };
    enum class HandOver {
        Taken,    // the owner carried the request out
        NotTaken, // nobody took it (nobody listening, the owner ending, no answer in time)
        Unknown,  // the owner was told to go on but did not answer in time
    };

    bool openLock();
    Lock tryLock();
    void removeUnusedLocks();
    bool listen();
    HandOver handOver(const Request &request, int timeoutMs);
    void accept();
    QByteArray socketPath() const;
    QByteArray lockPath() const;

    const QByteArray key;
    QString directory; // private to the user; empty when there is none
    int lockFd = -1;
    bool owning = false;        // holds the lock of the file named for the key
    bool unguardedStart = false; // owner without a lock
    int listenFd = -1;
    QSocketNotifier *listener = nullptr;
    int connections = 0; // accepted, not yet answered or dropped
    QString failure;
};
