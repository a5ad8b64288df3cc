// Decides what plays: the entry the user starts from the list, and after each finished
// stream the next entry, wrapping to the first. Works on the list's model and selection
// model and a small output interface (player and window caption), so it runs without a
// display. It keeps the list's Tag and skipnext, and marks the entry it hands to the
// player in the model.
//
// An entry that cannot play does not end the music when the round reached it by itself
// (the end of a stream, Next, Previous): its message shows for a few seconds, then the
// round goes on past it the way it was going. Once as many starts in a row as the list
// has entries have failed, it stops with one message. An entry the user started from the
// list (double-click, Enter, the list's 播放) that fails stays stopped, its message shown.
//
// What follows the end of a stream, and where Next and Previous go, depend on the play
// mode (see PlayMode). Tag and skipnext mean the same in every mode: a start by the
// user (double-click, Enter, Next, Previous, play) raises the Tag or sets skipnext, and
// skipnext swallows one end of stream raised inside that start; the end of a stream
// never touches the Tag.
//
//   mode       end of stream              Next / Previous
//   顺序       the next entry, wrapping    the next / previous entry, wrapping
//   单曲循环   the current entry again     as 顺序 (the entry reached then repeats)
//   随机       the next of the round       the next / previous of the round
//   播完停止   stops; the next entry       as 顺序
//              becomes current
//
// An entry the round cannot play is passed the way Next or Previous would go.
#pragma once

#include "playmode.h"

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <chrono>

class PlaylistModel;
class QItemSelectionModel;

class PlaybackSequencer : public QObject
{
    Q_OBJECT
public:
    // Where a started entry goes: the player component and the main window's caption.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void setSource(const QString &source) = 0;
        virtual void setCaption(const QString &caption) = 0;
        virtual void play() = 0;
        virtual void stop() = 0;
        // The entry the end of the current stream would start, as the rule stands now
        // (empty: none). Told again whenever the answer may have changed; the player may
        // prepare it, so that the change at the end is seamless.
        virtual void setUpcoming(const QString &source) { Q_UNUSED(source); }
        // Shows `text` where the player shows why a source cannot play.
        virtual void showMessage(const QString &text) { Q_UNUSED(text); }
    };

    // How long the message of an entry that cannot play shows before the round goes on.
    static constexpr std::chrono::milliseconds FailureWait{3000};
    // Said once every entry of a round has failed and playing has stopped.
    static QString allFailedMessage() { return QStringLiteral("播放列表中的条目都无法播放，已停止。"); }

    // The list `l` as its model and its (only) selection model, whose current entry is
    // the list's current entry. None of them is owned; all must outlive the sequencer.
    PlaybackSequencer(PlaylistModel &model, QItemSelectionModel &selection, Output &output);

    // The play mode; 顺序 until set. A change re-tells the output what comes next.
    PlayMode mode() const { return playMode; }
    void setMode(PlayMode mode);
    // For tests: the random order of 随机 from a fixed seed (else a fresh one each run).
    void setShuffleSeed(quint32 seed) { round.seed(seed); }

    // The user started the current entry (double-click on the list, or Enter).
    void listDoubleClicked();
    // The player's end-of-stream notification; its result code is of no interest.
    void endOfStream();

    // The desktop's media controls. Next and previous move through the list and wrap
    // (through the round in 随机), and start that entry as a double-click on it would.
    void next();
    void previous();
    // Play with nothing loaded: the entry that played last in an earlier run while it is
    // marked, else the current entry, or the first when none is current, as a
    // double-click would start it; nothing on an empty list.
    void start();
    // Stop: the player stops and the entry is no longer marked as playing.
    void stop();

    // The player's word that the source last started cannot play (its message shows).
    // After a start by the round itself the round goes on once the wait is over; a
    // double-click, Next, Previous, play or stop meanwhile takes its place.
    void sourceFailed();
    // The player has opened the source last started: it plays, the failures in a row
    // are over.
    void sourceLoaded();
    // Whether the round waits to go on past an entry that cannot play.
    bool waitingAfterFailure() const { return failureWait.isActive(); }
    // For tests: a shorter wait than FailureWait.
    void setFailureWait(std::chrono::milliseconds wait) { failureWait.setInterval(wait); }

    // Tells the output what the end of the current stream would start now. Called after
    // each start, and by the window whenever the list or its current entry changes.
    void refreshUpcoming();

    // Where next and previous go from `current` (-1: none) in a list of `count`
    // entries, in list order: -1 on an empty list.
    static int nextIndex(int current, int count);
    static int previousIndex(int current, int count);

    bool skippingNextEnd() const { return skipnext != 0; }
    // The list's Tag: the remembered play index as decimal text, "0" at start.
    const QString &tag() const { return Tag; }
    void setTag(const QString &tag) { Tag = tag; }

