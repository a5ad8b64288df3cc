#include "playingmarkdelegate.h"

#include "elidedtext.h"
#include "playlistmodel.h"

void PlayingMarkDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Each entry on its own: its controls shown, not obeyed, and its right-to-left
    // letters kept from moving the mark in front of it.
    option->text = isolated(withVisibleControls(option->text));
    if (index.data(PlaylistModel::PlayingRole).toBool()) {
        option->font.setBold(true);
        option->text.prepend(QString::fromUtf16(Mark));
    } else if (index.data(PlaylistModel::LastPlayedRole).toBool()) {
        option->font.setItalic(true);
        option->text.prepend(QString::fromUtf16(LastPlayedMark));
    }
}
