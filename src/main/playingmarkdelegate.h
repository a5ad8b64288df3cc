// Draws the list's entries, each on its own with its bidirectional controls shown as
// marks, and the one being played in bold with a play symbol in front, so that it can
// be found whatever the selection is; the one that played last in an earlier run, until
// something plays, quietly: an outlined symbol, in italics.
#pragma once

#include <QStyledItemDelegate>

class PlayingMarkDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The prefix of the entry being played.
    static constexpr char16_t Mark[] = u"\u25B6 ";
    // The prefix of the entry that played last in an earlier run.
    static constexpr char16_t LastPlayedMark[] = u"\u25B7 ";

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
