// Without a session bus the program runs without one: nothing of it (Qt's accessibility
// bridge, its tray and menu probes, the tray icon, MPRIS) has libdbus launch a bus of its
// own, which would outlive it and write ~/.dbus.
#include "testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace TestSupport;

namespace {

// The processes, other than `except`, started with HOME=`home`.
QList<pid_t> processesOf(const QString &home, qint64 except)
{
    QList<pid_t> found;
    const QByteArray mark = "HOME=" + QFile::encodeName(home);
    QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        proc.next();
        bool number = false;
        const pid_t pid = pid_t(proc.fileName().toInt(&number));
        if (!number || pid == except)
            continue;
        QFile environ(proc.filePath() + QStringLiteral("/environ"));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found.append(pid);
    }
    return found;
}

} // namespace

class TestE2eSessionBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startsNoBusOfItsOwn_data();
    void startsNoBusOfItsOwn();
};

void TestE2eSessionBus::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
    // Without it libdbus cannot launch a bus, and there is nothing to show.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty())
        QSKIP("needs dbus-launch (dbus-x11)");
}

void TestE2eSessionBus::startsNoBusOfItsOwn_data()
{
    QTest::addColumn<QString>("runtimeBus"); // what $XDG_RUNTIME_DIR/bus is
    QTest::addRow("no bus address, nothing in the runtime directory") << "";
    QTest::addRow("no bus address, a plain file where the bus would be") << "file";
}

void TestE2eSessionBus::startsNoBusOfItsOwn()
{
    QFETCH(QString, runtimeBus);
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir dir;
    QVERIFY(home.isValid() && runtime.isValid() && dir.isValid());
    if (runtimeBus == QLatin1String("file"))
        QVERIFY(writeFile(runtime.filePath(QStringLiteral("bus")), "not a socket"));

    QProcess tavrin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHomeFor(dir.path()));
    tavrin.setProcessEnvironment(env);
    tavrin.setWorkingDirectory(dir.path());
    tavrin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tavrin.start(QStringLiteral(TAVRIN_EXECUTABLE));
    QVERIFY(tavrin.waitForStarted());
    // A bus would be launched while the window is built, before it shows.
    quint64 window = 0;
    for (int i = 0; i < 400 && window == 0; ++i) {
        window = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$"));
        if (window == 0)
            QTest::qWait(50);
    }
    QVERIFY(window != 0);
    const qint64 pid = tavrin.processId();
    const QList<pid_t> whileRunning = processesOf(home.path(), pid);
    // Whatever this start left behind goes with the test, so that the next row cannot
    // find a bus launched here.
    const auto endLeftovers = qScopeGuard([&home, pid] {
        for (pid_t each : processesOf(home.path(), pid))
            ::kill(each, SIGTERM);
        if (!QTest::qWaitFor([&home, pid] { return processesOf(home.path(), pid).isEmpty(); }, 5000))
            qWarning("processes started with the test's home are still there");
    });
    tavrin.terminate();
    QVERIFY(tavrin.waitForFinished(20000));
    QCOMPARE(tavrin.exitCode(), 0);

    QCOMPARE(whileRunning, QList<pid_t>());
    QCOMPARE(processesOf(home.path(), pid), QList<pid_t>());
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".dbus"))));
}

QTEST_GUILESS_MAIN(TestE2eSessionBus)
#include "tst_e2e_sessionbus.moc"
