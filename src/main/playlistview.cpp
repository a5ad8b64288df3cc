#include "playlistview.h"

#include "playlistentry.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>

void PlaylistView::keyboardSearch(const QString &search)
{
    QAbstractItemModel *entries = model();
    const int count = entries ? entries->rowCount() : 0;
    if (search.isEmpty() || count == 0)
        return;
    if (!sinceTyped.isValid() || sinceTyped.elapsed() > QApplication::keyboardInputInterval())
        typed.clear();
    sinceTyped.start();
    typed += search;

    // As the list's own search does: a letter typed again and again steps through the
    // entries that start with it; a longer text is looked for from the current entry on.
    const bool oneLetter = typed.count(typed.at(0)) == typed.size();
    const QString wanted = oneLetter ? QString(typed.at(0)) : typed;
    const int current = std::max(0, currentIndex().row());
    const int from = oneLetter ? current + 1 : current;
    for (int i = 0; i < count; ++i) {
        const int row = (from + i) % count;
        const QModelIndex index = entries->index(row, 0);
        const QString name = PlaylistEntry::namePart(index.data(Qt::DisplayRole).toString());
        if (name.startsWith(wanted, Qt::CaseInsensitive)) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index);
            return;
        }
    }
}

int PlaylistView::dropRow(QPoint position) const
{
    const QModelIndex at = indexAt(position);
    if (!at.isValid())
        return model()->rowCount();
    // The lower half of an entry drops below it.
    const QRect rect = visualRect(at);
    return position.y() < rect.center().y() ? at.row() : at.row() + 1;
}

void PlaylistView::startDrag(Qt::DropActions)
{
    // The list's own drag, answered by dropEvent() here. Qt's would remove the dragged
    // rows after a move, as if they had gone to another list.
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(selected));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void PlaylistView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->source() == this)
        event->acceptProposedAction();
    else
        QListView::dragEnterEvent(event);
}

void PlaylistView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this) {
        // The line where the entries will go, drawn by the view.
        QListView::dragMoveEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        QListView::dragMoveEvent(event);
    }
}

void PlaylistView::dropEvent(QDropEvent *event)
{
    if (event->source() != this) {
        QListView::dropEvent(event);
        return;
    }
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    const int before = dropRow(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The state the view keeps for a drag in progress ends before the rows move.
    setState(NoState);
    emit moveRequested(rows, before);
}
