#include "playlistcodec.h"

#include <QTest>

#include <algorithm>

class TestPlaylistCodec : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void namesReadAsTheirOwnersWroteThem_data();
    void namesReadAsTheirOwnersWroteThem();
    void unreadableFilesReadNothing_data();
    void unreadableFilesReadNothing();
    void linesReadByAGuessAreWrittenAsRead_data();
    void linesReadByAGuessAreWrittenAsRead();
    void crlfUtf8SavesBackByteForByte_data();
    void crlfUtf8SavesBackByteForByte();
    void everyEntrySurvivesSaveAndLoad();
    void loneSurrogatesWrittenAsQuestionMarks_data();
    void loneSurrogatesWrittenAsQuestionMarks();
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
    // 中文 in GBK, which is not valid UTF-8.
    QTest::addRow("legacy GB18030") << QByteArray("C:\\\xD6\xD0\xCE\xC4.mp3\r\n") << QStringList{u"C:\\中文.mp3"_qs};
    QTest::addRow("GB18030 four-byte") << QByteArray("\x81\x30\x81\x30\r\n") << QStringList{QString(QChar(0x80))};
    // 0xE9 before CR is neither UTF-8 nor GB18030.
    QTest::addRow("Windows-1252") << QByteArray("caf\xE9\r\n\x80\r\n") << QStringList{u"café"_qs, u"€"_qs};
    // Bytes that GB18030 decoders replace by U+FFFD: a byte no sequence starts with, a
    // lead byte before an invalid trail byte, a sequence cut short at the line's end.
    QTest::addRow("not GB18030 though no decoding error") << QByteArray("\xFF\r\n\xD6.mp3\r\nab\xD6\r\n")
                                                          << QStringList{u"ÿ"_qs, u"Ö.mp3"_qs, u"abÖ"_qs};
    QTest::addRow("Windows-1252 undefined byte") << QByteArray("a\x81\r\n") << QStringList{u"a\u0081"_qs};
    QTest::addRow("lone continuation byte") << QByteArray("\xBF") << QStringList{u"¿"_qs};
    // The encoding is chosen line by line: one line appended by another program leaves
    // the others as they were.
    QTest::addRow("legacy bytes only in the last line") << QByteArray("a\r\nb\r\n\xD6\xD0") << QStringList{"a", "b", u"中"_qs};
    // E4 B8 is 涓 in GB18030; AD alone is valid in neither.
    QTest::addRow("UTF-8 sequence cut by a line end") << QByteArray("\xE4\xB8\n\xAD") << QStringList{u"涓"_qs, u"\u00AD"_qs};
    // 中文 and 晚安 in UTF-8 are valid GB18030 too, 歌 is not.
    const QByteArray utf8Lines("/音乐/中文.mp3\r\n/音乐/晚安.flac\r\n/音乐/歌.mp3\r\n");
    const QStringList utf8Entries{u"/音乐/中文.mp3"_qs, u"/音乐/晚安.flac"_qs, u"/音乐/歌.mp3"_qs};
    QTest::addRow("UTF-8 file and one Latin-1 line") << utf8Lines + "caf\xE9.mp3\r\n"
                                                     << utf8Entries + QStringList{u"café.mp3"_qs};
    QTest::addRow("UTF-8 file and one GBK line") << utf8Lines + "\xD6\xD0\xCE\xC4.mp3\r\n"
                                                  << utf8Entries + QStringList{u"中文.mp3"_qs};
    QTest::addRow("UTF-8 lines all valid GB18030 too, and one GBK line")
        << QByteArray("中文.mp3\r\n\xD6\xD0\xCE\xC4.mp3\r\n") << QStringList{u"中文.mp3"_qs, u"中文.mp3"_qs};
    QTest::addRow("UTF-8 file and one Windows-1252 line") << utf8Lines + "\x93q\x94 \x80.mp3\r\n"
                                                          << utf8Entries + QStringList{u"“q” €.mp3"_qs};
    // 一 in GB18030 (D2 BB) is also valid UTF-8 (һ); in a GB18030 file it stays 一.
    QTest::addRow("all GB18030") << QByteArray("/a.mp3\r\n\xD6\xD0\xCE\xC4.mp3\r\n\xD2\xBB.mp3\r\n\xD2\xF4\xC0\xD6.mp3\r\n")
                                 << QStringList{"/a.mp3", u"中文.mp3"_qs, u"一.mp3"_qs, u"音乐.mp3"_qs};
    // Over 64 KiB, a line is decoded straight into its entry.
    QTest::addRow("huge Chinese line") << QByteArray("中").repeated(30000) + "\r\nb"
                                       << QStringList{u"中"_qs.repeated(30000), "b"};
    QTest::addRow("huge line, not UTF-8") << QByteArray("\xD6\xD0").repeated(40000) + "\r\n中\r\n"
                                          << QStringList{u"中"_qs.repeated(40000), u"中"_qs};
    // Valid GB18030 is not enough to be read as that: an accented letter before an ASCII
    // one is a GBK pair too (F6 72 is 鰎). Two such lines once made the file "plainly
    // GB18030", and its UTF-8 Chinese entries were read, then saved, as mojibake.
    QTest::addRow("UTF-8 Chinese beside two Latin-1 lines")
        << QByteArray("音乐/歌曲.mp3\r\nBj\xF6rk.mp3\r\nMot\xF6rhead.mp3\r\n")
        << QStringList{u"音乐/歌曲.mp3"_qs, u"Björk.mp3"_qs, u"Motörhead.mp3"_qs};
    // E9 46 is 镕, a hanzi of GBK's extension, and also "éF": Chinese in a file of
    // Chinese lines, Latin among Latin ones.
    QTest::addRow("a line of extension hanzi alone, in a GBK file")
        << QByteArray("\xD6\xD0\xCE\xC4.mp3\r\n\xCD\xF5\xB7\xC6.mp3\r\n\xE9" "F.mp3\r\n")
        << QStringList{u"中文.mp3"_qs, u"王菲.mp3"_qs, u"镕.mp3"_qs};
    QTest::addRow("the same bytes among Latin-1 lines") << QByteArray("Bj\xF6rk\r\n\xE9" "F.mp3\r\n")
                                                        << QStringList{u"Björk"_qs, u"éF.mp3"_qs};
    // E9 E9 is a GB2312 hanzi, but between two ASCII letters it is "éé".
    QTest::addRow("two accented letters inside a word") << QByteArray("cr\xE9\xE9" "e.mp3\r\n") << QStringList{u"créée.mp3"_qs};
    // AA A1 decodes in GB18030, to a private-use character: no one's file name.
    QTest::addRow("GB18030 user-defined area") << QByteArray("\xAA\xA1\r\n") << QStringList{u"ª¡"_qs};
    // Windows' Notepad saves "Unicode" as UTF-16 with a byte order mark.
    QTest::addRow("UTF-16 LE") << QByteArray("\xFF\xFE" "C\0:\0\\\0\xF3\x97\x50\x4E\r\0\n\0h\0\r\0\n\0", 22)
                               << QStringList{u"C:\\音乐"_qs, u"h"_qs};
    QTest::addRow("UTF-16 BE, lone LF and CR, a pair")
        << QByteArray("\xFE\xFF\0a\0\n\xD8\x3C\xDF\xB5\0\r\0b", 14) << QStringList{u"a"_qs, u"🎵"_qs, u"b"_qs};
    QTest::addRow("UTF-16 BOM alone") << QByteArray("\xFF\xFE") << QStringList();
    QTest::addRow("BOM starting a later line is kept") << QByteArray("a\r\n\xEF\xBB\xBF" "b\r\n") << QStringList{"a", u"\uFEFFb"_qs};
}

