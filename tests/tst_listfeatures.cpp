// What the list offers beyond double-click: type-ahead on the file name part, moving
// entries (the playing mark and what plays next follow), the menu on the list and the
// key list.
#include "playbacksequencer.h"
#include "playlistediting.h"
#include "playlistentry.h"
#include "playlistmodel.h"
#include "pathbytes.h"
#include "playlistview.h"
#include "testsupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>

using namespace TestSupport;

class TestListFeatures : public QObject, private FormFixture
{
    Q_OBJECT
private slots:
    void init() { enter(); }
    void cleanup() { leave(); }

    void typeAheadMatchesTheNamePart_data();
    void typeAheadMatchesTheNamePart();
    void moveEntries_data();
    void moveEntries();
    void movingKeepsThePlayingEntryAndWhatComesNext();
    void playingAndLastPlayedEntriesSaySo();
    void dropRowIsAboveOrBelowTheEntry();
    void menuOnTheList();
    void copiedPathKeepsItsBytes();
    void keyListShowsOnF1();
    void menuBarAndTypedEntryByKeyboard();

private:
    QStringList listed() const { return form->playlist()->entries(); }
};

void TestListFeatures::typeAheadMatchesTheNamePart_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("current");
    // 0 /m/1 first.ogg, 1 /m/2 second.ogg, 2 https://host/a/Sec.mp3, 3 /m/sea.wav, 4 /m/dir/
    QTest::addRow("the name, not the folder") << "2 s" << 1;
    QTest::addRow("case does not matter, a URL's last part") << "sec" << 2;
    QTest::addRow("the same letter steps through the matches") << "ss" << 3;
    QTest::addRow("and wraps") << "sss" << 2;
    QTest::addRow("a longer text") << "sea" << 3;
    QTest::addRow("the folder's own name does not match") << "m" << 0;
    QTest::addRow("an entry ending in / matches as a whole") << "/m/d" << 4;
}

void TestListFeatures::typeAheadMatchesTheNamePart()
{
    QFETCH(QString, typed);
    QFETCH(int, current);
    start("/m/1 first.ogg\r\n/m/2 second.ogg\r\nhttps://host/a/Sec.mp3\r\n/m/sea.wav\r\n/m/dir/\r\n");
    QTest::keyClicks(form->list(), typed);
    QCOMPARE(form->list()->currentIndex().row(), current);
    QCOMPARE(form->list()->selectionModel()->selectedRows().size(), 1);
}

void TestListFeatures::moveEntries_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("order");
    QTest::addRow("one down past the next") << QList<int>{0} << 2 << "bacde";
    QTest::addRow("to the end") << QList<int>{1} << 5 << "acdeb";
    QTest::addRow("to the top") << QList<int>{4} << 0 << "eabcd";
    QTest::addRow("two apart keep their order") << QList<int>{0, 3} << 5 << "bcead";
    QTest::addRow("onto itself: nothing") << QList<int>{2} << 2 << "abcde";
    QTest::addRow("just below itself: nothing") << QList<int>{2} << 3 << "abcde";
    QTest::addRow("a block into its middle: nothing") << QList<int>{1, 2, 3} << 2 << "abcde";
}

void TestListFeatures::moveEntries()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, before);
    QFETCH(QString, order);
    PlaylistModel model;
    // b and d were read by a guess: the file keeps their lines' bytes.
    model.append(QStringList{"a", "b", "c", "d", "e"}, {{}, "B", {}, "D", {}});
    model.setPlayingRow(rows.first());
    const QString playing = model.entry(rows.first());
    QSignalSpy changed(&model, &PlaylistModel::entriesChanged);
    model.moveEntries(rows, before);
    QCOMPARE(model.entries().join(QString()), order);
    // The mark goes with its entry, and so do the kept lines.
    QCOMPARE(model.entry(model.playingRow()), playing);
    QByteArray kept;
    for (const QByteArray &line : model.keptLines())
        kept += line.isEmpty() ? QByteArray("-") : line;
    QCOMPARE(QString::fromLatin1(kept), QString(order).replace(QRegularExpression("[ace]"), "-").toUpper());
    // A new order is a change of the file: the autosave hears of it.
    QCOMPARE(changed.size(), order == "abcde" ? 0 : 1);
}

