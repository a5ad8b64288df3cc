// The rule that decides what plays, over the real list model and selection model and
// the player's test double, which can end a stream from inside setSource() or play().
#include "fakeplayer.h"
#include "playbacksequencer.h"
#include "playlistediting.h"
#include "playlistmodel.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// Forwards to the player double and records the caption and the skip flag as the
// player saw them.
class RecordingOutput : public PlaybackSequencer::Output
{
public:
    explicit RecordingOutput(FakePlayer &player) : player(player) {}
    void setSource(const QString &source) override
    {
        sources.append(source);
        skipDuringStart.append(sequencer->skippingNextEnd());
        player.setSource(source);
    }
    void setCaption(const QString &text) override { caption = text; }
    void play() override { player.play(); }
    void stop() override { player.stop(); }
    void setUpcoming(const QString &source) override { upcoming = source; }
    void showMessage(const QString &text) override { player.showMessage(text); }

    FakePlayer &player;
    const PlaybackSequencer *sequencer = nullptr;
    QStringList sources;
    QList<bool> skipDuringStart;
    QString caption = QStringLiteral("Tavrin");
    QString upcoming;
};

// The list with its entries and current entry (-1: none), the player's double behind a
// recording output, and the sequencer between them; the double's end of stream and
// failures reach the sequencer, which waits only a moment after a failure.
struct Fixture
{
    explicit Fixture(const QStringList &entries, int current = -1)
    {
        model.append(entries);
        if (current >= 0)
            selection.setCurrentIndex(model.index(current), QItemSelectionModel::ClearAndSelect);
        output.sequencer = &sequencer;
        QObject::connect(&player, &Player::endOfStream, &player, [this] { sequencer.endOfStream(); });
        QObject::connect(&player, &Player::sourceFailed, &player, [this] { sequencer.sourceFailed(); });
        sequencer.setFailureWait(ShortWait);
    }

    static constexpr std::chrono::milliseconds ShortWait{20};

    PlaylistModel model;
    QItemSelectionModel selection{&model};
    FakePlayer player;
    RecordingOutput output{player};
    PlaybackSequencer sequencer{model, selection, output};
};

// Entries "e0", "e1", ... of a list of `count`.
QStringList numberedEntries(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries.append(QStringLiteral("e%1").arg(i));
    return entries;
}

enum class Action { DoubleClick, EndOfStream };

// What reaches an entry, or what the user does while the round waits after a failure.
enum class Step { DoubleClick, EndOfStream, Next, Previous, Start, Stop };

