#include "playlistdrop.h"

#include "folderlisting.h"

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
        if (fitsOnALine(path))
            out.entries.append(path);
        else
            out.refused.append(path);
    }
    const FolderContents subfolders = listSubfolders(folder);
    for (const QString &name : subfolders.names)
        addFolder(joinPath(folder, name), seen, out);
}

} // namespace

QList<QUrl> droppedUrls(const QMimeData &data)
{
    if (data.hasUrls())
        return data.urls();
    QList<QUrl> urls;
    if (!data.hasText())
        return urls;
    const QStringList lines = data.text().split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (!line.contains(QLatin1String("://")))
            continue;
        const QUrl url(line, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(url);
    }
    return urls;
}

Entries entriesFor(const QList<QUrl> &urls)
{
    Entries out;
    QSet<QString> seen;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            // Encoded, so that no line break or blank can be in it.
            out.entries.append(url.toString(QUrl::FullyEncoded));
            continue;
        }
        QString path = url.toLocalFile();
        // A folder dropped as "file:///music/" names the same folder as without "/".
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        if (!fitsOnALine(path)) {
            out.refused.append(path);
        } else if (QFileInfo(path).isDir()) {
            seen.clear();
            addFolder(path, seen, out);
        } else {
            out.entries.append(path);
        }
    }
    return out;
}

bool fitsOnALine(const QString &entry)
{
    return !entry.contains(u'\n') && !entry.contains(u'\r');
}

QString report(const Entries &entries)
{
    QStringList parts;
    if (!entries.refused.isEmpty()) {
        QStringList names;
        for (const QString &name : entries.refused) {
            QString shown = name;
            shown.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
            names.append(shown);
        }
        parts.append(QStringLiteral("以下 %1 个名称含有换行符，播放列表文件无法保存，未加入列表：\n%2")
                         .arg(entries.refused.size())
                         .arg(names.join(u'\n')));
    }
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
        // A drag that starts in this program is the list's own: entries being moved.
        if (drag->source())
            return false;
        if (drag->mimeData() && !droppedUrls(*drag->mimeData()).isEmpty()) {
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
        const QList<QUrl> urls = drop->mimeData() ? droppedUrls(*drop->mimeData()) : QList<QUrl>();
        if (urls.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        emit dropped(urls);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace PlaylistDrop
