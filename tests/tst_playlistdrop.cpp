// Drops on the main window from a file manager or a browser, as synthetic drag-and-drop
// events with the player's test double: what is appended, what is left out and told,
// and that nothing else changes.
#include "playlistdrop.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

#include <optional>

using namespace TestSupport;

namespace {

// What a drop from another program carries: the platform hands over the bytes as sent
// (QMimeData::setData would parse a uri-list into QUrls, and lose what a sender wrote).
class SentData : public QMimeData
{
public:
    QByteArray uriList;

    QStringList formats() const override
    {
        QStringList all = QMimeData::formats();
        if (!uriList.isEmpty())
            all.append(QStringLiteral("text/uri-list"));
        return all;
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType == QLatin1String("text/uri-list") && !uriList.isEmpty())
            return uriList;
        return QMimeData::retrieveData(mimeType, type);
    }
};

// Drops local files and folders (paths under the current directory) on the list, as a
// file manager does, and waits until what they give has been added.
void dropFiles(Form1 &form, const QStringList &names)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(QDir::current().filePath(name)));
    data.setUrls(urls);
    QWidget *on = form.list()->viewport();
    QDragEnterEvent enter(on->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &enter);
    QDropEvent drop(on->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_VERIFY_WITH_TIMEOUT(!form.dropListing()->isBusy(), 20000);
}

bool makeFiles(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        if (!writeFile(QStringLiteral("%1/%2.mp3").arg(folder).arg(i), {}))
            return false;
    }
    return true;
}

} // namespace

class TestPlaylistDrop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void drop_data();
    void drop();
    void manyFilesAreAskedFor_data();
    void manyFilesAreAskedFor();
    void systemVolumesInsideAreLeftOut();
    void unreadableFoldersNamedAFewCountedTheRest();
    void cancelledListingAddsNothing();

private:
    std::optional<TemporaryCurrentDir> cwd;
};

void TestPlaylistDrop::init()
{
    cwd.emplace();
    QVERIFY(cwd->isValid());
    // tree/            b.mp3  A.mp3  .hidden.mp3  "line\nbreak.ogg"
    //   sub/           z.ogg
    //     deeper/      c.wav
    //   .hiddendir/    x.mp3
    //   Sub2/          y.mp3
    // The folders' order by name: "sub" before "Sub2", case ignored.
    QDir here;
    // film/          what lies beside a film and an album (only three of them media)
    for (const char *folder : {"tree/sub/deeper", "tree/.hiddendir", "tree/Sub2", "numbers", "film"})
        QVERIFY(here.mkpath(QLatin1String(folder)));
    for (const char *file : {"tree/b.mp3", "tree/A.mp3", "tree/.hidden.mp3", "tree/line\nbreak.ogg", "tree/sub/z.ogg",
                             "tree/sub/deeper/c.wav", "tree/.hiddendir/x.mp3", "tree/Sub2/y.mp3", "one.mp3",
                             "two 二.flac", "bad\nname.mp3", "numbers/10.mp3", "numbers/2.mp3", "numbers/乐.mp3",
                             "numbers/1 一.mp3", "numbers/B.mp3", "film/film.mkv", "film/film.srt", "film/film.en.srt",
                             "film/chapters.txt", "film/cover.JPG", "film/info.nfo", "film/album.cue", "film/a.ASS",
                             "film/song.MP3", "film/list.m3u"})
        QVERIFY(writeFile(QString::fromUtf8(file), "x"));
}

void TestPlaylistDrop::cleanup()
{
    cwd.reset();
}

