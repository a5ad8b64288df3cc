// The main window under a real window manager with a tray: the layout rule holds the
// window's outer size, minimising hides it behind the tray icon, a left click on the
// icon brings it back where it was, and the icon's tip keeps the program title.
#include "form1.h"
#include "mpvplayer.h"
#include "playlistmodel.h"
#include "testsupport.h"
#include "trayicon.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <clocale>

using namespace TestSupport;

namespace {

QString xwininfo(const QStringList &arguments)
{
    return runTool(QStringLiteral("xwininfo"), arguments);
}

int field(const QString &info, const QString &name)
{
    const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
    return re.match(info).captured(1).toInt();
}

// The window's outer rectangle: the window manager's frame around it (its parent), or
// the window itself when it is not framed. xdotool getwindowgeometry is wrong here.
QRect outerRect(quint64 window)
{
    const QString children = xwininfo({QStringLiteral("-children"), QStringLiteral("-id"), QString::number(window)});
    const QRegularExpression parentRe(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
    const QString root = xwininfo({QStringLiteral("-root")});
    const QString rootId = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)")).match(root).captured(1);
    QString target = parentRe.match(children).captured(1);
    if (target.isEmpty() || target == rootId)
        target = QStringLiteral("0x%1").arg(window, 0, 16);
    const QString info = xwininfo({QStringLiteral("-id"), target});
    return QRect(field(info, QStringLiteral("Absolute upper-left X")), field(info, QStringLiteral("Absolute upper-left Y")),
                 field(info, QStringLiteral("Width")), field(info, QStringLiteral("Height")));
}

bool isViewable(quint64 window)
{
    return xwininfo({QStringLiteral("-id"), QString::number(window)}).contains(QLatin1String("IsViewable"));
}

QList<quint64> visibleWindowsOf(qint64 pid)
{
    QList<quint64> windows;
    const QString out = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Tavrin$")});
    for (const QString &id : out.split(u'\n', Qt::SkipEmptyParts))
        windows << id.toULongLong();
    return windows;
}

// The process's tray icon: docked in the tray, so visible but not managed.
quint64 trayIconWindow(qint64 pid, quint64 main)
{
    for (quint64 id : visibleWindowsOf(pid)) {
        if (id != main && !isManaged(id))
            return id;
    }
    return 0;
}

void xdotool(const QStringList &arguments)
{
    int exitCode = 0;
    runTool(QStringLiteral("xdotool"), arguments, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(arguments.join(u' ')));
}

QStringList numbers(std::initializer_list<int> values)
{
    QStringList out;
    for (int value : values)
        out << QString::number(value);
    return out;
}

} // namespace

class TestE2eWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dragBelowTheMinimumEndsAtTheMinimum();
    void wideningGrowsTheHeight();
    void minimiseHidesBehindTheIconAndLeftClickBringsItBack();
    void tipKeepsTheTitleAfterPlaying();

private:
    // Waits until the outer size is `expected` and stays so: no resize loop, no jitter.
    void expectSettledAt(const QSize &expected);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> tavrin;
    quint64 window = 0;
};

void TestE2eWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display with a window manager");
    QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "the window manager has no tray");
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
}

