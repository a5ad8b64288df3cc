// The real program under a window manager, driven from the keyboard as a user would:
// Ctrl+O opens the picker, its files go into the playlist with full paths, and Del
// removes the selected entries.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

void xdotool(const QStringList &arguments)
{
    runTool(QStringLiteral("xdotool"), arguments);
}

void key(const QString &keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")}
            + keys.split(u' '));
}

void activate(quint64 window)
{
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

// The process's visible top-level windows other than `mainWindow`: the picker, once it
// is open.
quint64 otherWindow(qint64 pid, quint64 mainWindow)
{
    const QString out = runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--pid"), QString::number(pid),
                                                            QStringLiteral("--class"), QStringLiteral("^Tavrin$")});
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // The tray icon shares the class; only windows the window manager manages count.
        if (line.toULongLong() != mainWindow && isManaged(line.toULongLong()))
            return line.toULongLong();
    }
    return 0;
}

QString windowProperty(quint64 window, const QString &name)
{
    return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name});
}

} // namespace

class TestE2eEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pickFilesThenDelete();
};

void TestE2eEditing::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
}

void TestE2eEditing::pickFilesThenDelete()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString here = QDir(dir.path()).canonicalPath();
    QVERIFY(makeTone(dir.filePath(QStringLiteral("b.wav"))));
    QVERIFY(makeTone(dir.filePath(QStringLiteral("a.wav"))));
    QVERIFY(makeTone(dir.filePath(QStringLiteral("乐.wav"))));
    QVERIFY(makeTone(dir.filePath(QStringLiteral("skipped.flac"))));
    const QString playlist = dir.filePath(QStringLiteral("ridir29.rbm"));
    {
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x\r\ny\r\n");
    }

    QProcess tavrin;
    startTavrin(tavrin, dir.path());
    QVERIFY2(tavrin.waitForStarted(), qPrintable(tavrin.errorString()));
    quint64 mainWindow = 0;
    QTRY_VERIFY_WITH_TIMEOUT((mainWindow = findWindow(tavrin.processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);

    activate(mainWindow);
    key(QStringLiteral("ctrl+o"));
    quint64 picker = 0;
    QTRY_VERIFY_WITH_TIMEOUT((picker = otherWindow(tavrin.processId(), mainWindow)) != 0, 20000);
    // The picker has no caption: not even the application's name.
    QCOMPARE(windowTitle(picker), QString());
    QCOMPARE(windowProperty(picker, QStringLiteral("_NET_WM_NAME")), QStringLiteral("_NET_WM_NAME(UTF8_STRING) ="));

    // The file list has the focus. Tab three times to the pattern, filter on the WAV
    // files (case ignored), back to the file list, select all, on to 加入列表 and press it.
    activate(picker);
    key(QStringLiteral("Tab Tab Tab ctrl+a"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("*.WAV")});
    key(QStringLiteral("Return shift+Tab shift+Tab shift+Tab ctrl+a Tab Tab Tab Tab space"));
    QTRY_VERIFY_WITH_TIMEOUT(otherWindow(tavrin.processId(), mainWindow) == 0, 20000);

    // Entry 0 is selected since start-up; Del removes it.
    activate(mainWindow);
    key(QStringLiteral("Delete"));

    activate(mainWindow);
    key(QStringLiteral("alt+F4"));
    QVERIFY(tavrin.waitForFinished(20000));
    QCOMPARE(tavrin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tavrin.exitCode(), 0);

    QFile file(playlist);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("y\r\n%1/a.wav\r\n%1/b.wav\r\n%1/乐.wav\r\n").arg(here));
}

QTEST_GUILESS_MAIN(TestE2eEditing)
#include "tst_e2e_editing.moc"
