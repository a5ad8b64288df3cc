// The X11 platform is chosen unless the user chose one; a chosen one falls back to X11;
// native Wayland keeps minimised windows where they are.
#include "platformchoice.h"

#include <QTest>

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
};

void TestPlatformChoice::choice_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<bool>("variableSet");
    QTest::addColumn<bool>("displaySet");
    QTest::addColumn<bool>("x11");

    QTest::addRow("nothing chosen, X display there") << QByteArrayList{} << false << true << true;
    QTest::addRow("QT_QPA_PLATFORM set") << QByteArrayList{} << true << true << false;
    QTest::addRow("-platform wayland") << QByteArrayList{"-platform", "wayland"} << false << true << false;
    QTest::addRow("--platform wayland") << QByteArrayList{"--platform", "wayland"} << false << true << false;
    QTest::addRow("other Qt options are no choice of platform")
        << QByteArrayList{"-style", "fusion"} << false << true << true;
    QTest::addRow("no X display: left to Qt") << QByteArrayList{} << false << false << false;
}

void TestPlatformChoice::choice()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(bool, variableSet);
    QFETCH(bool, displaySet);
    QFETCH(bool, x11);

    std::vector<const char *> argv{"tavrin"};
    for (const QByteArray &argument : std::as_const(arguments))
        argv.push_back(argument.constData());
    QCOMPARE(shouldUseX11Platform(int(argv.size()), argv.data(), variableSet, displaySet), x11);
}

void TestPlatformChoice::fallback_data()
{
    QTest::addColumn<QByteArray>("requested");
    QTest::addColumn<bool>("displaySet");
    QTest::addColumn<QByteArray>("platform");

    QTest::addRow("wayland, X display there") << QByteArray("wayland") << true << QByteArray("wayland;xcb");
    QTest::addRow("wayland, no X display") << QByteArray("wayland") << false << QByteArray("wayland");
    QTest::addRow("plugin options kept") << QByteArray("wayland:nodecorations") << true
                                         << QByteArray("wayland:nodecorations;xcb");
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
    QCOMPARE(platformWithX11Fallback(requested, displaySet), platform);
}

void TestPlatformChoice::hidingWhenMinimised_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("canHide");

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

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
