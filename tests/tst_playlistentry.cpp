// Entries from outside the program: command-line arguments, names the playlist file
// cannot hold, file names that are not valid UTF-8, and how names are shown.
#include "elidedtext.h"
#include "pathbytes.h"
#include "playlistcodec.h"
#include "playlistentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstddef>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A literal with a NUL in it, whole.
template<std::size_t N>
QString withNul(const char16_t (&text)[N])
{
    return QString::fromUtf16(text, qsizetype(N) - 1);
}

} // namespace

class TestPlaylistEntry : public QObject
{
    Q_OBJECT
private slots:
    void fromArgument_data();
    void fromArgument();
    void parentOfALinkIsTakenOnTheDisk();
    void holdableKeepsOrderAndTellsTheRest();
    void argumentsLeaveOutWhatTheFileCannotHold();
    void longListOfLeftOutIsCounted();
    void currentDirectoryKeepsItsBytes();
    void bidiControlsAreShown_data();
    void bidiControlsAreShown();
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
    // Escapes in a local file URL are decoded into the path, as %20 becomes the space in "a
    // b.wav".
    QTest::newRow("file URL") << "file:///srv/%E9%9F%B3%E4%B9%90/a%20b.wav" << "/srv/音乐/a b.wav";
    QTest::newRow("file URL, localhost") << "file://localhost/srv/a.wav" << "/srv/a.wav";
    QTest::newRow("file URL, upper case") << "FILE:///srv/a.wav" << "/srv/a.wav";
    // %23 and %3F decode to # and ?, which would otherwise be taken as the start of a fragment and
    // a query.
    QTest::newRow("file URL, # and ? escaped") << "file:///srv/a%23b%3F.wav" << "/srv/a#b?.wav";
    // The expected entry comes from PathBytes::decode, so a byte that is not UTF-8 is held the
    // same way the path decoder holds raw bytes.
    QTest::newRow("file URL, byte that is not UTF-8")
        << "file:///srv/a%FF.wav" << PathBytes::decode("/srv/a\xff.wav");
    QTest::newRow("file URL on another host") << "file://nas/share/a.wav" << "file://nas/share/a.wav";
    QTest::newRow("http URL") << "http://example.com/a b.mp3?x=1#t" << "http://example.com/a b.mp3?x=1#t";
    QTest::newRow("other scheme") << "rtsp://cam.local:554/live" << "rtsp://cam.local:554/live";
    // A colon alone does not make a URL: a:b.wav is taken as a relative name under the current
    // folder.
    QTest::newRow("colon, not a URL") << "a:b.wav" << "/home/u/音乐/a:b.wav";
    QTest::newRow("name with LF") << "a\nb.wav" << "/home/u/音乐/a\nb.wav";
    QTest::newRow("file URL, %00") << "file:///srv/a%00b.wav" << withNul(u"/srv/a\0b.wav");
    QTest::newRow("fd URL untouched") << "fd://0" << "fd://0";
    QTest::newRow("file URL, query cut") << "file:///srv/a.wav?t=1#x" << "/srv/a.wav";
    // A broken escape in a file URL gives no entry, while an http URL with the same escape is
    // passed on as given.
    QTest::newRow("file URL, broken escape") << "file:///srv/a%zz.wav" << "";
    QTest::newRow("file URL, escape cut short") << "file:///srv/a%4" << "";
    QTest::newRow("http URL, broken escape, as given") << "http://h/a%zz" << "http://h/a%zz";
    QTest::newRow("empty") << "" << "";
}

void TestPlaylistEntry::fromArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, entry);
    // broken starts true so that the check below proves fromArgument sets it to false, rather than
    // merely leaving it alone.
    bool broken = true;
    QCOMPARE(PlaylistEntry::fromArgument(argument, QStringLiteral("/home/u/音乐"), &broken), entry);
    QCOMPARE(broken, entry.isEmpty() && !argument.isEmpty());
}

