#include "playlistdrop.h"

#include "elidedtext.h"
#include "folderlisting.h"
#include "mediatypes.h"
#include "pathbytes.h"
#include "playlistentry.h"
#include "urlscheme.h"
#include "volumes.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QSet>
#include <QWidget>

namespace PlaylistDrop {

namespace {

// One dropped folder's walk, on the worker.
struct Walk
{
    Entries &out;
    const std::atomic<bool> *cancelled;
    std::atomic<qsizetype> *found;
    QSet<QString> systemMounts; // left out: the system's volumes inside the dropped folder
    QSet<QString> seen;         // real folders listed already

    bool stopped() const { return cancelled && cancelled->load(std::memory_order_relaxed); }
};

// The mount point of the volume holding `path`, among `mounted`: the longest that
// contains it.
QString mountPointOf(const QString &path, const QList<Volume> &mounted)
{
    QString best;
    for (const Volume &volume : mounted) {
        const QString &root = volume.rootPath;
        const bool holds = path == root || root == u'/' || path.startsWith(root + u'/');
        if (holds && root.size() > best.size())
            best = root;
    }
    return best;
}

void addFolder(const QString &folder, Walk &walk)
{
    // A link back up the tree would lead round for ever: each real folder once.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || walk.seen.contains(real) || walk.systemMounts.contains(real))
        return;
    walk.seen.insert(real);

    const FolderContents contents = listFolder(folder, walk.cancelled);
    if (contents.cancelled)
        return;
    if (!contents.ok()) {
        walk.out.errors.append(QStringLiteral("“%1”：%2").arg(folder, contents.error));
        return;
    }
    for (const QString &name : contents.files) {
        const QString path = joinPath(folder, name);
        if (!MediaTypes::isMedia(name))
            walk.out.notMedia.append(path); // a subtitle, a cover, a text beside the media
        else if (PlaylistEntry::fileCanHold(path))
            walk.out.entries.append(path);
        else
            walk.out.refused.append(path);
    }
    if (walk.found)
        walk.found->store(walk.out.entries.size(), std::memory_order_relaxed);
    for (const QString &name : contents.subfolders) {
        if (walk.stopped())
            return;
        addFolder(joinPath(folder, name), walk);
    }
}

} // namespace

QStringList droppedItems(const QMimeData &data)
{
    QStringList items;
    if (data.hasUrls()) {
        // One URI a line, CR LF between, '#' starts a comment. The bytes are kept as
        // they are (a name's bytes need not be UTF-8, nor escaped by every sender).
        const QList<QByteArray> lines = data.data(QStringLiteral("text/uri-list")).split('\n');
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            QString item = PathBytes::decode(line);
            // "file:/path" (no authority) is how some senders write "file:///path".
            if (item.startsWith(QLatin1String("file:/"), Qt::CaseInsensitive)
                && !item.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
                item.insert(5, QLatin1String("//"));
            items.append(item);
        }
        return items;
    }
    if (!data.hasText())
        return items;
    const QStringList lines = data.text().split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (!UrlScheme::of(line).isEmpty())
            items.append(line);
    }
    return items;
}

Entries entriesFor(const QStringList &items, const std::atomic<bool> *cancelled, std::atomic<qsizetype> *found)
{
    Entries out;
    QList<Volume> mounted; // read at the first folder
    bool mountsRead = false;
    for (const QString &item : items) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        // What the same text means on the command line; a drop names no relative path.
        // Empty also for a file:// URL with a broken escape.
        QString entry = UrlScheme::of(item).isEmpty() ? QString() : PlaylistEntry::fromArgument(item, QString());
        if (entry.isEmpty() || !PlaylistEntry::fileCanHold(entry)) {
            out.refused.append(entry.isEmpty() ? item : entry);
            continue;
        }
        if (!entry.startsWith(u'/')) {
            out.entries.append(entry); // a URL
            continue;
        }
        // A folder dropped as "file:///music/" names the same folder as without "/".
        while (entry.size() > 1 && entry.endsWith(u'/'))
            entry.chop(1);
        if (QFileInfo(entry).isDir()) {
            if (!mountsRead) {
                mounted = mountedVolumes();
                mountsRead = true;
            }
            // The volume the folder is on is listed whatever it is (a drop of a folder in
            // a tmpfs); the system's volumes met further down are not.
            const QString kept = mountPointOf(QFileInfo(entry).canonicalFilePath(), mounted);
            Walk walk{out, cancelled, found, systemMountPoints(mounted, kept), {}};
            addFolder(entry, walk);
        } else {
            out.entries.append(entry);
        }
    }
    out.cancelled = cancelled && cancelled->load(std::memory_order_relaxed);
    return out;
}