void take(Step step, PlaybackSequencer &sequencer, FakePlayer &player)
{
    switch (step) {
    case Step::DoubleClick: sequencer.listDoubleClicked(); break;
    case Step::EndOfStream: player.finishStream(); break;
    case Step::Next: sequencer.next(); break;
    case Step::Previous: sequencer.previous(); break;
    case Step::Start: sequencer.start(); break;
    case Step::Stop: sequencer.stop(); break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(FakePlayer::RaiseInside)

class TestPlaybackSequencer : public QObject
{
    Q_OBJECT
private slots:
    void sequencing_data();
    void sequencing();
    void playsThroughAndWrapsForAsLongAsItRuns();
    void swallowedEndDoesNotSwallowTheNext();
    void mediaControls_data();
    void mediaControls();
    void playingMarkFollowsItsEntry();
    void upcomingIsWhatTheEndStarts_data();
    void upcomingIsWhatTheEndStarts();
    void unplayableEntry_data();
    void unplayableEntry();
    void wholeRoundOfFailuresStops_data();
    void wholeRoundOfFailuresStops();
    void failuresCountOnlyInARow();
    void userActionEndsTheWait_data();
    void userActionEndsTheWait();
    void playModes_data();
    void playModes();
    void modeChangeRetellsWhatComesNext();
    void shufflePlaysEachEntryOnceARound();
    void shuffleRoundSurvivesEdits_data();
    void shuffleRoundSurvivesEdits();
    void shufflePreviousRetracesTheRound();
};

void TestPlaybackSequencer::sequencing_data()
{
    QTest::addColumn<int>("entryCount"); // entries "e0", "e1", ...
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<FakePlayer::RaiseInside>("raiseInside");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<QList<bool>>("skipDuringStart");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QString>("tagAfter");

    using R = FakePlayer::RaiseInside;
    const auto dbl = Action::DoubleClick;
    const auto eos = Action::EndOfStream;
    using L = QStringList;
    using B = QList<bool>;

    // Double-click starts: Tag and skipnext.
    QTest::addRow("entry 0 after load: skip set, Tag kept")
        << 4 << 0 << "0" << R::Nowhere << dbl << L{"e0"} << L{"e0"} << B{true} << "e0" << 0 << "0";
    QTest::addRow("entry 3 above Tag: Tag raised, no skip")
        << 4 << 3 << "0" << R::Nowhere << dbl << L{"e3"} << L{"e3"} << B{false} << "e3" << 3 << "3";
    QTest::addRow("entry 2 below Tag 3: skip, Tag kept")
        << 4 << 2 << "3" << R::Nowhere << dbl << L{"e2"} << L{"e2"} << B{true} << "e2" << 2 << "3";
    QTest::addRow("entry equal to Tag: skip")
        << 4 << 3 << "3" << R::Nowhere << dbl << L{"e3"} << L{"e3"} << B{true} << "e3" << 3 << "3";
    QTest::addRow("Tag compared as a number, not text: 10 >= 9")
        << 12 << 9 << "10" << R::Nowhere << dbl << L{"e9"} << L{"e9"} << B{true} << "e9" << 9 << "10";
    QTest::addRow("Tag compared as a number, not text: 9 < 10")
        << 12 << 10 << "9" << R::Nowhere << dbl << L{"e10"} << L{"e10"} << B{false} << "e10" << 10 << "10";
    QTest::addRow("empty list: empty source and caption, skip since 0 >= -1")
        << 0 << -1 << "0" << R::Nowhere << dbl << L{""} << L{""} << B{true} << "" << -1 << "0";
    QTest::addRow("no current entry: empty source and caption")
        << 3 << -1 << "2" << R::Nowhere << dbl << L{""} << L{""} << B{true} << "" << -1 << "2";

    // End of stream: advance, wrap.
    QTest::addRow("end of stream plays the next entry")
        << 4 << 1 << "0" << R::Nowhere << eos << L{"e2"} << L{"e2"} << B{false} << "e2" << 2 << "0";
    QTest::addRow("end of stream on the last entry wraps to 0")
        << 4 << 3 << "3" << R::Nowhere << eos << L{"e0"} << L{"e0"} << B{false} << "e0" << 0 << "3";
    QTest::addRow("single entry wraps to itself")
        << 1 << 0 << "0" << R::Nowhere << eos << L{"e0"} << L{"e0"} << B{false} << "e0" << 0 << "0";
    QTest::addRow("no current entry continues with 0")
        << 3 << -1 << "0" << R::Nowhere << eos << L{"e0"} << L{"e0"} << B{false} << "e0" << 0 << "0";
    QTest::addRow("empty list: nothing changes")
        << 0 << -1 << "0" << R::Nowhere << eos << L{} << L{} << B{} << "Tavrin" << -1 << "0";

    // End of stream raised while a double-click start is inside the player.
    QTest::addRow("skip start, end inside setSource: swallowed")
        << 4 << 0 << "0" << R::SetSource << dbl << L{"e0"} << L{"e0"} << B{true} << "e0" << 0 << "0";
    QTest::addRow("skip start, end inside play: swallowed")
        << 4 << 2 << "3" << R::Play << dbl << L{"e2"} << L{"e2"} << B{true} << "e2" << 2 << "3";
    // With the Tag raised nothing is swallowed: pp runs again nested, and the outer pp
    // reads the caption afresh (the next entry) and plays the source now set.
    QTest::addRow("raising start, end inside setSource: nested advance")
        << 4 << 1 << "0" << R::SetSource << dbl << L{"e1", "e2"} << L{"e2", "e2"} << B{false, false} << "e2" << 2
        << "1";
    QTest::addRow("raising start, end inside play: nested advance")
        << 4 << 1 << "0" << R::Play << dbl << L{"e1", "e2"} << L{"e1", "e2"} << B{false, false} << "e2" << 2 << "1";
    QTest::addRow("raising start on the last entry, end inside play: wraps")
        << 3 << 2 << "0" << R::Play << dbl << L{"e2", "e0"} << L{"e2", "e0"} << B{false, false} << "e0" << 0 << "2";
    // An end raised inside an advance is not a double-click start: it advances again.
    QTest::addRow("end inside play of an advance: advances again")
        << 4 << 0 << "0" << R::Play << eos << L{"e1", "e2"} << L{"e1", "e2"} << B{false, false} << "e2" << 2 << "0";
}

void TestPlaybackSequencer::sequencing()
{
    QFETCH(int, entryCount);
    QFETCH(int, current);
    QFETCH(QString, tag);
    QFETCH(FakePlayer::RaiseInside, raiseInside);
    QFETCH(Action, action);

    Fixture f(numberedEntries(entryCount), current);
    auto &[model, selection, player, output, sequencer] = f;
    sequencer.setTag(tag);

    player.raiseOnceInside(raiseInside);
    if (action == Action::DoubleClick)
        sequencer.listDoubleClicked();
    else
        player.finishStream();

    QTEST(output.sources, "sources");
    QTEST(player.played, "played");
    QTEST(output.skipDuringStart, "skipDuringStart");
    QTEST(output.caption, "caption");
    QTEST(selection.currentIndex().isValid() ? selection.currentIndex().row() : -1, "currentAfter");
    QTEST(sequencer.tag(), "tagAfter");
    QVERIFY(!sequencer.skippingNextEnd());
    // The entry moved to is the only one highlighted.
    QFETCH(int, currentAfter);
    if (currentAfter >= 0)
        QCOMPARE(selection.selectedIndexes(), QModelIndexList{model.index(currentAfter)});
}

void TestPlaybackSequencer::playsThroughAndWrapsForAsLongAsItRuns()
{
    Fixture f({"/m/a.mp3", "http://h/b", "/m/c d.ogg"});
    auto &[model, selection, player, output, sequencer] = f;

    selection.setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
    sequencer.listDoubleClicked();
    for (int i = 0; i < 7; ++i)
        player.finishStream();
    QCOMPARE(player.played, (QStringList{"http://h/b", "/m/c d.ogg", "/m/a.mp3", "http://h/b", "/m/c d.ogg",
                                          "/m/a.mp3", "http://h/b", "/m/c d.ogg"}));
    QCOMPARE(output.caption, QStringLiteral("/m/c d.ogg"));
    QCOMPARE(sequencer.tag(), QStringLiteral("1"));

    // Entries removed while playing: the index is read afresh at each end.
    model.removeRows(0, 1); // current entry "/m/c d.ogg" is now the last, index 1
    player.finishStream();
    QCOMPARE(player.played.last(), QStringLiteral("http://h/b"));
}

void TestPlaybackSequencer::swallowedEndDoesNotSwallowTheNext()
{
    Fixture f({"a", "b"}, 0);
    auto &[model, selection, player, output, sequencer] = f;

    // A start that did not raise the Tag, with the double ending the old stream inside
    // setSource(): that end is swallowed, the natural end of "a" then advances.
    player.raiseOnceInside(FakePlayer::RaiseInside::SetSource);
    sequencer.listDoubleClicked();
    QCOMPARE(player.played, QStringList{"a"});
    player.finishStream();
    QCOMPARE(player.played, (QStringList{"a", "b"}));
    // And a start with nothing raised inside leaves no flag behind either.
    sequencer.listDoubleClicked(); // "b" is current, Tag "0" < 1: raised
    sequencer.listDoubleClicked(); // again, now Tag "1" >= 1: skip for the start only
    player.finishStream();
    QCOMPARE(player.played, (QStringList{"a", "b", "b", "b", "a"}));
}

enum class Control { Next, Previous, Start };
Q_DECLARE_METATYPE(Control)

void TestPlaybackSequencer::mediaControls_data()
{
    QTest::addColumn<int>("entryCount"); // entries "e0", "e1", ...
    QTest::addColumn<int>("current");
    QTest::addColumn<Control>("control");
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<QString>("tagAfter");

    using L = QStringList;
    const auto next = Control::Next;
    const auto previous = Control::Previous;
    const auto start = Control::Start;
    QTest::addRow("next from the middle") << 3 << 1 << next << L{"e2"} << 2 << "2";
    QTest::addRow("next on the last wraps to the first") << 3 << 2 << next << L{"e0"} << 0 << "0";
    QTest::addRow("next with none current: the first") << 3 << -1 << next << L{"e0"} << 0 << "0";
    QTest::addRow("previous from the middle") << 3 << 2 << previous << L{"e1"} << 1 << "1";
    QTest::addRow("previous on the first wraps to the last") << 3 << 0 << previous << L{"e2"} << 2 << "2";
    QTest::addRow("previous with none current: the last") << 3 << -1 << previous << L{"e2"} << 2 << "2";
    QTest::addRow("previous on the only entry: itself") << 1 << 0 << previous << L{"e0"} << 0 << "0";
    QTest::addRow("start: the current entry") << 3 << 1 << start << L{"e1"} << 1 << "1";
    QTest::addRow("start with none current: the first") << 3 << -1 << start << L{"e0"} << 0 << "0";
    QTest::addRow("next on an empty list: nothing") << 0 << -1 << next << L{} << -1 << "0";
    QTest::addRow("previous on an empty list: nothing") << 0 << -1 << previous << L{} << -1 << "0";
    QTest::addRow("start on an empty list: nothing") << 0 << -1 << start << L{} << -1 << "0";
}

// The desktop's next, previous and play: the entry moved to becomes current and starts
// as a double-click on it would (the same Tag rule), and is marked as playing.
void TestPlaybackSequencer::mediaControls()
{
    QFETCH(int, entryCount);
    QFETCH(int, current);
    QFETCH(Control, control);
    QFETCH(int, currentAfter);

    Fixture f(numberedEntries(entryCount), current);
    auto &[model, selection, player, output, sequencer] = f;

    switch (control) {
    case Control::Next: sequencer.next(); break;
    case Control::Previous: sequencer.previous(); break;
    case Control::Start: sequencer.start(); break;
    }

    QTEST(player.played, "played");
    QTEST(selection.currentIndex().isValid() ? selection.currentIndex().row() : -1, "currentAfter");
    QTEST(sequencer.tag(), "tagAfter");
    QCOMPARE(model.playingRow(), currentAfter);
    if (currentAfter >= 0) {
        QCOMPARE(selection.selectedIndexes(), QModelIndexList{model.index(currentAfter)});
        QCOMPARE(output.caption, QStringLiteral("e%1").arg(currentAfter));
    }
}

// The mark is the entry handed to the player, not the selection: it stays when the
// selection moves, follows its entry when rows above it go, and goes with it.
void TestPlaybackSequencer::playingMarkFollowsItsEntry()
{
    Fixture f({"a", "b", "c", "d", "e"});
    auto &[model, selection, player, output, sequencer] = f;
    const auto marked = [&model = f.model] {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.data(model.index(row), PlaylistModel::PlayingRole).toBool())
                rows.append(model.entry(row));
        }
        return rows;
    };
    QCOMPARE(marked(), QStringList{});

    selection.setCurrentIndex(model.index(3), QItemSelectionModel::ClearAndSelect);
    sequencer.listDoubleClicked();
    QCOMPARE(marked(), QStringList{"d"});
    selection.setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(marked(), QStringList{"d"});

    // 删除 of "a" and "b", above it.
    selection.select(model.index(1), QItemSelectionModel::Select);
    PlaylistEditing::removeSelected(model, selection);
    QCOMPARE(model.entries(), (QStringList{"c", "d", "e"}));
    QCOMPARE(model.playingRow(), 1);
    QCOMPARE(marked(), QStringList{"d"});

    // Its end moves the mark with what plays (from the current entry, "c").
    player.finishStream();
    QCOMPARE(player.played.last(), QStringLiteral("d"));
    player.finishStream();
    QCOMPARE(marked(), QStringList{"e"});

    // 删除 of the entry playing: no mark.
    selection.setCurrentIndex(model.index(2), QItemSelectionModel::ClearAndSelect);
    PlaylistEditing::removeSelected(model, selection);
    QCOMPARE(marked(), QStringList{});
    QCOMPARE(model.playingRow(), -1);

    // Stopped from the desktop: no mark either.
    sequencer.start();
    QCOMPARE(marked(), QStringList{"d"});
    sequencer.stop();
    QCOMPARE(marked(), QStringList{});
    QCOMPARE(player.stopCalls, 1);
}

