// The socket between a second start and the owner of the playlist, both in this process:
// the owner answers on the test's event loop, the second start runs on another thread.
// What the real program does with a request is in tst_e2e_instance; here, what can go
// wrong on the wire.
#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Request = SingleInstance::Request;
using Outcome = SingleInstance::Outcome;

const QByteArray Playlist = "/music/ridir29.rbm";

QByteArray socketPath(const QString &directory)
{
    const QByteArray key = QCryptographicHash::hash(Playlist, QCryptographicHash::Sha256).toHex().left(32);
    return QFile::encodeName(directory) + "/tavrin/" + key + ".socket";
}

// A client of the owner's socket that does not go through SingleInstance; -1 when it
// cannot connect.
int connectTo(const QByteArray &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed `fd`.
bool closedByPeer(int fd)
{
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

QByteArray word(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A second start for the same playlist, on its own thread (a QThread: one that becomes
// the owner there needs an event dispatcher), blocking until it is done.
class SecondStart
{
public:
    explicit SecondStart(const Request &request)
        : thread(QThread::create([this, request] {
            SingleInstance second(Playlist);
            result = second.claim(request);
        }))
    {
        thread->start();
    }
    ~SecondStart() { thread->wait(); }
    bool done() const { return thread->isFinished(); }
    Outcome outcome() const { return result; }

private:
    Outcome result = Outcome::Failed;
    std::unique_ptr<QThread> thread;
};

// Names that show a byte-order or length mistake.
const Request Sample = {{QStringLiteral("/音乐/a.mp3"), QStringLiteral("http://example.invalid/\U0001F3B5"), QString()},
                        {QStringLiteral("x")}};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { base = QDir::tempPath(); }
    void init();
    void badClientsDoNotStopTheOwner_data();
    void badClientsDoNotStopTheOwner();
    void entriesAreCheckedOnArrival();
    void refusedRequestWaitsForTheLock();
    void socketLeftByAKilledOwnerIsReplaced();
    void socketPathTooLong_data();
    void socketPathTooLong();

private:
    // The runtime and temporary directories of each test, so that nothing is shared.
    QString base;
    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<QTemporaryDir> temporary;
};

void TestSingleInstance::init()
{
    runtime = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_singleinstance-XXXXXX"));
    temporary = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_singleinstance-XXXXXX"));
    QVERIFY(runtime->isValid() && temporary->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    qputenv("TMPDIR", QFile::encodeName(temporary->path()));
}

void TestSingleInstance::badClientsDoNotStopTheOwner_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("endless"); // goes on writing until the owner closes

    const QByteArray magic = word(0x54617631);
    QTest::addRow("silent clients, more than are read at once") << 20 << QByteArray() << false;
    QTest::addRow("not a request") << 1 << QByteArray("GET / HTTP/1.1\r\n\r\n") << false;
    QTest::addRow("half a request with a huge count")
        << 1 << magic + word(0xfffffff0) + word(8) + QByteArray("\0a", 2) << false;
    QTest::addRow("endless string") << 1 << magic + word(1) + word(0x7ffffffe) << true;
}

void TestSingleInstance::badClientsDoNotStopTheOwner()
{
    QFETCH(int, clients);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, endless);

    SingleInstance owner(Playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QList<Request> received;
    owner.handler = [&received](const Request &request) {
        received.append(request);
        return true;
    };

    QList<int> bad;
    const auto closeAll = qScopeGuard([&bad] {
        for (int fd : std::as_const(bad))
            ::close(fd);
    });
    for (int i = 0; i < clients; ++i) {
        const int fd = connectTo(socketPath(runtime->path()));
        QVERIFY(fd >= 0);
        bad.append(fd);
        QCOMPARE(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    if (endless) {
        const QByteArray chunk(65536, 'a');
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (::send(bad.first(), chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) < 0 && errno != EAGAIN
                && errno != EWOULDBLOCK && errno != EINTR)
                break; // closed by the owner
            QCoreApplication::processEvents();
        }
        QVERIFY2(!deadline.hasExpired(), "the owner kept reading");
    }

    const SecondStart second(Sample);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
    QCOMPARE(received.size(), 1);
    // The empty entry (sent as a null string) is no entry to the owner.
    QCOMPARE(received.first().entries, Sample.entries.first(2));
    QCOMPARE(received.first().leftOut, Sample.leftOut);

    // None of them is held for ever.
    for (int fd : std::as_const(bad))
        QTRY_VERIFY_WITH_TIMEOUT(closedByPeer(fd), 10000);
    QCOMPARE(received.size(), 1);
}

void TestSingleInstance::entriesAreCheckedOnArrival()
{
    // Whatever writes to the socket, the owner takes only what the playlist file can
    // hold: no line breaks (the file would gain a line), no NUL, no empty entries.
    SingleInstance owner(Playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QList<Request> received;
    owner.handler = [&received](const Request &request) {
        received.append(request);
        return true;
    };
    const QString nul = QStringLiteral("/d") + QChar(0) + QStringLiteral(".wav");
    Request request{{"/a.wav", "/b\nc.wav", "", "/b2\r.wav", nul, "/e.wav"}, {"x"}};
    for (int i = 0; i < 10000; ++i)
        request.entries.append(QString());
    const SecondStart second(request);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().entries, (QStringList{"/a.wav", "/e.wav"}));
    QCOMPARE(received.first().leftOut, (QStringList{"x", "/b\nc.wav", "/b2\r.wav", nul}));
}

void TestSingleInstance::refusedRequestWaitsForTheLock()
{
    auto owner = std::make_unique<SingleInstance>(Playlist);
    QCOMPARE(owner->claim({}), Outcome::Owner);
    int refused = 0;
    owner->handler = [&refused](const Request &) {
        ++refused;
        return false; // the window is closing
    };
    const SecondStart second(Sample);
    // Turned away, it asks again while the owner runs, and owns the playlist once it is gone.
    QTRY_VERIFY_WITH_TIMEOUT(refused >= 2, 10000);
    QVERIFY(!second.done());
    owner.reset();
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 10000);
    QCOMPARE(second.outcome(), Outcome::Owner);
}

void TestSingleInstance::socketLeftByAKilledOwnerIsReplaced()
{
    // A socket nobody listens on any more, where the owner's goes.
    const QByteArray path = socketPath(runtime->path());
    QVERIFY(QDir().mkpath(runtime->filePath(QStringLiteral("tavrin"))));
    QVERIFY(QFile::setPermissions(runtime->filePath(QStringLiteral("tavrin")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    QCOMPARE(connectTo(path), -1);

    SingleInstance owner(Playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    owner.handler = [](const Request &) { return true; };
    struct stat info = {};
    QCOMPARE(::lstat(path.constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 0777, mode_t(0600)); // this user's only

    const SecondStart second(Sample);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
}

void TestSingleInstance::socketPathTooLong_data()
{
    QTest::addColumn<bool>("temporaryTooLong");
    QTest::addRow("the temporary directory serves") << false;
    QTest::addRow("no directory serves") << true;
}

void TestSingleInstance::socketPathTooLong()
{
    QFETCH(bool, temporaryTooLong);
    const QString longName(90, u'x');
    QVERIFY(QDir(runtime->path()).mkdir(longName));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->filePath(longName)));
    if (temporaryTooLong) {
        QVERIFY(QDir(temporary->path()).mkdir(longName));
        qputenv("TMPDIR", QFile::encodeName(temporary->filePath(longName)));
    }

    SingleInstance owner(Playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    owner.handler = [](const Request &) { return true; };
    // Either the request gets through another way, or a second owner is refused at
    // once rather than after the whole wait.
    const SecondStart second(Sample);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 10000);
    QCOMPARE(second.outcome(), temporaryTooLong ? Outcome::Failed : Outcome::HandedOver);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
