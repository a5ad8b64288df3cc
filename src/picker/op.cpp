#include "op.h"

#include "filepattern.h"
#include "folderlisting.h"
#include "pathbytes.h"
#include "playlistentry.h"
#include "twips.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPicker, "tavrin.picker", QtInfoMsg)

namespace {

// The picker's size and the places of its controls when it opens, in twips.
constexpr int ClientWidth = 6255;
constexpr int ClientHeight = 3510;
constexpr QRect Label1Rect(0, 240, 975, 255);
constexpr QRect PatternRect(960, 225, 2295, 270);
constexpr QRect VolumesRect(3360, 240, 2775, 300);
constexpr QRect FoldersRect(3360, 600, 2775, 2400);
constexpr QRect FilesRect(0, 600, 3255, 2370);
constexpr QRect AddRect(0, 3000, 1215, 495);

constexpr int PathRole = Qt::UserRole;

// The root of the volume that holds `path`. The system is asked about the nearest folder
// up the path whose name Qt can pass on (no mount point has a name that is not UTF-8).
QString volumeRootOf(QString path)
{
    while (PathBytes::hasRawBytes(path))
        path = path.left(qMax<qsizetype>(1, path.lastIndexOf(u'/')));
    return volumeOf(path).rootPath;
}

// The folder a picker starts in: the one asked for, else the current directory.
QString startingFolder(const QString &asked)
{
    return asked.isEmpty() ? PathBytes::currentDirectory() : asked;
}

} // namespace

op::op(const QString &startFolder)
    : op(pickableVolumes(mountedVolumes(), volumeRootOf(startingFolder(startFolder))), startFolder)
{
}

op::op(const QList<Volume> &offered, const QString &startFolder)
    : QWidget(nullptr)
    , Label1(new QLabel(QStringLiteral("文件类型："), this))
    , t(new QLineEdit(QStringLiteral("*.*"), this))
    , d1(new QComboBox(this))
    , d(new QTreeWidget(this))
    , f(new QListWidget(this))
    , c(new QPushButton(QStringLiteral("加入列表"), this))
    , volumes(offered)
{
    warn = [this](const QString &text) { QMessageBox::warning(this, QStringLiteral("Tavrin"), text); };
    setWindowTitle(QString());
    // The window shows no title, and the lists no captions: screen readers get names.
    // The pattern's field is named by its caption, Label1. A combo box on Linux is read
    // by its current text, and by the label it has: the volume list's is not shown.
    setAccessibleName(QStringLiteral("打开文件"));
    f->setAccessibleName(QStringLiteral("文件"));
    d->setAccessibleName(QStringLiteral("文件夹"));
    d1->setAccessibleName(QStringLiteral("卷"));
    auto *volumesCaption = new QLabel(QStringLiteral("卷"), this);
    volumesCaption->setBuddy(d1);
    volumesCaption->hide();
    Label1->setBuddy(t);

    Label1->setGeometry(twipsToPixels(Label1Rect));
    t->setGeometry(twipsToPixels(PatternRect));
    t->setToolTip(QStringLiteral("如*.mp3等"));
    d1->setGeometry(twipsToPixels(VolumesRect));
    d->setGeometry(twipsToPixels(FoldersRect));
    d->setHeaderHidden(true);
    d->setRootIsDecorated(false);
    d->setItemsExpandable(false);
    d->setUniformRowHeights(true);
    f->setGeometry(twipsToPixels(FilesRect));
    f->setSelectionMode(QAbstractItemView::ExtendedSelection);
    f->setUniformItemSizes(true);
    f->setToolTip(QStringLiteral("可以使用Ctrl和Shift键"));
    c->setGeometry(twipsToPixels(AddRect));
    c->setAutoDefault(false);
    resize(twipsToPixels(ClientWidth), twipsToPixels(ClientHeight));

    // The label takes no focus, so Tab runs f, d, d1, t, c.
    setTabOrder(f, d);
    setTabOrder(d, d1);
    setTabOrder(d1, t);
    setTabOrder(t, c);
    f->setFocus();

    // Start on the volume and folder of the current directory, or of the folder asked for
    // (on the first volume when that folder is gone).
    QString start = startingFolder(startFolder);
    const QString startRoot = volumeRootOf(start);
    int startVolume = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        d1->addItem(volumeDisplayName(volumes.at(i)), volumes.at(i).rootPath);
        if (volumes.at(i).rootPath == startRoot)
            startVolume = i;
    }
    if (startVolume < 0 && !volumes.isEmpty()) {
        startVolume = 0;
        start = volumes.at(0).rootPath;
    }
    d1->setCurrentIndex(startVolume);

    connect(d1, &QComboBox::currentIndexChanged, this, &op::volumeChosen);
    connect(d, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { setFolder(item->data(0, PathRole).toString()); });
    connect(t, &QLineEdit::returnPressed, this, [this] {
        // Typing alone does not filter; Enter hands the text to the file list unchanged.
        filesPattern = t->text();
        showFiles();
    });
    connect(c, &QPushButton::clicked, this, &op::add);
    filling.setInterval(0);
    connect(&filling, &QTimer::timeout, this, &op::fillFiles);

    if (startVolume >= 0 && !volumes.at(startVolume).ready)
        report(QStringLiteral("卷“%1”尚未就绪，无法列出其中的文件。").arg(volumes.at(startVolume).rootPath));
    else
        setFolder(start);
}

