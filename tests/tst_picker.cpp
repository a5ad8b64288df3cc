/*
 * Qt Test cases for the helpers joinPath, pathChain, sortByName and listFolder, and for the window
 * that open() builds. Each test runs in a fresh temporary folder that init() makes the current
 * directory; cleanup() restores the old directory and then removes the folder. open() routes the
 * window's warn callback into warnings and waits until the start folder is read. Folders are read
 * off the GUI thread, so isListing() stays true until the result is put in. The tests then drive
 * the window with key clicks, mouse clicks and setFolder, and check fileNames(), the folder tree
 * and the path list of addRequested.
 */
#include "folderlisting.h"
#include "op.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Makes an empty file, or empties an existing one, because WriteOnly implies truncation; the QFile
// closes it on return. Returns false when the file can't be opened, so the caller's QVERIFY fails
// at the file that could not be made.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Flattens an item and its descendants depth first, indenting each text by two spaces per level. A
// root with child "sub", which holds "deeper", gives {root, "  sub", "    deeper"}.
QStringList treeTexts(QTreeWidgetItem *item, int depth = 0)
{
    QStringList texts{QString(depth * 2, u' ') + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        texts += treeTexts(item->child(i), depth + 1);
    return texts;
}

// What the file list shows once the folder has been read (on a worker) and put in.
QStringList filesOf(op &picker)
{
    // qWaitFor keeps processing events, so the worker's result can reach the GUI thread. After 10
    // seconds a marker list is returned, and the caller's comparison then shows a timeout rather
    // than a half-filled list.
    if (!QTest::qWaitFor([&picker] { return !picker.isListing(); }, 10000))
        return {QStringLiteral("<still listing>")};
    return picker.fileNames();
}

// setSelected never clears earlier rows, so the selection only grows; a test can then check that
// the added paths ignore this order.
void selectRows(QListWidget *list, const QList<int> &rows)
{
    // Ctrl+click order, not list order.
    for (int row : rows)
        list->item(row)->setSelected(true);
}

} // namespace

class TestPicker : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void joinPath_data();
    void joinPath();
    void pathChain_data();
    void pathChain();
    void sortByName_data();
    void sortByName();
    void kernelLinksAreNotFollowed();

    void windowStartsWithItsControls();
    void startsInTheCurrentDirectory();
    void listsVisiblePlainFilesByName();
    void choosingAFolderChangesTheFiles();
    void patternAppliesOnEnterOnly();
    void addsSelectedInListOrderAndCloses();
    void addWithNothingSelectedOnlyCloses();
    void namedForScreenReaders();
    void escapeClosesAddingNothing_data();
    void escapeClosesAddingNothing();
    void addLeavesOutNamesWithLineBreaks();
    void unreadableFolderIsReported();
    void volumeNotReadyIsReported();
    void aFolderChosenMeanwhileWins();

private:
    std::unique_ptr<op> open(const QList<Volume> &volumes, const QString &startFolder = {});
    // Held by pointer so that cleanup() can drop it after leaving the folder; everything a test
    // creates by relative path lands inside it.
    std::unique_ptr<QTemporaryDir> dir;
    QString root; // the temporary folder, as the picker sees it
    // Kept so that cleanup() can return to the directory the run started in.
    QString previousDir;
    // Every text passed to the window's warn callback, emptied in init() so that each test counts
    // only its own.
    QStringList warnings;
};

void TestPicker::init()
{
    // Taken before the switch below; tests then create files by relative paths inside the
    // temporary folder.
    previousDir = QDir::currentPath();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
    // Read back from the process rather than copied from dir->path(), so root is the directory as
    // the operating system reports it, which may differ when the temporary path goes through a
    // link.
    root = QDir::currentPath();
    warnings.clear();
}

void TestPicker::cleanup()
{
    // Leaving the temporary folder before dir.reset() means it is not the current directory while
    // it is being removed.
    QDir::setCurrent(previousDir);
    dir.reset();
}

// Builds the window, hooks warnings up before any listing can report, and blocks until the start
// folder is in. The list is discarded here; a timeout would show again in the test's own filesOf
// call.
std::unique_ptr<op> TestPicker::open(const QList<Volume> &volumes, const QString &startFolder)
{
    auto picker = std::make_unique<op>(volumes, startFolder);
    picker->warn = [this](const QString &text) { warnings.append(text); };
    filesOf(*picker); // the start folder read
    return picker;
}

