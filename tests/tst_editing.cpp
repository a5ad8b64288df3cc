// The menu commands that fill and trim the playlist, on the main window with a test
// double for the player.
#include "op.h"
#include "playlistediting.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <optional>

using namespace TestSupport;

namespace {

// Clears the old selection first, so only the given rows end up selected; an empty list leaves
// nothing selected, and the order of the rows does not matter.
void select(QListView *list, const QList<int> &rows)
{
    list->selectionModel()->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
}

} // namespace

class TestEditing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void removeSelected_data();
    void removeSelected();
    void removalMatchesOneAtATime_data();
    void removalMatchesOneAtATime();
    void deleteKeyWorksWhereverTheFocusIs();

    void addTyped_data();
    void addTyped();

    void openShowsOnePickerAndAddsFullPaths();
    void closedPickerStartsAgainFromDefaults();
    void closingTheMainWindowClosesThePickerAndAddsNothing();

private:
    // Held in an optional so that init can make a fresh temporary current directory for each test
    // function and data row, and cleanup can drop it. Files such as ridir29.rbm written by one
    // test therefore never reach the next.
    std::optional<TemporaryCurrentDir> cwd;
};

void TestEditing::init()
{
    cwd.emplace();
    // Fails the test at once if the temporary directory could not be made.
    QVERIFY(cwd->isValid());
}

void TestEditing::cleanup()
{
    cwd.reset();
}

void TestEditing::removeSelected_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("b and c of a, b, c, d") << QList<int>{1, 2} << QStringList{"a", "d"};
    QTest::addRow("nothing selected") << QList<int>{} << QStringList{"a", "b", "c", "d"};
    QTest::addRow("all selected") << QList<int>{0, 1, 2, 3} << QStringList{};
    // The rows are given out of order to show that removal does not depend on the order of
    // selection.
    QTest::addRow("first and last") << QList<int>{3, 0} << QStringList{"b", "c"};
    QTest::addRow("every other one") << QList<int>{0, 2} << QStringList{"b", "d"};
}

void TestEditing::removeSelected()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, expected);
    auto s = startForm("a\r\nb\r\nc\r\nd\r\n");
    Form1 &form = *s->form;
    select(form.list(), selected);
    // The "shan" action removes the selected entries. The checks that follow require the selection
    // to be cleared, the list Tag to read "0" and the player to be left alone.
    menuAction(form, "shan")->trigger();

    QCOMPARE(form.playlist()->entries(), expected);
    QVERIFY(!form.list()->selectionModel()->hasSelection());
    QCOMPARE(form.listTag(), QStringLiteral("0"));
    QCOMPARE(s->player->setSourceCalls, 0);
    QVERIFY(s->player->played.isEmpty());
}

// The removal by runs must leave the same entries and the same current entry as the
// plain one-at-a-time loop: "for i in 0..count-1: if entry i-removed is selected, remove
// it". The loop runs here on a second model with the same selection.
void TestEditing::removalMatchesOneAtATime_data()
{
    // percentSelected is the chance, out of 100, that a row is selected; current is the current
    // row, with -1 meaning none; alsoSelected rows are always selected on top.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("percentSelected");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("alsoSelected");
    QTest::addRow("sparse, current kept") << 2000 << 10 << 1000 << QList<int>{};
    QTest::addRow("half, current at 0") << 2000 << 50 << 0 << QList<int>{};
    // Forcing row 1999 into the selection makes sure the current entry is removed.
    QTest::addRow("dense, current last and removed") << 2000 << 90 << 1999 << QList<int>{1999};
    QTest::addRow("no current entry") << 500 << 50 << -1 << QList<int>{};
    // With 0 percent only alsoSelected counts, so the runs are exact: {0, 1, 2, 5} gives runs 0..2
    // and 5, with current 1 inside the first.
    QTest::addRow("current in a run at the top") << 10 << 0 << 1 << QList<int>{0, 1, 2, 5};
    QTest::addRow("current in a run in the middle") << 10 << 0 << 4 << QList<int>{3, 4, 5, 8};
    QTest::addRow("current in a run at the end") << 10 << 0 << 9 << QList<int>{0, 7, 8, 9};
    QTest::addRow("current after removed runs") << 10 << 0 << 6 << QList<int>{0, 2, 3, 9};
    // At 100 percent bounded(100) is always below the threshold, so all six rows go, current 3
    // among them.
    QTest::addRow("everything, current inside") << 6 << 100 << 3 << QList<int>{};
}