// "lnk/../x.wav" names what the shell and the kernel open: the x.wav beside the folder the
// link points to, not the one beside the link.
void TestPlaylistEntry::parentOfALinkIsTakenOnTheDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Links in the temporary folder's own path are resolved first, so the expected paths match
    // those that fromArgument resolves on the disk.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QDir(root).mkpath(QStringLiteral("far/folder")));
    QVERIFY(QFile::link(root + QStringLiteral("/far/folder"), root + QStringLiteral("/lnk")));
    // lnk leads to far/folder, whose parent is far, so x.wav lands in far and not beside lnk.
    QCOMPARE(PlaylistEntry::fromArgument(QStringLiteral("lnk/../x.wav"), root), root + QStringLiteral("/far/x.wav"));
    // The first ".." after lnk goes from far/folder to far, and the second goes from far up to
    // root.
    QCOMPARE(PlaylistEntry::fromArgument(QStringLiteral("./lnk/./../../y.wav"), root), root + QStringLiteral("/y.wav"));
    // Without a "..", the links stay as named.
    QCOMPARE(PlaylistEntry::fromArgument(QStringLiteral("lnk/./z.wav"), root), root + QStringLiteral("/lnk/z.wav"));
}

void TestPlaylistEntry::holdableKeepsOrderAndTellsTheRest()
{
    QStringList leftOut;
    // holdable returns the entries the playlist file can hold, and through the pointer it fills in
    // those holding CR or LF.
    const QStringList kept = PlaylistEntry::holdable(
        {"/a.wav", "/b\nc.wav", "http://x/y", "/d\re.wav", "/e\r\n.wav", "/f.wav"}, &leftOut);
    // Both lists keep the order of the input.
    QCOMPARE(kept, (QStringList{"/a.wav", "http://x/y", "/f.wav"}));
    QCOMPARE(leftOut, (QStringList{"/b\nc.wav", "/d\re.wav", "/e\r\n.wav"}));
    // What is kept survives the playlist file unchanged; what was left out would not.
    QCOMPARE(PlaylistCodec::decode(PlaylistCodec::encode(kept)), kept);
    // Proves that the codec's line splitting cuts an entry that holds CR or LF.
    QVERIFY(PlaylistCodec::decode(PlaylistCodec::encode(leftOut)) != leftOut);
    // The message names each one on a line of its own, the breaks shown as \n and \r.
    const QString message = PlaylistEntry::leftOutMessage(leftOut);
    QVERIFY(message.contains(QStringLiteral("\n/b\\nc.wav\n/d\\re.wav\n/e\\r\\n.wav")));
}

void TestPlaylistEntry::argumentsLeaveOutWhatTheFileCannotHold()
{
    // The empty argument ends up in neither list.
    const PlaylistEntry::Taken taken = PlaylistEntry::fromArguments(
        {"a.wav", "", "file:///a%00b.wav", "file:///c%zz.wav", "http://h/x", "file:///d%0Ae.wav", "/f.wav"},
        QStringLiteral("/m"));
    QCOMPARE(taken.entries, (QStringList{"/m/a.wav", "http://h/x", "/f.wav"}));
    // The broken URL as typed; the others as they would have become.
    QCOMPARE(taken.leftOut, (QStringList{"file:///c%zz.wav", withNul(u"/a\0b.wav"), "/d\ne.wav"}));
    const QString message = PlaylistEntry::leftOutMessage(taken.leftOut);
    for (const char *shown : {"\nfile:///c%zz.wav", "\n/a\\0b.wav", "\n/d\\ne.wav"})
        QVERIFY2(message.contains(QLatin1String(shown)), qPrintable(message));
    // A NUL is shown as \0, so no raw NUL reaches the message itself.
    QVERIFY(!message.contains(QChar(0)));
}

