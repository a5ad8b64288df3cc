// A start folder and a media file whose names are not valid UTF-8, through the real
// main window, picker and libmpv player: the file is listed, added, played, saved and
// read back with the bytes of its name.
#include "form1.h"
#include "mpvplayer.h"
#include "op.h"
#include "pathbytes.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

class TestE2eBytePaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void addPlaySaveReload();
};

void TestE2eBytePaths::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
    std::setlocale(LC_NUMERIC, "C");
}

void TestE2eBytePaths::addPlaySaveReload()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    char previous[4096];
    QVERIFY(::getcwd(previous, sizeof previous));
    const auto restore = qScopeGuard([&] {
        QVERIFY(::chdir(previous) == 0);
        // QTemporaryDir cannot remove names that are not UTF-8; the system can, by bytes.
        std::error_code ignored;
        std::filesystem::remove_all(dir.path().toStdString(), ignored);
    });
    const QByteArray folder = PathBytes::encode(dir.path()) + "/\xe9\x9f\xb3\xff"; // 音 and 0xFF
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    // Made by ffmpeg under a plain name, then given its real one.
    const QByteArray media = folder + "/t\xff.wav";
    const QString plainTone = dir.filePath(QStringLiteral("t.wav"));
    QVERIFY(makeTone(plainTone));
    QCOMPARE(std::rename(PathBytes::encode(plainTone).constData(), media.constData()), 0);
    const QString after = dir.filePath(QStringLiteral("u.wav"));
    QVERIFY(makeTone(after));
    QCOMPARE(::chdir(folder.constData()), 0);
    // The plain tone goes in directly; the other one through the picker.
    {
        const std::unique_ptr<StartedForm> started = startFormWithMpv();
        QVERIFY(started);
        Form1 &form = *started->form;
        const QStringList &warnings = started->warnings;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        form.playlist()->append(after);

        menuAction(form, "dak")->trigger();
        op *picker = form.picker();
        QVERIFY(picker);
        QCOMPARE(PathBytes::encode(picker->folderPath()), folder);
        const QString name = PathBytes::decode("t\xff.wav");
        QTRY_VERIFY(!picker->isListing()); // read on a worker
        QCOMPARE(picker->fileNames(), (QStringList{QStringLiteral("ridir29.rbm"), name}));
        picker->f->item(1)->setSelected(true);
        QTest::mouseClick(picker->c, Qt::LeftButton);
        QCOMPARE(form.playlist()->rowCount(), 2);
        const QString entry = form.playlist()->entry(1);
        QCOMPARE(PathBytes::encode(entry), media);

        // Played to its end: the round goes on to the next entry (it would stop at a
        // file that cannot be opened).
        QStringList captions;
        connect(form.windowHandle(), &QWindow::windowTitleChanged, this,
                [&captions](const QString &title) { captions.append(title); });
        QSignalSpy messages(qobject_cast<MpvPlayer *>(form.player()), &MpvPlayer::messageChanged);
        QListView *l = form.list();
        const QPoint at = l->visualRect(form.playlist()->index(1)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(captions.size() >= 2, 30000);
        QCOMPARE(captions.mid(0, 2), (QStringList{entry, after}));
        QVERIFY2(!lastMessage(messages).contains(QStringLiteral("文件")), qPrintable(lastMessage(messages)));

        form.unload();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }
    QFile saved(QStringLiteral("/proc/self/cwd/ridir29.rbm"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), PathBytes::encode(after) + "\r\n" + media + "\r\n");

    // Read back: the same entry, with the same bytes.
    {
        auto started = startForm();
        QVERIFY2(started->warnings.isEmpty(), qPrintable(started->warnings.join(u'\n')));
        QCOMPARE(started->form->playlist()->rowCount(), 2);
        QCOMPARE(PathBytes::encode(started->form->playlist()->entry(1)), media);
    }
}

QTEST_MAIN(TestE2eBytePaths)
#include "tst_e2e_bytepaths.moc"