void TestEditing::removalMatchesOneAtATime()
{
    QFETCH(int, count);
    QFETCH(int, percentSelected);
    QFETCH(int, current);
    QFETCH(QList<int>, alsoSelected);

    // Every third entry was read by a guess: its line's bytes must go with it.
    QStringList entries;
    QList<QByteArray> keptLines;
    for (int i = 0; i < count; ++i) {
        entries.append(QString::number(i));
        // Kept lines run parallel to the entries: rows 0, 3, 6, … get "k0", "k3", "k6", and every
        // other row gets an empty array.
        keptLines.append(i % 3 == 0 ? "k" + QByteArray::number(i) : QByteArray());
    }
    // The seed comes from the data row, so each row gets a fixed, repeatable selection; for
    // example 2000 entries at 10 percent seed with 200010.
    QRandomGenerator random(quint32(count * 100 + percentSelected));
    QList<int> selected;
    for (int i = 0; i < count; ++i) {
        if (int(random.bounded(100)) < percentSelected)
            selected.append(i);
    }
    // Forced rows are added only if they are not already selected, so no row appears twice.
    for (int row : alsoSelected) {
        if (!selected.contains(row))
            selected.append(row);
    }

    // Both models are prepared by the same steps so they start identical. NoUpdate sets the
    // current index without touching the selection.
    auto prepare = [&](PlaylistModel &model, QItemSelectionModel &selection) {
        model.append(entries, keptLines);
        for (int row : selected)
            selection.select(model.index(row), QItemSelectionModel::Select);
        if (current >= 0)
            selection.setCurrentIndex(model.index(current), QItemSelectionModel::NoUpdate);
    };

    PlaylistModel fast;
    QItemSelectionModel fastSelection(&fast);
    // Checks the fast model's signals and indexes during the removal and reports any inconsistency
    // as a QtTest failure.
    QAbstractItemModelTester tester(&fast, QAbstractItemModelTester::FailureReportingMode::QtTest);
    prepare(fast, fastSelection);
    PlaylistEditing::removeSelected(fast, fastSelection);

    PlaylistModel slow;
    QItemSelectionModel slowSelection(&slow);
    prepare(slow, slowSelection);
    int removed = 0;
    // Original row i sits at row i - removed once earlier rows are gone. With {1, 2} selected, i =
    // 1 removes row 1, then i = 2 finds the old row 2 at row 1, still selected because the
    // selection model follows removed rows.
    for (int i = 0; i < count; ++i) {
        if (slowSelection.isSelected(slow.index(i - removed))) {
            slow.removeRows(i - removed, 1);
            ++removed;
        }
    }

    QCOMPARE(fast.entries(), slow.entries());
    QCOMPARE(fast.rowCount(), int(slow.entries().size()));
    QCOMPARE(fast.keptLines(), slow.keptLines());
    QCOMPARE(fast.keptLines().size(), fast.entries().size());
    // Each entry's text is its original number, so every surviving row must still carry the kept
    // line that was built for that number.
    for (qsizetype row = 0; row < fast.entries().size(); ++row)
        QCOMPARE(fast.keptLines().at(row), keptLines.at(fast.entries().at(row).toInt()));
    QCOMPARE(fastSelection.currentIndex().row(), slowSelection.currentIndex().row());
    QVERIFY(!fastSelection.hasSelection());
    // When the current entry survives, it must still be the same entry by its text, not merely the
    // same row.
    if (current >= 0 && !selected.contains(current))
        QCOMPARE(fastSelection.currentIndex().data().toString(), QString::number(current));
}

