// The socket between a second start and the owner of the playlist, both in this process:
// the owner answers on the test's event loop, the second start runs on another thread.
// What the real program does with a request is in tst_e2e_instance; here, what can go
// wrong on the wire.
#include "playlistkey.h"
#include "singleinstance.h"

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
    return QFile::encodeName(directory) + "/tavrin/" + PlaylistKey::of(Playlist) + ".socket";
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

// Lets `owner` accept every request it is handed, kept in `received`.
void recordRequests(SingleInstance &owner, QList<Request> &received)
{
    owner.handler = [&received](const Request &request) {
        received.append(request);
        return true;
    };
}

// A second start for the same playlist, on its own thread (a QThread: one that becomes
// the owner there needs an event dispatcher), blocking until it is done.
class SecondStart
{
public:
    explicit SecondStart(const Request &request, const QByteArray &playlist = Playlist, int timeoutMs = 20000)
        : thread(QThread::create([this, request, playlist, timeoutMs] {
            SingleInstance second(playlist);
            result = second.claim(request, timeoutMs);
            message = second.error();
        }))
    {
        thread->start();
    }
    ~SecondStart() { thread->wait(); }
    bool done() const { return thread->isFinished(); }
    Outcome outcome() const { return result; }
    QString error() const { return message; }
    // Blocks without running this thread's event loop: an owner here stays as stuck as
    // a stopped process.
    bool waitBlocking() { return thread->wait(QDeadlineTimer(30000)); }

private:
    Outcome result = Outcome::Failed;
    QString message;
    std::unique_ptr<QThread> thread;
};

// Names that show a byte-order or length mistake.
const Request Sample = {{QStringLiteral("/音乐/a.mp3"), QStringLiteral("http://example.invalid/\U0001F3B5"), QString()},
                        {QStringLiteral("x")}};
// What the owner takes of it: the empty entry (a null string on the wire) is no entry.
const QStringList SampleTaken = Sample.entries.first(2);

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
    void renamedFolderKeepsItsOwner();
    void noPrivateRuntimeFolder_data();
    void noPrivateRuntimeFolder();
    void stuckOwnerNeverCarriesOutAWithdrawnRequest();
    void locksOfPlaylistsNoLongerInUseAreRemoved();

private:
    // The runtime, cache and temporary directories of each test, so that nothing is
    // shared (and nothing goes to the real home).
    QString base;
    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<QTemporaryDir> cache;
    std::unique_ptr<QTemporaryDir> temporary;
};

void TestSingleInstance::init()
{
    runtime = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_singleinstance-XXXXXX"));
    cache = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_singleinstance-XXXXXX"));
    temporary = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_singleinstance-XXXXXX"));
    QVERIFY(runtime->isValid() && cache->isValid() && temporary->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->path()));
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
    recordRequests(owner, received);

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
    QCOMPARE(received.first().entries, SampleTaken);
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
    recordRequests(owner, received);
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
    QTest::addColumn<bool>("othersTooLong");
    QTest::addRow("another directory serves") << false;
    QTest::addRow("no directory serves") << true;
}

void TestSingleInstance::socketPathTooLong()
{
    QFETCH(bool, othersTooLong);
    const QString longName(90, u'x');
    QVERIFY(QDir(runtime->path()).mkdir(longName));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->filePath(longName)));
    if (othersTooLong) {
        QVERIFY(QDir(cache->path()).mkdir(longName));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->filePath(longName)));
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
    QCOMPARE(second.outcome(), othersTooLong ? Outcome::Failed : Outcome::HandedOver);
}

void TestSingleInstance::renamedFolderKeepsItsOwner()
{
    // A music folder renamed in a file manager while its playlist plays.
    const QTemporaryDir music;
    QVERIFY(music.isValid());
    const QString before = music.filePath(QStringLiteral("专辑"));
    const QString after = music.filePath(QStringLiteral("专辑 (2024)"));
    QVERIFY(QDir().mkdir(before));
    SingleInstance owner(QFile::encodeName(before) + "/ridir29.rbm");
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QList<Request> received;
    recordRequests(owner, received);
    QVERIFY(QDir().rename(before, after));

    const SecondStart second(Sample, QFile::encodeName(after) + "/ridir29.rbm");
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().entries, SampleTaken);
}

void TestSingleInstance::noPrivateRuntimeFolder_data()
{
    QTest::addColumn<QString>("temporaryFolder"); // what tavrin-UID in TMPDIR is
    QTest::addColumn<bool>("cacheUsable");

    QTest::addRow("temporary folder another user's") << "another user's" << true;
    QTest::addRow("temporary folder open to all") << "mode 0777" << true;
    QTest::addRow("temporary folder a link") << "a link" << true;
    QTest::addRow("no private folder anywhere") << "another user's" << false;
}

