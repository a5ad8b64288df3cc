#include "singleinstance.h"

#include "handoverrequest.h"

#include "playlistentry.h"
#include "playlistfile.h"
#include "playlistkey.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "tavrin.instance", QtInfoMsg)

namespace {

// The hand-over after the request: the owner says it has the whole request (Ready); the
// sender, if it still waits, says Go; the owner carries the request out and says
// Accepted. A sender that has given up closes instead of saying Go, and the request is
// dropped: an owner that was stopped (SIGSTOP) and goes on later never carries out a
// request its sender already reported as failed.
//
//   sender                owner
//     request  ------->
//              <-------   Ready
//     Go       ------->
//              <-------   Accepted   (or a close: the owner is ending)
constexpr char Ready = 'R';
constexpr char Go = 'G';
constexpr char Accepted = 'A';

// A sender writes its whole request at once: a connection still without one after this
// long is dropped.
constexpr int RequestDeadlineMs = 5000;
// Connections read at one time; more are closed at once, and their senders try again.
constexpr int MaxConnections = 8;

using Request = SingleInstance::Request;

// The socket's address in the abstract namespace: a zero byte, then the name (no
// terminating zero: the name is exactly as long as the address says). Returns its size.
socklen_t fillAddress(sockaddr_un &address, const QByteArray &name)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const qsizetype size = qMin(name.size(), qsizetype(sizeof address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(size));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(size));
}

// Whether `fd` is the folder `path` names now (and not one moved away from there).
bool isNamedBy(int fd, const QByteArray &path)
{
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

// Sends one byte; false when the other end is gone.
bool sendByte(int fd, char byte)
{
    for (;;) {
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) == 1)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Waits until `fd` is ready for `events` (or has an error to tell); false when the
// deadline passes first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry = {fd, events, 0};
        const int ready = ::poll(&entry, 1, int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// One accepted connection in the owner: read without blocking as its bytes come, told
// Ready once its request is whole, carried out on Go, dropped when it is malformed, too
// long or too slow, or when its sender leaves before saying Go.
class Connection : public QObject
{
public:
    Connection(int socket, SingleInstance &instance, int &open)
        : QObject(&instance)
        , fd(socket)
        , instance(instance)
        , open(open)
        , notifier(socket, QSocketNotifier::Read)
    {
        ++open;
        connect(&notifier, &QSocketNotifier::activated, this, &Connection::read);
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, [this] {
            // What came while the event loop was busy counts.
            read();
            if (fd >= 0)
                finish();
        });
        deadline.start(RequestDeadlineMs);
    }
    ~Connection() override
    {
        close();
        --open;
    }

private:
    void read()
    {
        if (ready) {
            readGo();
            return;
        }
        char chunk[16384];
        while (fd >= 0) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got > 0) {
                switch (reader.add(chunk, got)) {
                case RequestReader::State::Incomplete:
                    continue;
                case RequestReader::State::Complete:
                    // The sender's Go comes on the same connection; it has time for it
                    // as for the request.
                    ready = sendByte(fd, Ready);
                    if (!ready) {
                        finish();
                        return;
                    }
                    deadline.start(RequestDeadlineMs);
                    readGo();
                    return;
                case RequestReader::State::Malformed:
                    finish();
                    return;
                }
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            finish(); // closed before the request was whole, or broken
        }
    }

    // After Ready: Go carries the request out; a close, or anything else, withdraws it.
    void readGo()
    {
        for (;;) {
            char byte = 0;
            const ssize_t got = ::recv(fd, &byte, 1, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (got == 1 && byte == Go)
                answer();
            else
                finish();
            return;
        }
    }

    void answer()
    {
        notifier.setEnabled(false);
        deadline.stop();
        // The sender's checks are no promise (any program of the user's can write to the
        // socket): its entries pass the playlist's rule again here.
        Request request = reader.request();
        request.entries = PlaylistEntry::holdable(request.entries, &request.leftOut);
        // A sender that gets no answer waits for the lock: this owner is ending.
        if (instance.handler && instance.handler(request))
            sendByte(fd, Accepted);
        finish();
    }

    void finish()
    {
        close();
        deleteLater();
    }

    void close()
    {
        if (fd < 0)
            return;
        notifier.setEnabled(false); // before the descriptor goes
        deadline.stop();
        ::close(fd);
        fd = -1;
    }

    int fd;
    SingleInstance &instance;
    int &open;
    QSocketNotifier notifier;
    QTimer deadline;
    RequestReader reader;
    bool ready = false; // the request is whole and Ready was sent
};

} // namespace

