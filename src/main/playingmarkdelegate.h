// Draws the list's entries, each on its own with its bidirectional controls shown as
// marks, and the one being played in bold with a play symbol in front, so that it can
// be found whatever the selection is; the one that played last in an earlier run, until
// something plays, quietly: an outlined symbol, in italics. Each row ends with its
// length, right-aligned. An entry wider than the list keeps its file name in view: the
// folder part gives way, shortened with "…", and the whole entry shows as the row's
// tooltip (screen readers read it whole from the model). In the tags view a row shows
// "artist – title" instead of the entry.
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
    // The length of an entry whose file could not be read.
    static constexpr char16_t UnknownLength[] = u"--:--";

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Rows show "artist – title" (the tags view) instead of the entry (the path view).
    void setShowTags(bool on) { showTags = on; }
    bool showsTags() const { return showTags; }

    // What a row shows at `option.rect`: its text as drawn (shortened to fit), its
    // length, and whether the text had to be shortened.
    struct Row
    {
        QString text;
        QString length;
        bool shortened = false;
    };
    Row layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    // `text` fitted into `width` pixels of `metrics`: whole when it fits; else the folder
    // part (up to the last '/') shortened in its middle, the name after it whole; a name
    // that does not fit either is shortened in its middle after "…/".
    static QString fitPath(const QString &text, const QFontMetrics &metrics, int width);

private:
    // The text of the row before its marks: the entry, or its tags in the tags view.
    QString shownText(const QModelIndex &index, const QString &entryText) const;
    // The row's length as shown: M:SS, "--:--" when the file could not be read, nothing
    // while it is not read (or for a network entry).
    static QString lengthText(const QModelIndex &index);
    // Lays the row out on a copy of `option`, with the text fitted beside the length.
    QStyleOptionViewItem fitted(const QStyleOptionViewItem &option, const QModelIndex &index, Row *row) const;

    bool showTags = false;
};