void TestPlaylistDrop::drop_data()
{
    // What is dropped: "file:NAME" a local file or folder under the test's folder as a
    // URL of text/uri-list, "url:URL" any other URL of the list, "text:TEXT" plain text
    // alone. "%D" in the expected entries is the test's folder.
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("target"); // "list" or "area"
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<QString>("toldAbout"); // a text the warning must hold; empty: no warning

    using L = QStringList;
    QTest::addRow("files in the order given") << L{"file:two 二.flac", "file:one.mp3"} << "list"
                                              << L{"%D/two 二.flac", "%D/one.mp3"} << "";
    QTest::addRow("a folder: files by name, then subfolders, hidden ones left out, a name with a line break told")
        << L{"file:tree"} << "list"
        << L{"%D/tree/A.mp3", "%D/tree/b.mp3", "%D/tree/sub/z.ogg", "%D/tree/sub/deeper/c.wav", "%D/tree/Sub2/y.mp3"}
        << "line\\nbreak.ogg";
    QTest::addRow("a folder brings media only: subtitles, text, pictures, cue sheets counted")
        << L{"file:film"} << "list" << L{"%D/film/film.mkv", "%D/film/list.m3u", "%D/film/song.MP3"}
        << "有 7 个文件不是音频、视频或播放列表";
    QTest::addRow("a subtitle file dropped by name: added as it is")
        << L{"file:film/film.srt"} << "list" << L{"%D/film/film.srt"} << "";
    QTest::addRow("a folder URL ending in a slash") << L{"file:tree/sub/"} << "list"
                                                    << L{"%D/tree/sub/z.ogg", "%D/tree/sub/deeper/c.wav"} << "";
    QTest::addRow("an http URL between files, as sent")
        << L{"file:one.mp3", "url:https://example.com/a%20b.mp3?x=1", "file:two 二.flac"} << "list"
        << L{"%D/one.mp3", "https://example.com/a%20b.mp3?x=1", "%D/two 二.flac"} << "";
    // As on the command line.
    QTest::addRow("a file URL on another host stays a URL")
        << L{"url:file://otherhost/x.wav"} << "list" << L{"file://otherhost/x.wav"} << "";
    QTest::addRow("fd://0 as written, comments skipped") << L{"url:# from a test", "url:fd://0"} << "list" << L{"fd://0"} << "";
    QTest::addRow("file:/path without authority") << L{"url:file:/srv/a.wav"} << "list" << L{"/srv/a.wav"} << "";
    QTest::addRow("a broken percent escape: named, the rest added")
        << L{"url:file:///srv/a%zz.wav", "file:one.mp3"} << "list" << L{"%D/one.mp3"} << "file:///srv/a%zz.wav";
    QTest::addRow("a NUL escaped in a file URL: named") << L{"url:file:///srv/a%00b.wav"} << "list" << L{} << "/srv/a\\0b.wav";
    QTest::addRow("a file named with a line break: left out, the rest added, told")
        << L{"file:bad\nname.mp3", "file:one.mp3"} << "list" << L{"%D/one.mp3"} << "bad\\nname.mp3";
    QTest::addRow("plain text with URLs, from a browser's address bar")
        << L{"text:http://radio.example/stream\n  https://example.com/b.ogg \nnot a url"} << "list"
        << L{"http://radio.example/stream", "https://example.com/b.ogg"} << "";
    QTest::addRow("plain text without a URL: nothing") << L{"text:just some words"} << "list" << L{} << "";
    QTest::addRow("on the player area as on the list") << L{"file:one.mp3"} << "area" << L{"%D/one.mp3"} << "";
    QTest::addRow("a folder's files in a file manager's order: numbers by value, Chinese after Latin")
        << L{"file:numbers"} << "list"
        << L{"%D/numbers/1 一.mp3", "%D/numbers/2.mp3", "%D/numbers/10.mp3", "%D/numbers/B.mp3", "%D/numbers/乐.mp3"}
        << "";
}

void TestPlaylistDrop::drop()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, target);
    QFETCH(QStringList, appended);
    QFETCH(QString, toldAbout);

    auto s = startForm("/m/a.mp3\r\n/m/b.mp3\r\n");
    QVERIFY(s->warnings.isEmpty());
    Form1 &form = *s->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Something plays, and the selection has moved on since.
    QListView *l = form.list();
    QTest::keyClick(l, Qt::Key_Down);
    QTest::keyClick(l, Qt::Key_Return);
    QTest::keyClick(l, Qt::Key_Up);
    const QStringList playedBefore = s->player->played;
    QCOMPARE(playedBefore, QStringList{"/m/b.mp3"});
    const QString tagBefore = form.listTag();

    // The uri-list as a sender writes it, byte for byte.
    SentData data;
    QList<QByteArray> uriList;
    for (const QString &item : dropped) {
        if (item.startsWith(QLatin1String("file:")))
            uriList.append(QUrl::fromLocalFile(QDir::current().filePath(item.mid(5))).toEncoded());
        else if (item.startsWith(QLatin1String("url:")))
            uriList.append(item.mid(4).toUtf8());
        else
            data.setText(item.mid(5));
    }
    if (!uriList.isEmpty())
        data.uriList = uriList.join("\r\n") + "\r\n";

    QWidget *on = target == QLatin1String("area") ? form.player()->widget() : l->viewport();
    const QPoint at = on->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &enter);
    QCOMPARE(enter.isAccepted(), !appended.isEmpty() || !toldAbout.isEmpty());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &drop);
    if (enter.isAccepted())
        QCOMPARE(drop.dropAction(), Qt::CopyAction);

    // Listed on a worker, then appended.
    QTRY_VERIFY(!form.dropListing()->isBusy());
    QStringList expected{"/m/a.mp3", "/m/b.mp3"};
    for (const QString &entry : appended)
        expected.append(QString(entry).replace(QLatin1String("%D"), QDir::currentPath()));
    QCOMPARE(form.playlist()->entries(), expected);

    if (toldAbout.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(s->warnings, QStringList{});
    } else {
        QTRY_COMPARE(s->warnings.size(), 1);
        QVERIFY2(s->warnings.first().contains(toldAbout), qPrintable(s->warnings.first()));
    }

    // Nothing else changes: the current entry, the Tag, what plays and its mark.
    QCOMPARE(l->currentIndex().row(), 0);
    QCOMPARE(form.listTag(), tagBefore);
    QCOMPARE(s->player->played, playedBefore);
    QCOMPARE(form.playlist()->playingRow(), 1);
}