void TestPicker::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addRow("in a folder") << "/home/u/Music" << "a.mp3" << "/home/u/Music/a.mp3";
    QTest::addRow("at the root, one slash") << "/" << "a.mp3" << "/a.mp3";
    QTest::addRow("a folder ending in a slash") << "/media/u/STICK/" << "a.mp3" << "/media/u/STICK/a.mp3";
    QTest::addRow("names kept as they are") << "/音乐" << " 歌 .MP3" << "/音乐/ 歌 .MP3";
}

void TestPicker::joinPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(::joinPath(folder, name), expected);
}

void TestPicker::pathChain_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("from the root") << "/" << "/home/u" << QStringList{"/", "/home", "/home/u"};
    QTest::addRow("the root itself") << "/" << "/" << QStringList{"/"};
    QTest::addRow("from a mount point") << "/media/u/S" << "/media/u/S/a/b" << QStringList{"/media/u/S", "/media/u/S/a", "/media/u/S/a/b"};
    // A plain string-prefix test would count /media/u/Stick as inside /media/u/S. A folder outside
    // the root gives a chain holding only itself.
    QTest::addRow("a sibling with the same prefix is outside") << "/media/u/S" << "/media/u/Stick" << QStringList{"/media/u/Stick"};
}

void TestPicker::pathChain()
{
    QFETCH(QString, root);
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    QCOMPARE(::pathChain(root, folder), expected);
}

void TestPicker::sortByName_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // Under the C locale, digit runs compare by value, so 2.mp3 comes before 10.mp3 and "track 9"
    // before "track 10".
    QTest::addRow("numbers by value") << "C" << QStringList{"10.mp3", "2.mp3", "1.mp3", "track 10", "track 9"}
                                      << QStringList{"1.mp3", "2.mp3", "10.mp3", "track 9", "track 10"};
    // A.wav coming before B.mp3 shows that case is ignored. For the names equal but for case,
    // B.mp3 goes before b.mp3, so the upper-case name comes first in a tie.
    QTest::addRow("case ignored, a fixed order between names equal but for case")
        << "C" << QStringList{"b.mp3", "a.mp3", "B.mp3", "A.wav"} << QStringList{"a.mp3", "A.wav", "B.mp3", "b.mp3"};
    // 阿 (a), 北 (bei), 中 (zhong): by reading, not by code point (中 < 北 < 阿).
    QTest::addRow("Chinese by reading under a Chinese locale")
        << "zh_CN" << QStringList{"中.mp3", "阿.mp3", "北.mp3"} << QStringList{"阿.mp3", "北.mp3", "中.mp3"};
}

void TestPicker::sortByName()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    // The default locale is swapped only around the sort and restored before QCOMPARE. A failing
    // comparison returns at once, and zh_CN must not stay set for later rows.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    ::sortByName(names);
    QLocale::setDefault(previous);
    QCOMPARE(names, expected);
}

// /proc/<pid>/cwd and /root lead to other folders, anywhere on the disk, and a dropped
// /proc once offered the whole disk through them: in the kernel's own file systems links
// are not followed. Elsewhere a link to a folder is a folder.
void TestPicker::kernelLinksAreNotFollowed()
{
    // In /proc/self, cwd, root and exe are symbolic links. None of them may appear among the
    // subfolders or the files, while the real folder task still does.
    const FolderContents proc = listFolder(QStringLiteral("/proc/self"));
    QVERIFY2(proc.ok(), qPrintable(proc.error));
    QVERIFY(proc.subfolders.contains(QStringLiteral("task"))); // a real folder is listed
    for (const char *link : {"cwd", "root"})
        QVERIFY2(!proc.subfolders.contains(QLatin1String(link)), link);
    QVERIFY(!proc.files.contains(QStringLiteral("exe")));

    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    // QFile::link makes a symbolic link here. Outside the kernel's file systems it is listed as a
    // subfolder, sorted by name before real.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("linked"))));
    QCOMPARE(listFolder(dir.path()).subfolders, (QStringList{QStringLiteral("linked"), QStringLiteral("real")}));
}

