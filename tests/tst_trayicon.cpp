// The tray icon's record and tip, and the rules that hide the main window when it is
// minimised and show it again on a mouse-move report with the left button alone.
#include "hidetotray.h"
#include "trayicon.h"
#include "testsupport.h"

#include <QMouseEvent>
#include <QTest>

using namespace TestSupport;

class TestTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void record_data();
    void record();
    void programIconHasEverySize();

    void minimisingHides();
    void minimisingWithoutTrayKeepsTheWindow();
    void showRule_data();
    void showRule();

    void mainWindowReports_data();
    void mainWindowReports();
    void mainWindowWithoutTrayMinimisesNormally();
};

void TestTrayIcon::record_data()
{
    QTest::addColumn<QString>("caption");

    QTest::addRow("program title") << "Tavrin";
    QTest::addRow("empty caption") << "";
    QTest::addRow("Chinese") << "播放器";
}

void TestTrayIcon::record()
{
    QFETCH(QString, caption);

    const NotifyIconRecord record = makeNotifyIconRecord(caption, QIcon());
    QCOMPARE(record.tip, caption);
}

void TestTrayIcon::programIconHasEverySize()
{
    const QIcon icon = programIcon();
    const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256};
    QCOMPARE(icon.availableSizes().size(), sizes.size());
    for (const int size : sizes) {
        // Each size is a drawing of its own, not a scaled neighbour.
        const QImage image(QStringLiteral(TAVRIN_SOURCE_DIR "/resources/icons/tavrin-%1.png").arg(size));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        // A white play symbol on a coloured ground, not a grey glyph.
        QCOMPARE(image.pixelColor(size / 2, size / 2).rgb(), qRgb(255, 255, 255));
        const QColor ground = image.pixelColor(size / 2, size / 6 + 1);
        QVERIFY2(ground.hsvSaturation() > 150, qPrintable(ground.name()));
        // The pixels built into the program are the drawing's, byte order and alpha included.
        const QImage built = icon.pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(built.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void TestTrayIcon::minimisingHides()
{
    QWidget window;
    window.setGeometry(100, 80, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(HideToTray(&window).hideIfMinimised(true), false); // not minimised: nothing to do
    QVERIFY(window.isVisible());

    window.setWindowState(Qt::WindowMinimized);
    QCOMPARE(HideToTray(&window).hideIfMinimised(true), true);
    QVERIFY(window.isHidden());
    QCOMPARE(window.windowState(), Qt::WindowNoState);
}

void TestTrayIcon::minimisingWithoutTrayKeepsTheWindow()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowMinimized);
    // Still no layout for a minimised window, but it stays where the desktop keeps it.
    QCOMPARE(HideToTray(&window).hideIfMinimised(false), true);
    QVERIFY(!window.isHidden());
    QCOMPARE(window.windowState(), Qt::WindowMinimized);
}

void TestTrayIcon::showRule_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("shows");
    QTest::addRow("left alone (1)") << 1 << true;
    QTest::addRow("right alone (2)") << 2 << false;
    QTest::addRow("left and right (3)") << 3 << false;
    QTest::addRow("middle (4)") << 4 << false;
    QTest::addRow("no button (0)") << 0 << false;
}

void TestTrayIcon::showRule()
{
    QFETCH(int, buttons);
    QFETCH(bool, shows);

    QWidget window;
    window.setGeometry(120, 90, 320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    window.setWindowState(Qt::WindowMinimized);
    HideToTray hiding(&window);
    QVERIFY(hiding.hideIfMinimised(true));

    hiding.showOnLeftButton(buttons);
    QCOMPARE(window.isVisible(), shows);
    QCOMPARE(window.windowState(), Qt::WindowNoState);
    if (shows) {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry(), before);
        QVERIFY(!window.isMinimized());
    }
}

void TestTrayIcon::mainWindowReports_data()
{
    QTest::addColumn<int>("trayReason"); // -1: a mouse move over the window instead
    QTest::addColumn<int>("mouseButtons");
    QTest::addColumn<bool>("shows");

    QTest::addRow("tray: left click") << int(QSystemTrayIcon::Trigger) << 0 << true;
    QTest::addRow("tray: double click") << int(QSystemTrayIcon::DoubleClick) << 0 << true;
    QTest::addRow("tray: right click") << int(QSystemTrayIcon::Context) << 0 << false;
    QTest::addRow("tray: middle click") << int(QSystemTrayIcon::MiddleClick) << 0 << false;
    QTest::addRow("tray: unknown") << int(QSystemTrayIcon::Unknown) << 0 << false;
    QTest::addRow("mouse: left held") << -1 << int(Qt::LeftButton) << true;
    QTest::addRow("mouse: left and right held") << -1 << int(Qt::LeftButton | Qt::RightButton) << false;
    QTest::addRow("mouse: middle held") << -1 << int(Qt::MiddleButton) << false;
}

void TestTrayIcon::mainWindowReports()
{
    QFETCH(int, trayReason);
    QFETCH(int, mouseButtons);
    QFETCH(bool, shows);

    Form1InTempDir fixture;
    QVERIFY(fixture.startedQuietly());
    Form1 &form = *fixture.started->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.hide();

    if (trayReason >= 0) {
        emit form.trayIcon()->icon()->activated(QSystemTrayIcon::ActivationReason(trayReason));
    } else {
        const Qt::MouseButtons buttons(mouseButtons);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &move);
    }
    QCOMPARE(form.isVisible(), shows);
}

void TestTrayIcon::mainWindowWithoutTrayMinimisesNormally()
{
    // The offscreen desktop has no tray: a hidden window could never come back.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    Form1InTempDir fixture;
    QVERIFY(fixture.startedQuietly());
    Form1 &form = *fixture.started->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());
    QVERIFY(!form.isHidden());
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
