/*
 * Drives the main window, Form1, through its start, edits and close, checking the menu and layout
 * it builds and the playlist file ridir29.rbm it reads and writes in the current directory. Each
 * test gets a fresh temporary current directory from init and drops it in cleanup. startForm
 * builds the window with a player double and collects the messages meant for the user in warnings,
 * which the tests count to check that a failure is reported once. Saving is checked at close and
 * after edits, where it comes on its own after a delay.
 */
#include "op.h"
#include "playlistautosave.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include <sys/mount.h>
#include <unistd.h>

using namespace TestSupport;

class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowStartsWithItsMenuAndPlaces();
    void trayTipIsTheCaptionAtLoad();
    void startWithoutFileCreatesItEmpty();
    void startWithEntriesMakesEntryZeroCurrent();
    void closeWritesTheListAsItIsNow();
    void unreadableFileIsReportedAndLeftAlone();
    void openAndCloseKeepsEveryLine_data();
    void openAndCloseKeepsEveryLine();
    void failedSaveIsReported();
    void editIsSavedSoonAfter_data();
    void editIsSavedSoonAfter();
    void failedSaveAfterEditIsReportedOnce();
    void fullDiskAtCloseIsReported_data();
    void fullDiskAtCloseIsReported();

private:
    // Held in an optional so init can create a new one per test and cleanup can destroy it;
    // failedSaveIsReported also removes the directory mid-test.
    std::optional<TemporaryCurrentDir> cwd;
};

void TestForm1::init()
{
    cwd.emplace();
    QVERIFY(cwd->isValid());
}

void TestForm1::cleanup()
{
    cwd.reset();
}

void TestForm1::windowStartsWithItsMenuAndPlaces()
{
    auto s = startForm();
    Form1 &form = *s->form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Tavrin"));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);

    const QList<QAction *> menus = form.menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.at(0)->text(), QStringLiteral("文件"));
    const QList<QAction *> items = menus.at(0)->menu()->actions();
    // Exactly three items; their object names dak, jia and shan are how editIsSavedSoonAfter finds
    // them through menuAction.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0)->text(), QStringLiteral("打开"));
    QCOMPARE(items.at(0)->objectName(), QStringLiteral("dak"));
    QCOMPARE(items.at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(items.at(1)->text(), QStringLiteral("打开单个文件"));
    QCOMPARE(items.at(1)->objectName(), QStringLiteral("jia"));
    QVERIFY(items.at(1)->shortcut().isEmpty());
    QCOMPARE(items.at(2)->text(), QStringLiteral("删除"));
    QCOMPARE(items.at(2)->objectName(), QStringLiteral("shan"));
    QCOMPARE(items.at(2)->shortcut(), QKeySequence(Qt::Key_Delete));

    QListView *l = form.list();
    QCOMPARE(l->toolTip(), QStringLiteral("播放列表"));
    QCOMPARE(l->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Where they start; the layout rule moves them once the window is shown.
    QCOMPARE(s->player->widget()->geometry(), QRect(0, 0, 305, 265));
    // The list starts 7 pixels below the 265-pixel-high player area, both 305 wide.
    QCOMPARE(l->geometry(), QRect(0, 272, 305, 134));
    QSignalSpy started(&form, &Form1::started);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // 4605 x 6285 twips of client area below the menu bar, at 15 twips a pixel.
    QCOMPARE(form.centralWidget()->size(), QSize(307, 419));
    QCOMPARE(s->player->widget()->nextInFocusChain(), l);
    // Its icon once the first frame is up, and the tray icon registered with it.
    QTRY_COMPARE(started.size(), 1);
    QVERIFY(!form.windowIcon().isNull());
    // An equal cacheKey means the tray record shares the window's icon rather than holding a
    // separately loaded one.
    QCOMPARE(form.trayRecord().icon.cacheKey(), form.windowIcon().cacheKey());
    QCOMPARE(form.trayIcon()->icon()->toolTip(), QStringLiteral("Tavrin"));
}

void TestForm1::trayTipIsTheCaptionAtLoad()
{
    // An entry from the command line starts playing before the window's first frame,
    // and the tray icon is registered after it: its tip is still the caption of the load.
    auto s = startForm();
    Form1 &form = *s->form;
    QSignalSpy started(&form, &Form1::started);
    QVERIFY(form.openEntries({QStringLiteral("/m/a.mp3")}));
    QCOMPARE(form.windowTitle(), QStringLiteral("/m/a.mp3"));
    form.show();
    QTRY_COMPARE(started.size(), 1);
    QCOMPARE(form.trayRecord().tip, QStringLiteral("Tavrin"));
    QCOMPARE(form.trayIcon()->icon()->toolTip(), QStringLiteral("Tavrin"));
}

void TestForm1::startWithoutFileCreatesItEmpty()
{
    auto s = startForm();
    // With no playlist file present, starting creates an empty one and plays nothing.
    QVERIFY(QFile::exists(QStringLiteral("ridir29.rbm")));
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), QByteArray());
    QCOMPARE(s->form->playlist()->rowCount(), 0);
    QVERIFY(!s->form->list()->currentIndex().isValid());
    QCOMPARE(s->player->setSourceCalls, 0);
    QVERIFY(s->player->played.isEmpty());
    QVERIFY(s->warnings.isEmpty());
}

