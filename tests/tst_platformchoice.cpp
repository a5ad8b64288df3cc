// The X11 platform is chosen unless the user chose one; a chosen one falls back to X11;
// native Wayland keeps minimised windows where they are.
#include "platformchoice.h"

#include <QScopeGuard>
#include <QTest>

// Data-driven Qt tests: QTest fills the table in each _data slot, then runs the slot of the same
// name once per row. QTEST_APPLESS_MAIN creates no application object, so every checked function
// runs without one.
class TestPlatformChoice : public QObject
{
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void fallback_data();
    void fallback();
    void hidingWhenMinimised_data();
    void hidingWhenMinimised();
    void titleBarOfItsOwn_data();
    void titleBarOfItsOwn();
};

void TestPlatformChoice::choice_data()
{
    QTest::addColumn<QByteArray>("variable"); // QT_QPA_PLATFORM before; empty: unset
    QTest::addColumn<bool>("displaySet");
    QTest::addColumn<QByteArray>("platform"); // after

    // With nothing chosen and DISPLAY set, the variable becomes "xcb". Without DISPLAY it stays
    // unset, so qgetenv returns an empty array. A chosen "wayland" gets ";xcb" appended.
    QTest::addRow("nothing chosen, X display there") << QByteArray() << true << QByteArray("xcb");
    QTest::addRow("nothing chosen, no X display: left to Qt") << QByteArray() << false << QByteArray();
    QTest::addRow("wayland chosen: X11 only as the fallback") << QByteArray("wayland") << true
                                                              << QByteArray("wayland;xcb");
}

// The variable is the whole choice: Qt is given no argument that could name a platform.
void TestPlatformChoice::choice()
{
    QFETCH(QByteArray, variable);
    QFETCH(bool, displaySet);
    QFETCH(QByteArray, platform);

    // The test changes environment variables for the whole process, so both are saved first. The
    // scope guard writes them back when the test returns, even after a failing QCOMPARE, which
    // keeps later rows and tests unaffected.
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedPlatform = qgetenv("QT_QPA_PLATFORM");
    const auto restore = qScopeGuard([&] {
        qputenv("DISPLAY", savedDisplay);
        qputenv("QT_QPA_PLATFORM", savedPlatform);
    });
    // The rows vary only whether DISPLAY is set, so any non-empty name such as ":99" serves.
    if (displaySet)
        qputenv("DISPLAY", ":99");
    else
        qunsetenv("DISPLAY");
    if (variable.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", variable);

    // Called only after both variables are prepared, because the result is read back from
    // QT_QPA_PLATFORM rather than from a return value.
    preferX11Platform();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
}

void TestPlatformChoice::fallback_data()
{
    QTest::addColumn<QByteArray>("requested");
    QTest::addColumn<bool>("displaySet");
    QTest::addColumn<QByteArray>("platform");

    // With no X display nothing is appended, so "wayland" stays alone. Plugin options after ':'
    // are kept, and ";xcb" goes after the whole entry.
    QTest::addRow("wayland, X display there") << QByteArray("wayland") << true << QByteArray("wayland;xcb");
    QTest::addRow("wayland, no X display") << QByteArray("wayland") << false << QByteArray("wayland");
    QTest::addRow("plugin options kept") << QByteArray("wayland:nodecorations") << true
                                         << QByteArray("wayland:nodecorations;xcb");
    // An entry already naming xcb leaves the request unchanged, whether it has options or sits in
    // a list. An empty request stays empty even with a display.
    QTest::addRow("xcb already") << QByteArray("xcb") << true << QByteArray("xcb");
    QTest::addRow("xcb with options") << QByteArray("xcb:nomitshm") << true << QByteArray("xcb:nomitshm");
    QTest::addRow("a list naming xcb") << QByteArray("wayland;xcb") << true << QByteArray("wayland;xcb");
    QTest::addRow("a list without xcb") << QByteArray("wayland-egl;wayland") << true
                                        << QByteArray("wayland-egl;wayland;xcb");
    QTest::addRow("nothing asked: left alone") << QByteArray() << true << QByteArray();
}

void TestPlatformChoice::fallback()
{
    QFETCH(QByteArray, requested);
    QFETCH(bool, displaySet);
    QFETCH(QByteArray, platform);
    // Tested as a pure function of the request and the display flag, with the environment left
    // alone.
    QCOMPARE(platformWithX11Fallback(requested, displaySet), platform);
}

void TestPlatformChoice::hidingWhenMinimised_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("canHide");

    // Only the two Wayland platforms report that a minimised window cannot hide.
    QTest::addRow("xcb") << "xcb" << true;
    QTest::addRow("offscreen") << "offscreen" << true;
    QTest::addRow("wayland") << "wayland" << false;
    QTest::addRow("wayland-egl") << "wayland-egl" << false;
}

void TestPlatformChoice::hidingWhenMinimised()
{
    QFETCH(QString, platform);
    QFETCH(bool, canHide);
    QCOMPARE(minimisedWindowCanHide(platform), canHide);
}

void TestPlatformChoice::titleBarOfItsOwn_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("ownBar");

    // The reverse split: only the two Wayland platforms draw a title bar of their own.
    QTest::addRow("xcb") << "xcb" << false;
    QTest::addRow("offscreen") << "offscreen" << false;
    QTest::addRow("wayland") << "wayland" << true;
    QTest::addRow("wayland-egl") << "wayland-egl" << true;
}

void TestPlatformChoice::titleBarOfItsOwn()
{
    QFETCH(QString, platform);
    QFETCH(bool, ownBar);
    QCOMPARE(drawsOwnTitleBar(platform), ownBar);
}

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
