// The main window's playback wiring with the player's test double: the ways the user
// starts an entry, the end of stream, and the caption.
#include "formplayback.h"
#include "playingmarkdelegate.h"
#include "playlistmodel.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QTest>
#include <QWindow>

using namespace TestSupport;

class TestFormPlayback : public QObject, private FormFixture
{
    Q_OBJECT
private slots:
    void init() { enter(); }
    void cleanup() { leave(); }

    void startingAnEntry_data();
    void startingAnEntry();
    void endOfStreamAdvancesAndHighlights();
    void entryThatCannotPlayIsPassed();
    void captionIsTheEntryTextExactly_data();
    void captionIsTheEntryTextExactly();
    void playingEntryIsMarkedInTheList();
    void bidiControlsAreShownNotObeyed();

private:
    void start(const QByteArray &playlist);
};

void TestFormPlayback::start(const QByteArray &playlist)
{
    FormFixture::start(playlist);
    if (form)
        form->warn = [](const QString &text) { QFAIL(qPrintable(text)); };
}

void TestFormPlayback::startingAnEntry_data()
{
    QTest::addColumn<QByteArray>("playlist");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("tag");

    const QByteArray three = "/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n";
    QTest::addRow("double-click on an entry plays it") << three << "dblclick 2" << "/m/c.mp3" << "2";
    QTest::addRow("double-click below the entries plays the current one") << three << "dblclick below"
                                                                            << "/m/a.mp3" << "0";
    QTest::addRow("double-click on an empty list: empty source") << QByteArray() << "dblclick below" << ""
                                                                 << "0";
    QTest::addRow("Return plays the current entry") << three << "key return" << "/m/a.mp3" << "0";
    QTest::addRow("keypad Enter plays the current entry") << three << "key enter" << "/m/a.mp3" << "0";
    QTest::addRow("arrow keys then Return") << three << "key down down return" << "/m/c.mp3" << "2";
}

void TestFormPlayback::startingAnEntry()
{
    QFETCH(QByteArray, playlist);
    QFETCH(QString, how);
    start(playlist);
    QListView *l = form->list();
    l->setFocus();

    const QStringList words = how.split(u' ');
    if (words.first() == QLatin1String("dblclick")) {
        QPoint at;
        if (words.at(1) == QLatin1String("below")) {
            at = QPoint(10, l->viewport()->height() - 5);
            QVERIFY(!l->indexAt(at).isValid());
        } else {
            at = l->visualRect(form->playlist()->index(words.at(1).toInt())).center();
        }
        // A real double-click: press, release, press, double-click, release.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
    } else {
        for (const QString &key : words.mid(1)) {
            const Qt::Key code = key == QLatin1String("down") ? Qt::Key_Down
                                 : key == QLatin1String("enter") ? Qt::Key_Enter
                                                                  : Qt::Key_Return;
            QTest::keyClick(l, code, code == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
    }

    QFETCH(QString, played);
    QCOMPARE(player->played, QStringList{played});
    QCOMPARE(form->windowTitle(), played);
    QTEST(form->listTag(), "tag");
}

void TestFormPlayback::endOfStreamAdvancesAndHighlights()
{
    start("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n");
    QListView *l = form->list();
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(form->playlist()->index(2)).center());
    QCOMPARE(player->played, QStringList{"/m/c.mp3"});

    player->finishStream();
    QCOMPARE(player->played.last(), QStringLiteral("/m/a.mp3"));
    QCOMPARE(form->windowTitle(), QStringLiteral("/m/a.mp3"));
    QCOMPARE(l->currentIndex().row(), 0);
    QCOMPARE(l->selectionModel()->selectedRows(), QModelIndexList{form->playlist()->index(0)});

    // One double-click, one start (not a second one from the view's own activation).
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(form->playlist()->index(1)).center());
    QCOMPARE(player->played, (QStringList{"/m/c.mp3", "/m/a.mp3", "/m/b.mp3"}));
}

// The player's failure reaches the sequencing: the round goes on past the entry after a
// while, and a round of failures ends with its message in the player's area.
void TestFormPlayback::entryThatCannotPlayIsPassed()
{
    start("/m/a.mp3\r\n/m/bad.mp4\r\n/m/c.mp3\r\n");
    auto *playback = form->findChild<FormPlayback *>();
    QVERIFY(playback);
    playback->sequencer().setFailureWait(std::chrono::milliseconds(20));
    player->unplayable = QStringList{"/m/bad.mp4"};
    QListView *l = form->list();
    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(form->playlist()->index(0)).center());

    player->finishStream();
    QCOMPARE(player->played.last(), QStringLiteral("/m/bad.mp4"));
    QTRY_COMPARE(player->played, (QStringList{"/m/a.mp3", "/m/bad.mp4", "/m/c.mp3"}));
    QCOMPARE(form->windowTitle(), QStringLiteral("/m/c.mp3"));
    QCOMPARE(l->currentIndex().row(), 2);

    player->unplayable = form->playlist()->entries();
    player->finishStream();
    QTRY_COMPARE(player->message, PlaybackSequencer::allFailedMessage());
    QCOMPARE(player->played.mid(3), (QStringList{"/m/a.mp3", "/m/bad.mp4", "/m/c.mp3"}));
    QVERIFY(!player->isActive());
}

