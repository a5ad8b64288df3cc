#include "playlistediting.h"

#include "playlistmodel.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace PlaylistEditing {

void removeSelected(PlaylistModel &model, QItemSelectionModel &selection)
{
    QList<int> rows;
    for (const QItemSelectionRange &range : selection.selection()) {
        if (range.model() != &model || range.parent().isValid())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // Every selected entry goes, so the selection ends empty either way. Clearing it
    // first spares the selection model from splitting thousands of ranges at each
    // removal; the current entry is not touched by this.
    selection.clearSelection();
    model.removeEntries(rows);
}

} // namespace PlaylistEditing
