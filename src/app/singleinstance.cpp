#include "singleinstance.h"

#include "playlistfile.h"
#include "playlistkey.h"
#include "xdgfolders.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// The start of every request, so that nothing else talking to the socket is taken for one.
constexpr quint32 RequestMagic = 0x54617631; // "Tav1"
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

// What the owner keeps of one request at most: far more than any command line can name.
constexpr qsizetype MaxRequestBytes = 32 * 1024 * 1024;
// A sender writes its whole request at once: a connection still without one after this
// long is dropped.
constexpr int RequestDeadlineMs = 5000;
// Connections read at one time; more are closed at once, and their senders try again.
constexpr int MaxConnections = 8;

using Request = SingleInstance::Request;

// Whether `path` fits a socket address, with its terminating zero.
bool fillAddress(sockaddr_un &address, const QByteArray &path)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// The folders where the lock and the socket may go, in order: $XDG_RUNTIME_DIR/tavrin,
// the user's cache folder ($XDG_CACHE_HOME/tavrin or ~/.cache/tavrin: where there is no
// runtime directory, this one is the user's alone), then tavrin-UID in the temporary
// directory.
// Only the cache folder is made with its parents: the runtime and temporary directories
// are the system's to make.
struct Candidate
{
    QByteArray path;
    bool withParents;
};

QList<Candidate> candidateDirectories()
{
    QList<Candidate> candidates;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/'))
        candidates.append({runtime + "/tavrin", false});
    const QByteArray cache = XdgFolders::home("XDG_CACHE_HOME", "/.cache");
    if (!cache.isEmpty())
        candidates.append({cache + "/tavrin", true});
    candidates.append({QFile::encodeName(QDir::tempPath()) + "/tavrin-" + QByteArray::number(::getuid()), false});
    return candidates;
}

// A directory only this user can use, the first of candidateDirectories() that is one.
// Empty when none can be had safely. The first one where a socket named
// `socketNameBytes` (with its slash) fits an address is preferred; when none does, the
// lock still keeps a second owner out.
QString privateDirectory(qsizetype socketNameBytes)
{
    QString tooLong;
    for (const auto &[native, withParents] : candidateDirectories()) {
        const QString candidate = QFile::decodeName(native);
        const int made = withParents ? XdgFolders::makePrivate(native)
                                     : (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST ? 0 : errno);
        if (made != 0)
            continue;
        // Someone else's directory, or one others can write to, could hand our requests
        // to another program: use it only when it is ours alone.
        struct stat info = {};
        if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 077) == 0) {
            if (native.size() + socketNameBytes < qsizetype(sizeof sockaddr_un::sun_path))
                return candidate;
            qCWarning(lcInstance) << "too long a path for a socket:" << candidate;
            if (tooLong.isEmpty())
                tooLong = candidate;
            continue;
        }
        qCWarning(lcInstance) << "not a private directory:" << candidate;
    }
    return tooLong;
}

