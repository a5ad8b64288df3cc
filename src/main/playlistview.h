// The list `l` as the window shows it: a list view whose type-ahead matches the file
// name part of each entry (every entry of a local file starts with '/'), and whose
// entries the user moves by dragging them inside it. Its accessible description says how
// many entries it holds and their total length; in the tags view (rows as "artist –
// title") a caption above the rows says the same. For screen readers, entering the list
// reads its current entry (with its state, "正在播放" or "上次播放"), and an entry that
// begins to play is announced once: "正在播放：" and its text.
#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

class PlaylistModel;
class QAccessibleInterface;
class QLabel;

class PlaylistView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

    void keyboardSearch(const QString &search) override;

    // Where a drop at `position` (in the viewport) puts moved entries: above the
    // entry at the returned row (rowCount(): at the end).
    int dropRow(QPoint position) const;

    void setModel(QAbstractItemModel *model) override;
    // The tags view (see PlayingMarkDelegate::setShowTags) with its caption, or the
    // entries as they are.
    void setShowTags(bool on);
    bool showsTags() const;
    // "共 N 个条目，总时长 H:MM:SS", with how many lengths are unknown: the list's
    // accessible description and the tags view's caption, brought up to date a moment
    // after the entries or what is known of them change.
    static QString totalText(int entries, qint64 totalMs, int unknown);
    QLabel *caption() const { return totalCaption; }
    // The last announcement made to screen readers (empty: none yet).
    QString announcement() const;

signals:
    // The selected entries were dragged to stand above the entry at `before`.
    void moveRequested(const QList<int> &rows, int before);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void focusInEvent(QFocusEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refreshTotal();
    void placeCaption();
    void announce(const QString &text);

    QLabel *totalCaption = nullptr; // made with the first tags view
    QTimer totalRefresh;            // gathers the changes of a moment into one count

    QString typed;       // what was typed so far, within the key-input interval
    QElapsedTimer sinceTyped;
    QPersistentModelIndex announcedPlaying; // the entry last announced as playing
    QObject *announcer = nullptr; // what screen readers hear announcements from
};
