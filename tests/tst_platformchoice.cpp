// The X11 platform is chosen unless the user chose one.
#include "platformchoice.h"

#include <QTest>

class TestPlatformChoice : public QObject
{
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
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

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
