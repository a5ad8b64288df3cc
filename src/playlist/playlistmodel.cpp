#include "playlistmodel.h"

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(list.size() - gapLength);
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return at(index.row());
    return {};
}

bool PlaylistModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > list.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    list.remove(row, count);
    endRemoveRows();
    return true;
}

void PlaylistModel::append(const QString &entry)
{
    append(QStringList{entry});
}

void PlaylistModel::append(const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    const int first = int(list.size());
    beginInsertRows({}, first, first + int(entries.size()) - 1);
    list.append(entries);
    endInsertRows();
}

void PlaylistModel::removeEntries(const QList<int> &rows)
{
    // Removing run after run straight from the list would move the tail once per run,
    // which is quadratic when every other entry goes. Instead the removed entries pile up
    // in a gap that travels towards the end, and each kept entry moves once:
    //
    //   kept (final place) | gap (removed) | not yet visited
    //   0 ........ gapStart  ...  gapStart+gapLength ...... end
    //
    // Between the signals of each run the model shows exactly the entries not yet
    // removed, so views and selection see the same states as with one removal per run.
    const qsizetype total = list.size();
    qsizetype next = 0; // first entry of the list not yet visited
    qsizetype i = 0;
    while (i < rows.size()) {
        const qsizetype first = rows.at(i);
        qsizetype last = first;
        while (i + 1 < rows.size() && rows.at(i + 1) == last + 1)
            last = rows.at(++i);
        ++i;
        if (first < next || last >= total)
            continue; // not ascending, or out of range: nothing sensible to remove

        // Close up the kept entries before the run; the rows they show do not change.
        for (; next < first; ++next)
            list[gapStart++].swap(list[next]);
        gapLength = next - gapStart;

        beginRemoveRows({}, int(gapStart), int(gapStart + (last - first)));
        next = last + 1;
        gapLength = next - gapStart;
        endRemoveRows();
    }
    for (; next < total; ++next)
        list[gapStart++].swap(list[next]);
    list.resize(gapStart);
    gapStart = 0;
    gapLength = 0;
}
