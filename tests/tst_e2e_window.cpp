// The main window under a real window manager with a tray: the layout rule holds the
// window's outer size, minimising hides it behind the tray icon, a left click on the
// icon brings it back where it was, and the icon's tip keeps the program title.
#include "form1.h"
#include "playlistmodel.h"
#include "testsupport.h"
#include "trayicon.h"
#include "twips.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QMenuBar>
#include <QScreen>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <clocale>
#include <csignal>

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

// Whether the desktop's tray is a StatusNotifier host on the session bus (XFCE's panel),
// which Qt uses instead of docking an XEmbed icon.
bool statusNotifierTray()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    return runTool(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("string:org.kde.StatusNotifierWatcher")})
        .contains(QLatin1String("boolean true"));
}

// The process's StatusNotifier item as {service, object path}, or empty while it has
// none registered with the tray.
QStringList statusNotifierItem(qint64 pid)
{
    const QString items = runTool(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
         QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
         QStringLiteral("string:org.kde.StatusNotifierWatcher"), QStringLiteral("string:RegisteredStatusNotifierItems")});
    auto it = QRegularExpression(QStringLiteral("string \"([^\"/]+)(/[^\"]*)\"")).globalMatch(items);
    while (it.hasNext()) {
        const QRegularExpressionMatch item = it.next();
        const QString owner = runTool(QStringLiteral("dbus-send"),
                                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                       QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                                       QStringLiteral("string:") + item.captured(1)});
        if (owner.endsWith(QStringLiteral("uint32 %1").arg(pid)))
            return {item.captured(1), item.captured(2)};
    }
    return {};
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
    void resizeSettlesWhereTheRuleSays_data();
    void resizeSettlesWhereTheRuleSays();
    void minimiseHidesBehindTheIconAndLeftClickBringsItBack();
    void trayEndedWhileHiddenShowsTheWindow_data();
    void trayEndedWhileHiddenShowsTheWindow();
    void tipKeepsTheTitleAfterPlaying();
    void listStaysWhenTheScreenIsTooLowForTheRule();

private:
    // Waits until the outer size is `expected` and stays so: no resize loop, no jitter.
    void expectSettledAt(const QSize &expected);
    // Waits for the program's tray icon, docked (XEmbed) or registered (StatusNotifier).
    void waitForTrayIcon();
    // Clicks the program's tray icon with button 1, 2 or 3: on its docked window, or as
    // the StatusNotifier host does for a click (Activate, SecondaryActivate, ContextMenu).
    void clickTrayIcon(int button);
    void startTavrin(const QStringList &environment = {});

    quint64 dockedIcon = 0;
    QStringList notifierItem;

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
    if (QByteArray(QTest::currentTestFunction()) == "listStaysWhenTheScreenIsTooLowForTheRule")
        return; // runs in this process
    if (QByteArray(QTest::currentTestFunction()) == "trayEndedWhileHiddenShowsTheWindow")
        return; // starts the program in its own way
    startTavrin();
}

void TestE2eWindow::startTavrin(const QStringList &environment)
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    tavrin = std::make_unique<QProcess>();
    TestSupport::startTavrin(*tavrin, dir->path(), environment);
    QVERIFY2(tavrin->waitForStarted(), qPrintable(tavrin->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT((window = findWindow(tavrin->processId(), QStringLiteral("^Tavrin$"))) != 0, 20000);
}

void TestE2eWindow::waitForTrayIcon()
{
    dockedIcon = 0;
    notifierItem.clear();
    QTRY_VERIFY_WITH_TIMEOUT((dockedIcon = trayIconWindow(tavrin->processId(), window)) != 0
                                 || !(notifierItem = statusNotifierItem(tavrin->processId())).isEmpty(),
                             20000);
    if (dockedIcon)
        QTRY_VERIFY_WITH_TIMEOUT(isViewable(dockedIcon), 10000);
}

void TestE2eWindow::clickTrayIcon(int button)
{
    if (dockedIcon) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(dockedIcon), QStringLiteral("8"),
                 QStringLiteral("8"), QStringLiteral("click"), QString::number(button)});
        return;
    }
    QVERIFY(!notifierItem.isEmpty());
    const char *method = button == 1 ? "Activate" : button == 2 ? "SecondaryActivate" : "ContextMenu";
    int exitCode = 0;
    runTool(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=") + notifierItem[0],
             notifierItem[1], QStringLiteral("org.kde.StatusNotifierItem.") + QLatin1String(method),
             QStringLiteral("int32:10"), QStringLiteral("int32:790")},
            &exitCode);
    QCOMPARE(exitCode, 0);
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
    // The pointer rests on the corner first and moves on in steps, as a user's would:
    // xfwm4 starts a resize only from a press it has seen the pointer arrive for, and
    // follows the pointer only from the motion after the first.
    const QPoint halfway = (corner + target) / 2;
    const QString pause = QStringLiteral("0.3");
    xdotool(QStringList{QStringLiteral("mousemove")} + numbers({corner.x(), corner.y()})
            + QStringList{QStringLiteral("sleep"), pause, QStringLiteral("mousedown"), QStringLiteral("1"),
                          QStringLiteral("sleep"), pause, QStringLiteral("mousemove")}
            + numbers({halfway.x(), halfway.y()}) + QStringList{QStringLiteral("sleep"), pause, QStringLiteral("mousemove")}
            + numbers({target.x(), target.y()})
            + QStringList{QStringLiteral("sleep"), pause, QStringLiteral("mouseup"), QStringLiteral("1")});

    // 4600 twips wide (306.7 px, so 307) and 5415 twips high (361 px), frame included.
    expectSettledAt(QSize(307, 361));
    QCOMPARE(outerRect(window).topLeft(), before.topLeft());
}