op::~op() = default;

void op::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the picker as its close button does, adding nothing, from whichever
    // control has the focus (a volume list that is open closes first, on its own).
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void op::setFolder(const QString &path)
{
    folder = path.isEmpty() ? path : QDir::cleanPath(path);
    const int index = d1->currentIndex();
    const QString root = index >= 0 ? volumes.at(index).rootPath : QStringLiteral("/");

    // The chain from the volume's root down to the folder, each open, then the folder's
    // own subfolders:
    //   /
    //     home
    //       u          <- the chosen folder
    //         Music
    //         Videos
    d->clear();
    QTreeWidgetItem *parent = nullptr;
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QStringList chain = folder.isEmpty() ? QStringList() : pathChain(root, folder);
    for (const QString &step : chain) {
        const QString name = parent ? step.section(u'/', -1) : step;
        auto *item = parent ? new QTreeWidgetItem(parent, {name}) : new QTreeWidgetItem(d, {name});
        item->setData(0, PathRole, step);
        item->setIcon(0, open);
        item->setExpanded(true);
        parent = item;
    }
    folderItem = parent;
    if (parent)
        d->setCurrentItem(parent);

    // The folder list changed, so the file list follows it; the folder's subfolders come
    // with its files.
    filesFolder = folder;
    listFolderInBackground(true);
}

QStringList op::fileNames() const
{
    QStringList names;
    names.reserve(f->count());
    for (int row = 0; row < f->count(); ++row)
        names.append(f->item(row)->text());
    return names;
}

void op::volumeChosen(int index)
{
    if (index < 0 || index >= volumes.size())
        return;
    const Volume &volume = volumes.at(index);
    if (!volume.ready || !volumeReady(volume.rootPath)) {
        listing.cancel();
        filling.stop();
        unfilled.clear();
        f->unsetCursor();
        folderItem = nullptr;
        d->clear();
        f->clear();
        folder.clear();
        filesFolder.clear();
        report(QStringLiteral("卷“%1”尚未就绪，无法列出其中的文件。").arg(volume.rootPath));
        return;
    }
    setFolder(volume.rootPath);
}

bool op::isListing() const
{
    return listing.isRunning() || filling.isActive();
}

void op::showFiles()
{
    listFolderInBackground(false);
}

void op::listFolderInBackground(bool withSubfolders)
{
    // A listing still running is for a folder or pattern no longer wanted.
    filling.stop();
    unfilled.clear();
    f->clear();
    f->unsetCursor();
    if (filesFolder.isEmpty()) {
        listing.cancel();
        return;
    }
    auto contents = std::make_shared<FolderContents>();
    // The worker gets copies; `contents` is read here only once it has ended.
    listing.start(
        [contents, folder = filesFolder, pattern = filesPattern](const std::atomic<bool> &cancelled) {
            *contents = listFolder(folder, &cancelled);
            QStringList matching;
            for (const QString &name : std::as_const(contents->files)) {
                if (matchesPattern(name, pattern))
                    matching.append(name);
            }
            contents->files.swap(matching);
        },
        [this, contents, withSubfolders] {
            f->unsetCursor();
            if (!contents->ok()) {
                report(QStringLiteral("无法读取文件夹“%1”：%2。").arg(filesFolder, contents->error));
                return;
            }
            reported.clear();
            if (withSubfolders && folderItem) {
                const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
                QList<QTreeWidgetItem *> items;
                items.reserve(contents->subfolders.size());
                for (const QString &name : std::as_const(contents->subfolders)) {
                    auto *item = new QTreeWidgetItem({name});
                    item->setData(0, PathRole, joinPath(filesFolder, name));
                    item->setIcon(0, closed);
                    items.append(item);
                }
                folderItem->addChildren(items);
                folderItem->setExpanded(true);
            }
            unfilled = std::move(contents->files);
            fillFiles();
        });
    f->setCursor(Qt::BusyCursor);
}

void op::fillFiles()
{
    // Items are made on the GUI thread; a few thousand at a turn keep the window
    // answering while a folder of 200,000 files fills the list.
    constexpr qsizetype Part = 4096;
    if (unfilled.size() <= Part) {
        f->addItems(unfilled);
        unfilled.clear();
        filling.stop();
        return;
    }
    f->addItems(unfilled.first(Part));
    unfilled.remove(0, Part);
    filling.start();
}

void op::add()
{
    // Selected rows in list order, whatever order they were selected in.
    QList<int> rows;
    for (const QModelIndex &index : f->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());

    QStringList selected;
    selected.reserve(rows.size());
    for (int row : rows)
        selected.append(joinPath(filesFolder, f->item(row)->text()));
    // A name with a line break in it cannot be kept in the playlist file: the others go
    // in, and the user is told which stayed out.
    QStringList leftOut;
    const QStringList entries = PlaylistEntry::holdable(selected, &leftOut);
    if (!entries.isEmpty())
        emit addRequested(entries);
    if (!leftOut.isEmpty())
        warn(PlaylistEntry::leftOutMessage(leftOut));
    close();
}

void op::report(const QString &text)
{
    qCWarning(lcPicker) << text;
    if (text == reported)
        return;
    reported = text;
    // Told once the window is up, and never from inside a list's own notification.
    QMetaObject::invokeMethod(this, [this, text] { warn(text); }, Qt::QueuedConnection);
}
