#include "playlistview.h"

#include "mediainfo.h"
#include "playingmarkdelegate.h"
#include "playlistentry.h"
#include "playlistmodel.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

#include <algorithm>

namespace {

// What screen readers hear an announcement from. Qt 6.4 has no announcement event; a
// notification that shows is read out wherever the focus is (Orca reads an AT-SPI
// notification as it becomes showing), so the announcer is an object in that role,
// invisible, that "shows" once for each announcement. Its text is the announcement.
class AnnouncerAccessible : public QAccessibleObject
{
public:
    AnnouncerAccessible(QObject *announcer, QWidget *view) : QAccessibleObject(announcer), view(view) {}

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? object()->property("text").toString() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QWindow *window() const override { return view->window()->windowHandle(); }

private:
    QWidget *view;
};

} // namespace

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

void PlaylistView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    // Counting is a pass over every entry: once for the changes of a quarter second.
    totalRefresh.setSingleShot(true);
    totalRefresh.setInterval(250);
    totalRefresh.callOnTimeout(this, &PlaylistView::refreshTotal, Qt::UniqueConnection);
    if (auto *entries = qobject_cast<PlaylistModel *>(model)) {
        const auto later = [this] { totalRefresh.start(); };
        connect(entries, &PlaylistModel::entriesChanged, this, later);
        connect(entries, &PlaylistModel::mediaChanged, this, later);
    }
    refreshTotal();
}

void PlaylistView::setShowTags(bool on)
{
    if (auto *delegate = qobject_cast<PlayingMarkDelegate *>(itemDelegate()))
        delegate->setShowTags(on);
    if (auto *entries = qobject_cast<PlaylistModel *>(model()))
        entries->setReadAsTags(on); // screen readers read the rows as they show
    if (on && !totalCaption) {
        totalCaption = new QLabel(this);
        totalCaption->setObjectName(QStringLiteral("listCaption"));
        totalCaption->setIndent(4);
    }
    if (totalCaption)
        totalCaption->setVisible(on);
    placeCaption();
    refreshTotal();
    viewport()->update();
}

bool PlaylistView::showsTags() const
{
    const auto *delegate = qobject_cast<const PlayingMarkDelegate *>(itemDelegate());
    return delegate && delegate->showsTags();
}

QString PlaylistView::totalText(int entries, qint64 totalMs, int unknown)
{
    QString text = QStringLiteral("共 %1 个条目").arg(entries);
    if (entries == 0)
        return text;
    if (unknown == entries)
        return text + QStringLiteral("，时长未知");
    text += QStringLiteral("，总时长 ") + formatDuration(totalMs);
    if (unknown > 0)
        text += QStringLiteral("（%1 个条目时长未知）").arg(unknown);
    return text;
}

void PlaylistView::refreshTotal()
{
    const auto *entries = qobject_cast<const PlaylistModel *>(model());
    if (!entries)
        return;
    int unknown = 0;
    const qint64 total = entries->totalDurationMs(&unknown);
    const QString text = totalText(entries->rowCount(), total, unknown);
    setAccessibleDescription(text);
    if (totalCaption)
        totalCaption->setText(text);
}

void PlaylistView::placeCaption()
{
    const bool shown = totalCaption && totalCaption->isVisibleTo(this);
    const int height = shown ? fontMetrics().height() + 6 : 0;
    // The caption sits in a margin above the rows, inside the list's frame.
    setViewportMargins(0, height, 0, 0);
    if (shown)
        totalCaption->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), height);
}

void PlaylistView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    placeCaption();
}

QString PlaylistView::announcement() const
{
    return announcer ? announcer->property("text").toString() : QString();
}

void PlaylistView::announce(const QString &text)
{
    if (!announcer) {
        announcer = new QObject(this);
        // Qt's cache owns the interface, and drops it with the object.
        QAccessible::registerAccessibleInterface(new AnnouncerAccessible(announcer, this));
    }
    announcer->setProperty("text", text);
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void PlaylistView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (!roles.isEmpty() && !roles.contains(PlaylistModel::PlayingRole))
        return;
    // Once for each entry that begins to play: the mark is set again for the same entry
    // when it plays again, and moves with it, unannounced.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        if (!index.data(PlaylistModel::PlayingRole).toBool() || index == announcedPlaying)
            continue;
        announcedPlaying = index;
        announce(QStringLiteral("正在播放：") + index.data(Qt::DisplayRole).toString());
    }
}

void PlaylistView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Screen readers hear the current entry, as when it changes, rather than only the
    // list and its count. Told once the list's own focus has been told: Qt tells it
    // after this event, and a screen reader reads the last focus it was told of.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QModelIndex current = currentIndex();
            if (!hasFocus() || !current.isValid() || !QAccessible::isActive())
                return;
            QAccessibleEvent focused(this, QAccessible::Focus);
            focused.setChild(current.row());
            QAccessible::updateAccessibility(&focused);
        },
        Qt::QueuedConnection);
}