void TestPicker::windowStartsWithItsControls()
{
    // One volume at / is enough, since only the controls and their geometry are read.
    auto picker = open({Volume{"/", {}, "/dev/x", "ext4", true}});
    op &w = *picker;
    QVERIFY(w.windowTitle().isEmpty());
    QVERIFY(w.isWindow());
    QVERIFY(!w.parentWidget());
    QCOMPARE(w.Label1->text(), QStringLiteral("文件类型："));
    QCOMPARE(w.t->text(), QStringLiteral("*.*"));
    QCOMPARE(w.t->toolTip(), QStringLiteral("如*.mp3等"));
    QCOMPARE(w.f->toolTip(), QStringLiteral("可以使用Ctrl和Shift键"));
    QCOMPARE(w.f->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(w.c->text(), QStringLiteral("加入列表"));

    // Twips at 15 to the pixel.
    QCOMPARE(w.size(), QSize(417, 234));
    // The sizes are in pixels; the window's 417 pixels are 6255 twips wide.
    QCOMPARE(w.Label1->geometry(), QRect(0, 16, 65, 17));
    QCOMPARE(w.t->geometry(), QRect(64, 15, 153, 18));
    QCOMPARE(w.d1->geometry(), QRect(224, 16, 185, 20));
    QCOMPARE(w.d->geometry(), QRect(224, 40, 185, 160));
    QCOMPARE(w.f->geometry(), QRect(0, 40, 217, 158));
    QCOMPARE(w.c->geometry(), QRect(0, 200, 81, 33));

    w.show();
    // Focus and Tab checks need the window active; until then focusWidget() would not point into
    // it.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The file list has the focus, and Tab runs f, d, d1, t, (Label1 takes none), c.
    QCOMPARE(QApplication::focusWidget(), w.f);
    // The chain ends with f, which checks that Tab wraps back to the start.
    for (QWidget *next : {static_cast<QWidget *>(w.d), static_cast<QWidget *>(w.d1), static_cast<QWidget *>(w.t),
                          static_cast<QWidget *>(w.c), static_cast<QWidget *>(w.f)}) {
        // Each Tab goes to whatever holds focus now, so the loop follows the real chain rather
        // than assuming one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestPicker::startsInTheCurrentDirectory()
{
    QVERIFY(QDir().mkpath("sub/deeper"));
    // The current directory moves one level down from the one init() set, and the start folder
    // must follow it.
    QVERIFY(QDir::setCurrent(root + "/sub"));
    // The volumes are the system's real mounts, with the volume holding the temporary folder
    // passed in.
    auto picker = open(pickableVolumes(mountedVolumes(), volumeOf(root).rootPath));
    QCOMPARE(picker->folderPath(), root + "/sub");
    QCOMPARE(picker->d1->currentData().toString(), volumeOf(root).rootPath);

    // The folder tree opens from the volume's root down to the current folder.
    QCOMPARE(picker->d->topLevelItemCount(), 1);
    const QStringList tree = treeTexts(picker->d->topLevelItem(0));
    // deeper shows as the last, most deeply indented entry even though only sub was opened, so the
    // current folder's own subfolders are listed too.
    QCOMPARE(tree.last().trimmed(), QStringLiteral("deeper"));
    QCOMPARE(tree.at(tree.size() - 2).trimmed(), QStringLiteral("sub"));
    QCOMPARE(picker->d->currentItem()->text(0), QStringLiteral("sub"));

    // A folder asked for (the home folder of a launcher start) rather than the current one.
    auto asked = open(pickableVolumes(mountedVolumes(), volumeOf(root).rootPath), root + "/sub/deeper");
    // An explicit start folder overrides the current directory.
    QCOMPARE(asked->folderPath(), root + "/sub/deeper");
    QCOMPARE(asked->d->currentItem()->text(0), QStringLiteral("deeper"));
    QVERIFY(warnings.isEmpty());
}

void TestPicker::listsVisiblePlainFilesByName()
{
    for (const char *name : {"b.mp3", "A.wav", "a.mp3", "c", ".hidden.mp3", "乐.flac"})
        QVERIFY(touch(QString::fromUtf8(name)));
    // A folder named like a music file, a link to a file and a dangling link. The expected list
    // keeps link-to-b.mp3 but drops the folder, the broken link and the dotfile.
    QVERIFY(QDir().mkdir("folder.mp3"));
    QVERIFY(QFile::link("b.mp3", "link-to-b.mp3"));
    QVERIFY(QFile::link("missing", "broken-link.mp3"));

    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    QCOMPARE(filesOf(*picker),
             (QStringList{"a.mp3", "A.wav", "b.mp3", "c", "link-to-b.mp3", "乐.flac"}));
    const QStringList tree = treeTexts(picker->d->topLevelItem(0));
    // The folder appears only in the tree, as the single child of the root's item.
    QCOMPARE(tree, (QStringList{root, "  folder.mp3"}));
}

void TestPicker::choosingAFolderChangesTheFiles()
{
    QVERIFY(QDir().mkpath("music/rock"));
    QVERIFY(touch("top.mp3"));
    QVERIFY(touch("music/a.mp3"));
    QVERIFY(touch("music/rock/r.mp3"));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    QCOMPARE(filesOf(*picker), QStringList{"top.mp3"});

    // Activating (double-click, Enter) a folder of the tree.
    QTreeWidgetItem *music = picker->d->topLevelItem(0)->child(0);
    QCOMPARE(music->text(0), QStringLiteral("music"));
    // Emitting itemActivated directly runs the same handling as a double-click or Enter, with no
    // need for the item's position on screen.
    emit picker->d->itemActivated(music, 0);
    // folderPath changes at once, while the files come later, hence the wait inside filesOf on the
    // next line.
    QCOMPARE(picker->folderPath(), root + "/music");
    QCOMPARE(filesOf(*picker), QStringList{"a.mp3"});

    picker->setFolder(root + "/music/rock");
    QCOMPARE(filesOf(*picker), QStringList{"r.mp3"});
    // Back up through the chain.
    emit picker->d->itemActivated(picker->d->topLevelItem(0), 0);
    QCOMPARE(picker->folderPath(), root);
    QCOMPARE(filesOf(*picker), QStringList{"top.mp3"});
    QVERIFY(warnings.isEmpty());
}

void TestPicker::patternAppliesOnEnterOnly()
{
    for (const char *name : {"a.mp3", "b.WAV", "c.ogg", "README"})
        QVERIFY(touch(name));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    QCOMPARE(filesOf(*picker), (QStringList{"a.mp3", "b.WAV", "c.ogg", "README"}));

    picker->t->setFocus();
    // Selecting everything first makes the typed text replace *.* rather than add to it.
    picker->t->selectAll();
    QTest::keyClicks(picker->t, "*.mp3;*.wav");
    QCOMPARE(filesOf(*picker).size(), 4); // typing alone does not filter
    QTest::keyClick(picker->t, Qt::Key_Return);
    // ; separates the patterns and matching ignores case: b.WAV passes *.wav, while c.ogg and
    // README are left out.
    QCOMPARE(filesOf(*picker), (QStringList{"a.mp3", "b.WAV"}));

    // The pattern stays when the folder changes.
    QVERIFY(QDir().mkdir("sub"));
    QVERIFY(touch("sub/x.mp3"));
    QVERIFY(touch("sub/y.txt"));
    picker->setFolder(root + "/sub");
    // y.txt is left out, so the pattern set earlier still applies after setFolder.
    QCOMPARE(filesOf(*picker), QStringList{"x.mp3"});

    picker->t->setText("*.txt");
    QTest::keyClick(picker->t, Qt::Key_Enter); // the keypad's Enter too
    QCOMPARE(filesOf(*picker), QStringList{"y.txt"});
}

void TestPicker::addsSelectedInListOrderAndCloses()
{
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        QVERIFY(touch(name));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    picker->show();
    // The spy is made before the click so that it catches the one emission.
    QSignalSpy added(picker.get(), &op::addRequested);
    selectRows(picker->f, {3, 0, 2});
    QTest::mouseClick(picker->c, Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    // Rows 3, 0 and 2 give a, c and d: list order, each name joined onto root.
    QCOMPARE(added.at(0).at(0).toStringList(), (QStringList{root + "/a.mp3", root + "/c.mp3", root + "/d.mp3"}));
    QVERIFY(!picker->isVisible());
}

void TestPicker::addWithNothingSelectedOnlyCloses()
{
    QVERIFY(touch("a.mp3"));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    picker->show();
    QSignalSpy added(picker.get(), &op::addRequested);
    // NoUpdate moves the current row without selecting it, so the click below finds nothing
    // chosen.
    picker->f->setCurrentRow(0, QItemSelectionModel::NoUpdate); // current, not selected
    QTest::mouseClick(picker->c, Qt::LeftButton);
    QCOMPARE(added.size(), 0);
    QVERIFY(!picker->isVisible());
}

void TestPicker::namedForScreenReaders()
{
    // No title and no captions on the lists: each has a name all the same, and the
    // pattern's field is named by its caption.
    auto picker = open({Volume{"/", {}, "/dev/x", "ext4", true}});
    // Falls back to "none" when no accessible interface exists, so a missing one shows in the
    // comparison output.
    const auto name = [](QObject *object) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("none");
    };
    QVERIFY(picker->windowTitle().isEmpty());
    QCOMPARE(name(picker.get()), QStringLiteral("打开文件"));
    QCOMPARE(name(picker->f), QStringLiteral("文件"));
    QCOMPARE(name(picker->d), QStringLiteral("文件夹"));
    QCOMPARE(name(picker->t), QStringLiteral("文件类型："));
    QCOMPARE(name(picker->c), QStringLiteral("加入列表"));
    // The labels screen readers read for a field (on Linux a combo box's name is its
    // current text).
    const auto labels = [](QWidget *field) {
        QStringList texts;
        // Each relation pair holds the labelling interface first, and its name is collected.
        for (const auto &[label, relation] : QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label))
            texts << label->text(QAccessible::Name);
        return texts;
    };
    QCOMPARE(labels(picker->t), QStringList({"文件类型："}));
    QCOMPARE(labels(picker->d1), QStringList({"卷"}));
}

void TestPicker::escapeClosesAddingNothing_data()
{
    // Each row's value is a key into the controls hash below.
    QTest::addColumn<QString>("focused");
    QTest::addRow("file list") << "f";
    QTest::addRow("folder tree") << "d";
    QTest::addRow("volume list") << "d1";
    QTest::addRow("pattern") << "t";
    QTest::addRow("add button") << "c";
}

void TestPicker::escapeClosesAddingNothing()
{
    QFETCH(QString, focused);
    QVERIFY(touch("a.mp3"));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    picker->show();
    QVERIFY(QTest::qWaitForWindowActive(picker.get()));
    // Everything is selected first, so an Escape that added anything would show in the spy.
    picker->f->selectAll();
    const QHash<QString, QWidget *> controls = {
        {"f", picker->f}, {"d", picker->d}, {"d1", picker->d1}, {"t", picker->t}, {"c", picker->c}};
    controls.value(focused)->setFocus();
    // Checked so that the Escape really goes to the control the row names.
    QCOMPARE(QApplication::focusWidget(), controls.value(focused));
    QSignalSpy added(picker.get(), &op::addRequested);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!picker->isVisible());
    QCOMPARE(added.size(), 0);
}

void TestPicker::addLeavesOutNamesWithLineBreaks()
{
    // \n and \r inside names are allowed by Linux file systems.
    for (const char *name : {"a.mp3", "b\nc.mp3", "d\re.mp3", "f.mp3"})
        QVERIFY(touch(name));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    picker->show();
    // Such names are still listed; only adding leaves them out.
    QCOMPARE(filesOf(*picker), (QStringList{"a.mp3", "b\nc.mp3", "d\re.mp3", "f.mp3"}));
    QSignalSpy added(picker.get(), &op::addRequested);
    selectRows(picker->f, {0, 1, 2, 3});
    QTest::mouseClick(picker->c, Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toStringList(), (QStringList{root + "/a.mp3", root + "/f.mp3"}));
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.at(0).contains(QStringLiteral("未加入列表")));
    // The warning writes the break escaped: in C++ terms b\nc.mp3 appears as "b\\nc.mp3", a
    // backslash followed by n.
    QVERIFY(warnings.at(0).contains(root + "/b\\nc.mp3"));
    QVERIFY(warnings.at(0).contains(root + "/d\\re.mp3"));
    QVERIFY(!warnings.at(0).contains(QStringLiteral("a.mp3")));
    QVERIFY(!picker->isVisible());

    // Only such names selected: nothing is added, and the user is told.
    warnings.clear();
    // A second window, because the first closed on the click.
    auto again = open({Volume{root, {}, "/dev/x", "ext4", true}});
    again->show();
    QSignalSpy addedAgain(again.get(), &op::addRequested);
    selectRows(again->f, {1});
    QTest::mouseClick(again->c, Qt::LeftButton);
    QCOMPARE(addedAgain.size(), 0);
    QCOMPARE(warnings.size(), 1);
}

