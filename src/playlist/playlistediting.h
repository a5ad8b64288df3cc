// The menu commands that change the playlist, apart from the widgets that trigger them.
#pragma once

#include <QList>

class PlaylistModel;
class QItemSelectionModel;

namespace PlaylistEditing {

// 删除: removes every selected entry; the others keep their order. The current entry
// and everything else stay as the list's own removal leaves them.
void removeSelected(PlaylistModel &model, QItemSelectionModel &selection);

// Moves the entries `rows` (ascending) to stand above the entry at `before`, and keeps
// the order the sequencer goes on from: while an entry plays, it becomes the current
// entry again (the selection stays on the moved entries), so that what plays next is
// the entry now below the playing one. The Tag is an index and stays as it is.
void moveEntries(PlaylistModel &model, QItemSelectionModel &selection, const QList<int> &rows, int before);

// Ctrl+Up / Ctrl+Down: the selected entries one place up (`by` -1) or down (+1); nothing
// when they are at the top or the bottom already.
void moveSelected(PlaylistModel &model, QItemSelectionModel &selection, int by);

} // namespace PlaylistEditing
