#include "playbacksequencer.h"

#include "playlistmodel.h"

#include <QItemSelectionModel>

PlaybackSequencer::PlaybackSequencer(PlaylistModel &model, QItemSelectionModel &selection, Output &output)
    : model(model)
    , selection(selection)
    , output(output)
{
    failureWait.setSingleShot(true);
    failureWait.setInterval(FailureWait);
    connect(&failureWait, &QTimer::timeout, this, [this] { goOnAfterFailure(); });
}

void PlaybackSequencer::setMode(PlayMode mode)
{
    if (mode == playMode)
        return;
    playMode = mode;
    // A round of 随机 starts from what plays now, which counts as played.
    if (mode == PlayMode::Shuffle)
        round.reset(model.playingRow() >= 0 ? model.playingRow() : currentIndex());
    else
        round.clear();
    refreshUpcoming();
    emit modeChanged(mode);
}

int PlaybackSequencer::followingIndex(int current)
{
    const int count = model.rowCount();
    switch (playMode) {
    case PlayMode::InOrder:
        return nextIndex(current, count);
    case PlayMode::RepeatOne:
        // With no entry current (it was removed), as 顺序: the first.
        return current >= 0 && current < count ? current : nextIndex(current, count);
    case PlayMode::Shuffle:
        return round.after(current);
    case PlayMode::StopAfter:
        return -1;
    }
    return -1;
}

int PlaybackSequencer::forwardIndex(int current)
{
    return playMode == PlayMode::Shuffle ? round.after(current) : nextIndex(current, model.rowCount());
}

int PlaybackSequencer::backwardIndex(int current)
{
    return playMode == PlayMode::Shuffle ? round.before(current) : previousIndex(current, model.rowCount());
}

