// The tray icon's record and tip, and the rules that hide the main window when it is
// minimised and show it again on a mouse-move report with the left button alone.
#include "hidetotray.h"
#include "trayicon.h"
#include "testsupport.h"

#include "playlistmodel.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace TestSupport;

class TestTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void record_data();
    void record();
    void builtInIconHasEverySize();
    void iconThemeComesFirst();

    void minimisingHides();
    void minimisingWithoutTrayKeepsTheWindow();
    void showRule_data();
    void showRule();

    void mainWindowReports_data();
    void mainWindowReports();
    void mainWindowWithoutTrayMinimisesNormally();
    void menuPlaysPausesStepsAndQuits();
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

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An icon theme of one size holding a "tavrin" icon of one colour, or none.
void writeTheme(const QString &root, const QString &name, const QColor &colour)
{
    QDir(root).mkpath(name + QStringLiteral("/32x32/apps"));
    QFile index(root + u'/' + name + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Test\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
    if (colour.isValid()) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(root + u'/' + name + QStringLiteral("/32x32/apps/tavrin.png")));
    }
}

} // namespace

void TestTrayIcon::builtInIconHasEverySize()
{
    const QIcon icon = builtInProgramIcon();
    const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256};
    QCOMPARE(icon.availableSizes().size(), sizes.size());
    for (const int size : sizes) {
        // Each size is a drawing of its own, not a scaled neighbour.
        const QImage image(QStringLiteral(TAVRIN_SOURCE_DIR "/resources/icons/tavrin-%1.png").arg(size));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        // The pixels built into the program are the drawing's, byte order and alpha included.
        const QImage built = icon.pixmap(QSize(size, size), 1.0).toImage();
        QCOMPARE(built.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 image.convertToFormat(QImage::Format_ARGB32_Premultiplied));

        // A white note (its stem) on an orange ground, legible at every size: the note
        // stands out from the ground, the ground from a dark panel and the dark rim
        // from a light one.
        const QColor stem = image.pixelColor(int(size * 0.54), int(size * 0.39));
        const QColor ground = image.pixelColor(int(size * 0.2), int(size * 0.35));
        const QColor rim = image.pixelColor(size / 2, 0);
        const QString where = QStringLiteral("%1 px: stem %2, ground %3, rim %4")
                                  .arg(size).arg(stem.name(), ground.name(), rim.name());
        QVERIFY2(stem.lightness() > 230, qPrintable(where));
        QVERIFY2(ground.hsvSaturation() > 150 && ground.hue() >= 10 && ground.hue() <= 40, qPrintable(where));
        QVERIFY2(contrast(stem, ground) >= 3, qPrintable(where));
        QVERIFY2(contrast(ground, QColor(0x2b, 0x2b, 0x2b)) >= 3, qPrintable(where));
        QVERIFY2(contrast(rim, QColor(0xf0, 0xf0, 0xf0)) >= 3, qPrintable(where));
    }
}

void TestTrayIcon::iconThemeComesFirst()
{
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    writeTheme(themes.path(), QStringLiteral("restyled"), QColor(Qt::blue));
    writeTheme(themes.path(), QStringLiteral("without"), QColor());
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});

    // A theme with its own "tavrin" restyles the program's icon...
    QIcon::setThemeName(QStringLiteral("restyled"));
    const QIcon themed = programIcon();
    QCOMPARE(themed.name(), QStringLiteral("tavrin"));
    QCOMPARE(themed.pixmap(QSize(32, 32), 1.0).toImage().pixelColor(16, 16), QColor(Qt::blue));

    // ...and without one the built-in drawing is used.
    QIcon::setThemeName(QStringLiteral("without"));
    const QIcon builtIn = programIcon();
    QCOMPARE(builtIn.pixmap(QSize(48, 48), 1.0).toImage(),
             builtInProgramIcon().pixmap(QSize(48, 48), 1.0).toImage());

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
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

void TestTrayIcon::menuPlaysPausesStepsAndQuits()
{
    Form1InTempDir fixture;
    QVERIFY(fixture.startedQuietly());
    Form1 &form = *fixture.started->form;
    FakePlayer &player = *fixture.started->player;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The icon's menu (made with the icon, once the window is up): the one both kinds of
    // tray show on a right click.
    QTRY_VERIFY(form.trayIcon()->menu());
    QMenu *menu = form.trayIcon()->menu();
    form.hide(); // behind the icon, where its menu is the way to the player
    QCOMPARE(form.trayIcon()->icon()->contextMenu(), menu);
    QStringList texts;
    QList<QAction *> items;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator()) {
            texts.append(a->text());
            items.append(a);
        }
    }
    QCOMPARE(texts, (QStringList{"播放/暂停", "上一个", "下一个", "退出"}));

    form.playlist()->append(QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    form.list()->setCurrentIndex(form.playlist()->index(1));
    items[0]->trigger(); // nothing plays: the current entry starts
    QCOMPARE(player.played, QStringList{"/m/b.mp3"});
    items[0]->trigger();
    QVERIFY(player.isPaused());
    items[0]->trigger();
    QVERIFY(!player.isPaused());
    items[2]->trigger();
    items[1]->trigger();
    items[1]->trigger();
    QCOMPARE(player.played, (QStringList{"/m/b.mp3", "/m/c.mp3", "/m/b.mp3", "/m/a.mp3"}));
    QVERIFY(form.isHidden()); // none of these shows the window

    items[3]->trigger(); // as closing the window: the playlist is saved
    QFile saved(QStringLiteral("ridir29.rbm"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n"));
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
