#include "playbacksequencer.h"

#include "playlistmodel.h"

#include <QItemSelectionModel>

PlaybackSequencer::PlaybackSequencer(PlaylistModel &model, QItemSelectionModel &selection, Output &output)
    : model(model)
    , selection(selection)
    , output(output)
{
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
    output.setSource(currentText());
    output.setCaption(currentText());
    output.play();
}

void PlaybackSequencer::listDoubleClicked()
{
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

    const int count = model.rowCount();
    if (count == 0)
        return;
    // On the last entry wrap to 0; with no current entry (-1) this gives 0 as well.
    const int current = currentIndex();
    const int next = current < count - 1 ? current + 1 : 0;
    setCurrentIndex(next);
    pp();
}
