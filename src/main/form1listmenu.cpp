// Form1's menu on the list (right click, or the menu key) and the key list (F1).
#include "form1.h"

#include "formplayback.h"
#include "pathbytes.h"
#include "playlistmodel.h"
#include "sourcepolicy.h"
#include "windowkeys.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The folder that holds a local entry, as a file: URL whose path keeps the name's
// bytes (a name that is not UTF-8 would not survive QUrl::fromLocalFile); empty for an
// entry that is not a local file.
QUrl folderUrl(const QString &entry)
{
    const SourceDecision decision = decideSource(entry, PathBytes::currentDirectory());
    if (decision.kind != SourceDecision::Kind::LocalFile)
        return {};
    const QByteArray path = PathBytes::encode(decision.target);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
    return QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"));
}

} // namespace

QUrl Form1::entryFolder(const QString &entry)
{
    return folderUrl(entry);
}

QMimeData *Form1::entryAsText(const QString &entry)
{
    auto *data = new QMimeData;
    // A name with bytes that are not UTF-8 goes as those bytes: as text it would come
    // out with replacement characters, and name no file.
    if (PathBytes::hasRawBytes(entry))
        data->setData(QStringLiteral("text/plain"), PathBytes::encode(entry));
    else
        data->setText(entry);
    return data;
}

QMenu *Form1::listMenu()
{
    if (entryMenu)
        return entryMenu;
    // Made at the first right click: the window starts without it.
    entryMenu = new QMenu(this);
    entryMenu->setAccessibleName(QStringLiteral("条目菜单"));
    QAction *play = entryMenu->addAction(QStringLiteral("播放"));
    play->setObjectName(QStringLiteral("menuPlay"));
    connect(play, &QAction::triggered, this, [this] { playback->playCurrent(); });
    QAction *remove = entryMenu->addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("menuRemove"));
    connect(remove, &QAction::triggered, shan, &QAction::trigger);
    QAction *folder = entryMenu->addAction(QStringLiteral("打开所在文件夹"));
    folder->setObjectName(QStringLiteral("menuFolder"));
    connect(folder, &QAction::triggered, this, [this] {
        const QUrl url = entryFolder(model->entry(l->currentIndex().row()));
        if (!url.isEmpty() && !openUrl(url))
            warn(QStringLiteral("无法打开文件夹“%1”：没有可用的文件管理器。").arg(url.toLocalFile()));
    });
    QAction *typed = entryMenu->addAction(QStringLiteral("打开单个文件"));
    typed->setObjectName(QStringLiteral("menuTyped"));
    typed->setShortcut(typedEntryAction->shortcut()); // shown beside it; the window's key acts
    typed->setShortcutContext(Qt::WidgetShortcut);
    connect(typed, &QAction::triggered, jia, &QAction::trigger);
    QAction *copy = entryMenu->addAction(QStringLiteral("复制路径"));
    copy->setObjectName(QStringLiteral("menuCopy"));
    connect(copy, &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setMimeData(entryAsText(model->entry(l->currentIndex().row())));
    });
    entryMenu->addAction(findAction);
    // The list's view: the entries as they are, or by their tags.
    entryMenu->addSeparator();
    auto *views = new QActionGroup(entryMenu);
    showPathsAction = entryMenu->addAction(QStringLiteral("显示：路径"));
    showPathsAction->setObjectName(QStringLiteral("menuShowPaths"));
    showTagsAction = entryMenu->addAction(QStringLiteral("显示：标题"));
    showTagsAction->setObjectName(QStringLiteral("menuShowTags"));
    for (QAction *view : {showPathsAction, showTagsAction}) {
        view->setCheckable(true);
        views->addAction(view);
    }
    showPathsAction->setChecked(!showsTags());
    showTagsAction->setChecked(showsTags());
    connect(showPathsAction, &QAction::triggered, this, [this] { setShowTags(false); });
    connect(showTagsAction, &QAction::triggered, this, [this] { setShowTags(true); });
    entryMenu->addSeparator();
    entryMenu->addAction(keyListAction);
    return entryMenu;
}

void Form1::showListMenu(QPoint at)
{
    // As a right click on an entry in a file manager: the entry under the pointer is
    // current (and selected, unless it is among the selected ones already).
    const QModelIndex under = l->indexAt(at);
    if (under.isValid() && !l->selectionModel()->isSelected(under))
        l->selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect);
    else if (under.isValid())
        l->selectionModel()->setCurrentIndex(under, QItemSelectionModel::NoUpdate);
    QMenu *menu = listMenu();
    const int row = l->currentIndex().row();
    const bool hasEntry = row >= 0;
    const QString entry = model->entry(row);
    menu->findChild<QAction *>(QStringLiteral("menuPlay"))->setEnabled(hasEntry);
    menu->findChild<QAction *>(QStringLiteral("menuRemove"))->setEnabled(!l->selectionModel()->selectedRows().isEmpty());
    // A URL has no folder to open.
    menu->findChild<QAction *>(QStringLiteral("menuFolder"))->setEnabled(hasEntry && !entryFolder(entry).isEmpty());
    menu->findChild<QAction *>(QStringLiteral("menuCopy"))->setEnabled(hasEntry);
    menu->popup(l->viewport()->mapToGlobal(at));
}

void Form1::showKeyList()
{
    if (!keyListWindow) {
        // Made at the first F1.
        keyListWindow = new QDialog(this);
        keyListWindow->setWindowTitle(QStringLiteral("按键列表"));
        auto *table = new QTableWidget(keyListWindow);
        table->setAccessibleName(QStringLiteral("按键列表"));
        table->setColumnCount(3);
        table->setHorizontalHeaderLabels({QStringLiteral("按键"), QStringLiteral("位置"), QStringLiteral("作用")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        const QList<WindowKeys::Help> keys = WindowKeys::keyList();
        table->setRowCount(int(keys.size()));
        for (int row = 0; row < keys.size(); ++row) {
            table->setItem(row, 0, new QTableWidgetItem(keys.at(row).keys));
            table->setItem(row, 1, new QTableWidgetItem(keys.at(row).where));
            table->setItem(row, 2, new QTableWidgetItem(keys.at(row).what));
        }
        table->resizeColumnsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        auto *column = new QVBoxLayout(keyListWindow);
        column->addWidget(table);
        keyListWindow->resize(table->horizontalHeader()->length() + 40, 460);
    }
    keyListWindow->show();
    keyListWindow->raise();
    keyListWindow->activateWindow();
}
