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

    // A removed current entry hands the current mark to the kept entry just before its
    // run of selected entries, or, for a run at the top, to the first kept entry after
    // it, so that the mark stays beside the place the entries left. Runs are maximal, so
    // both neighbours are kept:
    //
    //   kept [run with the current entry] kept    run at row 0: [run] kept
    //    ^ the new current                                             ^ the new current
    //
    // The removal below is one change, so that choice is made here, on the old rows.
    int current = -1;
    const QModelIndex currentIndex = selection.currentIndex();
    if (currentIndex.isValid() && currentIndex.model() == &model && !currentIndex.parent().isValid()) {
        current = currentIndex.row();
        auto at = std::lower_bound(rows.cbegin(), rows.cend(), current);
        if (at != rows.cend() && *at == current) {
            auto first = at;
            while (first != rows.cbegin() && *(first - 1) == *first - 1)
                --first;
            auto last = at;
            while (last + 1 != rows.cend() && *(last + 1) == *last + 1)
                ++last;
            if (*first > 0)
                current = *first - 1;
            else
                current = *last + 1 < model.rowCount() ? *last + 1 : -1;
        }
    }

    // Every selected entry goes, so the selection ends empty either way.
    selection.clearSelection();
    model.removeEntries(rows);

    if (current >= 0) {
        const int removedBefore = int(std::lower_bound(rows.cbegin(), rows.cend(), current) - rows.cbegin());
        selection.setCurrentIndex(model.index(current - removedBefore), QItemSelectionModel::NoUpdate);
    } else if (selection.currentIndex().isValid()) {
        selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

void moveEntries(PlaylistModel &model, QItemSelectionModel &selection, const QList<int> &rows, int before)
{
    model.moveEntries(rows, before);
    if (model.playingRow() >= 0)
        selection.setCurrentIndex(model.index(model.playingRow()), QItemSelectionModel::NoUpdate);
}

void moveSelected(PlaylistModel &model, QItemSelectionModel &selection, int by)
{
    QList<int> rows;
    for (const QModelIndex &index : selection.selectedRows())
        rows.append(index.row());
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    if (by < 0 && rows.first() > 0)
        moveEntries(model, selection, rows, rows.first() - 1);
    else if (by > 0 && rows.last() < model.rowCount() - 1)
        moveEntries(model, selection, rows, rows.last() + 2);
}

} // namespace PlaylistEditing