void TestListFeatures::movingKeepsThePlayingEntryAndWhatComesNext()
{
    start("/m/a.ogg\r\n/m/b.ogg\r\n/m/c.ogg\r\n/m/d.ogg\r\n");
    QListView *list = form->list();
    list->setCurrentIndex(form->playlist()->index(1));
    form->sequencer().listDoubleClicked(); // b plays
    // The user selects d and moves it up twice with Ctrl+Up: it comes right below b.
    list->setCurrentIndex(form->playlist()->index(3));
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(listed(), (QStringList{"/m/a.ogg", "/m/d.ogg", "/m/b.ogg", "/m/c.ogg"}));
    QCOMPARE(form->playlist()->entry(form->playlist()->playingRow()), QStringLiteral("/m/b.ogg"));
    QCOMPARE(list->selectionModel()->selectedRows(), (QModelIndexList{form->playlist()->index(1)}));
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(listed(), (QStringList{"/m/a.ogg", "/m/b.ogg", "/m/d.ogg", "/m/c.ogg"}));
    // At the end of b, what is now below it plays.
    player->finishStream();
    QCOMPARE(player->played.last(), QStringLiteral("/m/d.ogg"));
    // And the file follows, as after any edit.
    form->unload();
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), QByteArray("/m/a.ogg\r\n/m/b.ogg\r\n/m/d.ogg\r\n/m/c.ogg\r\n"));
}

void TestListFeatures::playingAndLastPlayedEntriesSaySo()
{
    // What a screen reader reads after each entry's text, where the list draws ▶ and ▷.
    start("/m/a.ogg\r\n/m/b.ogg\r\n/m/c.ogg\r\n");
    auto *view = qobject_cast<PlaylistView *>(form->list());
    QVERIFY(view);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list);
    // The entries' descriptions, from the model. (Qt keeps the entries' interfaces while
    // no screen reader listens, and would not follow a move here.)
    const auto described = [&] {
        QStringList descriptions;
        for (int row = 0; row < form->playlist()->rowCount(); ++row)
            descriptions << form->playlist()->index(row).data(Qt::AccessibleDescriptionRole).toString();
        return descriptions;
    };
    // What the screen reader reads of one entry: its text, then its description.
    const auto read = [&](int row) {
        QAccessibleInterface *entry = list->child(row);
        return entry ? entry->text(QAccessible::Name) + u' ' + entry->text(QAccessible::Description) : QString();
    };
    form->playlist()->setLastPlayedRow(2);
    QCOMPARE(described(), QStringList({"", "", "上次播放"}));
    QCOMPARE(read(2), QStringLiteral("/m/c.ogg 上次播放"));
    QVERIFY(view->announcement().isEmpty());

    // b plays: it says so, ▷ goes, and the change is announced wherever the focus is.
    view->setCurrentIndex(form->playlist()->index(1));
    form->sequencer().listDoubleClicked();
    QCOMPARE(described(), QStringList({"", "正在播放", ""}));
    QCOMPARE(read(1), QStringLiteral("/m/b.ogg 正在播放"));
    QCOMPARE(view->announcement(), QStringLiteral("正在播放：/m/b.ogg"));

    // Moved, b still plays and is not announced again; what plays next is.
    form->playlist()->moveEntries({2}, 1);
    QCOMPARE(listed(), (QStringList{"/m/a.ogg", "/m/c.ogg", "/m/b.ogg"}));
    QCOMPARE(described(), QStringList({"", "", "正在播放"}));
    QCOMPARE(view->announcement(), QStringLiteral("正在播放：/m/b.ogg"));
    player->finishStream();
    QCOMPARE(described(), QStringList({"正在播放", "", ""}));
    QCOMPARE(view->announcement(), QStringLiteral("正在播放：/m/a.ogg"));
}

void TestListFeatures::dropRowIsAboveOrBelowTheEntry()
{
    start("/m/a.ogg\r\n/m/b.ogg\r\n/m/c.ogg\r\n");
    auto *view = qobject_cast<PlaylistView *>(form->list());
    QVERIFY(view);
    const QRect second = view->visualRect(form->playlist()->index(1));
    QCOMPARE(view->dropRow(second.center() - QPoint(0, second.height() / 4)), 1);
    QCOMPARE(view->dropRow(second.center() + QPoint(0, second.height() / 4)), 2);
    QCOMPARE(view->dropRow(QPoint(5, view->viewport()->height() - 2)), 3); // below the last
}