QTEST_MAIN(TestPlaybackSequencer)
#include "tst_playbacksequencer.moc"

enum class Change { None, SelectLast, RemoveNext, RemoveAll, Append };
Q_DECLARE_METATYPE(Change)

// What the sequencer tells the player to prepare is what its end of stream then starts,
// whatever happened to the list in between.
void TestPlaybackSequencer::upcomingIsWhatTheEndStarts_data()
{
    QTest::addColumn<int>("started");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("upcoming");

    QTest::addRow("the next entry") << 1 << Change::None << "e2";
    QTest::addRow("after the last, the first") << 3 << Change::None << "e0";
    QTest::addRow("another entry made current") << 1 << Change::SelectLast << "e0";
    QTest::addRow("the next entry removed") << 1 << Change::RemoveNext << "e3";
    QTest::addRow("an entry appended after the last") << 3 << Change::Append << "e4";
    QTest::addRow("every entry removed: nothing") << 1 << Change::RemoveAll << "";
}

void TestPlaybackSequencer::upcomingIsWhatTheEndStarts()
{
    QFETCH(int, started);
    QFETCH(Change, change);
    QFETCH(QString, upcoming);

    Fixture f(numberedEntries(4), started);
    auto &[model, selection, player, output, sequencer] = f;
    sequencer.listDoubleClicked();

    switch (change) {
    case Change::None:
        break;
    case Change::SelectLast:
        selection.setCurrentIndex(model.index(3), QItemSelectionModel::ClearAndSelect);
        break;
    case Change::RemoveNext:
        model.removeRows(started + 1, 1);
        break;
    case Change::RemoveAll:
        model.removeRows(0, model.rowCount());
        break;
    case Change::Append:
        model.append(QStringList{"e4"});
        break;
    }
    sequencer.refreshUpcoming();
    QCOMPARE(output.upcoming, upcoming);

    const qsizetype before = player.played.size();
    sequencer.endOfStream();
    QCOMPARE(player.played.size() > before ? player.played.last() : QString(), upcoming);
}

