// Entries from outside the program: command-line arguments, names the playlist file
// cannot hold, and file names that are not valid UTF-8.
#include "pathbytes.h"
#include "playlistcodec.h"
#include "playlistentry.h"

#include <QTest>

class TestPlaylistEntry : public QObject
{
    Q_OBJECT
private slots:
    void fromArgument_data();
    void fromArgument();
    void holdableKeepsOrderAndTellsTheRest();
    void pathBytesRoundTrip_data();
    void pathBytesRoundTrip();
};

void TestPlaylistEntry::fromArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("entry");
    // Against the current folder /home/u/音乐.
    QTest::newRow("relative") << "a.wav" << "/home/u/音乐/a.wav";
    QTest::newRow("relative in a subfolder") << "专辑/b c.flac" << "/home/u/音乐/专辑/b c.flac";
    QTest::newRow("relative with dot segments") << "./x/../a.wav" << "/home/u/音乐/a.wav";
    QTest::newRow("parent folder") << "../v.mp4" << "/home/u/v.mp4";
    QTest::newRow("absolute") << "/srv/media/a.wav" << "/srv/media/a.wav";
    QTest::newRow("file URL") << "file:///srv/%E9%9F%B3%E4%B9%90/a%20b.wav" << "/srv/音乐/a b.wav";
    QTest::newRow("file URL, localhost") << "file://localhost/srv/a.wav" << "/srv/a.wav";
    QTest::newRow("file URL, upper case") << "FILE:///srv/a.wav" << "/srv/a.wav";
    QTest::newRow("file URL, # and ? escaped") << "file:///srv/a%23b%3F.wav" << "/srv/a#b?.wav";
    QTest::newRow("file URL, byte that is not UTF-8")
        << "file:///srv/a%FF.wav" << PathBytes::decode("/srv/a\xff.wav");
    QTest::newRow("file URL on another host") << "file://nas/share/a.wav" << "file://nas/share/a.wav";
    QTest::newRow("http URL") << "http://example.com/a b.mp3?x=1#t" << "http://example.com/a b.mp3?x=1#t";
    QTest::newRow("other scheme") << "rtsp://cam.local:554/live" << "rtsp://cam.local:554/live";
    QTest::newRow("colon, not a URL") << "a:b.wav" << "/home/u/音乐/a:b.wav";
    QTest::newRow("name with LF") << "a\nb.wav" << "/home/u/音乐/a\nb.wav";
    QTest::newRow("empty") << "" << "";
}

void TestPlaylistEntry::fromArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, entry);
    QCOMPARE(PlaylistEntry::fromArgument(argument, QStringLiteral("/home/u/音乐")), entry);
}

void TestPlaylistEntry::holdableKeepsOrderAndTellsTheRest()
{
    QStringList leftOut;
    const QStringList kept = PlaylistEntry::holdable(
        {"/a.wav", "/b\nc.wav", "http://x/y", "/d\re.wav", "/e\r\n.wav", "/f.wav"}, &leftOut);
    QCOMPARE(kept, (QStringList{"/a.wav", "http://x/y", "/f.wav"}));
    QCOMPARE(leftOut, (QStringList{"/b\nc.wav", "/d\re.wav", "/e\r\n.wav"}));
    // What is kept survives the playlist file unchanged; what was left out would not.
    QCOMPARE(PlaylistCodec::decode(PlaylistCodec::encode(kept)), kept);
    QVERIFY(PlaylistCodec::decode(PlaylistCodec::encode(leftOut)) != leftOut);
    // The message names each one on a line of its own, the breaks shown as \n and \r.
    const QString message = PlaylistEntry::leftOutMessage(leftOut);
    QVERIFY(message.contains(QStringLiteral("\n/b\\nc.wav\n/d\\re.wav\n/e\\r\\n.wav")));
}

void TestPlaylistEntry::pathBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("raw");
    QTest::newRow("ASCII") << QByteArray("/tmp/a.wav") << false;
    QTest::newRow("UTF-8") << QByteArray("/tmp/音乐/\xF0\x9F\x8E\xB5.wav") << false;
    QTest::newRow("0xFF") << QByteArray("/tmp/a\xff.wav") << true;
    QTest::newRow("Latin-1") << QByteArray("/tmp/caf\xe9.wav") << true;
    QTest::newRow("GBK") << QByteArray("/tmp/\xd2\xf4\xc0\xd6.wav") << true;
    QTest::newRow("cut sequence at the end") << QByteArray("/tmp/a\xe4\xb8") << true;
    QTest::newRow("overlong slash") << QByteArray("/tmp/\xc0\xaf") << true;
    QTest::newRow("encoded surrogate") << QByteArray("/tmp/\xed\xb3\xbf") << true;
    QTest::newRow("beyond U+10FFFF") << QByteArray("/tmp/\xf4\x90\x80\x80") << true;
    QTest::newRow("raw byte after an emoji") << QByteArray("\xF0\x9F\x8E\xB5\xff") << true;
}

void TestPlaylistEntry::pathBytesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, raw);
    const QString text = PathBytes::decode(bytes);
    QCOMPARE(PathBytes::encode(text), bytes);
    QCOMPARE(PathBytes::hasRawBytes(text), raw);
    if (!raw)
        QCOMPARE(text, QString::fromUtf8(bytes));
}

QTEST_GUILESS_MAIN(TestPlaylistEntry)
#include "tst_playlistentry.moc"
