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

using namespace TestSupport;

class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowAsDesigned();
    void startWithoutFileCreatesItEmpty();
    void startWithEntriesMakesEntryZeroCurrent();
    void closeWritesTheListAsItIsNow();
    void unreadableFileIsReportedAndLeftAlone();
    void failedSaveIsReported();

private:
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

void TestForm1::windowAsDesigned()
{
    auto s = startForm();
    Form1 &form = *s->form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Tavrin"));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!form.windowIcon().isNull());

    const QList<QAction *> menus = form.menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus.at(0)->text(), QStringLiteral("文件"));
    const QList<QAction *> items = menus.at(0)->menu()->actions();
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
    // Design-time places; the layout rule moves them once the window is shown.
    QCOMPARE(s->player->widget()->geometry(), QRect(0, 0, 305, 265));
    QCOMPARE(l->geometry(), QRect(0, 272, 305, 134));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // 4605 x 6285 twips of client area below the menu bar, at 15 twips a pixel.
    QCOMPARE(form.centralWidget()->size(), QSize(307, 419));
    QCOMPARE(s->player->widget()->nextInFocusChain(), l);
}

void TestForm1::startWithoutFileCreatesItEmpty()
{
    auto s = startForm();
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
    QVERIFY(writeFile(QStringLiteral("ridir29.rbm"), "/m/a.mp3\r\n\r\nhttp://x/y\r\n"));
    auto s = startForm();
    QCOMPARE(s->form->playlist()->entries(), (QStringList{"/m/a.mp3", "", "http://x/y"}));
    QCOMPARE(s->form->list()->currentIndex().row(), 0);
    QVERIFY(s->form->list()->selectionModel()->isSelected(s->form->playlist()->index(0)));
    QCOMPARE(s->form->listTag(), QStringLiteral("0"));
    QCOMPARE(s->player->setSourceCalls, 0);
    QVERIFY(s->player->played.isEmpty());
}

void TestForm1::closeWritesTheListAsItIsNow()
{
    QVERIFY(writeFile(QStringLiteral("ridir29.rbm"), "a\nb\nc"));
    auto s = startForm();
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
    QVERIFY(writeFile(QStringLiteral("ridir29.rbm/keep"), "x"));
    auto s = startForm();
    QCOMPARE(s->form->playlist()->rowCount(), 0);
    QTRY_COMPARE(s->warnings.size(), 1);
    QVERIFY(s->warnings.at(0).contains(QDir::current().absoluteFilePath(QStringLiteral("ridir29.rbm"))));
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("不会保存")));

    s->form->playlist()->append(QStringLiteral("/m/new.mp3"));
    s->form->close();
    QVERIFY(QFileInfo(QStringLiteral("ridir29.rbm")).isDir());
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm/keep")), QByteArray("x"));
    QCOMPARE(s->warnings.size(), 1); // nothing more to say at exit
}

void TestForm1::failedSaveIsReported()
{
    auto s = startForm();
    s->form->playlist()->append(QStringLiteral("/m/a.mp3"));
    // The current directory disappears while the program runs.
    QVERIFY(cwd->remove());
    s->form->close();
    QCOMPARE(s->warnings.size(), 1);
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("ridir29.rbm")));
    QVERIFY(s->warnings.at(0).contains(QStringLiteral("无法保存")));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