void TestPlaybackSequencer::unplayableEntry_data()
{
    QTest::addColumn<QStringList>("entries"); // those starting with "bad" cannot play
    QTest::addColumn<int>("current");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<QString>("tagAfter");

    using L = QStringList;
    const L goodBadGood{"good0", "bad1", "good2"};
    // Reached by the round itself: the message shows a while, then the round goes on,
    // the way it was going, with the Tag as it was.
    QTest::addRow("end of stream onto it: the one after plays")
        << goodBadGood << 0 << Step::EndOfStream << L{"bad1", "good2"} << "0";
    QTest::addRow("two in a row: both passed, wrapping")
        << L{"good0", "bad1", "bad2"} << 0 << Step::EndOfStream << L{"bad1", "bad2", "good0"} << "0";
    QTest::addRow("next onto it: the one after plays")
        << goodBadGood << 0 << Step::Next << L{"bad1", "good2"} << "1";
    QTest::addRow("previous onto it: the one before plays")
        << goodBadGood << 2 << Step::Previous << L{"bad1", "good0"} << "1";
    QTest::addRow("previous onto the first: wraps to the last")
        << L{"bad0", "good1", "good2"} << 1 << Step::Previous << L{"bad0", "good2"} << "0";
    // Started by the user from the list: it stays stopped, its message shown.
    QTest::addRow("double-click on it: stays stopped") << goodBadGood << 1 << Step::DoubleClick << L{"bad1"} << "1";
    QTest::addRow("play with nothing loaded: stays stopped") << goodBadGood << 1 << Step::Start << L{"bad1"} << "1";
}

