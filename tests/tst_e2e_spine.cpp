// The real program under a window manager: it starts in the current directory, shows
// its window, and writes the playlist back however it is ended.
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestE2eSpine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startsAndSavesWhenEnded_data();
    void startsAndSavesWhenEnded();
    void createsMissingFile();
};

void TestE2eSpine::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
}

// Each row names how the program is ended, by the window manager or by QProcess::terminate, and
// whether it runs under the Chinese locale, so the playlist write is checked on both paths.
void TestE2eSpine::startsAndSavesWhenEnded_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chineseLocale");
    QTest::addRow("window manager closes the window") << "close" << false;
    QTest::addRow("SIGTERM") << "sigterm" << false;
    QTest::addRow("SIGTERM under zh_CN.UTF-8") << "sigterm" << true;
}

void TestE2eSpine::startsAndSavesWhenEnded()
{
    QFETCH(QString, how);
    QFETCH(bool, chineseLocale);

    QStringList environment;
    if (chineseLocale) {
        // LOCPATH points glibc at a locale folder generated for the test; without one, LC_ALL
        // would name a locale that may not exist, so the row is skipped.
        const QString locpath = qEnvironmentVariable("TAVRIN_ZH_LOCPATH");
        if (locpath.isEmpty())
            QSKIP("no zh_CN.UTF-8 locale was generated");
        environment << QStringLiteral("LOCPATH=") + locpath << QStringLiteral("LC_ALL=zh_CN.UTF-8")
                    << QStringLiteral("LANG=zh_CN.UTF-8");
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    {
        // Written the way a Linux editor would: LF line ends, so a rewrite shows.
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("/音乐/a.mp3\nhttp://example.invalid/b\n");
    }

    QProcess tavrin;
    startTavrin(tavrin, dir.path(), environment);
    QVERIFY2(tavrin.waitForStarted(), qPrintable(tavrin.errorString()));
    quint64 window = 0;
    // The id is assigned inside the condition so that the close row can activate this exact
    // window.
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);
    QCOMPARE(windowTitle(window), QStringLiteral("Tavrin"));

    if (how == QLatin1String("close")) {
        // With --sync, xdotool waits until the window is active, so the alt+F4 that follows
        // reaches it and not another window.
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                            QString::number(window)});
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    } else {
        tavrin.terminate();
    }
    QVERIFY(tavrin.waitForFinished(20000));
    // Both ways must end with a normal exit and code 0: the program has to handle SIGTERM and
    // leave on its own, not die of the signal.
    QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavrin.exitCode(), 0);

    QFile file(playlist);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each LF comes back as CRLF and the UTF-8 bytes are unchanged: "/音乐/a.mp3\n" is written back
    // as "/音乐/a.mp3\r\n".
    QCOMPARE(file.readAll(), QByteArray("/音乐/a.mp3\r\nhttp://example.invalid/b\r\n"));
}

void TestE2eSpine::createsMissingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess tavrin;
    startTavrin(tavrin, dir.path());
    QVERIFY(tavrin.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(findWindow(tavrin.processId(), QStringLiteral("^Tavrin$")) != 0, 20000);
    QFile file(dir.filePath(QStringLiteral("ridir29.rbm")));
    QVERIFY(file.exists());
    // An empty playlist is created as a file of zero bytes, with not even a line end.
    QCOMPARE(file.size(), 0);
    tavrin.terminate();
    QVERIFY(tavrin.waitForFinished(20000));
    QCOMPARE(tavrin.exitCode(), 0);
    QVERIFY(file.exists());
}

QTEST_GUILESS_MAIN(TestE2eSpine)
#include "tst_e2e_spine.moc"