void TestFormPlayback::captionIsTheEntryTextExactly_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addRow("placeholder-like text") << QByteArray("/m/[*] mix [*][*].mp3");
    QTest::addRow("Chinese path") << QByteArray("/音乐/歌.mp3");
    QTest::addRow("empty entry") << QByteArray();
}

void TestFormPlayback::captionIsTheEntryTextExactly()
{
    QFETCH(QByteArray, entry);
    start(entry + "\r\nnext\r\n");
    QTest::keyClick(form->list(), Qt::Key_Return);
    const QString text = QString::fromUtf8(entry);
    QCOMPARE(player->played, QStringList{text});
    // What the window system is given, not just what the widget remembers.
    QCOMPARE(form->windowHandle()->title(), text);
}

// What the list draws for each row: text and weight, as its delegate lays them out.
static QStringList drawnRows(QListView *l)
{
    auto *delegate = qobject_cast<PlayingMarkDelegate *>(l->itemDelegate());
    if (!delegate)
        return {QStringLiteral("<not the marking delegate>")};
    QStringList rows;
    for (int row = 0; row < l->model()->rowCount(); ++row) {
        QStyleOptionViewItem option;
        delegate->initStyleOption(&option, l->model()->index(row, 0));
        rows.append(option.text + (option.font.bold() ? QStringLiteral(" [bold]") : QString()));
    }
    return rows;
}

void TestFormPlayback::playingEntryIsMarkedInTheList()
{
    start("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n");
    QListView *l = form->list();
    QCOMPARE(drawnRows(l), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));

    QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, l->visualRect(form->playlist()->index(2)).center());
    QCOMPARE(drawnRows(l), (QStringList{"/m/a.mp3", "/m/b.mp3", "▶ /m/c.mp3 [bold]"}));
    // The selection moves on; the mark stays with what plays.
    QTest::keyClick(l, Qt::Key_Home);
    QCOMPARE(l->currentIndex().row(), 0);
    QCOMPARE(drawnRows(l), (QStringList{"/m/a.mp3", "/m/b.mp3", "▶ /m/c.mp3 [bold]"}));

    // 删除 of the first entry: the mark follows its entry up a row.
    menuAction(*form, "shan")->trigger();
    QCOMPARE(drawnRows(l), (QStringList{"/m/b.mp3", "▶ /m/c.mp3 [bold]"}));
    // The end of the stream: the next entry after the current one plays, and is marked.
    player->finishStream();
    QCOMPARE(player->played.last(), QStringLiteral("/m/c.mp3"));
    QCOMPARE(drawnRows(l), (QStringList{"/m/b.mp3", "▶ /m/c.mp3 [bold]"}));
    player->finishStream();
    QCOMPARE(drawnRows(l), (QStringList{"▶ /m/b.mp3 [bold]", "/m/c.mp3"}));
    // 删除 of the entry being played: no mark.
    menuAction(*form, "shan")->trigger();
    QCOMPARE(drawnRows(l), QStringList{"/m/c.mp3"});
}

void TestFormPlayback::bidiControlsAreShownNotObeyed()
{
    // "evil" U+202E "vaw.exe" would read "evilexe.wav"; an Arabic name, laid out on its
    // own, keeps the play mark in front of it.
    start("/m/evil\xe2\x80\xaevaw.exe\r\n/m/\xd8\xb9.mp3\r\n");
    const QString evil = QString::fromUtf16(u"/m/evil\u202Evaw.exe");
    const QString arabic = QString::fromUtf16(u"/m/\u0639.mp3");
    QListView *l = form->list();
    QTest::keyClick(l, Qt::Key_Return);
    // The entry itself is untouched: in the list's data and for the player.
    QCOMPARE(form->playlist()->entries(), (QStringList{evil, arabic}));
    QCOMPARE(player->played, QStringList{evil});
    QCOMPARE(form->windowHandle()->title(), QStringLiteral("/m/evil<U+202E>vaw.exe"));
    const QString isolatedArabic = QChar(0x2068) + arabic + QChar(0x2069);
    QCOMPARE(drawnRows(l), (QStringList{"▶ /m/evil<U+202E>vaw.exe [bold]", isolatedArabic}));
    QTest::keyClick(l, Qt::Key_Down);
    QTest::keyClick(l, Qt::Key_Return);
    QCOMPARE(drawnRows(l), (QStringList{"/m/evil<U+202E>vaw.exe", QStringLiteral("▶ ") + isolatedArabic + " [bold]"}));
}

QTEST_MAIN(TestFormPlayback)
#include "tst_formplayback.moc"
