// A playlist entry can be megabytes long. The list and the caption show it shortened (its
// start and end with "…" between), so that laying it out never stalls the window; the
// entry itself stays whole in the playlist and its file.
#include "elidedtext.h"
#include "playlistfile.h"
#include "playlistmodel.h"
#include "windowtitle.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestLongEntry : public QObject
{
    Q_OBJECT
private slots:
    void elides_data();
    void elides();
    void listShowsHugeEntryShortenedAndFileKeepsItWhole();
    void captionIsShortened();
};

void TestLongEntry::elides_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString a(500, u'a');
    const QString b(500, u'b');
    QTest::addRow("empty") << QString() << QString();
    QTest::addRow("short, Chinese") << u"/音乐/晚安.flac"_qs << u"/音乐/晚安.flac"_qs;
    QTest::addRow("just at the limit: whole") << a + b << a + b;
    QTest::addRow("one over: shortened") << a + u'x' + b << a + u'…' + b;
    // 🎵 is a surrogate pair: a half is never shown.
    const QString note = u"🎵"_qs;
    QTest::addRow("pair across the head's end") << QString(499, u'a') + note + QString(600, u'c')
                                                << QString(499, u'a') + u'…' + QString(500, u'c');
    QTest::addRow("pair across the tail's start") << QString(600, u'c') + note + QString(499, u'a')
                                                  << QString(500, u'c') + u'…' + QString(499, u'a');
    QTest::addRow("pairs kept whole at both ends") << note.repeated(300) + QString(10, u'x') + note.repeated(300)
                                                   << note.repeated(250) + u'…' + note.repeated(250);
}

void TestLongEntry::elides()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(elidedText(text), shown);
}

void TestLongEntry::listShowsHugeEntryShortenedAndFileKeepsItWhole()
{
    // 3 MB: the start and the end differ, so that both can be seen in what is shown.
    const QString huge = u"/音乐/"_qs + QString(3'000'000, u'm') + u"结尾.flac"_qs;
    const QString atLimit(ShownEntryLength, u'z');
    PlaylistModel model;
    model.append({u"/音乐/a.mp3"_qs, huge, atLimit});

    const QString shown = model.data(model.index(1)).toString();
    QCOMPARE(shown.size(), ShownEntryLength + 1);
    QVERIFY(shown.startsWith(u"/音乐/mmm"_qs));
    QVERIFY(shown.endsWith(u"mmm结尾.flac"_qs));
    QVERIFY(shown.contains(u'…'));
    QCOMPARE(model.data(model.index(0)).toString(), u"/音乐/a.mp3"_qs);
    QCOMPARE(model.data(model.index(2)).toString(), atLimit);
    QCOMPARE(model.entry(1), huge);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(PlaylistFile::FileName));
    QVERIFY(PlaylistFile::save(path, model.entries()).ok());
    const PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.entries, model.entries());
}

void TestLongEntry::captionIsShortened()
{
    QWidget window;
    const QString huge = QString(2'000'000, u'h') + u"[*]"_qs;
    setExactWindowTitle(&window, huge);
    QCOMPARE(window.windowTitle(), elidedText(huge).replace(u"[*]"_qs, u"[*][*]"_qs));
    QVERIFY(window.windowTitle().size() <= ShownEntryLength + 4);

    const QString atLimit(ShownEntryLength, u'z');
    setExactWindowTitle(&window, atLimit);
    QCOMPARE(window.windowTitle(), atLimit);
}

QTEST_MAIN(TestLongEntry)
#include "tst_longentry.moc"
