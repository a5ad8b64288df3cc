// The playlist's entries as the list `l` shows them: an ordered sequence of texts,
// unsorted, duplicates kept. The only copy of the playlist while the program runs.
// Beside an entry read from a line in an older encoding go that line's bytes, which the
// file keeps for it (see PlaylistCodec): they move and go with their entry.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QPersistentModelIndex>
#include <QStringList>

class PlaylistModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // data() of this role: true on the entry last handed to the player, while it plays.
    static constexpr int PlayingRole = Qt::UserRole + 1;
    // data() of this role: true on the entry that played last in an earlier run, until
    // something plays in this one.
    static constexpr int LastPlayedRole = Qt::UserRole + 2;
    // Qt::AccessibleDescriptionRole says the same to screen readers: "正在播放" on the
    // entry being played, "上次播放" on the one that played last.

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;
    // Entries can be dragged: the list moves them (see PlaylistView).
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QStringList &entries() const { return list; }
    QString entry(int row) const { return row >= 0 && row < list.size() ? list.at(row) : QString(); }
    // For each entry, the bytes the file keeps for it (empty: its text), or nothing at
    // all when no entry has any (see PlaylistCodec::Decoded::keptLines).
    const QList<QByteArray> &keptLines() const { return kept; }
    // Added entries: the file holds their text.
    void append(const QString &entry);
    void append(const QStringList &entries);
    // Entries read from the file, with the bytes it keeps for them (`keptLines` as
    // above, for `entries`).
    void append(const QStringList &entries, const QList<QByteArray> &keptLines);
    // Removes the entries at `rows` (ascending, no repeats); the rest keep their order.
    // One pass over the list, told to views as one change of layout; persistent indexes
    // follow their entries, and those of removed entries become invalid.
    void removeEntries(const QList<int> &rows);
    // Moves the entries at `rows` (ascending, no repeats), in their order, to stand
    // just above the entry now at `before` (rowCount(): at the end). Told to views as
    // one change of layout; persistent indexes (selection, the playing mark) follow
    // their entries.
    void moveEntries(const QList<int> &rows, int before);

    // The entry being played, marked in the list (-1: none). The mark stays with the
    // entry when rows above it go, and goes with it when it is removed.
    void setPlayingRow(int row);
    int playingRow() const { return playing.isValid() ? playing.row() : -1; }
    // The entry that played last in an earlier run (-1: none); it follows its entry as
    // the playing mark does, and goes once an entry is played.
    void setLastPlayedRow(int row);
    int lastPlayedRow() const { return lastPlayed.isValid() ? lastPlayed.row() : -1; }

signals:
    // The entries changed: added, removed or moved, whatever changes what the playlist
    // file holds. Not sent when only the playing mark moves, which changes nothing there.
    void entriesChanged();

private:
    QStringList list;
    QList<QByteArray> kept; // keptLines(): empty, or one for each of `list`
    QPersistentModelIndex playing;
    QPersistentModelIndex lastPlayed;
};