void TestPlaybackSequencer::unplayableEntry()
{
    QFETCH(QStringList, entries);
    QFETCH(int, current);
    QFETCH(Step, step);
    QFETCH(QStringList, played);

    Fixture f(entries, current);
    auto &[model, selection, player, output, sequencer] = f;
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1String("bad")))
            player.unplayable.append(entry);
    }
    QSignalSpy failed(&player, &Player::sourceFailed);
    const qsizetype failures = std::count_if(played.cbegin(), played.cend(),
                                             [](const QString &e) { return e.startsWith(QLatin1String("bad")); });

    take(step, sequencer, player);
    QTRY_COMPARE(player.played, played);
    QTRY_COMPARE(failed.size(), failures);
    // Nothing more is on its way: the last start played, or the round stopped there.
    QVERIFY(!sequencer.waitingAfterFailure());
    QCOMPARE(player.played, played);
    QTEST(sequencer.tag(), "tagAfter");
    QVERIFY(!output.skipDuringStart.mid(1).contains(true)); // the round's own starts
    QCOMPARE(model.playingRow(), entries.indexOf(played.last()));
    QCOMPARE(selection.currentIndex().row(), entries.indexOf(played.last()));
    QCOMPARE(output.caption, played.last());
    QCOMPARE(player.stopCalls, 0);
    QVERIFY(player.message.isEmpty());
}

void TestPlaybackSequencer::wholeRoundOfFailuresStops_data()
{
    QTest::addColumn<int>("entryCount"); // entries "e0", "e1", ..., none of which plays
    QTest::addColumn<int>("current");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QStringList>("played");

    using L = QStringList;
    QTest::addRow("next: each once, then stop") << 3 << 0 << Step::Next << L{"e1", "e2", "e0"};
    QTest::addRow("previous: each once, backwards") << 3 << 0 << Step::Previous << L{"e2", "e1", "e0"};
    QTest::addRow("end of stream: each once, the one that ended too")
        << 3 << 1 << Step::EndOfStream << L{"e2", "e0", "e1"};
    QTest::addRow("the only entry: once") << 1 << 0 << Step::EndOfStream << L{"e0"};
}

