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
    QObject::connect(&failureWait, &QTimer::timeout, [this] { goOnAfterFailure(); });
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
    model.setPlayingRow(currentIndex());
    output.setSource(currentText());
    output.setCaption(currentText());
    output.play();
    refreshUpcoming();
}

void PlaybackSequencer::refreshUpcoming()
{
    // The same rule as endOfStream(): the entry after the current one, 0 after the last
    // (whether anything plays is the player's business).
    output.setUpcoming(model.entry(nextIndex(currentIndex(), model.rowCount())));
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
    const int next = nextIndex(currentIndex(), model.rowCount());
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
    const int count = model.rowCount();
    const int index = going == Going::Backward ? previousIndex(currentIndex(), count) : nextIndex(currentIndex(), count);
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
    const int index = nextIndex(currentIndex(), model.rowCount());
    if (index < 0)
        return;
    endFailureRun();
    setCurrentIndex(index);
    startCurrent(Going::Forward);
}

void PlaybackSequencer::previous()
{
    const int index = previousIndex(currentIndex(), model.rowCount());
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
