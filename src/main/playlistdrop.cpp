#include "playlistdrop.h"

#include "folderlisting.h"
#include "pathbytes.h"
#include "playlistentry.h"
#include "urlscheme.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QWidget>

namespace PlaylistDrop {

namespace {

void addFolder(const QString &folder, QSet<QString> &seen, Entries &out)
{
    // A link back up the tree would lead round for ever: each real folder once.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || seen.contains(real))
        return;
    seen.insert(real);

    const FolderContents files = listFiles(folder, QStringLiteral("*"));
    if (!files.ok()) {
        out.errors.append(QStringLiteral("“%1”：%2").arg(folder, files.error));
        return;
    }
    for (const QString &name : files.names) {
        const QString path = joinPath(folder, name);
        if (PlaylistEntry::fileCanHold(path))
            out.entries.append(path);
        else
            out.refused.append(path);
    }
    const FolderContents subfolders = listSubfolders(folder);
    for (const QString &name : subfolders.names)
        addFolder(joinPath(folder, name), seen, out);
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

Entries entriesFor(const QStringList &items)
{
    Entries out;
    QSet<QString> seen;
    for (const QString &item : items) {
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
            seen.clear();
            addFolder(entry, seen, out);
        } else {
            out.entries.append(entry);
        }
    }
    return out;
}

QString report(const Entries &entries)
{
    QStringList parts;
    if (!entries.refused.isEmpty())
        parts.append(PlaylistEntry::leftOutMessage(entries.refused));
    if (!entries.errors.isEmpty())
        parts.append(QStringLiteral("以下文件夹无法读取，其中的文件未加入列表：\n%1").arg(entries.errors.join(u'\n')));
    return parts.join(QStringLiteral("\n\n"));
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
