// The playlist's entries as the list `l` shows them: an ordered sequence of texts,
// unsorted, duplicates kept. The only copy of the playlist while the program runs.
#pragma once

#include <QAbstractListModel>
#include <QStringList>

class PlaylistModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    const QStringList &entries() const { return list; }
    QString entry(int row) const { return row >= 0 && row < rowCount() ? at(row) : QString(); }
    void append(const QString &entry);
    void append(const QStringList &entries);
    // Removes the entries at `rows` (ascending, no repeats); the rest keep their order.
    // Each contiguous run goes in one removal, and the whole costs one pass over the list.
    void removeEntries(const QList<int> &rows);

private:
    // While removeEntries() runs, `list` holds a gap of entries already removed; rows at
    // or after gapStart are found gapLength places further on.
    const QString &at(qsizetype row) const { return list.at(row < gapStart ? row : row + gapLength); }

    QStringList list;
    qsizetype gapStart = 0;
    qsizetype gapLength = 0;
};
