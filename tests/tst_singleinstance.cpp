// The socket between a second start and the owner of the playlist, both in this process:
// the owner answers on the test's event loop, the second start runs on another thread.
// What the real program does with a request is in tst_e2e_instance; here, what can go
// wrong on the wire.
#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <memory>
#include <vector>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Request = SingleInstance::Request;
using Outcome = SingleInstance::Outcome;

// The socket's address in the abstract namespace, and its size.
socklen_t abstractAddress(sockaddr_un &address, const QByteArray &name)
{
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
}

// A client of the owner of `playlist` that does not go through SingleInstance; -1 when
// it cannot connect.
int connectTo(const QByteArray &playlist)
{
    sockaddr_un address;
    const socklen_t size = abstractAddress(address, SingleInstance::socketName(playlist));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), size) != 0) {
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
    SecondStart(const Request &request, const QByteArray &playlist, int timeoutMs = 20000)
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
    void startsFromAnotherEnvironmentHandOver_data();
    void startsFromAnotherEnvironmentHandOver();
    void folderHeldByNoOwnerOfThisPlaylist_data();
    void folderHeldByNoOwnerOfThisPlaylist();
    void startInAnotherNetworkNamespaceIsNoSecondOwner();
    void nameTakenByAnotherUser_data();
    void nameTakenByAnotherUser();
    void badClientsDoNotStopTheOwner_data();
    void badClientsDoNotStopTheOwner();
    void entriesAreCheckedOnArrival();
    void refusedRequestWaitsForTheLock();
    void renamedFolderKeepsItsOwner();
    void stuckOwnerNeverCarriesOutAWithdrawnRequest();

private:
    // Every folder of each test is its own: the playlist's, and the runtime, cache and
    // temporary folders a start's environment names (none of them the real ones).
    QTemporaryDir *folder();
    QString base;
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    QString music;       // holds the playlist file
    QByteArray playlist; // its canonical path
};

QTemporaryDir *TestSingleInstance::folder()
{
    folders.push_back(std::make_unique<QTemporaryDir>(base + QStringLiteral("/tst_singleinstance-XXXXXX")));
    return folders.back()->isValid() ? folders.back().get() : nullptr;
}

void TestSingleInstance::init()
{
    folders.clear();
    QTemporaryDir *runtime = folder();
    QTemporaryDir *cache = folder();
    QTemporaryDir *temporary = folder();
    QTemporaryDir *musicFolder = folder();
    QVERIFY(runtime && cache && temporary && musicFolder);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->path()));
    qputenv("TMPDIR", QFile::encodeName(temporary->path()));
    music = QFileInfo(musicFolder->path()).canonicalFilePath();
    playlist = QFile::encodeName(music) + "/ridir29.rbm";
}

void TestSingleInstance::startsFromAnotherEnvironmentHandOver_data()
{
    QTest::addColumn<bool>("runtimeDirectory"); // whether the second start has one
    QTest::addRow("no runtime directory (su, ssh, cron)") << false;
    QTest::addRow("another runtime directory") << true;
}

// A desktop terminal and an su, ssh or cron shell: the same playlist has one owner,
// found the same way, and nothing is written in any of the folders their environments
// name, nor beside the playlist.
void TestSingleInstance::startsFromAnotherEnvironmentHandOver()
{
    QFETCH(bool, runtimeDirectory);
    SingleInstance owner(playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QVERIFY(!owner.unguarded());
    QList<Request> received;
    recordRequests(owner, received);

    QTemporaryDir *runtime = folder();
    QTemporaryDir *cache = folder();
    QTemporaryDir *temporary = folder();
    QVERIFY(runtime && cache && temporary);
    if (runtimeDirectory)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    else
        qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache->path()));
    qputenv("TMPDIR", QFile::encodeName(temporary->path()));

    const SecondStart second(Sample, playlist);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().entries, SampleTaken);

    for (const auto &each : folders) {
        QDirIterator written(each->path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(!written.hasNext(), qPrintable(written.hasNext() ? written.next() : QString()));
    }
}

