// The list `l` as the window shows it: a list view whose type-ahead matches the file
// name part of each entry (every entry of a local file starts with '/'), and whose
// entries the user moves by dragging them inside it.
#pragma once

#include <QElapsedTimer>
#include <QListView>

class PlaylistModel;

class PlaylistView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

    void keyboardSearch(const QString &search) override;

    // Where a drop at `position` (in the viewport) puts moved entries: above the
    // entry at the returned row (rowCount(): at the end).
    int dropRow(QPoint position) const;

signals:
    // The selected entries were dragged to stand above the entry at `before`.
    void moveRequested(const QList<int> &rows, int before);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString typed;       // what was typed so far, within the key-input interval
    QElapsedTimer sinceTyped;
};