// Not a spin through the list for ever: as many failures in a row as there are entries
// stop the round, with one message, and nothing plays or is marked after it.
void TestPlaybackSequencer::wholeRoundOfFailuresStops()
{
    QFETCH(int, entryCount);
    QFETCH(int, current);
    QFETCH(Step, step);
    QFETCH(QStringList, played);

    Fixture f(numberedEntries(entryCount), current);
    auto &[model, selection, player, output, sequencer] = f;
    player.unplayable = numberedEntries(entryCount);
    take(step, sequencer, player);

    QTRY_COMPARE(player.message, PlaybackSequencer::allFailedMessage());
    QCOMPARE(player.played, played);
    QCOMPARE(player.stopCalls, 1);
    QCOMPARE(model.playingRow(), -1);
    QVERIFY(!sequencer.waitingAfterFailure());
    QTest::qWait(5 * Fixture::ShortWait.count());
    QCOMPARE(player.played, played);
}

// The count starts again once a stream plays: a list with one entry that cannot play
// goes round and round.
void TestPlaybackSequencer::failuresCountOnlyInARow()
{
    Fixture f({"good", "bad"}, 0);
    auto &[model, selection, player, output, sequencer] = f;
    player.unplayable = QStringList{"bad"};
    sequencer.listDoubleClicked();
    for (int round = 1; round <= 3; ++round) {
        player.finishStream(); // "good" played to its end
        QTRY_COMPARE(player.played.size(), 1 + 2 * round);
        QCOMPARE(player.played.mid(player.played.size() - 2), (QStringList{"bad", "good"}));
    }
    QVERIFY(player.message.isEmpty());
    QCOMPARE(player.stopCalls, 0);
}

void TestPlaybackSequencer::userActionEndsTheWait_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QStringList>("played"); // after "bad1" failed

    using L = QStringList;
    QTest::addRow("double-click") << Step::DoubleClick << L{"bad1", "good0"};
    QTest::addRow("next") << Step::Next << L{"bad1", "bad2"};
    QTest::addRow("previous") << Step::Previous << L{"bad1", "good0"};
    QTest::addRow("play") << Step::Start << L{"bad1", "bad1"};
    QTest::addRow("stop") << Step::Stop << L{"bad1"};
}

// While the message of an entry that cannot play shows, what the user does takes the
// place of going on by itself.
void TestPlaybackSequencer::userActionEndsTheWait()
{
    QFETCH(Step, step);
    QFETCH(QStringList, played);

    Fixture f({"good0", "bad1", "bad2", "good3"}, 0);
    auto &[model, selection, player, output, sequencer] = f;
    player.unplayable = QStringList{"bad1", "bad2"};
    sequencer.setFailureWait(std::chrono::milliseconds(100));
    player.finishStream();
    QTRY_VERIFY(sequencer.waitingAfterFailure());
    if (step == Step::DoubleClick)
        selection.setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);

    take(step, sequencer, player);
    QVERIFY(!sequencer.waitingAfterFailure());
    QCOMPARE(player.played, played);
    // Well past the wait: nothing went on by itself (after Next "bad2" waits in turn).
    QTest::qWait(150);
    QCOMPARE(player.played.mid(0, played.size()), played);
    if (step != Step::Next)
        QCOMPARE(player.played, played);
}

