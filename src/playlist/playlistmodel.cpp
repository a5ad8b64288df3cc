#include "playlistmodel.h"

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(list.size());
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= list.size())
        return {};
    if (role == Qt::DisplayRole)
        return list.at(index.row());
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
