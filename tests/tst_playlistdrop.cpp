// Drops on the main window from a file manager or a browser, as synthetic drag-and-drop
// events with the player's test double: what is appended, what is left out and told,
// and that nothing else changes.
#include "playlistmodel.h"
#include "testsupport.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QTest>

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

} // namespace

class TestPlaylistDrop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void drop_data();
    void drop();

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
    for (const char *folder : {"tree/sub/deeper", "tree/.hiddendir", "tree/Sub2"})
        QVERIFY(here.mkpath(QLatin1String(folder)));
    for (const char *file : {"tree/b.mp3", "tree/A.mp3", "tree/.hidden.mp3", "tree/line\nbreak.ogg", "tree/sub/z.ogg",
                             "tree/sub/deeper/c.wav", "tree/.hiddendir/x.mp3", "tree/Sub2/y.mp3", "one.mp3",
                             "two 二.flac", "bad\nname.mp3"})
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

QTEST_MAIN(TestPlaylistDrop)
#include "tst_playlistdrop.moc"