void TestPlaybackSequencer::playModes_data()
{
    QTest::addColumn<QStringList>("entries"); // those starting with "bad" cannot play
    QTest::addColumn<PlayMode>("mode");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<Step>>("steps"); // after a double-click on `current`
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<int>("currentAfter");
    QTest::addColumn<int>("playingAfter");
    QTest::addColumn<QString>("upcoming");
    QTest::addColumn<QString>("tagAfter");

    using L = QStringList;
    using S = QList<Step>;
    const L abc{"e0", "e1", "e2"};
    const auto eos = Step::EndOfStream;
    QTest::addRow("顺序: the end plays the next") << abc << PlayMode::InOrder << 1 << S{eos, eos} << L{"e1", "e2", "e0"}
                                                << 0 << 0 << "e1" << "1";
    QTest::addRow("单曲循环: the end plays the same entry again")
        << abc << PlayMode::RepeatOne << 1 << S{eos, eos} << L{"e1", "e1", "e1"} << 1 << 1 << "e1" << "1";
    QTest::addRow("单曲循环: Next goes on, and that entry repeats")
        << abc << PlayMode::RepeatOne << 1 << S{Step::Next, eos} << L{"e1", "e2", "e2"} << 2 << 2 << "e2" << "2";
    QTest::addRow("单曲循环: Previous on the first wraps, and that entry repeats")
        << abc << PlayMode::RepeatOne << 0 << S{Step::Previous, eos} << L{"e0", "e2", "e2"} << 2 << 2 << "e2" << "2";
    QTest::addRow("单曲循环: an entry that cannot play is passed as Next would")
        << L{"e0", "bad1", "e2"} << PlayMode::RepeatOne << 0 << S{Step::Next} << L{"e0", "bad1", "e2"} << 2 << 2
        << "e2" << "1";
    QTest::addRow("播完停止: the end stops, the next entry is current")
        << abc << PlayMode::StopAfter << 1 << S{eos} << L{"e1"} << 2 << -1 << "" << "1";
    QTest::addRow("播完停止: on the last, the first is current")
        << abc << PlayMode::StopAfter << 2 << S{eos} << L{"e2"} << 0 << -1 << "" << "2";
    QTest::addRow("播完停止: Next plays the next, which stops in turn")
        << abc << PlayMode::StopAfter << 0 << S{Step::Next, eos} << L{"e0", "e1"} << 2 << -1 << "" << "1";
    QTest::addRow("播完停止: play goes on from the entry after")
        << abc << PlayMode::StopAfter << 0 << S{eos, Step::Start} << L{"e0", "e1"} << 1 << 1 << "" << "1";
}

void TestPlaybackSequencer::playModes()
{
    QFETCH(QStringList, entries);
    QFETCH(PlayMode, mode);
    QFETCH(int, current);
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, played);

    Fixture f(entries, current);
    auto &[model, selection, player, output, sequencer] = f;
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1String("bad")))
            player.unplayable.append(entry);
    }
    sequencer.setMode(mode);
    QCOMPARE(sequencer.mode(), mode);
    sequencer.listDoubleClicked();
    for (const Step step : steps)
        take(step, sequencer, player);
    QTRY_COMPARE(player.played, played);
    QVERIFY(!sequencer.waitingAfterFailure());
    QTEST(selection.currentIndex().row(), "currentAfter");
    QTEST(model.playingRow(), "playingAfter");
    QTEST(output.upcoming, "upcoming");
    QTEST(sequencer.tag(), "tagAfter");
    QCOMPARE(player.isActive(), model.playingRow() >= 0);
}

void TestPlaybackSequencer::modeChangeRetellsWhatComesNext()
{
    Fixture f(numberedEntries(3), 1);
    auto &[model, selection, player, output, sequencer] = f;
    QSignalSpy changed(&sequencer, &PlaybackSequencer::modeChanged);
    sequencer.listDoubleClicked();
    QCOMPARE(output.upcoming, QStringLiteral("e2"));

    sequencer.setMode(PlayMode::StopAfter);
    QCOMPARE(output.upcoming, QString()); // nothing is handed ahead to play after it
    sequencer.setMode(PlayMode::RepeatOne);
    QCOMPARE(output.upcoming, QStringLiteral("e1"));
    sequencer.setMode(PlayMode::RepeatOne); // no change, no word
    sequencer.setMode(PlayMode::InOrder);
    QCOMPARE(output.upcoming, QStringLiteral("e2"));
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed.last().at(0).value<PlayMode>(), PlayMode::InOrder);
    QCOMPARE(player.played, QStringList{"e1"}); // a change of mode starts nothing
}

void TestPlaybackSequencer::shufflePlaysEachEntryOnceARound()
{
    constexpr int Count = 7;
    QSet<QStringList> orders;
    for (quint32 seed = 1; seed <= 20; ++seed) {
        Fixture f(numberedEntries(Count), 3);
        auto &[model, selection, player, output, sequencer] = f;
        sequencer.setShuffleSeed(seed);
        sequencer.setMode(PlayMode::Shuffle);
        sequencer.listDoubleClicked();
        // Three rounds; what the player is told comes next is what comes.
        for (int i = 1; i < 3 * Count; ++i) {
            const QString told = output.upcoming;
            player.finishStream();
            QCOMPARE(player.played.last(), told);
        }
        for (int round = 0; round < 3; ++round) {
            const QStringList these = player.played.mid(round * Count, Count);
            QCOMPARE(QSet<QString>(these.cbegin(), these.cend()).size(), Count);
        }
        // A new round never starts with the entry that ended the one before.
        QVERIFY(player.played.at(Count) != player.played.at(Count - 1));
        QVERIFY(player.played.at(2 * Count) != player.played.at(2 * Count - 1));
        orders.insert(player.played.mid(0, Count));
    }
    // A random order: not the list's, and not the same for every seed.
    QVERIFY(orders.size() > 10);
    QVERIFY(!orders.contains(QStringList{"e3", "e4", "e5", "e6", "e0", "e1", "e2"}));
}