void TestSingleInstance::folderHeldByNoOwnerOfThisPlaylist_data()
{
    QTest::addColumn<QString>("folderHolder");
    QTest::addColumn<bool>("owns"); // whether the start owns the playlist, or fails
    QTest::addRow("another playlist file in the same folder") << "another playlist" << true;
    QTest::addRow("a folder that cannot be opened") << "none" << true;
    QTest::addRow("another program") << "another program" << false;
}

// Where the folder's lock cannot serve this playlist, the socket's name alone keeps it
// to one owner; where what holds the lock is unknown, the start fails rather than own
// the playlist beside what may be its owner.
void TestSingleInstance::folderHeldByNoOwnerOfThisPlaylist()
{
    QFETCH(QString, folderHolder);
    QFETCH(bool, owns);
    std::unique_ptr<SingleInstance> other;
    int held = -1;
    const auto letGo = qScopeGuard([&held] {
        if (held >= 0)
            ::close(held);
    });
    QByteArray ours = playlist;
    if (folderHolder == QLatin1String("another playlist")) {
        // ./ridir29.rbm elsewhere, a link to jazz.rbm beside this folder's ridir29.rbm.
        other = std::make_unique<SingleInstance>(QFile::encodeName(music) + "/jazz.rbm");
        QCOMPARE(other->claim({}), Outcome::Owner);
    } else if (folderHolder == QLatin1String("another program")) {
        held = ::open(QFile::encodeName(music).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    } else {
        ours = QFile::encodeName(music) + "/gone/ridir29.rbm";
    }

    SingleInstance owner(ours);
    QCOMPARE(owner.claim({}, 1500), owns ? Outcome::Owner : Outcome::Failed);
    if (!owns)
        return;
    QVERIFY(!owner.unguarded());
    QList<Request> received;
    recordRequests(owner, received);
    const SecondStart second(Sample, ours);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
    QCOMPARE(received.size(), 1);
}

void TestSingleInstance::startInAnotherNetworkNamespaceIsNoSecondOwner()
{
    // A sandboxed start (firejail --net=none, a service with PrivateNetwork) reaches the
    // folder but not the owner's socket: it must not take the socket's name in its own
    // namespace and own the playlist too.
    SingleInstance owner(playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    int handled = 0;
    owner.handler = [&handled](const Request &) { return ++handled > 0; };
    bool unshared = false;
    Outcome outcome = Outcome::Owner;
    std::unique_ptr<QThread> start(QThread::create([&] {
        // A thread's network namespace is its own.
        unshared = ::unshare(CLONE_NEWNET) == 0;
        if (unshared)
            outcome = SingleInstance(playlist).claim(Sample, 1500);
    }));
    start->start();
    QTRY_VERIFY_WITH_TIMEOUT(start->isFinished(), 10000);
    if (!unshared)
        QSKIP("a network namespace of its own needs CAP_SYS_ADMIN");
    QVERIFY(outcome != Outcome::Owner);
    QCOMPARE(handled, outcome == Outcome::HandedOver ? 1 : 0);
}

void TestSingleInstance::nameTakenByAnotherUser_data()
{
    QTest::addColumn<bool>("folderLocks");
    QTest::addRow("the folder keeps one owner") << true;
    QTest::addRow("nothing keeps one owner") << false;
}

// Another user listening under the name first: nothing is handed to it, and a start
// never becomes a second owner unnoticed.
void TestSingleInstance::nameTakenByAnotherUser()
{
    QFETCH(bool, folderLocks);
    if (::geteuid() != 0)
        QSKIP("listening as another user needs root");
    const QByteArray ours = folderLocks ? playlist : QFile::encodeName(music) + "/gone/ridir29.rbm";
    sockaddr_un address;
    const socklen_t size = abstractAddress(address, SingleInstance::socketName(ours));
    const int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(squatter >= 0);
    const auto closeSquatter = qScopeGuard([squatter] { ::close(squatter); });
    // The socket takes the credentials of the one who listens.
    QCOMPARE(::seteuid(65534), 0);
    const bool listening = ::bind(squatter, reinterpret_cast<const sockaddr *>(&address), size) == 0
        && ::listen(squatter, 16) == 0;
    QCOMPARE(::seteuid(0), 0);
    QVERIFY(listening);

    SingleInstance owner(ours);
    QCOMPARE(owner.claim({}, 10000), Outcome::Owner);
    QCOMPARE(owner.unguarded(), !folderLocks);
    int handled = 0;
    owner.handler = [&handled](const Request &) { return ++handled > 0; };
    if (!folderLocks)
        return; // said in the window at start-up (main.cpp)
    // The owner answers all the while, but cannot be reached.
    const SecondStart second(Sample, ours, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 10000);
    QCOMPARE(second.outcome(), Outcome::Failed);
    QCOMPARE(handled, 0);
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

    SingleInstance owner(playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QList<Request> received;
    recordRequests(owner, received);

    QList<int> bad;
    const auto closeAll = qScopeGuard([&bad] {
        for (int fd : std::as_const(bad))
            ::close(fd);
    });
    for (int i = 0; i < clients; ++i) {
        const int fd = connectTo(playlist);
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

    const SecondStart second(Sample, playlist);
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
    SingleInstance owner(playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QList<Request> received;
    recordRequests(owner, received);
    const QString nul = QStringLiteral("/d") + QChar(0) + QStringLiteral(".wav");
    Request request{{"/a.wav", "/b\nc.wav", "", "/b2\r.wav", nul, "/e.wav"}, {"x"}};
    for (int i = 0; i < 10000; ++i)
        request.entries.append(QString());
    const SecondStart second(request, playlist);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 20000);
    QCOMPARE(second.outcome(), Outcome::HandedOver);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().entries, (QStringList{"/a.wav", "/e.wav"}));
    QCOMPARE(received.first().leftOut, (QStringList{"x", "/b\nc.wav", "/b2\r.wav", nul}));
}

void TestSingleInstance::refusedRequestWaitsForTheLock()
{
    auto owner = std::make_unique<SingleInstance>(playlist);
    QCOMPARE(owner->claim({}), Outcome::Owner);
    int refused = 0;
    owner->handler = [&refused](const Request &) {
        ++refused;
        return false; // the window is closing
    };
    const SecondStart second(Sample, playlist);
    // Turned away, it asks again while the owner runs, and owns the playlist once it is gone.
    QTRY_VERIFY_WITH_TIMEOUT(refused >= 2, 10000);
    QVERIFY(!second.done());
    owner.reset();
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 10000);
    QCOMPARE(second.outcome(), Outcome::Owner);
}

void TestSingleInstance::renamedFolderKeepsItsOwner()
{
    // A music folder renamed in a file manager while its playlist plays.
    const QString before = music + QStringLiteral("/专辑");
    const QString after = music + QStringLiteral("/专辑 (2024)");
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

void TestSingleInstance::stuckOwnerNeverCarriesOutAWithdrawnRequest()
{
    SingleInstance owner(playlist);
    QCOMPARE(owner.claim({}), Outcome::Owner);
    QList<Request> received;
    recordRequests(owner, received);

    // The owner's event loop does not run while the second start waits: it is stuck.
    SecondStart stuck(Sample, playlist, 500);
    QVERIFY(stuck.waitBlocking());
    QCOMPARE(stuck.outcome(), Outcome::Failed);
    QVERIFY2(stuck.error().contains(QStringLiteral("没有交给它")), qPrintable(stuck.error()));

    // Going on, the owner finds the request whole but its sender gone, and drops it; a
    // later start is carried out as usual.
    const Request later = {{QStringLiteral("/later.mp3")}, {}};
    const SecondStart next(later, playlist);
    QTRY_VERIFY_WITH_TIMEOUT(next.done(), 20000);
    QCOMPARE(next.outcome(), Outcome::HandedOver);
    QTest::qWait(200); // what the owner does with the withdrawn one shows by now
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().entries, later.entries);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
