#include "playlistmodel.h"

#include "elidedtext.h"

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(list.size());
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= list.size())
        return {};
    // A long entry is shown shortened: laying out megabytes of text would stall the window.
    if (role == Qt::DisplayRole)
        return elidedText(list.at(index.row()));
    if (role == PlayingRole)
        return playing.isValid() && playing.row() == index.row();
    if (role == LastPlayedRole)
        return lastPlayed.isValid() && lastPlayed.row() == index.row();
    // What screen readers say after the entry's text: the ▶ and ▷ marks are only drawn.
    if (role == Qt::AccessibleDescriptionRole) {
        if (playing.isValid() && playing.row() == index.row())
            return QStringLiteral("正在播放");
        if (lastPlayed.isValid() && lastPlayed.row() == index.row())
            return QStringLiteral("上次播放");
    }
    return {};
}

bool PlaylistModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > list.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    list.remove(row, count);
    if (!kept.isEmpty())
        kept.remove(row, count);
    endRemoveRows();
    emit entriesChanged();
    return true;
}

void PlaylistModel::append(const QString &entry)
{
    append(QStringList{entry});
}

void PlaylistModel::append(const QStringList &entries)
{
    append(entries, {});
}

void PlaylistModel::append(const QStringList &entries, const QList<QByteArray> &keptLines)
{
    if (entries.isEmpty())
        return;
    Q_ASSERT(keptLines.isEmpty() || keptLines.size() == entries.size());
    const int first = int(list.size());
    beginInsertRows({}, first, first + int(entries.size()) - 1);
    // The kept lines stay an empty list for as long as no entry has one.
    if (!keptLines.isEmpty() || !kept.isEmpty()) {
        kept.resize(list.size()); // one for each entry there is
        if (keptLines.isEmpty())
            kept.resize(list.size() + entries.size());
        else
            kept.append(keptLines);
    }
    if (list.isEmpty())
        list = entries; // shared, not copied: the playlist read at start-up
    else
        list.append(entries);
    endInsertRows();
    emit entriesChanged();
}

void PlaylistModel::removeEntries(const QList<int> &rows)
{
    if (rows.isEmpty())
        return;
    // Removing run after run costs each time as much as the persistent indexes the model
    // has ever had (Qt walks their whole table, which never shrinks), and a selection of
    // every other entry of 100,000 leaves a table of 100,000 behind: seconds of work. So
    // the removal is one change of layout, and persistent indexes are moved by hand.
    emit layoutAboutToBeChanged();

    // newRows[old row] = the row after removal, or -1 for a removed entry.
    QList<int> newRows(list.size(), -1);
    qsizetype keptRows = 0;
    qsizetype next = 0; // the next of `rows`
    for (qsizetype row = 0; row < list.size(); ++row) {
        if (next < rows.size() && rows.at(next) == row) {
            ++next;
            continue;
        }
        newRows[row] = int(keptRows);
        if (keptRows != row) {
            list[keptRows].swap(list[row]);
            if (!kept.isEmpty())
                kept[keptRows].swap(kept[row]);
        }
        ++keptRows;
    }
    list.resize(keptRows);
    if (!kept.isEmpty())
        kept.resize(keptRows);

    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        const int row = index.row();
        to.append(row >= 0 && row < newRows.size() && newRows.at(row) >= 0 ? createIndex(newRows.at(row), 0)
                                                                            : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged();
    emit entriesChanged();
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

void PlaylistModel::moveEntries(const QList<int> &rows, int before)
{
    if (rows.isEmpty() || before < 0 || before > list.size())
        return;
    // The new order: the others above `before`, the moved ones, the others from it on.
    QList<int> order; // order[new row] = old row
    order.reserve(list.size());
    QList<bool> moved(list.size(), false);
    for (const int row : rows)
        moved[row] = true;
    for (int row = 0; row < before; ++row)
        if (!moved.at(row))
            order.append(row);
    order.append(rows);
    for (int row = before; row < list.size(); ++row)
        if (!moved.at(row))
            order.append(row);
    bool unchanged = true;
    for (int row = 0; row < order.size() && unchanged; ++row)
        unchanged = order.at(row) == row;
    if (unchanged)
        return;

    emit layoutAboutToBeChanged();
    QStringList reordered;
    reordered.reserve(list.size());
    QList<QByteArray> keptReordered;
    keptReordered.reserve(kept.size());
    QList<int> newRows(list.size());
    for (int row = 0; row < order.size(); ++row) {
        reordered.append(list.at(order.at(row)));
        if (!kept.isEmpty())
            keptReordered.append(kept.at(order.at(row)));
        newRows[order.at(row)] = row;
    }
    list.swap(reordered);
    kept.swap(keptReordered);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(createIndex(newRows.at(index.row()), 0));
    changePersistentIndexList(from, to);
    emit layoutChanged();
    // The file holds the entries in their order: a move is an edit to save.
    emit entriesChanged();
}

void PlaylistModel::setPlayingRow(int row)
{
    const int old = playingRow();
    const QModelIndex now = row >= 0 && row < list.size() ? index(row) : QModelIndex();
    playing = now;
    if (old >= 0 && old != row)
        emit dataChanged(index(old), index(old), {PlayingRole, Qt::AccessibleDescriptionRole});
    if (now.isValid() && old != row)
        emit dataChanged(now, now, {PlayingRole, Qt::AccessibleDescriptionRole});
    if (now.isValid())
        setLastPlayedRow(-1);
}

void PlaylistModel::setLastPlayedRow(int row)
{
    const int old = lastPlayedRow();
    lastPlayed = row >= 0 && row < list.size() ? index(row) : QModelIndex();
    if (old >= 0 && old != row)
        emit dataChanged(index(old), index(old), {LastPlayedRole, Qt::AccessibleDescriptionRole});
    if (lastPlayed.isValid() && old != row)
        emit dataChanged(lastPlayed, lastPlayed, {LastPlayedRole, Qt::AccessibleDescriptionRole});
}
