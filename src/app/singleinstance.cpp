#include "singleinstance.h"

#include "playlistfile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "tavrin.instance", QtInfoMsg)

namespace {

// The start of every request, so that nothing else talking to the socket is taken for one.
constexpr quint32 RequestMagic = 0x54617631; // "Tav1"
constexpr char Accepted = 'A';

// A directory only this user can use: $XDG_RUNTIME_DIR/tavrin, else tavrin-UID in the
// temporary directory. Empty when neither can be had safely.
QString privateDirectory()
{
    QStringList candidates;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        candidates.append(QFile::decodeName(runtime) + QStringLiteral("/tavrin"));
    candidates.append(QDir::tempPath() + QStringLiteral("/tavrin-%1").arg(::getuid()));
    for (const QString &candidate : candidates) {
        const QByteArray native = QFile::encodeName(candidate);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            continue;
        // Someone else's directory, or one others can write to, could hand our requests
        // to another program: use it only when it is ours alone.
        struct stat info = {};
        if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 077) == 0)
            return candidate;
        qCWarning(lcInstance) << "not a private directory:" << candidate;
    }
    return {};
}

} // namespace

SingleInstance::SingleInstance(QByteArray canonicalPlaylist, QObject *parent)
    : QObject(parent)
    , key(canonicalPlaylist.isEmpty()
              ? QByteArray()
              : QCryptographicHash::hash(canonicalPlaylist, QCryptographicHash::Sha256).toHex().left(32))
{
}

SingleInstance::~SingleInstance()
{
    if (server)
        server->close();
    if (lockFd >= 0)
        ::close(lockFd); // lets go of the lock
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

SingleInstance::Outcome SingleInstance::claim(const Request &request, int timeoutMs)
{
    if (key.isEmpty())
        return Outcome::Owner;
    directory = privateDirectory();
    if (directory.isEmpty())
        return Outcome::Owner;
    const QByteArray lockPath = QFile::encodeName(directory + u'/' + QString::fromLatin1(key) + QStringLiteral(".lock"));
    lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        qCWarning(lcInstance) << "cannot open the lock" << lockPath << ::strerror(errno);
        return Outcome::Owner;
    }

    // Two starts at the same moment: one gets the lock; the other finds the owner's
    // socket once it listens (or the lock free again if the owner ended meanwhile).
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (tryLock()) {
            listen();
            return Outcome::Owner;
        }
        if (handOver(request, int(qMax<qint64>(1, deadline.remainingTime()))))
            return Outcome::HandedOver;
        if (deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    failure = QStringLiteral("另一个 Tavrin 正在使用这个播放列表文件，但没有响应。");
    return Outcome::Failed;
}

bool SingleInstance::tryLock()
{
    while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool SingleInstance::listen()
{
    const QString name = directory + u'/' + QString::fromLatin1(key) + QStringLiteral(".socket");
    // Holding the lock, this process is the only owner: a socket left there is from one
    // that was killed, and nobody listens on it any more.
    QLocalServer::removeServer(name);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        qCWarning(lcInstance) << "cannot listen on" << name << server->errorString();
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            quint32 magic = 0;
            Request request;
            in >> magic >> request.entries >> request.leftOut;
            if (!in.commitTransaction())
                return; // wait for the rest
            if (magic != RequestMagic || !handler || !handler(request)) {
                socket->disconnectFromServer();
                return;
            }
            socket->write(&Accepted, 1);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::handOver(const Request &request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(directory + u'/' + QString::fromLatin1(key) + QStringLiteral(".socket"));
    if (!socket.waitForConnected(qMin(timeoutMs, 1000)))
        return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << RequestMagic << request.entries << request.leftOut;
    socket.write(bytes);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The owner answers once it has taken the request; one that closes instead is ending,
    // and its lock comes free soon.
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == Accepted;
}