void TestPlaylistEntry::longListOfLeftOutIsCounted()
{
    // A hand-over can carry any number of names; the message stays a few lines.
    QStringList leftOut;
    // 100000 names, each with a line break, so each one is left out.
    for (int i = 0; i < 100000; ++i)
        leftOut.append(QStringLiteral("/x%1\n.wav").arg(i));
    const QString message = PlaylistEntry::leftOutMessage(leftOut);
    QVERIFY(message.contains(QStringLiteral("/x0\\n.wav")));
    QVERIFY(!message.contains(QStringLiteral("/x99999")));
    // 99980 is checked only as text; with 100000 names, it is what is left if 20 of them are
    // named.
    QVERIFY2(message.contains(QStringLiteral("99980")), qPrintable(message));
    // The bound, in characters, that keeps the message to a few lines.
    QVERIFY(message.size() < 2000);
}

void TestPlaylistEntry::currentDirectoryKeepsItsBytes()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The folder name ends in a byte that is not valid UTF-8, so its QString form must keep that
    // byte raw.
    const QByteArray folder = QFile::encodeName(base.path()) + "/caf\xe9";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    // Saved so the test can return to it afterwards, through PathBytes::encode so that its bytes
    // are kept as well.
    const QString previous = PathBytes::currentDirectory();
    QVERIFY(::chdir(folder.constData()) == 0);
    const QString here = PathBytes::currentDirectory();
    // Gone while the program runs: no folder at all, not "/".
    QVERIFY(::rmdir(folder.constData()) == 0);
    // Read after the folder was removed while still the current directory.
    const QString gone = PathBytes::currentDirectory();
    QVERIFY(::chdir(PathBytes::encode(previous).constData()) == 0);
    // The bytes read while the folder existed come back unchanged.
    QCOMPARE(PathBytes::encode(here), folder);
    QVERIFY(gone.isEmpty());
}

void TestPlaylistEntry::bidiControlsAreShown_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    // Each bidirectional control is shown as <U+XXXX> so it cannot reorder the text around it,
    // while letters written right to left stay as they are.
    QTest::addRow("RLO") << QString::fromUtf16(u"/m/evil\u202Evaw.exe") << "/m/evil<U+202E>vaw.exe";
    QTest::addRow("isolates, marks and embeddings")
        << QString::fromUtf16(u"\u2066a\u2067b\u2068c\u2069\u200E\u200F\u061C\u202A\u202B\u202C\u202D")
        << "<U+2066>a<U+2067>b<U+2068>c<U+2069><U+200E><U+200F><U+061C><U+202A><U+202B><U+202C><U+202D>";
    QTest::addRow("Arabic and Hebrew letters stay") << QString::fromUtf16(u"/m/\u0639\u05D0.mp3") << QString::fromUtf16(u"/m/\u0639\u05D0.mp3");
    QTest::addRow("plain") << "/m/a.mp3" << "/m/a.mp3";
}

void TestPlaylistEntry::bidiControlsAreShown()
{
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    // withVisibleControls turns controls into ASCII, so only the row with Arabic and Hebrew
    // letters still holds right-to-left text.
    QCOMPARE(withVisibleControls(entry), shown);
    // Laid out on its own only where something in it runs right to left.
    const QString alone = isolated(shown);
    if (entry.contains(QChar(0x0639)))
        QCOMPARE(alone, QChar(0x2068) + shown + QChar(0x2069));
    else
        QCOMPARE(alone, shown);
}

void TestPlaylistEntry::pathBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("raw");
    // raw is true where the bytes are not valid UTF-8 as a whole; every row must still come back
    // byte for byte.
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
    // Decoding then encoding must give the original bytes, and only valid UTF-8 decodes to what
    // QString::fromUtf8 gives.
    const QString text = PathBytes::decode(bytes);
    QCOMPARE(PathBytes::encode(text), bytes);
    QCOMPARE(PathBytes::hasRawBytes(text), raw);
    if (!raw)
        QCOMPARE(text, QString::fromUtf8(bytes));
}

// No GUI is needed, so the cases run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestPlaylistEntry)
#include "tst_playlistentry.moc"
