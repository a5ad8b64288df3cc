#include "playingmarkdelegate.h"

#include "elidedtext.h"
#include "mediainfo.h"
#include "playlistmodel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Room between the text and the length, in pixels.
constexpr int LengthGap = 12;

// The style's margin on either side of an item's text, as its item view draws it.
int textMargin(const QWidget *widget)
{
    const QStyle *style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

} // namespace

void PlayingMarkDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = shownText(index, option->text);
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

QString PlayingMarkDelegate::shownText(const QModelIndex &index, const QString &entryText) const
{
    if (!showTags)
        return entryText;
    return index.data(PlaylistModel::TagTitleRole).toString();
}

QString PlayingMarkDelegate::lengthText(const QModelIndex &index)
{
    const QVariant duration = index.data(PlaylistModel::DurationRole);
    if (duration.isValid())
        return formatDuration(duration.toLongLong());
    const auto state = MediaInfo::State(index.data(PlaylistModel::MediaStateRole).toInt());
    return state == MediaInfo::State::Unread ? QString() : QString::fromUtf16(UnknownLength);
}

QString PlayingMarkDelegate::fitPath(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0 || slash == text.size() - 1)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString folder = text.left(slash + 1);
    const QString name = text.mid(slash + 1);
    const int nameWidth = metrics.horizontalAdvance(name);
    // The folder keeps at least its ellipsis and slash.
    if (nameWidth + metrics.horizontalAdvance(QStringLiteral("…/")) <= width) {
        const QString shortFolder = metrics.elidedText(folder, Qt::ElideMiddle, width - nameWidth);
        if (!shortFolder.isEmpty())
            return shortFolder + name;
    }
    const QString lead = QStringLiteral("…/");
    return lead + metrics.elidedText(name, Qt::ElideMiddle, std::max(0, width - metrics.horizontalAdvance(lead)));
}

QStyleOptionViewItem PlayingMarkDelegate::fitted(const QStyleOptionViewItem &option, const QModelIndex &index,
                                                 Row *row) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QFontMetrics metrics(opt.font);
    row->length = lengthText(index);
    const int lengthWidth = row->length.isEmpty() ? 0 : metrics.horizontalAdvance(row->length) + LengthGap;
    // The row's width (the style's text rectangle is only as wide as the text), less the
    // style's margin on either side of the text and a pixel for rounding.
    const int room = opt.rect.width() - lengthWidth - 2 * textMargin(option.widget) - 2;
    row->shortened = metrics.horizontalAdvance(opt.text) > room;
    if (row->shortened)
        opt.text = showTags ? metrics.elidedText(opt.text, Qt::ElideRight, room) : fitPath(opt.text, metrics, room);
    row->text = opt.text;
    return opt;
}

PlayingMarkDelegate::Row PlayingMarkDelegate::layoutRow(const QStyleOptionViewItem &option,
                                                        const QModelIndex &index) const
{
    Row row;
    fitted(option, index, &row);
    return row;
}

void PlayingMarkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Row row;
    const QStyleOptionViewItem opt = fitted(option, index, &row);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (row.length.isEmpty())
        return;
    const int margin = textMargin(widget);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
    painter->drawText(opt.rect.adjusted(margin, 0, -margin, 0), Qt::AlignRight | Qt::AlignVCenter, row.length);
    painter->restore();
}

QSize PlayingMarkDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // As wide as the list, whatever the entry: a long entry is shortened to fit rather
    // than scrolled sideways, so that its file name and length stay in view.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(1);
    return size;
}

bool PlayingMarkDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A shortened row shows itself whole; any other leaves the list its own tip.
    if (!layoutRow(option, index).shortened)
        return false;
    QString whole = withVisibleControls(index.data(Qt::DisplayRole).toString());
    if (showTags)
        whole = withVisibleControls(index.data(PlaylistModel::TagTitleRole).toString()) + u'\n' + whole;
    // As rich text made of escaped text: a name that looks like markup shows as it is.
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<p style='white-space:pre'>%1</p>").arg(whole.toHtmlEscaped()), view,
                       view->visualRect(index));
    return true;
}
