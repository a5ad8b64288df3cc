// The mpv names of key presses, which the player area hands to mpv's own bindings.
#include "mpvinput.h"

#include <QSet>
#include <QTest>

#include <algorithm>

class TestMpvInput : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives Qt's key code, its modifiers, the text the event carries and the expected mpv
    // name. The rows cover text that disagrees with the key: caps lock gives "Q" with no shift,
    // and ctrl+S carries control text yet is named by its letter.
    void keyNames_data();
    void keyNames();
    void bindingsSilenceMpvsOwnReports();
};

void TestMpvInput::keyNames_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("name");

    const auto none = Qt::NoModifier;
    QTest::addRow("letter") << int(Qt::Key_M) << Qt::KeyboardModifiers(none) << "m" << QByteArray("m");
    QTest::addRow("shifted letter is upper case") << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "Q" << QByteArray("Q");
    QTest::addRow("caps lock letter") << int(Qt::Key_Q) << Qt::KeyboardModifiers(none) << "Q" << QByteArray("Q");
    QTest::addRow("ctrl letter despite control text") << int(Qt::Key_S) << Qt::KeyboardModifiers(Qt::ControlModifier) << "\x13" << QByteArray("ctrl+s");
    QTest::addRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(none) << " " << QByteArray("SPACE");
    QTest::addRow("shift arrow") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << QByteArray("shift+RIGHT");
    QTest::addRow("ctrl alt arrow") << int(Qt::Key_Left) << (Qt::ControlModifier | Qt::AltModifier) << "" << QByteArray("ctrl+alt+LEFT");
    QTest::addRow("shifted punctuation") << int(Qt::Key_BraceRight) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "}" << QByteArray("}");
    // "#" is named SHARP, while other punctuation such as "}" is named by its own character.
    QTest::addRow("sharp") << int(Qt::Key_NumberSign) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "#" << QByteArray("SHARP");
    QTest::addRow("keypad digit") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "5" << QByteArray("KP5");
    QTest::addRow("keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "\r" << QByteArray("KP_ENTER");
    QTest::addRow("function key") << int(Qt::Key_F11) << Qt::KeyboardModifiers(none) << "" << QByteArray("F11");
    QTest::addRow("media key") << int(Qt::Key_MediaTogglePlayPause) << Qt::KeyboardModifiers(none) << "" << QByteArray("PLAYPAUSE");
    QTest::addRow("non-ASCII character") << int(Qt::Key_Eacute) << Qt::KeyboardModifiers(none) << "é" << QByteArray("é");
    // A modifier pressed alone gets an empty name, which the test expects for keys that have no
    // binding name.
    QTest::addRow("bare modifier has no name") << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "" << QByteArray();
}

void TestMpvInput::keyNames()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, name);
    QCOMPARE(mpvKeyName(key, modifiers, text), name);
}

void TestMpvInput::bindingsSilenceMpvsOwnReports()
{
    // Each key once (a second line for a key would silently replace the first), and
    // each command that reports in Chinese keeps mpv's own English report off: every
    // command of the line, split at its semicolons, is ignore, a show-text, or carries
    // no-osd or osd-bar (the bar alone).
    QSet<QByteArray> keys;
    // One binding per line: a key name, a space, then commands split by semicolons. Requiring more
    // than 40 lines makes an empty or cut-off table fail.
    const QList<QByteArray> lines = mpvBindings().split('\n');
    QVERIFY(lines.size() > 40);
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        // space > 0 demands a key name before the first space.
        QVERIFY2(space > 0, line.constData());
        // mpv reads modifiers in any case and order.
        QList<QByteArray> parts = line.left(space).split('+');
        // Lowercases and sorts the modifiers but not the last part, the key itself, whose case
        // matters ("Q" is not "q"). "Shift+Ctrl+x" becomes "ctrl+shift+x", so the same key written
        // two ways counts as a duplicate.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            parts[i] = parts[i].toLower();
        std::sort(parts.begin(), parts.end() - 1);
        const QByteArray key = parts.join('+');
        QVERIFY2(!keys.contains(key), line.constData());
        keys.insert(key);
        for (const QByteArray &command : line.mid(space + 1).split(';')) {
            // Trimmed, so spaces around the semicolons do not matter.
            const QByteArray c = command.trimmed();
            QVERIFY2(c == "ignore" || c.startsWith("show-text \"") || c.startsWith("no-osd ") || c.startsWith("osd-bar "),
                     line.constData());
        }
    }
}

QTEST_MAIN(TestMpvInput)
#include "tst_mpvinput.moc"