void TestPlaylistCodec::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    const PlaylistCodec::Decoded decoded = PlaylistCodec::read(bytes);
    QCOMPARE(decoded.entries, entries);
    QCOMPARE(decoded.unreadable, PlaylistCodec::Decoded::Unreadable::No);
}

// Real names in the older encodings, each read as what it is in a file of its own, after
// UTF-8 Chinese entries, and twice there (the case that once turned the file-wide choice).
void TestPlaylistCodec::namesReadAsTheirOwnersWroteThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    // Windows-1252: each of these is valid GB18030 too.
    QTest::addRow("naïve") << QByteArray("na\xEFve") << u"naïve"_qs;
    QTest::addRow("Björk") << QByteArray("Bj\xF6rk") << u"Björk"_qs;
    QTest::addRow("Motörhead") << QByteArray("Mot\xF6rhead") << u"Motörhead"_qs;
    QTest::addRow("François") << QByteArray("Fran\xE7ois") << u"François"_qs;
    QTest::addRow("Mötley Crüe") << QByteArray("M\xF6tley Cr\xFC" "e") << u"Mötley Crüe"_qs;
    QTest::addRow("Sigur Rós") << QByteArray("Sigur R\xF3s") << u"Sigur Rós"_qs;
    QTest::addRow("Jérôme") << QByteArray("J\xE9r\xF4me") << u"Jérôme"_qs;
    QTest::addRow("Ærøskøbing") << QByteArray("\xC6r\xF8sk\xF8" "bing") << u"Ærøskøbing"_qs;
    QTest::addRow("Œuvre") << QByteArray("\x8Cuvre") << u"Œuvre"_qs;
    QTest::addRow("Beyoncé’s") << QByteArray("Beyonc\xE9\x92s") << u"Beyoncé’s"_qs;
    // GB18030: GB2312 names, names with a hanzi of GBK's extension (镕, 喆, 䶮),
    // traditional characters through GBK, full-width symbols.
    QTest::addRow("周杰伦 - 晴天") << QByteArray("\xD6\xDC\xBD\xDC\xC2\xD7 - \xC7\xE7\xCC\xEC") << u"周杰伦 - 晴天"_qs;
    QTest::addRow("邓丽君") << QByteArray("\xB5\xCB\xC0\xF6\xBE\xFD") << u"邓丽君"_qs;
    QTest::addRow("朱镕基") << QByteArray("\xD6\xEC\xE9" "F\xBB\xF9") << u"朱镕基"_qs;
    QTest::addRow("陶喆") << QByteArray("\xCC\xD5\x86\xB4") << u"陶喆"_qs;
    QTest::addRow("刘䶮") << QByteArray("\xC1\xF5\xFE\x9F") << u"刘䶮"_qs;
    QTest::addRow("張學友") << QByteArray("\x8F\x88\x8CW\xD3\xD1") << u"張學友"_qs;
    QTest::addRow("《十年》（Live版）") << QByteArray("\xA1\xB6\xCA\xAE\xC4\xEA\xA1\xB7\xA3\xA8Live\xB0\xE6\xA3\xA9")
                                 << u"《十年》（Live版）"_qs;
}

