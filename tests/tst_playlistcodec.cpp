#include "playlistcodec.h"

#include <QTest>

class TestPlaylistCodec : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void crlfUtf8SavesBackByteForByte_data();
    void crlfUtf8SavesBackByteForByte();
    void everyEntrySurvivesSaveAndLoad();
};

void TestPlaylistCodec::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    QTest::addRow("empty file") << QByteArray() << QStringList();
    QTest::addRow("one empty line") << QByteArray("\r\n") << QStringList{QString()};
    QTest::addRow("three lines, middle empty") << QByteArray("C:\\a.mp3\r\n\r\nhttp://x/y\r\n")
                                               << QStringList{"C:\\a.mp3", "", "http://x/y"};
    QTest::addRow("last line without terminator") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::addRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::addRow("lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
    QTest::addRow("LF then CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::addRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::addRow("spaces kept") << QByteArray("  \r\n x \r\n") << QStringList{"  ", " x "};
    QTest::addRow("UTF-8 BOM skipped") << QByteArray("\xEF\xBB\xBF/m/a.mp3\r\n") << QStringList{"/m/a.mp3"};
    QTest::addRow("UTF-8 Chinese") << QByteArray("/音乐/歌.mp3\r\n") << QStringList{u"/音乐/歌.mp3"_qs};
    QTest::addRow("NUL byte kept") << QByteArray("a\0b\r\n", 5) << QStringList{QString::fromUtf8("a\0b", 3)};
    // 中文 in GBK, which is not valid UTF-8.
    QTest::addRow("legacy GB18030") << QByteArray("C:\\\xD6\xD0\xCE\xC4.mp3\r\n") << QStringList{u"C:\\中文.mp3"_qs};
    QTest::addRow("GB18030 four-byte") << QByteArray("\x81\x30\x81\x30\r\n") << QStringList{QString(QChar(0x80))};
    // 0xE9 before CR is neither UTF-8 nor GB18030.
    QTest::addRow("Windows-1252") << QByteArray("caf\xE9\r\n\x80\r\n") << QStringList{u"café"_qs, u"€"_qs};
    QTest::addRow("Windows-1252 undefined byte") << QByteArray("a\x81\r\n") << QStringList{u"a\u0081"_qs};
    QTest::addRow("lone continuation byte") << QByteArray("\xBF") << QStringList{u"¿"_qs};
}

void TestPlaylistCodec::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QCOMPARE(PlaylistCodec::decode(bytes), entries);
}

void TestPlaylistCodec::crlfUtf8SavesBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("three lines, middle empty") << QByteArray("a\r\n\r\nc\r\n");
    QTest::addRow("two BOMs: the second is part of the entry") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a\r\n");
    QTest::addRow("Chinese and URL") << QByteArray("/音乐/歌 1.flac\r\nhttps://例子.cn/流?a=1&b=2\r\n");
}

void TestPlaylistCodec::crlfUtf8SavesBackByteForByte()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(PlaylistCodec::encode(PlaylistCodec::decode(bytes)), bytes);
}

void TestPlaylistCodec::everyEntrySurvivesSaveAndLoad()
{
    const QStringList entries{u"/home/用户/音乐/周杰伦 - 晴天.mp3"_qs,
                              u"emoji 🎵 and ü"_qs,
                              u"\u0081 C1 control"_qs,
                              QString(),
                              u"   "_qs,
                              u"rtsp://camera.local/stream"_qs};
    const QByteArray bytes = PlaylistCodec::encode(entries);
    QVERIFY(bytes.endsWith("\r\n"));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(PlaylistCodec::decode(bytes), entries);
}

QTEST_GUILESS_MAIN(TestPlaylistCodec)
#include "tst_playlistcodec.moc"