void TestPicker::unreadableFolderIsReported()
{
    QVERIFY(QDir().mkdir("gone"));
    QVERIFY(touch("gone/a.mp3"));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    picker->setFolder(root + "/gone");
    QCOMPARE(filesOf(*picker), QStringList{"a.mp3"});

    // The folder disappears while the picker shows it; Enter in the pattern rereads it.
    QVERIFY(QDir(root + "/gone").removeRecursively());
    QTest::keyClick(picker->t, Qt::Key_Return);
    // The list empties rather than keeping the stale a.mp3.
    QVERIFY(filesOf(*picker).isEmpty());
    // QTRY_COMPARE, since the warning comes with the worker's result.
    QTRY_COMPARE(warnings.size(), 1);
    QVERIFY(warnings.at(0).contains(root + "/gone"));
    QVERIFY(warnings.at(0).contains(QStringLiteral("不存在")));

    // Going to it again shows the same empty list; a readable folder works as before.
    picker->setFolder(root);
    QVERIFY(filesOf(*picker).isEmpty()); // nothing but the gone folder was there
    QCOMPARE(picker->folderPath(), root);

    QSignalSpy added(picker.get(), &op::addRequested);
    picker->setFolder(root + "/gone");
    // With an empty list nothing can be selected, so the click adds nothing.
    QTest::mouseClick(picker->c, Qt::LeftButton);
    QCOMPARE(added.size(), 0);
}