enum class Edit { RemoveUnplayed, RemovePlayed, RemoveUpcoming, Append, MoveAll };
Q_DECLARE_METATYPE(Edit)

void TestPlaybackSequencer::shuffleRoundSurvivesEdits_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addRow("an entry not played yet removed: it never plays") << Edit::RemoveUnplayed;
    QTest::addRow("an entry played removed: the rest of the round as it was") << Edit::RemovePlayed;
    QTest::addRow("the entry told to come next removed: another comes") << Edit::RemoveUpcoming;
    QTest::addRow("an entry added: it plays in this round") << Edit::Append;
    QTest::addRow("the list reversed: nothing plays twice") << Edit::MoveAll;
}

void TestPlaybackSequencer::shuffleRoundSurvivesEdits()
{
    QFETCH(Edit, edit);
    for (quint32 seed = 1; seed <= 10; ++seed) {
        Fixture f(numberedEntries(6), 0);
        auto &[model, selection, player, output, sequencer] = f;
        sequencer.setShuffleSeed(seed);
        sequencer.setMode(PlayMode::Shuffle);
        sequencer.listDoubleClicked();
        player.finishStream();
        player.finishStream(); // three played
        const QStringList before = player.played;
        const QString upcomingBefore = output.upcoming;
        QString removed;
        QStringList rest = model.entries();
        switch (edit) {
        case Edit::RemoveUnplayed:
        case Edit::RemoveUpcoming: {
            // Not the one told to come next / that one.
            for (const QString &entry : model.entries()) {
                if (!before.contains(entry) && (entry == upcomingBefore) == (edit == Edit::RemoveUpcoming)) {
                    removed = entry;
                    break;
                }
            }
            model.removeEntries({int(model.entries().indexOf(removed))});
            break;
        }
        case Edit::RemovePlayed:
            removed = before.first();
            model.removeEntries({int(model.entries().indexOf(removed))});
            break;
        case Edit::Append:
            model.append(QStringLiteral("new"));
            break;
        case Edit::MoveAll:
            for (int row = 1; row < model.rowCount(); ++row)
                model.moveEntries({row}, 0);
            break;
        }
        sequencer.refreshUpcoming();
        if (edit == Edit::RemoveUnplayed || edit == Edit::RemovePlayed || edit == Edit::Append
            || edit == Edit::MoveAll)
            QCOMPARE(output.upcoming, upcomingBefore); // told once, and kept
        // The rest of the round: each entry still there and not played yet, once.
        QStringList toCome;
        for (const QString &entry : model.entries()) {
            if (!before.contains(entry))
                toCome.append(entry);
        }
        for (qsizetype i = 0; i < toCome.size(); ++i)
            player.finishStream();
        QStringList came = player.played.mid(before.size());
        std::sort(came.begin(), came.end());
        std::sort(toCome.begin(), toCome.end());
        QCOMPARE(came, toCome);
        QVERIFY(removed.isEmpty() || !player.played.mid(before.size()).contains(removed));
    }
}

void TestPlaybackSequencer::shufflePreviousRetracesTheRound()
{
    Fixture f(numberedEntries(8), 0);
    auto &[model, selection, player, output, sequencer] = f;
    sequencer.setShuffleSeed(7);
    sequencer.setMode(PlayMode::Shuffle);
    sequencer.listDoubleClicked();
    player.finishStream();
    player.finishStream();
    const QStringList round = player.played; // e0 and two drawn

    sequencer.previous();
    sequencer.previous();
    QCOMPARE(player.played.mid(3), (QStringList{round.at(1), round.at(0)}));
    sequencer.next();
    QCOMPARE(player.played.last(), round.at(1));
    QCOMPARE(output.upcoming, round.at(2)); // the round as it went, not a new draw
    sequencer.next();
    QCOMPARE(player.played.last(), round.at(2));
    sequencer.next();
    QVERIFY(!round.contains(player.played.last())); // then on to one not played yet
    // Before the first of the round: one not played yet, which comes before it.
    sequencer.previous();
    sequencer.previous();
    sequencer.previous();
    QCOMPARE(player.played.last(), round.at(0));
    sequencer.previous();
    const QString earlier = player.played.last();
    QVERIFY(!round.contains(earlier));
    sequencer.next();
    QCOMPARE(player.played.last(), round.at(0));
}