void TestPlaylistCodec::namesReadAsTheirOwnersWroteThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    const QByteArray utf8Lines("/音乐/歌曲.mp3\r\n/音乐/晚安.flac\r\n");
    const QStringList utf8Entries{u"/音乐/歌曲.mp3"_qs, u"/音乐/晚安.flac"_qs};
    QCOMPARE(PlaylistCodec::decode(bytes + "\r\n"), QStringList{name});
    QCOMPARE(PlaylistCodec::decode(utf8Lines + bytes + ".mp3\r\n"), utf8Entries + QStringList{name + ".mp3"});
    QCOMPARE(PlaylistCodec::decode(utf8Lines + bytes + ".mp3\r\n" + bytes + " (live).mp3\r\n"),
             utf8Entries + QStringList({name + ".mp3", name + " (live).mp3"}));
}

void TestPlaylistCodec::unreadableFilesReadNothing_data()
{
    using Unreadable = PlaylistCodec::Decoded::Unreadable;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Unreadable>("unreadable");
    QTest::addRow("UTF-16: odd number of bytes") << QByteArray("\xFF\xFE" "a\0b", 5) << Unreadable::DamagedUtf16;
    QTest::addRow("UTF-16: lone high surrogate at the end") << QByteArray("\xFF\xFE" "a\0\x3C\xD8", 6)
                                                           << Unreadable::DamagedUtf16;
    QTest::addRow("UTF-16: high surrogate before a CR") << QByteArray("\xFE\xFF\xD8\x3C\0\r", 6) << Unreadable::DamagedUtf16;
    QTest::addRow("UTF-16: lone low surrogate") << QByteArray("\xFE\xFF\xDF\xB5\0a", 6) << Unreadable::DamagedUtf16;
    // Read a line at a time, "/a\r\n/b\r\n" in UTF-16 LE once became 5 entries full of NULs.
    QTest::addRow("UTF-16 LE without a byte order mark") << QByteArray("/\0a\0\r\0\n\0/\0b\0\r\0\n\0", 16)
                                                         << Unreadable::HoldsNul;
    QTest::addRow("UTF-16 BE without a byte order mark") << QByteArray("\0/\0a\0\r\0\n", 8) << Unreadable::HoldsNul;
    QTest::addRow("one NUL in a UTF-8 line") << QByteArray("/m/a.mp3\r\n/m/b\0.mp3\r\n", 20) << Unreadable::HoldsNul;
    QTest::addRow("a NUL in UTF-16: saved as UTF-8, a NUL byte")
        << QByteArray("\xFF\xFE" "a\0\0\0", 6) << Unreadable::HoldsNul;
}

void TestPlaylistCodec::unreadableFilesReadNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PlaylistCodec::Decoded::Unreadable, unreadable);
    const PlaylistCodec::Decoded decoded = PlaylistCodec::read(bytes);
    QCOMPARE(decoded.unreadable, unreadable);
    QVERIFY(decoded.entries.isEmpty());
    QVERIFY(decoded.keptLines.isEmpty());
}