void TestPicker::volumeNotReadyIsReported()
{
    QVERIFY(touch("a.mp3"));
    const Volume here = volumeOf(root);
    const QList<Volume> volumes{here, Volume{"/media/u/CD", "CD", "/dev/sr0", "iso9660", false}};
    auto picker = open(volumes);
    QCOMPARE(picker->d1->count(), 2);
    // The entry's text is the path followed by "[CD]".
    QCOMPARE(picker->d1->itemText(1), QStringLiteral("/media/u/CD [CD]"));
    QCOMPARE(filesOf(*picker), QStringList{"a.mp3"});

    picker->d1->setCurrentIndex(1);
    // Choosing the entry that is not ready empties both the file list and the folder tree.
    QVERIFY(filesOf(*picker).isEmpty());
    QCOMPARE(picker->d->topLevelItemCount(), 0);
    QTRY_COMPARE(warnings.size(), 1);
    QVERIFY(warnings.at(0).contains(QStringLiteral("/media/u/CD")));
    QVERIFY(warnings.at(0).contains(QStringLiteral("尚未就绪")));

    // Choosing a ready volume opens its root.
    picker->d1->setCurrentIndex(0);
    // Switching back opens the volume's root rather than the folder shown before, and no second
    // warning is raised.
    QCOMPARE(picker->folderPath(), here.rootPath);
    QCOMPARE(picker->d->topLevelItem(0)->text(0), here.rootPath);
    QCOMPARE(warnings.size(), 1);
}

