// The playlist's entries as the list `l` shows them: an ordered sequence of texts,
// unsorted, duplicates kept. The only copy of the playlist while the program runs.
// Beside an entry read from a line in an older encoding go that line's bytes, which the
// file keeps for it (see PlaylistCodec): they move and go with their entry. What the
// media reader found in an entry's file (its tags and length) is kept by the entry's
// text, so that it follows the entry wherever it moves and serves each copy of it; it
// never changes the entry, nor what the file holds.
#pragma once

#include "mediainfo.h"

#include <QAbstractListModel>
#include <QHash>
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
    // What the entry's file holds (see setMediaInfo): its tags (QString; empty when it
    // has none or is not read), its track number (int, 0: none), its length in
    // milliseconds (qint64; no value while unknown), the state of the reading (int, a
    // MediaInfo::State), whether it holds cover art (bool), and the cover extracted into
    // the cache (QString, a file; empty until then).
    static constexpr int TitleRole = Qt::UserRole + 3;
    static constexpr int ArtistRole = Qt::UserRole + 4;
    static constexpr int AlbumRole = Qt::UserRole + 5;
    static constexpr int TrackNumberRole = Qt::UserRole + 6;
    static constexpr int DurationRole = Qt::UserRole + 7;
    static constexpr int MediaStateRole = Qt::UserRole + 8;
    static constexpr int HasCoverRole = Qt::UserRole + 9;
    static constexpr int CoverFileRole = Qt::UserRole + 10;
    // The entry by its tags: "artist – title", or the file name part of the entry when
    // its file has no title tag (or is not read).
    static constexpr int TagTitleRole = Qt::UserRole + 11;
    // Qt::AccessibleTextRole, what screen readers read as the row: the TagTitleRole
    // while the list shows its entries by their tags (setReadAsTags), else nothing (the
    // entry's text then).
    void setReadAsTags(bool on);
    // Qt::AccessibleDescriptionRole: for screen readers, "正在播放" on the entry being
    // played, "上次播放" on the one that played last, then the length and the tags' title
    // ("正在播放；时长 3:25；Artist – Title"), or "时长未知"; nothing more while not read.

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

    // What the media reader found in the files of these entries (by their text; every
    // copy of an entry shares it). Told to views as one change over the rows concerned.
    void setMediaInfo(const QList<std::pair<QString, MediaInfo>> &found);
    MediaInfo mediaInfo(int row) const;
    // The cover of `entry`'s file, extracted into the cache as `file`.
    void setCoverFile(const QString &entry, const QString &file);
    // The length of all entries whose length is known, in milliseconds; `unknown` gets
    // how many entries have none (not read yet, unreadable, or network entries).
    qint64 totalDurationMs(int *unknown = nullptr) const;

signals:
    // What is known of the entries' media changed (setMediaInfo, setCoverFile).
    void mediaChanged();
    // The entries changed: added, removed or moved, whatever changes what the playlist
    // file holds. Not sent when only the playing mark moves, which changes nothing there.
    void entriesChanged();

private:
    QVariant mediaData(int row, int role) const;
    QStringList list;
    QList<QByteArray> kept; // keptLines(): empty, or one for each of `list`
    QPersistentModelIndex playing;
    QPersistentModelIndex lastPlayed;
    bool readAsTags = false;
    QHash<QString, MediaInfo> media; // by entry text
    QHash<QString, QString> covers;  // by entry text: the extracted cover's file
};
