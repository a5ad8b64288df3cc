#include "playingmarkdelegate.h"

#include "playlistmodel.h"

void PlayingMarkDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!index.data(PlaylistModel::PlayingRole).toBool())
        return;
    option->font.setBold(true);
    option->text.prepend(QString::fromUtf16(Mark));
}