namespace {

// The folder that holds the playlist file.
QByteArray folderOf(const QByteArray &canonicalPlaylist)
{
    const qsizetype slash = canonicalPlaylist.lastIndexOf('/');
    return slash > 0 ? canonicalPlaylist.left(slash) : QByteArray("/");
}

// The name under which the owner holding the lock of `folder` says so: the user and the
// folder's device and inode. Empty when the folder cannot be examined.
QByteArray folderNameOf(const QByteArray &folder)
{
    struct stat info = {};
    if (folder.isEmpty() || ::stat(folder.constData(), &info) != 0)
        return {};
    return "tavrin-" + QByteArray::number(::getuid()) + "-folder-" + QByteArray::number(quint64(info.st_dev), 16)
        + '-' + QByteArray::number(quint64(info.st_ino), 16);
}

// A socket listening under `name` in the abstract namespace; -1 with errno set.
int listenUnder(const QByteArray &name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address;
    const socklen_t size = fillAddress(address, name);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), size) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A connection to `name`, checked to be this user's; -1 when there is none.
int connectToOwn(const QByteArray &name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address;
    const socklen_t size = fillAddress(address, name);
    ucred peer = {};
    socklen_t peerSize = sizeof peer;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), size) != 0
        || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(QByteArray canonicalPlaylist, QObject *parent)
    : QObject(parent)
    , folder(folderOf(canonicalPlaylist))
    , name(socketName(canonicalPlaylist))
    , folderName(folderNameOf(canonicalPlaylist.isEmpty() ? QByteArray() : folder))
{
}

SingleInstance::~SingleInstance()
{
    delete listener; // before its socket closes
    if (listenFd >= 0)
        ::close(listenFd); // the name is free again
    delete marker; // before its socket closes
    if (markFd >= 0)
        ::close(markFd);
    const QObjectList children = this->children();
    for (QObject *child : children)
        delete dynamic_cast<Connection *>(child); // while `connections` is there
    // Last: a start that finds the folder free finds the name free too.
    if (folderFd >= 0)
        ::close(folderFd);
}

QByteArray SingleInstance::canonicalPlaylistPath()
{
    return PlaylistKey::canonicalPlaylistPath(PlaylistFile::FileName);
}

QByteArray SingleInstance::socketName(const QByteArray &canonicalPlaylist)
{
    const QByteArray key = PlaylistKey::of(canonicalPlaylist);
    if (key.isEmpty())
        return {};
    // The user in the name: each user's starts look for their own owner, and one user's
    // socket never stands in another's way unless it is put there on purpose.
    return "tavrin-" + QByteArray::number(::getuid()) + '-' + key;
}