void TestE2eWindow::resizeSettlesWhereTheRuleSays_data()
{
    QTest::addColumn<QSize>("asked"); // outer size; height 0: the height it has
    QTest::addColumn<QSize>("settled");
    // Widened to 610 px outside without making it taller: the player becomes
    // 610 * 15 / 1.15 = 7956.5 twips, kept as 530 px = 7950, and the window
    // 7950 + 1000 = 8950 twips = 597 px high.
    QTest::addRow("widening grows the height") << QSize(610, 0) << QSize(610, 597);
    // 350 px is 5250 twips, not below 5000: the rule leaves that height alone, and the
    // least size named to the window manager allows it.
    QTest::addRow("a height the rule keeps is allowed") << QSize(307, 350) << QSize(307, 350);
}

void TestE2eWindow::resizeSettlesWhereTheRuleSays()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, settled);
    // At the top of the screen: the height is held to the room below the window's top,
    // and jwm may place a new window lower while the last test's window still goes.
    xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("0"), QStringLiteral("40")});
    QTRY_VERIFY_WITH_TIMEOUT(outerRect(window).top() <= 40, 10000);
    const QRect before = outerRect(window);
    const QString info = xwininfo({QStringLiteral("-id"), QString::number(window)});
    const QSize frame = before.size() - QSize(field(info, QStringLiteral("Width")), field(info, QStringLiteral("Height")));
    const int height = asked.height() > 0 ? asked.height() : before.height();
    xdotool(QStringList{QStringLiteral("windowsize"), QString::number(window)}
            + numbers({asked.width() - frame.width(), height - frame.height()}));
    expectSettledAt(settled);
}