// A guess can be wrong: whatever a line in an older encoding was read as, it is written
// back with the bytes it had (only its end becomes CR LF), beside entries of other kinds.
void TestPlaylistCodec::linesReadByAGuessAreWrittenAsRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("guessed"); // how many lines were read by a guess
    // 周杰伦 - 晴天 and 音乐 in GB18030; 晴天 in UTF-8 is valid GB18030 too, 鏅村ぉ, and
    // in a file that is plainly GB18030 it is read as that.
    const QByteArray gb18030("/\xD2\xF4\xC0\xD6/\xD6\xDC\xBD\xDC\xC2\xD7 - \xC7\xE7\xCC\xEC.mp3\r\n"
                             "/\xD2\xF4\xC0\xD6/\xD6\xDC\xBD\xDC\xC2\xD7.mp3\r\n");
    QTest::addRow("UTF-8 URL appended to a GB18030 list")
        << gb18030 + "http://example.com/\xE6\x99\xB4\xE5\xA4\xA9.mp3\r\n" << 3;
    // Names on a disk that is not mounted: no file to tell their bytes by.
    const QByteArray utf8("/音乐/晴天.mp3\r\n");
    QTest::addRow("Shift-JIS") << utf8 + "/mnt/usb/\x89\xB9\x8Ay/\x89" "F\x91\xBD\x93" "c\x83q\x83J\x83\x8B - First Love.mp3\r\n" << 1;
    QTest::addRow("EUC-KR") << utf8 + "/mnt/usb/\xC0\xBD\xBE\xC7/\xBE\xC6\xC0\xCC\xC0\xAF - \xC1\xC1\xC0\xBA \xB3\xAF.mp3\r\n" << 1;
    QTest::addRow("Big5") << utf8 + "/mnt/usb/\xAD\xB5\xBC\xD6/\xB1i\xBE\xC7\xA4\xCD - \xA7k\xA7O.mp3\r\n" << 1;
    QTest::addRow("CP1251") << utf8 + "/mnt/usb/\xCC\xF3\xE7\xFB\xEA\xE0/\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0.mp3\r\n" << 1;
    QTest::addRow("KOI8-R") << utf8 + "/mnt/usb/\xED\xD5\xDA\xD9\xCB\xC1/\xEB\xC9\xCE\xCF - \xE7\xD2\xD5\xD0\xD0\xC1.mp3\r\n" << 1;
    QTest::addRow("CP1250") << utf8 + "/mnt/usb/Hudba/Dvo\xF8\xE1k - Rusalka.mp3\r\n" << 1;
    // A later line that starts with a BOM keeps it when it is first: a BOM in front.
    QTest::addRow("first line starting with a BOM") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xFF\r\n") << 1;
    // Found by the fuzzer: written without the BOM in front, the line's FF FE made the
    // next read take the whole file for UTF-16.
    QTest::addRow("first line starting like a UTF-16 byte order mark")
        << QByteArray("\xEF\xBB\xBF\xFF\xFE/a.mp3\r\n\xFE\xFF/b.mp3\r\n") << 2;
}

void TestPlaylistCodec::linesReadByAGuessAreWrittenAsRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, guessed);
    const PlaylistCodec::Decoded decoded = PlaylistCodec::read(bytes);
    QCOMPARE(decoded.keptLines.size(), decoded.entries.size());
    QCOMPARE(std::count_if(decoded.keptLines.cbegin(), decoded.keptLines.cend(),
                           [](const QByteArray &line) { return !line.isEmpty(); }),
             guessed);
    QCOMPARE(PlaylistCodec::encode(decoded.entries, decoded.keptLines), bytes);
    // Lone LFs become CR LF; an added entry is written as its text.
    QByteArray lf = bytes;
    lf.replace("\r\n", "\n");
    const PlaylistCodec::Decoded fromLf = PlaylistCodec::read(lf);
    QCOMPARE(PlaylistCodec::encode(fromLf.entries + QStringList{u"新"_qs}, fromLf.keptLines + QList<QByteArray>{{}}),
             bytes + "新\r\n");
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

void TestPlaylistCodec::loneSurrogatesWrittenAsQuestionMarks_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    const QChar high(0xD83C), low(0xDFB5); // together: U+1F3B5
    QTest::addRow("high surrogate ending an entry") << QStringList{QString("a") + high, "b"} << QByteArray("a?\r\nb\r\n");
    QTest::addRow("halves in two entries stay apart") << QStringList{QString(high), QString(low)} << QByteArray("?\r\n?\r\n");
    QTest::addRow("entries after one are unaffected") << QStringList{QString(low) + "x", u"中"_qs}
                                                     << QByteArray("?x\r\n中\r\n");
    QTest::addRow("a whole pair is one character") << QStringList{QString(high) + low} << QByteArray("\xF0\x9F\x8E\xB5\r\n");
}

void TestPlaylistCodec::loneSurrogatesWrittenAsQuestionMarks()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QCOMPARE(PlaylistCodec::encode(entries), bytes);
}

QTEST_GUILESS_MAIN(TestPlaylistCodec)
#include "tst_playlistcodec.moc"