void TestForm1::startWithEntriesMakesEntryZeroCurrent()
{
    // The blank middle line survives as an empty entry, as the entries comparison below shows.
    QVERIFY(writeFile(QStringLiteral("ridir29.rbm"), "/m/a.mp3\r\n\r\nhttp://x/y\r\n"));
    auto s = startForm();
    QCOMPARE(s->form->playlist()->entries(), (QStringList{"/m/a.mp3", "", "http://x/y"}));
    QCOMPARE(s->form->list()->currentIndex().row(), 0);
    QVERIFY(s->form->list()->selectionModel()->isSelected(s->form->playlist()->index(0)));
    QCOMPARE(s->form->listTag(), QStringLiteral("0"));
    // Loading makes entry 0 current and selected but starts no playback.
    QCOMPARE(s->player->setSourceCalls, 0);
    QVERIFY(s->player->played.isEmpty());
}

void TestForm1::closeWritesTheListAsItIsNow()
{
    QVERIFY(writeFile(QStringLiteral("ridir29.rbm"), "a\nb\nc"));
    auto s = startForm();
    // Removing b and appending a non-ASCII path: the close writes the list as the model now holds
    // it, each line ended by CRLF, the last included, although the file read had bare LF and no
    // final newline.
    s->form->playlist()->removeRows(1, 1);
    s->form->playlist()->append(u"/音乐/新.mp3"_qs);
    s->form->show();
    QVERIFY(s->form->close());
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), QByteArray("a\r\nc\r\n/音乐/新.mp3\r\n"));
    QVERIFY(s->warnings.isEmpty());
}

void TestForm1::unreadableFileIsReportedAndLeftAlone()
{
    // A directory where the file should be: it can be neither read nor replaced.
    QVERIFY(QDir().mkdir(QStringLiteral("ridir29.rbm")));
    // A file inside the directory lets the test prove afterwards that nothing in it was touched.
    QVERIFY(writeFile(QStringLiteral("ridir29.rbm/keep"), "x"));
    auto s = startForm();
    QCOMPARE(s->form->playlist()->rowCount(), 0);
    // QTRY because the warning may come after startForm returns; it names the absolute path and
    // says the list will not be saved.
    QTRY_COMPARE(s->warnings.size(), 1);
    QVERIFY(s->warnings.at(0).contains(QDir::current().absoluteFilePath(QStringLiteral("ridir29.rbm"))));
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("不会保存")));

    s->form->playlist()->append(QStringLiteral("/m/new.mp3"));
    QVERIFY(!s->form->playlistAutosave()->isBusy()); // no save after the edit either
    s->form->close();
    QVERIFY(QFileInfo(QStringLiteral("ridir29.rbm")).isDir());
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm/keep")), QByteArray("x"));
    QCOMPARE(s->warnings.size(), 1); // nothing more to say at exit
}

void TestForm1::openAndCloseKeepsEveryLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("closed"); // the file after the close
    QTest::addColumn<QString>("told");      // empty: nothing
    // 周杰伦 - 晴天 in GB18030, then 晴天 in UTF-8, which reads as GB18030 too (鏅村ぉ),
    // then names in Shift-JIS and KOI8-R from a disk not mounted now.
    const QByteArray mixed("/\xD2\xF4\xC0\xD6/\xD6\xDC\xBD\xDC\xC2\xD7 - \xC7\xE7\xCC\xEC.mp3\r\n"
                           "/\xD2\xF4\xC0\xD6/\xD6\xDC\xBD\xDC\xC2\xD7.mp3\r\n"
                           "http://example.com/\xE6\x99\xB4\xE5\xA4\xA9.mp3\n"
                           "/mnt/usb/\x89\xB9\x8Ay/\x89" "F\x91\xBD\x93" "c.mp3\n"
                           "/mnt/usb/\xED\xD5\xDA\xD9\xCB\xC1/\xEB\xC9\xCE\xCF.mp3\r\n");
    // The expected file normalises every line ending to CRLF: the first replace turns a\r\nb\n
    // into a\r\r\nb\r\n, the second collapses the doubled CR, giving a\r\nb\r\n, while each line's
    // bytes stay as they were.
    QByteArray crlf = mixed;
    crlf.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
    QTest::addRow("GB18030, UTF-8, Shift-JIS and KOI8-R lines") << mixed << crlf << QString();
    // The size 24 is given because the data holds NUL bytes, where a plain char pointer would end
    // it; such a file is reported as holding null characters and left unchanged at close.
    QTest::addRow("UTF-16 without a byte order mark")
        << QByteArray("/\0a\0.\0m\0p\0\x33\0\r\0\n\0/\0b\0\r\0\n\0", 24)
        << QByteArray("/\0a\0.\0m\0p\0\x33\0\r\0\n\0/\0b\0\r\0\n\0", 24) << QStringLiteral("空字符");
}

void TestForm1::openAndCloseKeepsEveryLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, closed);
    QFETCH(QString, told);
    auto s = startForm(bytes);
    s->form->show();
    QVERIFY(s->form->close());
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), closed);
    // An empty told means the row expects no warning at all.
    if (told.isEmpty()) {
        QVERIFY(s->warnings.isEmpty());
    } else {
        QTRY_COMPARE(s->warnings.size(), 1);
        QVERIFY2(s->warnings.at(0).contains(told), qPrintable(s->warnings.at(0)));
        QVERIFY(s->warnings.at(0).contains(QStringLiteral("不会保存")));
    }
}

void TestForm1::failedSaveIsReported()
{
    auto s = startForm();
    s->form->playlist()->append(QStringLiteral("/m/a.mp3"));
    // The current directory disappears while the program runs.
    QVERIFY(cwd->remove());
    // With its directory gone the close cannot write the file; the single warning is already there
    // when close returns, so no QTRY is needed.
    s->form->close();
    QCOMPARE(s->warnings.size(), 1);
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("ridir29.rbm")));
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("无法保存")));
}

void TestForm1::editIsSavedSoonAfter_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("saved");
    // dak opens the picker, whose request appends the two /n files after the loaded ones; jia
    // appends the answer set below.
    QTest::addRow("打开, 加入列表") << "dak" << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n/n/1.mp3\r\n/n/2.mp3\r\n");
    QTest::addRow("打开单个文件") << "jia" << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\nhttp://x/y\r\n");
    QTest::addRow("删除") << "shan" << QByteArray("/m/b.mp3\r\n");
    QTest::addRow("Ctrl+Down") << "ctrl+down" << QByteArray("/m/b.mp3\r\n/m/a.mp3\r\n");
}

void TestForm1::editIsSavedSoonAfter()
{
    QFETCH(QString, edit);
    QFETCH(QByteArray, saved);
    auto s = startForm("/m/a.mp3\r\n/m/b.mp3\r\n");
    s->answer = QStringLiteral("http://x/y");
    // Ctrl+Down goes to the list itself, the other edits through their menu actions.
    if (edit == "ctrl+down")
        QTest::keyClick(s->form->list(), Qt::Key_Down, Qt::ControlModifier);
    else
        menuAction(*s->form, qPrintable(edit))->trigger();
    // dak only opens the picker; the entries come when its addRequested signal is emitted.
    if (edit == "dak") {
        QVERIFY(s->form->picker());
        emit s->form->picker()->addRequested({QStringLiteral("/n/1.mp3"), QStringLiteral("/n/2.mp3")});
    }
    // 删除 removes entry 0, current and selected since the start; Ctrl+Down moves it.
    // Saved on its own, with the window still open.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(QStringLiteral("ridir29.rbm")), saved, 5000);
    QVERIFY(s->warnings.isEmpty());
}