QString report(const Entries &entries)
{
    QStringList parts;
    if (!entries.refused.isEmpty())
        parts.append(PlaylistEntry::leftOutMessage(entries.refused));
    if (!entries.notMedia.isEmpty()) {
        // Counted, and a few named: the subtitles and covers of a film folder are expected.
        constexpr qsizetype Named = 5;
        QStringList names;
        for (qsizetype i = 0; i < entries.notMedia.size() && i < Named; ++i)
            names.append(isolated(withVisibleControls(elidedText(PlaylistEntry::namePart(entries.notMedia.at(i)), 200))));
        QString text = QStringLiteral("拖入的文件夹中有 %1 个文件不是音频、视频或播放列表（如字幕、图片、文本），未加入列表：%2")
                           .arg(entries.notMedia.size())
                           .arg(names.join(QStringLiteral("、")));
        if (entries.notMedia.size() > Named)
            text += QStringLiteral("……");
        parts.append(text);
    }
    if (!entries.errors.isEmpty()) {
        // A few are named; a drop of "/" meets hundreds, and the box must fit the screen.
        constexpr qsizetype Named = 5;
        QString text = QStringLiteral("以下文件夹无法读取，其中的文件未加入列表：\n%1")
                           .arg(entries.errors.first(std::min(Named, entries.errors.size())).join(u'\n'));
        if (entries.errors.size() > Named)
            text += QStringLiteral("\n另有 %1 个文件夹无法读取。").arg(entries.errors.size() - Named);
        parts.append(text);
    }
    return parts.join(QStringLiteral("\n\n"));
}

Listing::Listing(QWidget *window)
    : QObject(window)
    , window(window)
{
    progressDelay.setSingleShot(true);
    progressDelay.setInterval(400);
    connect(&progressDelay, &QTimer::timeout, this, &Listing::showProgress);
    progressTick.setInterval(100);
    connect(&progressTick, &QTimer::timeout, this, &Listing::updateProgress);
}

Listing::~Listing() = default;

void Listing::list(const QStringList &items)
{
    queued.append(items);
    if (!job.isRunning() && !handingOn)
        next();
}

void Listing::cancel()
{
    queued.clear();
    job.cancel();
    next();
}

void Listing::next()
{
    if (queued.isEmpty()) {
        progressDelay.stop();
        progressTick.stop();
        if (progress)
            progress->hide();
        found.reset();
        return;
    }
    const QStringList items = queued.takeFirst();
    auto result = std::make_shared<Entries>();
    auto counter = std::make_shared<std::atomic<qsizetype>>(0);
    found = counter;
    // The worker gets copies of the items and shares only the counter; `result` is read
    // here once it has ended.
    job.start([items, result, counter](const std::atomic<bool> &cancelled) {
        *result = entriesFor(items, &cancelled, counter.get());
    },
              [this, result] {
                  if (!result->cancelled) {
                      handingOn = true;
                      emit listed(*result);
                      handingOn = false;
                  }
                  next();
              });
    if (!progressDelay.isActive() && !(progress && progress->isVisible()))
        progressDelay.start();
}

void Listing::showProgress()
{
    if (!job.isRunning())
        return;
    if (!progress) {
        progress = new QProgressDialog(window);
        progress->setWindowTitle(QStringLiteral("Tavrin"));
        progress->setAccessibleName(QStringLiteral("正在列出拖入的文件夹"));
        progress->setCancelButtonText(QStringLiteral("取消"));
        // Not modal: the window plays and takes edits meanwhile.
        progress->setWindowModality(Qt::NonModal);
        progress->setRange(0, 0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        // Esc and the button both cancel.
        connect(progress, &QProgressDialog::canceled, this, &Listing::cancel);
    }
    updateProgress();
    progress->show();
    progressTick.start();
}

void Listing::updateProgress()
{
    if (progress && found)
        progress->setLabelText(QStringLiteral("正在列出拖入的文件夹……\n已找到 %1 个文件。按 Esc 取消。")
                                   .arg(found->load(std::memory_order_relaxed)));
}

void Target::watch(QWidget *widget)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool Target::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // A drag that starts in this program is the list's own: entries being moved.
        if (drag->source())
            return false;
        if (drag->mimeData() && !droppedItems(*drag->mimeData()).isEmpty()) {
            // Added, never moved: the source keeps its files.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->source())
            return false;
        const QStringList items = drop->mimeData() ? droppedItems(*drop->mimeData()) : QStringList();
        if (items.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        emit dropped(items);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace PlaylistDrop