SingleInstance::Outcome SingleInstance::claim(const Request &request, int timeoutMs)
{
    if (name.isEmpty())
        return Outcome::Owner;
    const QDeadlineTimer deadline(timeoutMs);
    bool byName = false; // the name alone is the lock (see the header)
    bool folderUnusable = false;
    for (;;) {
        // Also with the name as the lock, while the folder's holder may still go.
        if (folderFd < 0 && !folderUnusable && lockFolder() == Lock::Unusable)
            byName = folderUnusable = true;
        // Holding the folder, or with the name as the lock: take the name.
        if (folderFd >= 0 || byName) {
            switch (takeName()) {
            case Name::Listening:
                if (folderFd >= 0)
                    markFolder();
                return Outcome::Owner;
            case Name::Failed:
                // Holding the folder, this process owns the playlist, but nobody can
                // hand anything over to it: a later start fails as with an owner that
                // does not answer. Without it, nothing keeps a second owner out.
                unguardedStart = folderFd < 0;
                return Outcome::Owner;
            case Name::InUse:
                break; // another owner, or another user's socket: asked below
            }
        }
        switch (handOver(request, int(qMax<qint64>(1, deadline.remainingTime())))) {
        case HandOver::Taken:
            return Outcome::HandedOver;
        case HandOver::Unknown:
            failure = QStringLiteral("另一个 Tavrin 正在使用这个播放列表文件。它收到了这次的请求，但没有及时答复：")
                + (request.entries.isEmpty() ? QStringLiteral("它的窗口可能稍后才出现。")
                                             : QStringLiteral("它可能稍后仍会把这次给出的文件加入播放列表并播放。"));
            return Outcome::Failed;
        case HandOver::Stranger:
            if (folderFd >= 0 || folderUnusable) {
                // Another user holds the name: requests cannot reach this process.
                // Holding the folder, it keeps later starts out all the same; without
                // it, nothing does, and the user is told.
                qCWarning(lcInstance) << "another user's socket holds the name" << name;
                unguardedStart = folderFd < 0;
                return Outcome::Owner;
            }
            // The folder's holder may be an owner of this playlist that could not take
            // the name: wait for it, and fail rather than own the playlist too.
            break;
        case HandOver::Nobody:
            // Held by an owner of another playlist in the folder, the folder's lock
            // cannot serve this one. Held by anything else (an owner of this one still
            // starting, or one this start cannot see), it is waited for.
            if (folderFd < 0 && !byName && folderHeldForAnotherPlaylist()) {
                qCInfo(lcInstance) << "the folder" << folder << "is held for another playlist";
                byName = true;
                continue;
            }
            break;
        case HandOver::NotTaken:
            break;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    // Nothing was handed over: a request sent but not yet let go is dropped by the owner
    // when it finds its sender gone.
    failure = QStringLiteral("另一个 Tavrin 正在使用这个播放列表文件，但没有响应。")
        + (request.entries.isEmpty() ? QString()
                                     : QStringLiteral("这次给出的文件没有交给它，播放列表没有改动。"));
    return Outcome::Failed;
}

SingleInstance::Lock SingleInstance::lockFolder()
{
    // A descriptor of the folder itself: every start reaches it through the playlist's
    // path whatever its environment, and locking it writes nothing.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        qCInfo(lcInstance) << "cannot open the folder" << folder << ::strerror(errno);
        return Lock::Unusable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Lock::Held;
        // No locks on folders on this file system (NFS: EBADF or ENOLCK).
        qCInfo(lcInstance) << "cannot lock the folder" << folder << ::strerror(error);
        return Lock::Unusable;
    }
    // The folder may have been moved away from its name and another put there between
    // the open and the lock: the playlist is the one the name leads to now.
    if (!isNamedBy(fd, folder)) {
        ::close(fd);
        return Lock::Held;
    }
    folderFd = fd;
    return Lock::Taken;
}

SingleInstance::Name SingleInstance::takeName()
{
    // Anyone may connect to an abstract name: accept() checks who did.
    const int fd = listenUnder(name);
    if (fd < 0) {
        if (errno == EADDRINUSE)
            return Name::InUse;
        qCWarning(lcInstance) << "cannot listen on" << name << ::strerror(errno);
        return Name::Failed;
    }
    listenFd = fd;
    listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listener, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return Name::Listening;
}

void SingleInstance::markFolder()
{
    // Only once this process listens under the playlist's name: a start that finds the
    // folder's name held and nobody under its playlist's knows the folder's lock is
    // held for another playlist.
    if (folderName.isEmpty())
        return;
    markFd = listenUnder(folderName);
    if (markFd < 0) {
        qCInfo(lcInstance) << "cannot listen on" << folderName << ::strerror(errno);
        return;
    }
    // A start only looks at who listens: each connection is closed at once.
    marker = new QSocketNotifier(markFd, QSocketNotifier::Read, this);
    connect(marker, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int fd = ::accept4(markFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                marker->setEnabled(false); // out of descriptors: the mark stays, unanswered
                QTimer::singleShot(200, marker, [notifier = marker] { notifier->setEnabled(true); });
            }
            return;
        }
    });
}