// With no runtime directory and tavrin-UID in the temporary directory unusable, the
// cache folder keeps the one owner; with none at all, the owner knows it runs unguarded.
void TestSingleInstance::noPrivateRuntimeFolder()
{
    QFETCH(QString, temporaryFolder);
    QFETCH(bool, cacheUsable);

    qunsetenv("XDG_RUNTIME_DIR");
    const QString taken = temporary->filePath(QStringLiteral("tavrin-%1").arg(::getuid()));
    if (temporaryFolder == QLatin1String("a link")) {
        QVERIFY(QFile::link(cache->path(), taken));
    } else {
        QVERIFY(QDir().mkdir(taken));
        QCOMPARE(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
        if (temporaryFolder == QLatin1String("another user's")) {
            if (::getuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
            QCOMPARE(::chmod(QFile::encodeName(taken).constData(), 0700), 0);
        }
    }
    // The cache folder is made with its parents, as on a fresh account.
    const QString cacheHome = cache->filePath(QStringLiteral("fresh/.cache"));
    if (cacheUsable) {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    } else {
        QVERIFY(QFile(cache->filePath(QStringLiteral("a-file"))).open(QIODevice::WriteOnly));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->filePath(QStringLiteral("a-file"))));
    }

    SingleInstance owner(Playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QCOMPARE(owner.unguarded(), !cacheUsable);
    QList<Request> received;
    recordRequests(owner, received);
    if (!cacheUsable)
        return; // said in the window at start-up (main.cpp)
    struct stat info = {};
    QCOMPARE(::lstat(QFile::encodeName(cacheHome + QStringLiteral("/tavrin")).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    const SecondStart second(Sample);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
    QCOMPARE(received.size(), 1);
}

void TestSingleInstance::stuckOwnerNeverCarriesOutAWithdrawnRequest()
{
    SingleInstance owner(Playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QList<Request> received;
    recordRequests(owner, received);

    // The owner's event loop does not run while the second start waits: it is stuck.
    SecondStart stuck(Sample, Playlist, 500);
    QVERIFY(stuck.waitBlocking());
    QCOMPARE(stuck.outcome(), Outcome::Failed);
    QVERIFY2(stuck.error().contains(QStringLiteral("没有交给它")), qPrintable(stuck.error()));

    // Going on, the owner finds the request whole but its sender gone, and drops it; a
    // later start is carried out as usual.
    const Request later = {{QStringLiteral("/later.mp3")}, {}};
    const SecondStart next(later);
    QTRY_VERIFY_WITH_TIMEOUT(next.done(), 20000);
    QCOMPARE(next.outcome(), Outcome::HandedOver);
    QTest::qWait(200); // what the owner does with the withdrawn one shows by now
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().entries, later.entries);
}

void TestSingleInstance::locksOfPlaylistsNoLongerInUseAreRemoved()
{
    const QString folder = runtime->filePath(QStringLiteral("tavrin"));
    const auto files = [&folder] {
        return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
    };
    const QByteArray other = "/elsewhere/ridir29.rbm";
    const QByteArray killed = "/killed/ridir29.rbm";
    {
        SingleInstance ended(other);
        QCOMPARE(ended.claim({}), Outcome::Owner);
        QCOMPARE(files().size(), 2); // its lock and its socket
    }
    QCOMPARE(files(), QStringList());

    // What an owner killed with SIGKILL leaves; and a playlist in use by another owner.
    const QByteArray killedKey = PlaylistKey::of(killed);
    QVERIFY(QFile(folder + u'/' + QString::fromLatin1(killedKey) + QStringLiteral(".lock")).open(QIODevice::WriteOnly));
    QVERIFY(QFile(folder + u'/' + QString::fromLatin1(killedKey) + QStringLiteral(".socket")).open(QIODevice::WriteOnly));
    SingleInstance inUse(other);
    QCOMPARE(inUse.claim({}), Outcome::Owner);

    SingleInstance owner(Playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    const QString otherKey = QString::fromLatin1(PlaylistKey::of(other));
    const QString ownKey = QString::fromLatin1(PlaylistKey::of(Playlist));
    QStringList expected = {otherKey + QStringLiteral(".lock"), otherKey + QStringLiteral(".socket"),
                            ownKey + QStringLiteral(".lock"), ownKey + QStringLiteral(".socket")};
    expected.sort();
    QCOMPARE(files(), expected);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
