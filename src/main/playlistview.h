// The list `l` as the window shows it: a list view whose type-ahead matches the file
// name part of each entry (every entry of a local file starts with '/'), and whose
// entries the user moves by dragging them inside it. For screen readers, entering the
// list reads its current entry (with its state, "正在播放" or "上次播放"), and an
// entry that begins to play is announced once: "正在播放：" and its text.
#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <QPersistentModelIndex>

class PlaylistModel;
class QAccessibleInterface;

class PlaylistView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

    void keyboardSearch(const QString &search) override;

    // Where a drop at `position` (in the viewport) puts moved entries: above the
    // entry at the returned row (rowCount(): at the end).
    int dropRow(QPoint position) const;

    // The last announcement made to screen readers (empty: none yet).
    QString announcement() const;

signals:
    // The selected entries were dragged to stand above the entry at `before`.
    void moveRequested(const QList<int> &rows, int before);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void focusInEvent(QFocusEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void announce(const QString &text);

    QString typed;       // what was typed so far, within the key-input interval
    QElapsedTimer sinceTyped;
    QPersistentModelIndex announcedPlaying; // the entry last announced as playing
    QObject *announcer = nullptr; // what screen readers hear announcements from
};