signals:
    void modeChanged(PlayMode mode);

private:
    // The round of 随机: the entries played so far, in the order they played, each once.
    // They are held as persistent indexes, so that they follow their entries through
    // moves and leave when removed; what is added later is still to come. What follows
    // an entry is the next one of the round when the user went back (Previous), else
    // one drawn at random among those not played yet, and kept until it starts, so that
    // what the player is told comes next is what comes. Once every entry has played, a
    // new round begins with an entry other than the last one.
    //
    //   played:  [e4] [e0] [e2]      e2 playing; after(e2) draws from e1, e3
    //                   ^ Previous from e2 goes here, and Next from there back to e2
    class Round
    {
    public:
        explicit Round(const PlaylistModel &model);
        void seed(quint32 value) { random.seed(value); }
        // A round begins with `row` played (-1: none).
        void reset(int row);
        void clear();
        // What follows / precedes `row` in the round; -1 on an empty list.
        int after(int row);
        int before(int row);
        // `row` started, the round having come there from `from` (-1: elsewhere),
        // backwards when Previous brought it.
        void started(int row, int from, bool backwards);

    private:
        int positionOf(int row); // in `played`, -1 when not there; forgets removed entries
        // A row neither played nor `excluded`; when every one has played, any but `excluded`
        // (`*newRound` then set).
        int draw(int excluded, bool *newRound);

        const PlaylistModel &model;
        QList<QPersistentModelIndex> played;
        QPersistentModelIndex ahead; // drawn to follow, not started yet
        bool aheadBeginsRound = false; // `ahead` was drawn from a round that had ended
        QRandomGenerator random{QRandomGenerator::securelySeeded()};
    };

    // Where the last start came from, and so which way the round goes on should it fail.
    enum class Going { Nowhere, User, Forward, Backward };

    void pp();
    // The double-click's rule (Tag, skipnext), for a start coming from `going`.
    void startCurrent(Going going);
    // Past an entry that failed, after the wait: as an end of stream does, backwards
    // when Previous brought the round there.
    void goOnAfterFailure();
    // A stream played, or the user acted: no automatic step waits, and failures count
    // from 0 again.
    void endFailureRun();
    // What the end of a stream starts after `current` in the mode (-1: nothing), and
    // where Next and Previous go.
    int followingIndex(int current);
    int forwardIndex(int current);
    int backwardIndex(int current);
    int currentIndex() const;    // -1 when no entry is current
    QString currentText() const; // empty when no entry is current
    void setCurrentIndex(int index);

    PlaylistModel &model;
    QItemSelectionModel &selection;
    Output &output;
    QString Tag = QStringLiteral("0");
    // -1 while a start that did not raise the Tag is in progress, else 0.
    qint16 skipnext = 0;
    // Going on past an entry that failed is neither a double-click nor Next: the Tag
    // stays as it is, and skipnext stays 0 through the wait and the start that follows
    // it, so an end of stream raised inside that start advances at once, as after any
    // end of stream.
    Going going = Going::Nowhere;
    int failuresInRow = 0; // starts that failed since one played, or the user started one
    QTimer failureWait;    // single shot; then goOnAfterFailure()
    PlayMode playMode = PlayMode::InOrder;
    Round round{model};
};