void TestE2eWindow::minimiseHidesBehindTheIconAndLeftClickBringsItBack()
{
    // Somewhere of the user's choosing first, so that the place is not the default.
    const QPoint defaultPlace = outerRect(window).topLeft();
    xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("200"), QStringLiteral("150")});
    QTRY_VERIFY_WITH_TIMEOUT(outerRect(window).topLeft() != defaultPlace, 10000);
    const QRect before = outerRect(window);
    waitForTrayIcon();

    xdotool({QStringLiteral("windowminimize"), QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(!isViewable(window) && !isManaged(window), 10000);
    if (dockedIcon)
        QVERIFY(isViewable(dockedIcon));

    // Right and middle clicks on the icon leave the window hidden.
    clickTrayIcon(3);
    clickTrayIcon(2);
    QTest::qWait(500); // nothing to wait for: the window must stay as it is
    QVERIFY(!isViewable(window));
    QVERIFY(!isManaged(window));

    // Back where it was at the same size: the window manager places a window that
    // comes back from withdrawn like a new one (xfwm4 centres it) unless told.
    clickTrayIcon(1);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(window) && isManaged(window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(outerRect(window), before, 10000);
    // Shown in the normal state, not minimised again.
    const QString state = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    QVERIFY2(state.contains(QLatin1String("Normal")), qPrintable(state));
}

void TestE2eWindow::trayEndedWhileHiddenShowsTheWindow_data()
{
    QTest::addColumn<bool>("statusNotifier");
    QTest::addRow("StatusNotifier") << true;
    // Without a session bus Qt docks an XEmbed icon in the same panel's tray.
    QTest::addRow("XEmbed") << false;
}

void TestE2eWindow::trayEndedWhileHiddenShowsTheWindow()
{
    QFETCH(bool, statusNotifier);
    const qint64 panel = qEnvironmentVariableIntValue("TAVRIN_TRAY_PID");
    if (panel <= 0)
        QSKIP("the desktop's tray cannot be ended alone here (jwm's is part of the window manager)");
    QVERIFY(statusNotifierTray());
    startTavrin(statusNotifier ? QStringList() : QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")});
    const QPoint defaultPlace = outerRect(window).topLeft();
    xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("150"), QStringLiteral("120")});
    QTRY_VERIFY_WITH_TIMEOUT(outerRect(window).topLeft() != defaultPlace, 10000);
    const QRect before = outerRect(window);
    waitForTrayIcon();
    QCOMPARE(!notifierItem.isEmpty(), statusNotifier);

    xdotool({QStringLiteral("windowminimize"), QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(!isViewable(window) && !isManaged(window), 10000);

    // The panel, and with it the tray, ends: the window comes back where it was.
    QVERIFY(::kill(pid_t(panel), SIGTERM) == 0 || errno == ESRCH);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(window) && isManaged(window), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(outerRect(window), before, 10000);

    // With no tray, minimising leaves the window minimised (iconic), not lost.
    xdotool({QStringLiteral("windowminimize"), QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")})
                                 .contains(QLatin1String("Iconic")),
                             10000);
    QTest::qWait(500);
    QVERIFY(isManaged(window));

    // A panel that comes back brings the tray back, and hiding works through it again.
    // It outlives the test (the desktop ends it), so it must not hold the test's output
    // open: ctest waits for that to close.
    QProcess panelProcess;
    panelProcess.setProgram(QStringLiteral("xfce4-panel"));
    panelProcess.setArguments({QStringLiteral("--disable-wm-check")});
    panelProcess.setStandardOutputFile(QProcess::nullDevice());
    panelProcess.setStandardErrorFile(QProcess::nullDevice());
    qint64 newPanel = 0;
    QVERIFY(panelProcess.startDetached(&newPanel));
    qputenv("TAVRIN_TRAY_PID", QByteArray::number(newPanel));
    QTRY_VERIFY_WITH_TIMEOUT(statusNotifierTray(), 20000);
    xdotool({QStringLiteral("windowactivate"), QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(window), 10000);
    waitForTrayIcon();
    xdotool({QStringLiteral("windowminimize"), QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(!isViewable(window) && !isManaged(window), 10000);
    clickTrayIcon(1);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(window) && isManaged(window), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(outerRect(window), before, 10000);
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
        const std::unique_ptr<StartedForm> started = startFormWithMpv();
        QVERIFY(started);
        Form1 &form = *started->form;
        const QStringList &warnings = started->warnings;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSystemTrayIcon *icon = form.trayIcon()->icon();
        // Docked in the tray; a StatusNotifier icon has no place of its own.
        QTRY_VERIFY(icon->isVisible() && (statusNotifierTray() || !icon->geometry().isEmpty()));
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

void TestE2eWindow::listStaysWhenTheScreenIsTooLowForTheRule()
{
    // Widened to 900 px, the rule wants a player 900 / 1.15 = 783 px high plus 1000
    // twips: 850 px, more than the screen's 800 px less its panel, and far more than
    // the room below a window moved down to about y = 159. The window is asked for no more
    // than that room (the window manager leaves its place alone), and in that the
    // player gives way so that the list keeps four whole rows or a third of the window.
    Form1InTempDir fixture;
    QVERIFY(fixture.startedQuietly());
    {
        Form1 &form = *fixture.started->form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const quint64 id = form.winId();
        const QRect available = form.screen()->availableGeometry();
        QVERIFY2(available.height() < 850, "the screen is high enough for the rule");
        QTRY_VERIFY_WITH_TIMEOUT(outerRect(id) != QRect(0, 0, 0, 0) && outerRect(id).size() != form.size(), 10000);
        const QPoint placed = outerRect(id).topLeft();
        xdotool({QStringLiteral("windowmove"), QString::number(id), QStringLiteral("40"), QStringLiteral("159")});
        QTRY_VERIFY_WITH_TIMEOUT(outerRect(id).topLeft() != placed, 10000);
        // Where the window manager has put it, once it stops moving it.
        for (int i = 0; i < 20; ++i) {
            const QRect was = outerRect(id);
            QTest::qWait(300);
            if (outerRect(id) == was)
                break;
        }
        const int top = outerRect(id).top();
        QVERIFY(top > 100);
        const QSize frame = outerRect(id).size() - form.size();
        xdotool(QStringList{QStringLiteral("windowsize"), QString::number(id)}
                + numbers({900 - frame.width(), 400 - frame.height()}));

        // Settles at 900 px wide, its bottom on the screen.
        QTRY_COMPARE_WITH_TIMEOUT(outerRect(id).width(), 900, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(outerRect(id).height() > 500, 10000);
        QTest::qWait(500);
        const QRect outer = outerRect(id);
        QCOMPARE(outer.top(), top);
        QVERIFY2(outer.bottom() <= available.bottom(),
                 qPrintable(QStringLiteral("%1 high from %2, the screen ends at %3").arg(outer.height()).arg(outer.top()).arg(available.bottom())));
        QCOMPARE(outerRect(id), outer); // settled

        QWidget *client = form.centralWidget();
        QWidget *area = form.player()->widget();
        QListView *l = form.list();
        QTRY_COMPARE(client->height(), form.height() - form.menuBar()->height());
        // The list has four whole rows or a third of the window, and ends inside the
        // window; the player, above it, keeps its ratio and is narrower.
        const int rows = (l->height() - 2 * l->frameWidth()) / (l->fontMetrics().height() + 2);
        QVERIFY2(rows >= 4 && l->height() >= outer.height() / 3 - 1 && l->geometry().bottom() < client->height(),
                 qPrintable(QStringLiteral("list %1+%2 in %3").arg(l->y()).arg(l->height()).arg(client->height())));
        QCOMPARE(l->y(), twipsToPixels(area->height() * 15 + 10));
        QVERIFY(area->width() < form.width() - 3);
        QVERIFY(qAbs(area->width() - area->height() * 1.15) <= 2);
        form.close();
    }
    QCOMPARE(fixture.started->warnings, QStringList());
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