void TestEditing::deleteKeyWorksWhereverTheFocusIs()
{
    auto s = startForm("a\r\nb\r\nc\r\n");
    Form1 &form = *s->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    select(form.list(), {0, 2});
    // Del is the menu's shortcut, not the list's: the focus is on the player area.
    form.player()->widget()->setFocusPolicy(Qt::StrongFocus);
    form.player()->widget()->setFocus();
    QTest::keyClick(form.player()->widget(), Qt::Key_Delete);
    QCOMPARE(form.playlist()->entries(), QStringList{"b"});
}

void TestEditing::addTyped_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("told"); // what the warning names; empty: no warning
    const QStringList unchanged{"/m/a.mp3"};
    QTest::addRow("cancelled or empty adds nothing") << QString() << unchanged << "";
    // Whitespace is not trimmed: the answer is added exactly as typed.
    QTest::addRow("spaces are added unchanged") << "   " << QStringList{"/m/a.mp3", "   "} << "";
    QTest::addRow("a URL as typed") << " http://example.invalid/直播 " << QStringList{"/m/a.mp3", " http://example.invalid/直播 "} << "";
    QTest::addRow("a duplicate is kept") << "/m/a.mp3" << QStringList{"/m/a.mp3", "/m/a.mp3"} << "";
    // The file would give these back as two entries, or cut at the NUL: refused, told.
    QTest::addRow("a pasted line feed") << "/m/b.mp3\n/m/c.mp3" << unchanged << "/m/b.mp3\\n/m/c.mp3";
    QTest::addRow("a pasted CR LF") << "/m/b.mp3\r\n" << unchanged << "/m/b.mp3\\r\\n";
    // The explicit length of 9 keeps the embedded NUL ("/m/b" is 4, the NUL 1, ".mp3" 4), which a
    // plain C string literal would cut off.
    QTest::addRow("a NUL") << QString::fromUtf16(u"/m/b\0.mp3", 9) << unchanged << "/m/b\\0.mp3";
}

void TestEditing::addTyped()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QFETCH(QString, told);
    auto s = startForm("/m/a.mp3\r\n");
    // answer is what the double's input prompt returns; prompts records each prompt shown, and
    // warnings each warning.
    s->answer = answer;
    menuAction(*s->form, "jia")->trigger();
    QCOMPARE(s->prompts, QStringList{QStringLiteral("请输入网址、或文件路径")});
    QCOMPARE(s->form->playlist()->entries(), expected);
    // The current row stays at 0 whatever the answer adds.
    QCOMPARE(s->form->list()->currentIndex().row(), 0);
    QCOMPARE(s->player->setSourceCalls, 0);
    if (told.isEmpty()) {
        QCOMPARE(s->warnings, QStringList{});
    } else {
        QCOMPARE(s->warnings.size(), 1);
        // On failure, QVERIFY2 prints the actual warning text.
        QVERIFY2(s->warnings.first().contains(told), qPrintable(s->warnings.first()));
    }
}

