// Playback through the real main window and the real libmpv player on an X display:
// short tones made by ffmpeg, a double-click on the list, and the captions that follow.
#include "form1.h"
#include "mpvplayer.h"
#include "playbacksequencer.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QFile>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <clocale>

using namespace TestSupport;

class TestE2ePlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playsOnAndWraps();
    void goesOnPastAnUnplayableEntry();
    void emptyEntryEmptiesTheTitle();
    void playModesWithLibmpv();

private:
    // Writes the playlist, starts the window with the real player and records every
    // title the window system is given.
    void start(const QStringList &entries);
    void doubleClick(int row);

    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
    std::unique_ptr<Form1> form;
    QStringList captions;
    QStringList warnings;
};

void TestE2ePlayback::initTestCase()
{
    if (!haveDisplay())
        QSKIP("needs an X display with a window manager");
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
}

void TestE2ePlayback::init()
{
    previousDir = QDir::currentPath();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
    captions.clear();
    warnings.clear();
}

void TestE2ePlayback::cleanup()
{
    form.reset();
    QDir::setCurrent(previousDir);
    dir.reset();
}

void TestE2ePlayback::start(const QStringList &entries)
{
    QFile file(QStringLiteral("ridir29.rbm"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString &entry : entries)
        file.write(entry.toUtf8() + "\r\n");
    file.close();

    MpvPlayer::Created created = MpvPlayer::create();
    QVERIFY2(created.player, qPrintable(created.error));
    TestSupport::useStateHomeHere();
    form = std::make_unique<Form1>(std::move(created.player));
    form->warn = [this](const QString &text) { warnings.append(text); };
    form->load();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    connect(form->windowHandle(), &QWindow::windowTitleChanged, this,
            [this](const QString &title) { captions.append(title); });
}

void TestE2ePlayback::doubleClick(int row)
{
    QListView *l = form->list();
    const QPoint at = l->visualRect(form->playlist()->index(row)).center();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
}

void TestE2ePlayback::playsOnAndWraps()
{
    QStringList tones;
    for (int i = 1; i <= 3; ++i) {
        tones << dir->filePath(QStringLiteral("tone %1.wav").arg(i));
        QVERIFY(makeTone(tones.last(), 0.3, 300 + 100 * i));
    }
    start(tones);
    doubleClick(0);

    QTRY_VERIFY_WITH_TIMEOUT(captions.size() >= 4, 30000);
    QCOMPARE(captions.mid(0, 4), (QStringList{tones[0], tones[1], tones[2], tones[0]}));
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
}

// The round reaches a file that is gone: its message shows, and after a moment the round
// goes on past it. A double-click on it shows the message and stops there.
void TestE2ePlayback::goesOnPastAnUnplayableEntry()
{
    const QStringList entries{dir->filePath(QStringLiteral("a.wav")), dir->filePath(QStringLiteral("missing.wav")),
                              dir->filePath(QStringLiteral("c.wav"))};
    QVERIFY(makeTone(entries[0]));
    QVERIFY(makeTone(entries[2]));
    start(entries);
    form->sequencer().setFailureWait(std::chrono::milliseconds(300));
    QSignalSpy messages(qobject_cast<MpvPlayer *>(form->player()), &MpvPlayer::messageChanged);
    doubleClick(0);

    QTRY_VERIFY_WITH_TIMEOUT(captions.size() >= 4, 20000);
    QCOMPARE(captions.mid(0, 4), (QStringList{entries[0], entries[1], entries[2], entries[0]}));
    bool told = false;
    for (const QList<QVariant> &message : messages)
        told = told
            || (message.at(0).toString().contains(entries[1]) && message.at(0).toString().contains(QStringLiteral("文件不存在")));
    QVERIFY(told);

    doubleClick(1);
    QTRY_COMPARE_WITH_TIMEOUT(captions.constLast(), entries[1], 10000);
    const qsizetype shown = captions.size();
    QTest::qWait(1500);
    QCOMPARE(captions.size(), shown);
    QVERIFY2(lastMessage(messages).contains(QStringLiteral("文件不存在")), qPrintable(lastMessage(messages)));
}

void TestE2ePlayback::emptyEntryEmptiesTheTitle()
{
    start({QString(), QStringLiteral("x")});
    QCOMPARE(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(form->winId()),
                                               QStringLiteral("_NET_WM_NAME")}),
             QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Tavrin\""));
    doubleClick(0);
    QTRY_COMPARE(captions, QStringList{QString()});
    // Really empty on the X server, not replaced by the application's name.
    const QString id = QString::number(form->winId());
    QTRY_COMPARE(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")}),
                 QStringLiteral("_NET_WM_NAME(UTF8_STRING) ="));
    QCOMPARE(runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_NAME")}),
             QStringLiteral("WM_NAME(STRING) ="));
}

// The modes with the real player, which hands the entry that follows to mpv ahead of
// the end: 单曲循环 hands it the same file, 随机 the one drawn, 播完停止 nothing.
void TestE2ePlayback::playModesWithLibmpv()
{
    QStringList tones;
    for (int i = 1; i <= 3; ++i) {
        tones << dir->filePath(QStringLiteral("tone %1.wav").arg(i));
        QVERIFY(makeTone(tones.last(), 0.3, 300 + 100 * i));
    }
    start(tones);
    QSignalSpy started(form.get(), &Form1::entryStarted);
    const auto startedEntries = [&started] {
        QStringList entries;
        for (const QList<QVariant> &start : std::as_const(started))
            entries.append(start.at(0).toString());
        return entries;
    };

    form->sequencer().setMode(PlayMode::RepeatOne);
    doubleClick(1);
    QTRY_VERIFY_WITH_TIMEOUT(started.size() >= 3, 30000);
    QCOMPARE(startedEntries().mid(0, 3), (QStringList{tones[1], tones[1], tones[1]}));

    form->sequencer().setMode(PlayMode::Shuffle);
    started.clear();
    QTRY_VERIFY_WITH_TIMEOUT(started.size() >= 3, 30000);
    // The one playing counts as played: the other two, then a new round.
    const QStringList round = startedEntries().mid(0, 2);
    QVERIFY2(!round.contains(tones[1]) && round.at(0) != round.at(1), qPrintable(round.join(u',')));

    form->sequencer().setMode(PlayMode::StopAfter);
    started.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!form->player()->isActive(), 30000);
    QCOMPARE(form->playlist()->playingRow(), -1);
    QTest::qWait(1000); // nothing goes on by itself
    QVERIFY(started.size() <= 1); // at most the start that was on its way when the mode changed
    QVERIFY(!form->player()->isActive());
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
}

QTEST_MAIN(TestE2ePlayback)
#include "tst_e2e_playback.moc"
