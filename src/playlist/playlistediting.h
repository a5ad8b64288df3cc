// The menu commands that change the playlist, apart from the widgets that trigger them.
#pragma once

class PlaylistModel;
class QItemSelectionModel;

namespace PlaylistEditing {

// 删除: removes every selected entry; the others keep their order. The current entry
// and everything else stay as the list's own removal leaves them.
void removeSelected(PlaylistModel &model, QItemSelectionModel &selection);

} // namespace PlaylistEditing
