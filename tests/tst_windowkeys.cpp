// The keys the main window reads itself, wherever the focus is in it, and the control
// bar's requests the window answers: next and previous through the sequencer, Space
// from the list, and which keys stay mpv's.
#include "playbacksequencer.h"
#include "playlistmodel.h"
#include "testsupport.h"
#include "windowkeys.h"

#include <QListView>
#include <QTest>

#include <optional>

using namespace TestSupport;

// Private FormFixture gives each test start, form and player as members; init and cleanup bracket
// every test with enter and leave.
class TestWindowKeys : public QObject, private FormFixture
{
    Q_OBJECT
private slots:
    void init() { enter(); }
    void cleanup() { leave(); }

    void keyToCommand_data();
    void keyToCommand();
    void nextAndPreviousTakeTheSequencersRoad_data();
    void nextAndPreviousTakeTheSequencersRoad();
    void spacePausesFromTheList();

private:
};

using Command = WindowKeys::Command;
using Where = WindowKeys::Where;
// Registers std::optional<Command> so a data column can hold it; an empty value means the window
// takes nothing and the key is left to mpv.
Q_DECLARE_METATYPE(std::optional<WindowKeys::Command>)

void TestWindowKeys::keyToCommand_data()
{
    QTest::addColumn<Where>("where");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<std::optional<Command>>("command");

    const auto none = Qt::KeyboardModifiers();
    const std::optional<Command> mpvs;
    // Shift held to type < or > does not stop the command, while Control does, as the ctrl+> row
    // shows.
    QTest::addRow("< typed with shift") << Where::PlayerArea << int(Qt::Key_Less) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << std::optional(Command::Previous);
    QTest::addRow("> in the list") << Where::List << int(Qt::Key_Greater) << none << false << std::optional(Command::Next);
    QTest::addRow("ctrl+> is not next") << Where::PlayerArea << int(Qt::Key_Greater) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << mpvs;
    // Space pauses only from the list and only without Control; in the player area it is mpv's,
    // and Ctrl+Space stays the list's.
    QTest::addRow("space in the list pauses") << Where::List << int(Qt::Key_Space) << none << false << std::optional(Command::TogglePause);
    QTest::addRow("space in the area stays mpv's") << Where::PlayerArea << int(Qt::Key_Space) << none << false << mpvs;
    QTest::addRow("ctrl+space keeps toggling the selection") << Where::List << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << mpvs;
    // Lowercase f alone toggles full screen in the area; Shift gives it back to mpv, and in the
    // list it is left for type-ahead.
    QTest::addRow("f in the area") << Where::PlayerArea << int(Qt::Key_F) << none << false << std::optional(Command::ToggleFullScreen);
    QTest::addRow("F (shift) stays mpv's") << Where::PlayerArea << int(Qt::Key_F) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << mpvs;
    QTest::addRow("f in the list is type-ahead") << Where::List << int(Qt::Key_F) << none << false << mpvs;
    // Escape is taken only while full screen is on, so the same key and place give a command or
    // none depending on that flag.
    QTest::addRow("Esc when not full screen stays mpv's") << Where::PlayerArea << int(Qt::Key_Escape) << none << false << mpvs;
    QTest::addRow("Esc leaves full screen") << Where::PlayerArea << int(Qt::Key_Escape) << none << true << std::optional(Command::LeaveFullScreen);
    // Ctrl+Up moves the entry in the list; plain Up and Ctrl+Down in the area are not taken.
    QTest::addRow("ctrl+up moves up") << Where::List << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << std::optional(Command::MoveUp);
    QTest::addRow("up alone moves the selection") << Where::List << int(Qt::Key_Up) << none << false << mpvs;
    QTest::addRow("ctrl+down in the area seeks") << Where::PlayerArea << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << mpvs;
}

void TestWindowKeys::keyToCommand()
{
    QFETCH(Where, where);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, fullScreen);
    QFETCH(std::optional<Command>, command);
    // commandFor is static and takes the place, key, modifiers and full-screen flag, so the table
    // needs no started form.
    QCOMPARE(WindowKeys::commandFor(where, key, modifiers, fullScreen), command);
}

void TestWindowKeys::nextAndPreviousTakeTheSequencersRoad_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("tag");

    // With three entries, next from row 2 wraps to row 0 and previous from row 0 to row 2; tag is
    // the playing row's number as listTag should give it.
    QTest::addRow("> in the player area") << 0 << "key area >" << "/m/b.mp3" << "1";
    QTest::addRow("< in the list wraps to the last") << 0 << "key list <" << "/m/c.mp3" << "2";
    QTest::addRow("next button wraps to the first") << 2 << "button next" << "/m/a.mp3" << "0";
    QTest::addRow("previous button") << 2 << "button previous" << "/m/b.mp3" << "1";
}

void TestWindowKeys::nextAndPreviousTakeTheSequencersRoad()
{
    QFETCH(int, current);
    QFETCH(QString, how);
    QFETCH(QString, played);
    QFETCH(QString, tag);

    start("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n");
    form->list()->setCurrentIndex(form->playlist()->index(current));
    // how reads "key area >", "key list <", "button next" or "button previous"; for keys the third
    // word's one character is the key sent.
    const QStringList words = how.split(u' ');
    if (words.at(0) == u"key") {
        QWidget *target = words.at(1) == u"area" ? player->widget() : form->list();
        QTest::keyClick(target, words.at(2).at(0).toLatin1(), Qt::ShiftModifier);
    } else if (words.at(1) == u"next") {
        // Emitting the player's requests takes the control bar's road without clicking any button.
        emit player->nextRequested();
    } else {
        emit player->previousRequested();
    }
    // One play of the expected entry; the title and list tag follow it, and the list's current row
    // is moved to the playing row.
    QCOMPARE(player->played, QStringList{played});
    QCOMPARE(form->windowTitle(), played);
    QCOMPARE(form->listTag(), tag);
    QCOMPARE(form->list()->currentIndex().row(), form->playlist()->playingRow());
    // Nothing of it reached the list as typed text.
    QCOMPARE(form->list()->selectionModel()->selectedRows().size(), 1);
}

void TestWindowKeys::spacePausesFromTheList()
{
    start("/m/a.mp3\r\n/m/b.mp3\r\n");
    QListView *list = form->list();
    // Nothing plays: Space does nothing, and the selection stays.
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(player->played.isEmpty());
    QVERIFY(!player->isPaused());

    // Once the sequencer has started playback, each Space toggles pause without starting another
    // play, so played still holds one entry.
    form->sequencer().start();
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(player->isPaused());
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(!player->isPaused());
    QCOMPARE(player->played.size(), 1);
}

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