void TestListFeatures::menuOnTheList()
{
    start("/m/a.ogg\r\nhttps://host/b.mp3\r\n/m/sub dir/c.ogg\r\n");
    QStringList opened;
    form->openUrl = [&](const QUrl &url) {
        opened << url.toString();
        return true;
    };
    QListView *list = form->list();
    const auto rightClick = [&](int row) {
        form->showListMenu(list->visualRect(form->playlist()->index(row)).center());
        return form->listMenu();
    };
    const auto action = [&](const char *name) { return form->listMenu()->findChild<QAction *>(QLatin1String(name)); };

    // On a URL: no folder; 播放 plays the entry clicked, as a double-click would.
    QMenu *menu = rightClick(1);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!action("menuFolder")->isEnabled());
    action("menuPlay")->trigger();
    QCOMPARE(player->played, QStringList{"https://host/b.mp3"});
    menu->hide();

    rightClick(2);
    QVERIFY(action("menuFolder")->isEnabled());
    action("menuFolder")->trigger();
    QCOMPARE(opened, QStringList{"file:///m/sub dir"});
    action("menuRemove")->trigger();
    QCOMPARE(listed(), (QStringList{"/m/a.ogg", "https://host/b.mp3"}));
    form->listMenu()->hide();

    // Below the entries nothing is picked: what is current stays.
    rightClick(0);
    form->listMenu()->hide();
    form->showListMenu(QPoint(5, list->viewport()->height() - 2));
    QCOMPARE(list->currentIndex().row(), 0);
    form->listMenu()->hide();
}

void TestListFeatures::copiedPathKeepsItsBytes()
{
    // A name with a byte that is not UTF-8 (0xE9, Latin-1 é).
    const QByteArray name = "/m/caf\xe9.ogg";
    start("/m/plain.ogg\r\n");
    const QString entry = PathBytes::decode(name);
    form->playlist()->append(entry);
    QVERIFY(PathBytes::hasRawBytes(entry));
    form->showListMenu(form->list()->visualRect(form->playlist()->index(1)).center());
    form->listMenu()->findChild<QAction *>(QStringLiteral("menuCopy"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), name);
    form->listMenu()->hide();

    form->showListMenu(form->list()->visualRect(form->playlist()->index(0)).center());
    form->listMenu()->findChild<QAction *>(QStringLiteral("menuCopy"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/m/plain.ogg"));
    form->listMenu()->hide();
    // The folder's bytes reach the file manager as they are.
    QCOMPARE(Form1::entryFolder(PathBytes::decode("/caf\xe9/a.ogg")).toEncoded(), QByteArray("file:///caf%E9"));
    QCOMPARE(Form1::entryFolder(QString::fromUtf8("/\xe9\x9f\xb3/a.ogg")).toLocalFile(), QString::fromUtf8("/\xe9\x9f\xb3"));
}

void TestListFeatures::keyListShowsOnF1()
{
    start("/m/a.ogg\r\n");
    QVERIFY(!form->keyList()); // made when first asked for
    QTest::keyClick(form->list(), Qt::Key_F1);
    QVERIFY(form->keyList());
    QTRY_VERIFY(form->keyList()->isVisible());
    auto *table = form->keyList()->findChild<QTableWidget *>();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), WindowKeys::keyList().size());
    QStringList keys;
    for (int row = 0; row < table->rowCount(); ++row)
        keys << table->item(row, 0)->text();
    for (const char *key : {"F1", "< / >", "空格", "f、双击", "Esc", "Ctrl+↑ / Ctrl+↓"})
        QVERIFY2(keys.contains(QString::fromUtf8(key)), key);
}

// Without a mouse: F10 opens 文件 (its items then by the arrow keys and Enter); Ctrl+L
// and the list's menu ask for a typed path or URL as 打开单个文件 does, whose menu item
// itself keeps no key.
void TestListFeatures::menuBarAndTypedEntryByKeyboard()
{
    start("/m/a.ogg\r\n");
    QMenu *wen = form->menuBar()->findChildren<QMenu *>().value(0);
    QVERIFY(wen);
    QVERIFY(!wen->isVisible());
    QTest::keyClick(form->list(), Qt::Key_F10);
    QTRY_VERIFY(wen->isVisible());
    QCOMPARE(wen->title(), QStringLiteral("文件"));
    wen->hide();

    started->answer = QStringLiteral("http://example.invalid/电台");
    QTest::keyClick(form->list(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(started->prompts, QStringList{QStringLiteral("请输入网址、或文件路径")});
    QCOMPARE(listed(), (QStringList{"/m/a.ogg", "http://example.invalid/电台"}));
    QVERIFY(menuAction(*form, "jia")->shortcut().isEmpty());

    form->showListMenu(form->list()->visualRect(form->playlist()->index(0)).center());
    QAction *typed = form->listMenu()->findChild<QAction *>(QStringLiteral("menuTyped"));
    QVERIFY(typed);
    started->answer = QStringLiteral("/m/b.ogg");
    typed->trigger();
    form->listMenu()->hide();
    QCOMPARE(started->prompts.size(), 2);
    QCOMPARE(listed().constLast(), QStringLiteral("/m/b.ogg"));
}

QTEST_MAIN(TestListFeatures)
#include "tst_listfeatures.moc"
