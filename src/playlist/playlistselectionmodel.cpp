#include "playlistselectionmodel.h"

void PlaylistSelectionModel::select(const QItemSelection &items, QItemSelectionModel::SelectionFlags command)
{
    // To report what changed, QItemSelectionModel splits every old range against every
    // new range they overlap: with every other one of 100,000 entries selected, Ctrl+A
    // took half a minute. A command that clears first ends in the same selection when the
    // clearing is done on its own beforehand, and then there is nothing old to split.
    // Views see the old selection go, then the new one come.
    if ((command & Clear) && (command & (Select | Deselect | Toggle)) && hasSelection())
        QItemSelectionModel::select(QItemSelection(), Clear);
    QItemSelectionModel::select(items, command);
}