void TestPicker::aFolderChosenMeanwhileWins()
{
    // A big folder is still being read when another is chosen: the list shows the other
    // one's files, never the big one's arriving late.
    QVERIFY(QDir().mkdir("big"));
    QVERIFY(QDir().mkdir("small"));
    // 20000 files keep the listing running long enough for the check on isListing() below.
    for (int i = 0; i < 20000; ++i)
        QVERIFY(touch(QStringLiteral("big/%1.mp3").arg(i)));
    QVERIFY(touch("small/only.mp3"));
    auto picker = open({Volume{root, {}, "/dev/x", "ext4", true}});
    picker->setFolder(root + "/big");
    // Without this the test could pass with no overlap at all.
    QVERIFY(picker->isListing());
    picker->setFolder(root + "/small");
    // Only only.mp3 is shown: the big folder's result, arriving later, is dropped.
    QCOMPARE(filesOf(*picker), QStringList{"only.mp3"});
    // And the big one, chosen on its own, fills the list in file-manager order.
    picker->setFolder(root + "/big");
    const QStringList big = filesOf(*picker);
    QCOMPARE(big.size(), 20000);
    // Numbers by value: 0, 1, 2 first and 19999 last, where character order would end with
    // 9999.mp3.
    QCOMPARE(big.mid(0, 3), (QStringList{"0.mp3", "1.mp3", "2.mp3"}));
    QCOMPARE(big.last(), QStringLiteral("19999.mp3"));
    QVERIFY(warnings.isEmpty());
}

// QTEST_MAIN creates the application object that widget tests need and runs each private slot with
// init() before it and cleanup() after it.
QTEST_MAIN(TestPicker)
#include "tst_picker.moc"