bool SingleInstance::folderHeldForAnotherPlaylist() const
{
    if (folderName.isEmpty())
        return false;
    const int fd = connectToOwn(folderName);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void SingleInstance::accept()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors or memory: the waiting connection would wake the loop
            // again at once, so listen again a little later.
            qCWarning(lcInstance) << "cannot accept:" << ::strerror(errno);
            listener->setEnabled(false);
            QTimer::singleShot(200, listener, [notifier = listener] { notifier->setEnabled(true); });
            return;
        }
        ucred peer = {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()
            || connections >= MaxConnections) {
            ::close(fd);
            continue;
        }
        new Connection(fd, *this, connections);
    }
}

SingleInstance::HandOver SingleInstance::handOver(const Request &request, int timeoutMs)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return HandOver::NotTaken;
    // Closing before Go withdraws the request.
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });

    sockaddr_un address;
    const socklen_t size = fillAddress(address, name);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), size) != 0) {
        if (errno == ECONNREFUSED)
            return HandOver::Nobody;
        // Too many waiting (EAGAIN), or interrupted: the caller tries again.
        if (errno != EINPROGRESS && errno != EINTR)
            return HandOver::NotTaken;
        int error = 0;
        socklen_t errorSize = sizeof error;
        if (!waitFor(fd, POLLOUT, QDeadlineTimer(qMin(timeoutMs, 1000)))
            || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0)
            return HandOver::NotTaken;
    }
    // Anyone may listen under an abstract name: only a process of this user may take
    // the request.
    ucred peer = {};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0)
        return HandOver::NotTaken;
    if (peer.uid != ::getuid())
        return HandOver::Stranger;

    const QByteArray bytes = HandOverRequest::encode(request);
    const QDeadlineTimer deadline(timeoutMs);
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t wrote = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (wrote > 0)
            sent += wrote;
        else if (wrote < 0 && errno == EINTR)
            continue;
        else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return HandOver::NotTaken;
        } else
            return HandOver::NotTaken; // the owner closed: it is ending, or did not take the request
    }

    // An owner that closes instead of answering is ending, and its lock comes free soon.
    const auto answer = [fd](const QDeadlineTimer &until) -> char {
        for (;;) {
            char byte = 0;
            const ssize_t got = ::recv(fd, &byte, 1, 0);
            if (got == 1)
                return byte;
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, until))
                continue;
            return 0;
        }
    };
    switch (answer(deadline)) {
    case Ready:
        break;
    case Accepted:
        // An owner started from the version before Ready and Go carries a request out
        // as soon as it is whole: taken, and never to be sent again.
        return HandOver::Taken;
    default:
        return HandOver::NotTaken;
    }
    if (!sendByte(fd, Go))
        return HandOver::NotTaken;
    // From here the owner may carry the request out whatever this process does. It has
    // the request in memory and does only that before it answers, so it gets a moment
    // more than the wait left, if the wait is nearly over.
    const QDeadlineTimer answering(qMax<qint64>(deadline.remainingTime(), 2000));
    switch (answer(answering)) {
    case Accepted:
        return HandOver::Taken;
    case 0:
        // Closed without an answer: refused (the window is closing), and the caller
        // waits for the lock; or no answer in time, and the request may still be done.
        return answering.hasExpired() ? HandOver::Unknown : HandOver::NotTaken;
    default:
        return HandOver::NotTaken;
    }
}
