#include "playingmarkdelegate.h"

#include "playlistmodel.h"

void PlayingMarkDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(PlaylistModel::PlayingRole).toBool()) {
        option->font.setBold(true);
        option->text.prepend(QString::fromUtf16(Mark));
    } else if (index.data(PlaylistModel::LastPlayedRole).toBool()) {
        option->font.setItalic(true);
        option->text.prepend(QString::fromUtf16(LastPlayedMark));
    }
}
