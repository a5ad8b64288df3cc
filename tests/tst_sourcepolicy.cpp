#include "sourcepolicy.h"
#include "urlscheme.h"

#include <QTest>

Q_DECLARE_METATYPE(SourceDecision::Kind)

class TestSourcePolicy : public QObject
{
    Q_OBJECT
private slots:
    void decides_data();
    void decides();
    void playsTheSchemesItNames();
    void relativeNameWithTheFolderGone();
};

void TestSourcePolicy::decides_data()
{
    using Kind = SourceDecision::Kind;
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("target");

    QTest::addRow("empty") << "" << Kind::Empty << "";

    // Local paths always reach mpv absolute: a leading '/' is never a URL or stdin to it.
    QTest::addRow("relative file") << "song.mp3" << Kind::LocalFile << "/music/song.mp3";
    QTest::addRow("relative in subfolder") << "a/b c.mp3" << Kind::LocalFile << "/music/a/b c.mp3";
    QTest::addRow("dot-dot kept as typed") << "../x.mp3" << Kind::LocalFile << "/music/../x.mp3";
    QTest::addRow("absolute unchanged") << "/data/x.mp3" << Kind::LocalFile << "/data/x.mp3";
    QTest::addRow("chinese name") << "歌曲/晚安.flac" << Kind::LocalFile << "/music/歌曲/晚安.flac";
    QTest::addRow("dash is a file, not stdin") << "-" << Kind::LocalFile << "/music/-";
    QTest::addRow("option look-alike") << "--vo=x11" << Kind::LocalFile << "/music/--vo=x11";
    QTest::addRow("tilde not expanded") << "~/a.mp3" << Kind::LocalFile << "/music/~/a.mp3";
    QTest::addRow("scheme without slashes") << "lavfi:sine" << Kind::LocalFile << "/music/lavfi:sine";
    QTest::addRow("one slash only") << "http:/x.mp3" << Kind::LocalFile << "/music/http:/x.mp3";
    QTest::addRow(":// after a folder") << "dir/lavfi://x" << Kind::LocalFile << "/music/dir/lavfi://x";
    QTest::addRow("scheme starting with digit") << "1av://x" << Kind::LocalFile << "/music/1av://x";
    QTest::addRow("leading space") << " http://h/a.mp3" << Kind::LocalFile << "/music/ http://h/a.mp3";

    // Accepted URLs pass through exactly as typed.
    for (const char *url : {"file:///music/a.mp3", "http://h/a.mp3", "https://h/a?b=1&c=2",
                            "ftp://h/a.mp3", "rtsp://h:554/s", "rtsps://h/s", "rtmp://h/live",
                            "rtmps://h/live", "rtmpt://h/live", "rtmpts://h/live", "mms://h/s",
                            "mmsh://h/s", "mmst://h/s", "udp://239.0.0.1:1234",
                            "udp://@:1234", "rtp://127.0.0.1:5004", "srt://h:9000?mode=caller",
                            "srtp://h:5004", "rist://h:1968", "UDP://h:1", "HtTpS://H/A.MP3"})
        QTest::addRow("url %s", url) << url << Kind::Url << url;

    // Schemes that make media out of the URL text, read descriptors or memory, or
    // run helpers.
    for (const char *url : {"lavfi://sine", "LAVFI://sine", "av://lavfi:sine", "fd://0",
                            "edl://a.mp3,0,1", "memory://abc", "ytdl://x", "null://",
                            "mf://*.jpg", "dvd://", "bd://", "cdda://", "smb://h/a.mp3", "data://x",
                            "fdclose://3", "avdevice://x11grab:0", "concat://a|b",
                            "subfile://a.mp3", "pipe://0", "cache://a.mp3", "crypto://a.mp3",
                            "hls://a.m3u8", "file+hls://a.m3u8", "async://a.mp3",
                            "unix:///run/s", "tcp://h:1", "tls://h:1", "sftp://h/a.mp3",
                            "gopher://h/a", "ipfs://x", "zmq://h:1", "rtmpe://h/live",
                            "rtmpte://h/live"})
        QTest::addRow("refused %s", url) << url << Kind::Refused << "";

    // A NUL would cut the text short on its way to mpv.
    QTest::addRow("NUL in a path") << QString::fromUtf8("/m/a.mp3\0.txt", 14) << Kind::Refused << "";
    QTest::addRow("NUL in a URL") << QString::fromUtf8("http://h/a\0", 12) << Kind::Refused << "";
}

void TestSourcePolicy::decides()
{
    QFETCH(QString, entry);
    QFETCH(SourceDecision::Kind, kind);
    QFETCH(QString, target);

    const SourceDecision decision = decideSource(entry, QStringLiteral("/music"));
    QCOMPARE(decision.kind, kind);
    QCOMPARE(decision.target, target);
}

void TestSourcePolicy::playsTheSchemesItNames()
{
    // The list the desktop's media controls are given (MPRIS SupportedUriSchemes) is the
    // list played: every scheme on it plays, in any case, and the schemes the table
    // above refuses are not on it.
    for (const QString &scheme : UrlScheme::playable()) {
        QCOMPARE(decideSource(scheme + QStringLiteral("://h/a"), QStringLiteral("/m")).kind, SourceDecision::Kind::Url);
        QCOMPARE(decideSource(scheme.toUpper() + QStringLiteral("://h/a"), QStringLiteral("/m")).kind,
                 SourceDecision::Kind::Url);
    }
    for (const char *refused : {"lavfi", "fd", "av", "edl", "memory", "smb"})
        QVERIFY(!UrlScheme::playable().contains(QLatin1String(refused)));
}

void TestSourcePolicy::relativeNameWithTheFolderGone()
{
    // No folder to resolve against (it was removed): still a file name to mpv, never
    // stdin, an option or a file under "/".
    for (const char *entry : {"a.mp3", "-", "--vo=x11"}) {
        const SourceDecision decision = decideSource(QLatin1String(entry), QString());
        QCOMPARE(decision.kind, SourceDecision::Kind::LocalFile);
        QCOMPARE(decision.target, QStringLiteral("./") + QLatin1String(entry));
    }
    QCOMPARE(decideSource(QStringLiteral("/m/a.mp3"), QString()).target, QStringLiteral("/m/a.mp3"));
}

QTEST_GUILESS_MAIN(TestSourcePolicy)
#include "tst_sourcepolicy.moc"