void TestEditing::openShowsOnePickerAndAddsFullPaths()
{
    // b.mp3 is written first, yet the expected playlist lists a before b, so the order of adding
    // does not follow the order of writing.
    QVERIFY(writeFile(QStringLiteral("b.mp3"), {}));
    QVERIFY(writeFile(QStringLiteral("a.mp3"), {}));
    const QString here = QDir::currentPath();
    auto s = startForm("x\r\ny\r\n");
    Form1 &form = *s->form;
    form.show();
    // Row 1 is made current so the test can check later that adding does not move it.
    form.list()->setCurrentIndex(form.playlist()->index(1));

    QAction *dak = menuAction(form, "dak");
    QCOMPARE(dak->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    dak->trigger();
    QPointer<op> picker = form.picker();
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    // The picker is a separate, non-modal, top-level window that opens on the current directory.
    QVERIFY(!picker->parentWidget());
    QVERIFY(!picker->isModal());
    QCOMPARE(picker->folderPath(), here);
    dak->trigger();
    QCOMPARE(form.picker(), picker.data()); // the same one again

    // The folder listing runs on a worker thread, so the test waits until it is done before
    // selecting files.
    QTRY_VERIFY(!picker->isListing()); // read on a worker
    picker->f->selectAll();
    QTest::mouseClick(picker->c, Qt::LeftButton);
    // The QPointer becomes null once the picker has been deleted after adding.
    QTRY_VERIFY(!picker); // discarded once it has added
    QVERIFY(!form.picker());
    // The added paths are absolute, and the playlist file ridir29.rbm in the directory is listed
    // and added too.
    QCOMPARE(form.playlist()->entries(),
             (QStringList{"x", "y", here + "/a.mp3", here + "/b.mp3", here + "/ridir29.rbm"}));
    // Nothing else changes: not the current entry, not the Tag, nothing plays.
    QCOMPARE(form.list()->currentIndex().row(), 1);
    QCOMPARE(form.listTag(), QStringLiteral("0"));
    QCOMPARE(s->player->setSourceCalls, 0);

    // Closing writes the playlist to ridir29.rbm as UTF-8, with a CR LF after each entry.
    QVERIFY(form.close());
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")),
             ("x\r\ny\r\n" + here + "/a.mp3\r\n" + here + "/b.mp3\r\n" + here + "/ridir29.rbm\r\n").toUtf8());
}

void TestEditing::closedPickerStartsAgainFromDefaults()
{
    // A real subfolder gives setFolder somewhere to move, so a reset back to the current directory
    // can be told apart.
    QVERIFY(QDir().mkdir(QStringLiteral("sub")));
    auto s = startForm();
    QAction *dak = menuAction(*s->form, "dak");
    dak->trigger();
    QPointer<op> first = s->form->picker();
    first->t->setText(QStringLiteral("*.mp3"));
    // returnPressed commits the filter text; the changed filter and folder must not carry over to
    // the next picker.
    emit first->t->returnPressed();
    first->setFolder(QDir::current().filePath(QStringLiteral("sub")));
    first->close();
    // Closing the picker deletes it, and since nothing was confirmed the playlist stays empty.
    QTRY_VERIFY(!first);
    QCOMPARE(s->form->playlist()->rowCount(), 0);

    dak->trigger();
    op *second = s->form->picker();
    QVERIFY(second);
    QCOMPARE(second->t->text(), QStringLiteral("*.*"));
    QCOMPARE(second->folderPath(), QDir::currentPath());
    QTRY_VERIFY(!second->isListing()); // read on a worker
    // The default filter "*.*" in the current directory must list ridir29.rbm.
    QVERIFY(second->fileNames().contains(QStringLiteral("ridir29.rbm")));
}

void TestEditing::closingTheMainWindowClosesThePickerAndAddsNothing()
{
    QVERIFY(writeFile(QStringLiteral("a.mp3"), {}));
    auto s = startForm("x\r\n");
    Form1 &form = *s->form;
    form.show();
    menuAction(form, "dak")->trigger();
    QPointer<op> picker = form.picker();
    QTRY_VERIFY(!picker->isListing()); // read on a worker
    // Files are selected but never confirmed before the main window closes.
    picker->f->selectAll();

    QVERIFY(form.close());
    // The picker may be either deleted or only hidden at this point.
    QVERIFY(!picker || !picker->isVisible());
    QCOMPARE(form.playlist()->entries(), QStringList{"x"});
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), QByteArray("x\r\n"));
    // Destroying the main window must also delete the picker.
    s->form.reset();
    QVERIFY(!picker);
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
