// The real program keeps libmpv and OpenGL out of the process until something plays:
// they cost the first window about 100 ms and an idle session tens of MiB.
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestE2eLazyPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void idleWindowLoadsNeitherLibmpvNorOpenGL();
};

void TestE2eLazyPlayer::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
}

void TestE2eLazyPlayer::idleWindowLoadsNeitherLibmpvNorOpenGL()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile playlist(dir.filePath(QStringLiteral("ridir29.rbm")));
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        playlist.write("/音乐/a.mp3\r\nhttp://example.invalid/b.ogg\r\n");
    }
    QProcess tavrin;
    startTavrin(tavrin, dir.path());
    QVERIFY2(tavrin.waitForStarted(), qPrintable(tavrin.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(findWindow(tavrin.processId(), QStringLiteral("^Tavrin$")) != 0, 20000);
    QTest::qWait(500); // whatever the first paints and the tray icon load

    QFile maps(QStringLiteral("/proc/%1/maps").arg(tavrin.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.isEmpty());
    QVERIFY2(mapped.contains("libQt6Widgets"), "the maps of the wrong process?");
    QVERIFY2(!mapped.contains("libmpv.so"), "libmpv is loaded before anything plays");
    QVERIFY2(!mapped.contains("_dri.so") && !mapped.contains("libLLVM"), "an OpenGL driver is loaded");

    tavrin.terminate();
    QVERIFY(tavrin.waitForFinished(20000));
    QCOMPARE(tavrin.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eLazyPlayer)
#include "tst_e2e_lazyplayer.moc"