void TestE2eWindow::init()
{
    if (QByteArray(QTest::currentTestFunction()) == "tipKeepsTheTitleAfterPlaying")
        return; // runs in this process
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    tavrin = std::make_unique<QProcess>();
    startTavrin(*tavrin, dir->path());
    QVERIFY2(tavrin->waitForStarted(), qPrintable(tavrin->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin->processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);
}

void TestE2eWindow::cleanup()
{
    if (tavrin) {
        tavrin->terminate();
        QVERIFY(tavrin->waitForFinished(20000));
        QCOMPARE(tavrin->exitCode(), 0);
    }
    tavrin.reset();
    dir.reset();
    window = 0;
}

void TestE2eWindow::expectSettledAt(const QSize &expected)
{
    QTRY_COMPARE_WITH_TIMEOUT(outerRect(window).size(), expected, 10000);
    // A resize loop would show within a few round trips to the window manager.
    QTest::qWait(400);
    QCOMPARE(outerRect(window).size(), expected);
}

void TestE2eWindow::dragBelowTheMinimumEndsAtTheMinimum()
{
    const QRect before = outerRect(window);
    // Drag the bottom-right corner of the frame far up and left, as a user would.
    const QPoint corner = before.bottomRight() - QPoint(1, 1);
    const QPoint target = before.topLeft() + QPoint(90, 90);
    xdotool(QStringList{QStringLiteral("mousemove")} + numbers({corner.x(), corner.y()})
            + QStringList{QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                          QStringLiteral("mousemove")}
            + numbers({target.x(), target.y()})
            + QStringList{QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")});

    // 4600 twips wide (306.7 px, so 307) and 5415 twips high (361 px), frame included.
    expectSettledAt(QSize(307, 361));
    QCOMPARE(outerRect(window).topLeft(), before.topLeft());
}

void TestE2eWindow::wideningGrowsTheHeight()
{
    const QRect before = outerRect(window);
    const QSize frame = before.size() - QSize(field(xwininfo({QStringLiteral("-id"), QString::number(window)}), QStringLiteral("Width")),
                                              field(xwininfo({QStringLiteral("-id"), QString::number(window)}), QStringLiteral("Height")));
    // Widen to 610 px outside without making it taller: the player becomes
    // 610 * 15 / 1.15 = 7956.5 twips, kept as 530 px = 7950, and the window
    // 7950 + 1000 = 8950 twips = 597 px high.
    xdotool(QStringList{QStringLiteral("windowsize"), QString::number(window)}
            + numbers({610 - frame.width(), before.height() - frame.height()}));
    expectSettledAt(QSize(610, 597));
}

void TestE2eWindow::minimiseHidesBehindTheIconAndLeftClickBringsItBack()
{
    // Somewhere of the user's choosing first, so that the place is not the default.
    const QPoint defaultPlace = outerRect(window).topLeft();
    xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("200"), QStringLiteral("150")});
    QTRY_VERIFY_WITH_TIMEOUT(outerRect(window).topLeft() != defaultPlace, 10000);
    const QRect before = outerRect(window);

    quint64 icon = 0;
    QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconWindow(tavrin->processId(), window)) != 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(icon), 10000);

    xdotool({QStringLiteral("windowminimize"), QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(!isViewable(window) && !isManaged(window), 10000);
    QVERIFY(isViewable(icon));

    // Right and middle clicks on the icon leave the window hidden.
    for (const QString &button : {QStringLiteral("3"), QStringLiteral("2")})
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(icon), QStringLiteral("8"),
                 QStringLiteral("8"), QStringLiteral("click"), button});
    QTest::qWait(500); // nothing to wait for: the window must stay as it is
    QVERIFY(!isViewable(window));
    QVERIFY(!isManaged(window));

    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(icon), QStringLiteral("8"),
             QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(window) && isManaged(window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(outerRect(window), before, 10000);
    // Shown in the normal state, not minimised again.
    const QString state = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    QVERIFY2(state.contains(QLatin1String("Normal")), qPrintable(state));
}

void TestE2eWindow::tipKeepsTheTitleAfterPlaying()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    const QStringList tones{here.filePath(QStringLiteral("一.wav")), here.filePath(QStringLiteral("二.wav"))};
    QVERIFY(makeTone(tones[0], 0.3, 440));
    QVERIFY(makeTone(tones[1], 0.3, 660));
    {
        QFile file(QStringLiteral("ridir29.rbm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((tones.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    {
        MpvPlayer::Created created = MpvPlayer::create();
        QVERIFY2(created.player, qPrintable(created.error));
        Form1 form(std::move(created.player));
        QStringList warnings;
        form.warn = [&warnings](const QString &text) { warnings.append(text); };
        form.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSystemTrayIcon *icon = form.trayIcon()->icon();
        QTRY_VERIFY(icon->isVisible() && !icon->geometry().isEmpty()); // docked in the tray
        QCOMPARE(icon->toolTip(), QStringLiteral("Tavrin"));

        QStringList captions;
        connect(form.windowHandle(), &QWindow::windowTitleChanged, this,
                [&captions](const QString &title) { captions.append(title); });
        QListView *l = form.list();
        const QPoint at = l->visualRect(form.playlist()->index(0)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
        // Both entries play, and the first again: the caption followed each of them.
        QTRY_VERIFY_WITH_TIMEOUT(captions.size() >= 3, 30000);
        QCOMPARE(captions.mid(0, 3), (QStringList{tones[0], tones[1], tones[0]}));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));

        // The icon was never modified.
        QCOMPARE(icon->toolTip(), QStringLiteral("Tavrin"));
        QCOMPARE(form.trayRecord().tip, QStringLiteral("Tavrin"));

        form.close();
        QVERIFY(!icon->isVisible()); // removed at unload
    }
    QDir::setCurrent(previous);
}

int main(int argc, char *argv[])
{
    // Without a display the tests skip, on a platform that needs none.
    if (!haveDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestE2eWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_window.moc"
