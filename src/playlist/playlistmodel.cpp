#include "playlistmodel.h"

#include "elidedtext.h"
#include "playlistentry.h"

#include <QSet>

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
    // What screen readers read as the row: what the tags view shows, while it shows.
    if (role == Qt::AccessibleTextRole)
        return readAsTags ? mediaData(index.row(), TagTitleRole) : QVariant();
    if (role == PlayingRole)
        return playing.isValid() && playing.row() == index.row();
    if (role == LastPlayedRole)
        return lastPlayed.isValid() && lastPlayed.row() == index.row();
    // What screen readers say after the entry's text: its state (the ▶ and ▷ marks are
    // only drawn), then what its file holds.
    if (role == Qt::AccessibleDescriptionRole) {
        QString state;
        if (playing.isValid() && playing.row() == index.row())
            state = QStringLiteral("正在播放");
        else if (lastPlayed.isValid() && lastPlayed.row() == index.row())
            state = QStringLiteral("上次播放");
        const QString media = mediaData(index.row(), role).toString();
        if (state.isEmpty() || media.isEmpty())
            return state.isEmpty() ? mediaData(index.row(), role) : QVariant(state);
        return QVariant(state + QStringLiteral("；") + media);
    }
    if (role >= TitleRole && role <= TagTitleRole)
        return mediaData(index.row(), role);
    return {};
}

QVariant PlaylistModel::mediaData(int row, int role) const
{
    const QString &entry = list.at(row);
    if (role == CoverFileRole)
        return covers.value(entry);
    const auto found = media.constFind(entry);
    const MediaInfo info = found == media.cend() ? MediaInfo() : *found;
    switch (role) {
    case TitleRole:
        return info.title;
    case ArtistRole:
        return info.artist;
    case AlbumRole:
        return info.album;
    case TrackNumberRole:
        return info.track;
    case DurationRole:
        return info.durationMs >= 0 ? QVariant(qint64(info.durationMs)) : QVariant();
    case MediaStateRole:
        return int(info.state);
    case HasCoverRole:
        return info.hasCover;
    case TagTitleRole: {
        const QString tagged = info.artistAndTitle();
        return tagged.isEmpty() ? PlaylistEntry::namePart(elidedText(entry)) : tagged;
    }
    case Qt::AccessibleDescriptionRole: {
        if (info.state == MediaInfo::State::Unread)
            return {};
        QString text = info.durationMs >= 0 ? QStringLiteral("时长 ") + formatDuration(info.durationMs)
                                            : QStringLiteral("时长未知");
        if (const QString tagged = info.artistAndTitle(); !tagged.isEmpty())
            text += QStringLiteral("；") + tagged;
        return text;
    }
    default:
        return {};
    }
}

void PlaylistModel::setMediaInfo(const QList<std::pair<QString, MediaInfo>> &found)
{
    QSet<QString> changed;
    for (const auto &[entry, info] : found) {
        const auto it = media.find(entry);
        if (it == media.end())
            media.insert(entry, info);
        else if (*it != info)
            *it = info;
        else
            continue;
        changed.insert(entry);
    }
    if (changed.isEmpty())
        return;
    // One pass: the rows that show something new.
    int first = -1;
    int last = -1;
    for (int row = 0; row < list.size(); ++row) {
        if (changed.contains(list.at(row))) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    // What entries removed since left behind goes once it outweighs the list.
    if (media.size() > 2 * list.size() + 1024) {
        const QSet<QString> present(list.cbegin(), list.cend());
        media.removeIf([&present](const auto &it) { return !present.contains(it.key()); });
    }
    if (first >= 0)
        emit dataChanged(index(first), index(last),
                         {TitleRole, ArtistRole, AlbumRole, TrackNumberRole, DurationRole, MediaStateRole,
                          HasCoverRole, TagTitleRole, Qt::AccessibleDescriptionRole, Qt::AccessibleTextRole});
    emit mediaChanged();
}

void PlaylistModel::setReadAsTags(bool on)
{
    if (readAsTags == on)
        return;
    readAsTags = on;
    if (!list.isEmpty())
        emit dataChanged(index(0), index(int(list.size()) - 1), {Qt::AccessibleTextRole});
}

MediaInfo PlaylistModel::mediaInfo(int row) const
{
    return row >= 0 && row < list.size() ? media.value(list.at(row)) : MediaInfo();
}

void PlaylistModel::setCoverFile(const QString &entry, const QString &file)
{
    if (covers.value(entry) == file)
        return;
    // Only the entries that play ask for a cover: a few, and replaced as they change.
    if (covers.size() > 256)
        covers.clear();
    covers.insert(entry, file);
    for (int row = 0; row < list.size(); ++row) {
        if (list.at(row) == entry)
            emit dataChanged(index(row), index(row), {CoverFileRole});
    }
    emit mediaChanged();
}

qint64 PlaylistModel::totalDurationMs(int *unknown) const
{
    qint64 total = 0;
    int missing = 0;
    for (const QString &entry : list) {
        const auto found = media.constFind(entry);
        if (found != media.cend() && found->durationMs >= 0)
            total += found->durationMs;
        else
            ++missing;
    }
    if (unknown)
        *unknown = missing;
    return total;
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
