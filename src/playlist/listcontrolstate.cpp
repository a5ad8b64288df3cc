/*
 * Lets the sequencer count the playlist's entries through the model, read and move its current
 * entry through the view's selection model, and keep its Tag in a string owned elsewhere.
 */
#include "listcontrolstate.h"

#include "playlistmodel.h"

#include <QItemSelectionModel>

ListControlState::ListControlState(PlaylistModel *model, QItemSelectionModel *selection, QString *tag)
    : model(model)
    , selection(selection)
    , tagText(tag)
{
}

int ListControlState::count() const
{
    return model->rowCount();
}

int ListControlState::currentIndex() const
{
    const QModelIndex current = selection->currentIndex();
    // With no current entry, the selection's index is invalid, and that reads as -1.
    return current.isValid() ? current.row() : -1;
}

QString ListControlState::currentText() const
{
    return model->entry(currentIndex());
}

void ListControlState::setCurrentIndex(int index)
{
    // As a click does: the entry becomes current and the only one highlighted.
    selection->setCurrentIndex(model->index(index), QItemSelectionModel::ClearAndSelect);
}