int PlaybackSequencer::currentIndex() const
{
    const QModelIndex current = selection.currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString PlaybackSequencer::currentText() const
{
    return model.entry(currentIndex());
}

void PlaybackSequencer::setCurrentIndex(int index)
{
    // As a click does: the entry becomes current and the only one highlighted.
    selection.setCurrentIndex(model.index(index), QItemSelectionModel::ClearAndSelect);
}

// Plays the current entry. The caption is read from the list again after the source
// is set: an end of stream raised inside setSource() may have moved on already.
void PlaybackSequencer::pp()
{
    if (playMode == PlayMode::Shuffle)
        round.started(currentIndex(), model.playingRow(), going == Going::Backward);
    model.setPlayingRow(currentIndex());
    output.setSource(currentText());
    output.setCaption(currentText());
    output.play();
    refreshUpcoming();
}

void PlaybackSequencer::refreshUpcoming()
{
    // The same rule as endOfStream() (whether anything plays is the player's business).
    output.setUpcoming(model.entry(followingIndex(currentIndex())));
}

void PlaybackSequencer::listDoubleClicked()
{
    endFailureRun();
    startCurrent(Going::User);
}

void PlaybackSequencer::startCurrent(Going from)
{
    going = from;
    const int a = currentIndex();
    // The Tag holds "0" or an index written below, compared as a number ("10" > "9").
    if (Tag.toDouble() >= a)
        skipnext = -1;
    else
        Tag = QString::number(a);

    // skipnext swallows one end of stream that a player raises while it is still inside
    // setSource() or play(), i.e. the end of the stream being replaced. The libmpv player
    // never does that: it delivers its events from the event loop, never inside one of
    // its own calls, so with it the flag is set and cleared here without ever firing and
    // the entry clicked always plays. A start that raised the Tag leaves the flag at 0,
    // and such an early end of stream advances at once (pp runs again, nested).
    pp();
    skipnext = 0;
}

void PlaybackSequencer::endOfStream()
{
    if (skipnext != 0) {
        skipnext = 0;
        return;
    }

    // The stream played to its end.
    endFailureRun();
    if (playMode == PlayMode::StopAfter) {
        // Playing stops; the entry after it is current, so that Enter or play goes on
        // from there.
        const int next = nextIndex(currentIndex(), model.rowCount());
        stop();
        if (next >= 0)
            setCurrentIndex(next);
        return;
    }
    const int next = followingIndex(currentIndex());
    if (next < 0)
        return;
    going = Going::Forward;
    setCurrentIndex(next);
    pp();
}

void PlaybackSequencer::sourceFailed()
{
    if (going != Going::Forward && going != Going::Backward)
        return; // started by the user, or stopped: it stays so, the message says why
    if (++failuresInRow >= model.rowCount()) {
        // A whole round has failed: going on would only fail again.
        stop();
        output.showMessage(allFailedMessage());
        return;
    }
    failureWait.start();
}

void PlaybackSequencer::sourceLoaded()
{
    failuresInRow = 0;
}

void PlaybackSequencer::goOnAfterFailure()
{
    // The list's current entry read afresh, as at an end of stream: a click meanwhile
    // moves where the round goes on from.
    const int index = going == Going::Backward ? backwardIndex(currentIndex()) : forwardIndex(currentIndex());
    if (index < 0)
        return;
    setCurrentIndex(index);
    pp();
}

void PlaybackSequencer::endFailureRun()
{
    failureWait.stop();
    failuresInRow = 0;
}

int PlaybackSequencer::nextIndex(int current, int count)
{
    if (count <= 0)
        return -1;
    // On the last entry wrap to 0; with no current entry (-1) this gives 0 as well.
    return current < count - 1 ? current + 1 : 0;
}

int PlaybackSequencer::previousIndex(int current, int count)
{
    if (count <= 0)
        return -1;
    // On the first entry, or with none current, wrap to the last.
    return current > 0 && current < count ? current - 1 : count - 1;
}

void PlaybackSequencer::next()
{
    const int index = forwardIndex(currentIndex());
    if (index < 0)
        return;
    endFailureRun();
    setCurrentIndex(index);
    startCurrent(Going::Forward);
}

void PlaybackSequencer::previous()
{
    const int index = backwardIndex(currentIndex());
    if (index < 0)
        return;
    endFailureRun();
    setCurrentIndex(index);
    startCurrent(Going::Backward);
}

void PlaybackSequencer::start()
{
    if (model.rowCount() == 0)
        return;
    if (model.lastPlayedRow() >= 0)
        setCurrentIndex(model.lastPlayedRow());
    else if (currentIndex() < 0)
        setCurrentIndex(0);
    listDoubleClicked();
}

void PlaybackSequencer::stop()
{
    endFailureRun();
    going = Going::Nowhere;
    model.setPlayingRow(-1);
    output.stop();
}

PlaybackSequencer::Round::Round(const PlaylistModel &model)
    : model(model)
{
}

void PlaybackSequencer::Round::reset(int row)
{
    clear();
    if (row >= 0 && row < model.rowCount())
        played.append(model.index(row));
}

void PlaybackSequencer::Round::clear()
{
    played.clear();
    ahead = QPersistentModelIndex();
    aheadBeginsRound = false;
}

int PlaybackSequencer::Round::positionOf(int row)
{
    played.removeIf([](const QPersistentModelIndex &index) { return !index.isValid(); });
    for (qsizetype i = 0; i < played.size(); ++i) {
        if (played.at(i).row() == row)
            return int(i);
    }
    return -1;
}

int PlaybackSequencer::Round::draw(int excluded, bool *newRound)
{
    const int count = model.rowCount();
    QList<bool> taken(count, false);
    for (const QPersistentModelIndex &index : std::as_const(played)) {
        if (index.isValid())
            taken[index.row()] = true;
    }
    if (excluded >= 0 && excluded < count)
        taken[excluded] = true;
    QList<int> candidates;
    for (int row = 0; row < count; ++row) {
        if (!taken.at(row))
            candidates.append(row);
    }
    *newRound = candidates.isEmpty();
    if (*newRound) {
        // Every entry has played: the next round, starting with any entry but the one
        // that just played (that one alone in a list of one).
        for (int row = 0; row < count; ++row) {
            if (row != excluded || count == 1)
                candidates.append(row);
        }
    }
    return candidates.at(int(random.bounded(quint32(candidates.size()))));
}

int PlaybackSequencer::Round::after(int row)
{
    if (model.rowCount() <= 0)
        return -1;
    const int at = positionOf(row);
    if (at >= 0 && at + 1 < played.size())
        return played.at(at + 1).row(); // back where Previous went from
    // The one drawn before, as long as it is still to come.
    if (ahead.isValid() && ahead.row() != row && (aheadBeginsRound || positionOf(ahead.row()) < 0))
        return ahead.row();
    const int drawn = draw(row, &aheadBeginsRound);
    ahead = model.index(drawn);
    return drawn;
}

int PlaybackSequencer::Round::before(int row)
{
    if (model.rowCount() <= 0)
        return -1;
    const int at = positionOf(row);
    if (at > 0)
        return played.at(at - 1).row();
    // Nothing earlier in the round: one not played yet, which goes in front of it.
    bool newRound = false;
    return draw(row, &newRound);
}

void PlaybackSequencer::Round::started(int row, int from, bool backwards)
{
    if (row < 0 || row >= model.rowCount())
        return;
    const bool beginsRound = aheadBeginsRound && ahead.isValid() && ahead.row() == row;
    if (ahead.isValid() && ahead.row() == row) {
        ahead = QPersistentModelIndex();
        aheadBeginsRound = false;
    }
    if (beginsRound) {
        played = {model.index(row)};
        return;
    }
    if (positionOf(row) >= 0)
        return; // played in this round already: the round goes on from there
    const int at = positionOf(from);
    if (at < 0)
        played.append(model.index(row));
    else
        played.insert(backwards ? at : at + 1, model.index(row));
}