void TestForm1::failedSaveAfterEditIsReportedOnce()
{
    auto s = startForm();
    PlaylistModel *model = s->form->playlist();
    // saveFinished fires for failed saves too, so the spy can count attempts while the file cannot
    // be written.
    QSignalSpy finished(s->form->playlistAutosave(), &PlaylistAutosave::saveFinished);
    // A folder in the file's place: saves fail (also for root) while it is there.
    QVERIFY(QFile::remove(QStringLiteral("ridir29.rbm")));
    QVERIFY(QDir().mkdir(QStringLiteral("ridir29.rbm")));
    model->append(QStringLiteral("/m/1.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(s->warnings.size(), 1);
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("无法保存播放列表文件")));
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("这是一个文件夹")));
    model->append(QStringLiteral("/m/2.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 5000);
    QCOMPARE(s->warnings.size(), 1); // not again for each edit

    // A save that works again re-arms the message.
    QVERIFY(QDir().rmdir(QStringLiteral("ridir29.rbm")));
    model->append(QStringLiteral("/m/3.mp3"));
    // The saved file holds entries 1 and 2 too: failed saves left them in the model, and the next
    // good save writes them all.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(QStringLiteral("ridir29.rbm")), QByteArray("/m/1.mp3\r\n/m/2.mp3\r\n/m/3.mp3\r\n"), 5000);
    QVERIFY(QFile::remove(QStringLiteral("ridir29.rbm")));
    QVERIFY(QDir().mkdir(QStringLiteral("ridir29.rbm")));
    model->append(QStringLiteral("/m/4.mp3"));
    // A failure after that success warns again, making two.
    QTRY_COMPARE_WITH_TIMEOUT(s->warnings.size(), 2, 5000);
    // The folder is removed so none stands in the playlist file's place when the test ends.
    QVERIFY(QDir().rmdir(QStringLiteral("ridir29.rbm")));
}

void TestForm1::fullDiskAtCloseIsReported_data()
{
    QTest::addColumn<int>("count");
    QTest::addRow("small playlist") << 2;
    // 2000 entries of /m/N.mp3 with CRLF make 24890 bytes, 9 fixed bytes each plus 6890 digits,
    // within the 64 KiB file system, so the old file fits before the disk is filled.
    QTest::addRow("large playlist") << 2000;
}

void TestForm1::fullDiskAtCloseIsReported()
{
    QFETCH(int, count);
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    const QByteArray mountPoint = QFile::encodeName(cwd->path());
    // A 64 KiB tmpfs over the test directory makes a full disk quick to reach; the test is skipped
    // where mounting fails.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a tmpfs here");
    // Into the mounted folder: the current directory was the one below it.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    QVERIFY(QDir::setCurrent(cwd->path()));
    // The guard leaves the mount point and detaches it on every exit from the test, early QVERIFY
    // failures included.
    const auto unmount = qScopeGuard([&] {
        QDir::setCurrent(QDir::rootPath());
        ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    QByteArray previous;
    for (int i = 0; i < count; ++i)
        previous += "/m/" + QByteArray::number(i) + ".mp3\r\n";
    // The playlist file is set up and loaded while space remains; the filler then takes the rest.
    auto s = startForm(previous);
    {
        // The block closes the filler before the form tries to save.
        QFile filler(QStringLiteral("filler"));
        // Unbuffered so each write reaches the file system and a full disk shows at once as a
        // failed write; 512-byte blocks fill it quickly, then single bytes take the last
        // remainder.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(512, 'f')) > 0) {
        }
        while (filler.write("f", 1) == 1) {
        }
    }
    s->form->show();
    QVERIFY(s->form->close());
    // One warning about the full disk, and the old file is left whole rather than cut short by the
    // failed save.
    QCOMPARE(s->warnings.size(), 1);
    QVERIFY2(s->warnings.at(0).contains(QStringLiteral("磁盘空间已满")), qPrintable(s->warnings.at(0)));
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), previous);
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
