/*
 * Checks matchesPattern against a table of rows, each giving a pattern, a file name and whether
 * the name should match; matches() runs once per row and compares. The rows expect matching to
 * ignore case, also beyond ASCII, to take ? as exactly one character and * as any run,
 * backtracking as needed, and to accept a semicolon-separated list whose blanks and empty parts
 * are dropped. A blank or empty pattern is expected to match every name.
 */
#include "filepattern.h"

#include <QTest>

class TestFilePattern : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
};

void TestFilePattern::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    QTest::addRow("*.* matches a name with an extension") << "*.*" << "a.mp3" << true;
    // Here *.* must match a name with no dot at all, so the dot is not required; the song.* rows
    // expect the same, with song matching but songs not.
    QTest::addRow("*.* matches a name without a dot") << "*.*" << "README" << true;
    QTest::addRow("*.* matches several dots") << "*.*" << "a.b.c" << true;
    QTest::addRow("* matches everything") << "*" << "README" << true;
    QTest::addRow("*.mp3 takes its extension") << "*.mp3" << "song.mp3" << true;
    QTest::addRow("*.mp3 leaves other extensions") << "*.mp3" << "song.mp4" << false;
    QTest::addRow("*.mp3 needs the whole extension") << "*.mp3" << "song.mp3.part" << false;
    QTest::addRow("*.mp3 is not a substring search") << "*.mp3" << "mp3" << false;
    QTest::addRow("case ignored in the pattern") << "*.MP3" << "song.mp3" << true;
    QTest::addRow("case ignored in the name") << "*.mp3" << "SONG.Mp3" << true;
    QTest::addRow("case ignored beyond ASCII") << "*.ÄÖ" << "x.äö" << true;
    QTest::addRow("? is exactly one character") << "a?.wav" << "ab.wav" << true;
    QTest::addRow("? is not zero characters") << "a?.wav" << "a.wav" << false;
    QTest::addRow("? is not two characters") << "a?.wav" << "abc.wav" << false;
    QTest::addRow("? is one Chinese character") << "?.wav" << "乐.wav" << true;
    QTest::addRow("* in the middle backtracks") << "a*b*c" << "axxbyybzc" << true;
    QTest::addRow("* in the middle needs the end") << "a*b*c" << "axxbyybzd" << false;
    QTest::addRow("several patterns, first matches") << "*.mp3;*.wav" << "a.mp3" << true;
    QTest::addRow("several patterns, second matches") << "*.mp3;*.wav" << "a.WAV" << true;
    QTest::addRow("several patterns, none matches") << "*.mp3;*.wav" << "a.ogg" << false;
    QTest::addRow("blanks around patterns are ignored") << "*.mp3 ; *.wav" << "a.wav" << true;
    QTest::addRow("empty parts are ignored") << ";;*.wav;" << "a.mp3" << false;
    QTest::addRow("x.* also matches x") << "song.*" << "song" << true;
    QTest::addRow("x.* matches x.ext") << "song.*" << "song.flac" << true;
    QTest::addRow("x.* is not x-prefix") << "song.*" << "songs" << false;
    QTest::addRow("exact name") << "a.mp3" << "a.mp3" << true;
    QTest::addRow("exact name, other name") << "a.mp3" << "b.mp3" << false;
    // Square brackets have no special meaning: [a] matches only those three literal characters,
    // never a one-letter class.
    QTest::addRow("brackets are plain characters") << "[a].mp3" << "[a].mp3" << true;
    QTest::addRow("brackets are not a class") << "[ab].mp3" << "a.mp3" << false;
    QTest::addRow("a blank pattern lists every file") << "  " << "a.mp3" << true;
    QTest::addRow("an empty pattern lists every file") << "" << "README" << true;
}

void TestFilePattern::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    // The name comes first and the pattern second in matchesPattern's arguments.
    QCOMPARE(matchesPattern(name, pattern), expected);
}

QTEST_GUILESS_MAIN(TestFilePattern)
#include "tst_filepattern.moc"