// Whether `fd` is the file `path` names now (and not one removed from there).
bool isNamedBy(int fd, const QByteArray &path)
{
    struct stat held = {};
    struct stat named = {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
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

// A request as QDataStream writes it, read as its bytes come: the magic number, then the
// two string lists, each a count and its strings, each string a byte length (0xffffffff
// for a null one) and that many bytes of UTF-16, all big-endian. Nothing is sized from a
// count the sender wrote before the bytes it promises have arrived.
class RequestReader
{
public:
    enum class State { Incomplete, Complete, Malformed };

    State add(const char *data, qsizetype size)
    {
        if (state != State::Incomplete)
            return state;
        if (size > MaxRequestBytes - buffer.size())
            return state = State::Malformed;
        buffer.append(data, size);
        state = parse();
        return state;
    }
    const Request &request() const { return result; }

private:
    quint32 word() const { return qFromBigEndian<quint32>(buffer.constData() + position); }

    State parse()
    {
        for (;;) {
            const qsizetype available = buffer.size() - position;
            if (field == Field::Magic) {
                if (available < 4)
                    return State::Incomplete;
                if (word() != RequestMagic)
                    return State::Malformed;
                position += 4;
                field = Field::Count;
            } else if (field == Field::Count) {
                if (available < 4)
                    return State::Incomplete;
                left = word();
                position += 4;
                field = Field::String;
            } else if (left == 0) {
                if (list == 1)
                    return State::Complete;
                list = 1;
                field = Field::Count;
            } else {
                if (available < 4)
                    return State::Incomplete;
                const quint32 bytes = word();
                QStringList &strings = list == 0 ? result.entries : result.leftOut;
                if (bytes == 0xffffffff) {
                    strings.append(QString());
                } else {
                    if (bytes % 2 != 0)
                        return State::Malformed;
                    if (available - 4 < qsizetype(bytes))
                        return State::Incomplete;
                    QString text(qsizetype(bytes / 2), Qt::Uninitialized);
                    const char *from = buffer.constData() + position + 4;
                    for (qsizetype i = 0; i < text.size(); ++i)
                        text[i] = QChar(qFromBigEndian<char16_t>(from + 2 * i));
                    strings.append(text);
                    position += bytes;
                }
                position += 4;
                --left;
            }
        }
    }

    enum class Field { Magic, Count, String };
    QByteArray buffer;
    qsizetype position = 0;
    Field field = Field::Magic;
    int list = 0;     // 0: the entries, 1: those left out
    quint32 left = 0; // strings still to come in this list
    State state = State::Incomplete;
    Request result;
};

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
        // A sender that gets no answer waits for the lock: this owner is ending.
        if (instance.handler && instance.handler(reader.request()))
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

SingleInstance::SingleInstance(QByteArray canonicalPlaylist, QObject *parent)
    : QObject(parent)
    , key(PlaylistKey::of(canonicalPlaylist))
{
}

SingleInstance::~SingleInstance()
{
    delete listener; // before its socket closes
    if (listenFd >= 0) {
        ::close(listenFd);
        ::unlink(socketPath().constData()); // still holding the lock: nobody else's
    }
    const QObjectList children = this->children();
    for (QObject *child : children)
        delete dynamic_cast<Connection *>(child); // while `connections` is there
    if (lockFd >= 0) {
        // Still holding the lock: the file is this owner's to remove, so that the locks
        // of playlists no longer in use do not pile up. A start that opened it meanwhile
        // finds it gone from its name once it has the lock, and opens a new one.
        if (owning)
            ::unlink(lockPath().constData());
        ::close(lockFd); // lets go of the lock
    }
}

QByteArray SingleInstance::canonicalPlaylistPath()
{
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return {};
    const QByteArray file = QByteArray(cwd) + '/' + PlaylistFile::FileName;
    char resolved[PATH_MAX];
    if (::realpath(file.constData(), resolved))
        return QByteArray(resolved);
    if (::realpath(cwd, resolved))
        return QByteArray(resolved) + '/' + PlaylistFile::FileName;
    return file;
}

QByteArray SingleInstance::socketPath() const
{
    return QFile::encodeName(directory) + '/' + key + ".socket";
}

QByteArray SingleInstance::lockPath() const
{
    return QFile::encodeName(directory) + '/' + key + ".lock";
}

bool SingleInstance::openLock()
{
    if (lockFd >= 0)
        ::close(lockFd);
    lockFd = ::open(lockPath().constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        qCWarning(lcInstance) << "cannot open the lock" << lockPath() << ::strerror(errno);
    return lockFd >= 0;
}

SingleInstance::Outcome SingleInstance::claim(const Request &request, int timeoutMs)
{
    if (key.isEmpty())
        return Outcome::Owner;
    directory = privateDirectory(1 + key.size() + qsizetype(sizeof ".socket") - 1);
    if (directory.isEmpty() || !openLock()) {
        unguardedStart = true;
        return Outcome::Owner;
    }
    sockaddr_un address;
    const bool reachable = fillAddress(address, socketPath());

    // Two starts at the same moment: one gets the lock; the other finds the owner's
    // socket once it listens (or the lock free again if the owner ended meanwhile).
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (tryLock()) {
        case Lock::Taken:
            owning = true;
            listen();
            removeUnusedLocks();
            return Outcome::Owner;
        case Lock::Removed:
            if (!openLock()) {
                unguardedStart = true;
                return Outcome::Owner;
            }
            continue;
        case Lock::Unusable:
            unguardedStart = true;
            return Outcome::Owner;
        case Lock::Held:
            break;
        }
        // With a socket path too long for an address, no owner can be reached.
        if (!reachable)
            break;
        switch (handOver(request, int(qMax<qint64>(1, deadline.remainingTime())))) {
        case HandOver::Taken:
            return Outcome::HandedOver;
        case HandOver::Unknown:
            failure = QStringLiteral("另一个 Tavrin 正在使用这个播放列表文件。它收到了这次的请求，但没有及时答复：")
                + (request.entries.isEmpty() ? QStringLiteral("它的窗口可能稍后才出现。")
                                             : QStringLiteral("它可能稍后仍会把这次给出的文件加入播放列表并播放。"));
            return Outcome::Failed;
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

SingleInstance::Lock SingleInstance::tryLock()
{
    while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Lock::Held;
        if (errno != EINTR) {
            // No locks on this file system (ENOLCK): nobody can hold it.
            qCWarning(lcInstance) << "cannot lock" << lockPath() << ::strerror(errno);
            return Lock::Unusable;
        }
    }
    // The owner that let go of it may have removed it from its name first, and a third
    // start may already hold the file that is there now.
    return isNamedBy(lockFd, lockPath()) ? Lock::Taken : Lock::Removed;
}

void SingleInstance::removeUnusedLocks()
{
    // The locks that an owner killed without its unload left behind; each is removed
    // only by a process that holds it, as an ending owner removes its own. A few at a
    // start are enough to keep the folder small.
    constexpr int MostAtOnce = 64;
    const QByteArray folder = QFile::encodeName(directory);
    const QStringList names = QDir(directory).entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::System);
    int examined = 0;
    for (const QString &name : names) {
        const QByteArray stem = QFile::encodeName(name).chopped(5);
        if (stem == key || stem.isEmpty() || stem.contains('/'))
            continue;
        if (++examined > MostAtOnce)
            break;
        const QByteArray path = folder + '/' + stem + ".lock";
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isNamedBy(fd, path)) {
            ::unlink((folder + '/' + stem + ".socket").constData());
            ::unlink(path.constData());
        }
        ::close(fd);
    }
}

bool SingleInstance::listen()
{
    const QByteArray path = socketPath();
    sockaddr_un address;
    if (!fillAddress(address, path)) {
        qCWarning(lcInstance) << "cannot listen: too long a path for a socket:" << path;
        return false;
    }
    // Holding the lock, this process is the only owner: a socket left there is from one
    // that was killed, and nobody listens on it any more.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        qCWarning(lcInstance) << "cannot remove" << path << ::strerror(errno);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        qCWarning(lcInstance) << "cannot make a socket:" << ::strerror(errno);
        return false;
    }
    // Only this user may connect: the file is made user-only before the socket listens,
    // so nobody can reach it in between (and accept() checks who connected).
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        qCWarning(lcInstance) << "cannot listen on" << path << ::strerror(errno);
        ::close(fd);
        return false;
    }
    if (::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        qCWarning(lcInstance) << "cannot listen on" << path << ::strerror(errno);
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    listenFd = fd;
    listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listener, &QSocketNotifier::activated, this, &SingleInstance::accept);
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
    sockaddr_un address;
    if (!fillAddress(address, socketPath()))
        return HandOver::NotTaken;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return HandOver::NotTaken;
    // Closing before Go withdraws the request.
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });

    // Nobody listening, or too many waiting: the caller tries again.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return HandOver::NotTaken;
        int error = 0;
        socklen_t size = sizeof error;
        if (!waitFor(fd, POLLOUT, QDeadlineTimer(qMin(timeoutMs, 1000)))
            || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return HandOver::NotTaken;
    }
    // Only a process of this user may take the request: the folder is private, and this
    // holds also where it is not what it seems.
    ucred peer = {};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
        return HandOver::NotTaken;

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << RequestMagic << request.entries << request.leftOut;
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