void TestPlaylistDrop::manyFilesAreAskedFor_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<bool>("asked");
    QTest::addRow("10,000: added without a question") << 10000 << false << false;
    QTest::addRow("10,001, the user goes on: all added") << 10001 << true << true;
    QTest::addRow("10,001, the user cancels: nothing added") << 10001 << false << true;
}

void TestPlaylistDrop::manyFilesAreAskedFor()
{
    QFETCH(int, files);
    QFETCH(bool, goOn);
    QFETCH(bool, asked);
    QVERIFY(makeFiles("many", files));
    auto s = startForm("/m/a.mp3\r\n");
    Form1 &form = *s->form;
    QStringList questions;
    form.confirm = [&](const QString &question) {
        questions.append(question);
        return goOn;
    };
    dropFiles(form, {"many"});
    QCOMPARE(questions, asked ? QStringList{QStringLiteral("将加入 %1 个文件，继续吗？").arg(files)} : QStringList{});
    const bool added = !asked || goOn;
    QCOMPARE(form.playlist()->rowCount(), 1 + (added ? files : 0));
    if (added)
        QCOMPARE(form.playlist()->entry(files), QDir::current().filePath(QStringLiteral("many/%1.mp3").arg(files - 1)));
    QVERIFY(s->warnings.isEmpty());
}

void TestPlaylistDrop::systemVolumesInsideAreLeftOut()
{
    // A tmpfs is one of the system's volumes (as /proc or /sys under "/"): met inside a
    // dropped folder it is left out; dropped itself, it is listed.
    if (::geteuid() != 0)
        QSKIP("mounting a file system needs root");
    QVERIFY(QDir().mkpath("disk/mounted"));
    const QByteArray point = QFile::encodeName(QDir::current().filePath("disk/mounted"));
    if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a tmpfs here");
    struct Unmount
    {
        QByteArray point;
        ~Unmount() { ::umount2(point.constData(), MNT_DETACH); }
    } unmount{point};
    QVERIFY(writeFile("disk/mounted/in-tmpfs.mp3", "x"));
    QVERIFY(writeFile("disk/on-disk.mp3", "x"));

    auto s = startForm();
    Form1 &form = *s->form;
    dropFiles(form, {"disk"});
    QCOMPARE(form.playlist()->entries(), QStringList{QDir::current().filePath("disk/on-disk.mp3")});
    dropFiles(form, {"disk/mounted"});
    QCOMPARE(form.playlist()->entries(), (QStringList{QDir::current().filePath("disk/on-disk.mp3"),
                                                      QDir::current().filePath("disk/mounted/in-tmpfs.mp3")}));
}

void TestPlaylistDrop::unreadableFoldersNamedAFewCountedTheRest()
{
    // Root reads every folder: the report is made from what a listing found.
    PlaylistDrop::Entries found;
    for (int i = 1; i <= 8; ++i)
        found.errors.append(QStringLiteral("“/locked/%1”：权限不足").arg(i));
    const QString text = PlaylistDrop::report(found);
    QVERIFY2(text.contains(QStringLiteral("“/locked/5”：权限不足")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("/locked/6")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("另有 3 个文件夹无法读取。")), qPrintable(text));
    QCOMPARE(text.count(u'\n'), 6); // the heading, five folders, the count
}

void TestPlaylistDrop::cancelledListingAddsNothing()
{
    QVERIFY(makeFiles("many", 30000));
    QVERIFY(writeFile("after.mp3", "x"));
    auto s = startForm("/m/a.mp3\r\n");
    Form1 &form = *s->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    PlaylistDrop::Listing &listing = *form.dropListing();
    listing.setProgressDelay(0);
    QSignalSpy listed(&listing, &PlaylistDrop::Listing::listed);
    listing.list({QString::fromUtf8(QUrl::fromLocalFile(QDir::current().filePath("many")).toEncoded())});
    listing.list({QString::fromUtf8(QUrl::fromLocalFile(QDir::current().filePath("after.mp3")).toEncoded())});
    QVERIFY(listing.isBusy());
    // Esc in the progress window, once it shows, cancels the listing and what waits.
    QTRY_VERIFY(listing.progressWindow() && listing.progressWindow()->isVisible());
    QProgressDialog *progress = listing.progressWindow();
    QCOMPARE(progress->accessibleName(), QStringLiteral("正在列出拖入的文件夹"));
    QTest::keyClick(progress, Qt::Key_Escape);
    QVERIFY(!listing.isBusy());
    QVERIFY(!progress->isVisible());
    // The next drop is listed and added; nothing comes of the cancelled ones.
    listing.list({QString::fromUtf8(QUrl::fromLocalFile(QDir::current().filePath("after.mp3")).toEncoded())});
    QTRY_COMPARE(listed.size(), 1);
    QCOMPARE(form.playlist()->entries(), (QStringList{"/m/a.mp3", QDir::current().filePath("after.mp3")}));
    QVERIFY(s->warnings.isEmpty());
}

QTEST_MAIN(TestPlaylistDrop)
#include "tst_playlistdrop.moc"
