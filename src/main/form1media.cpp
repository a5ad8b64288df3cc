// Form1 and what the list knows of its media: the reader of tags and lengths, its
// results in the model, the covers of what plays, and the list's view (paths or tags).
#include "form1.h"

#include "form1find.h"
#include "formplayback.h"
#include "mediacache.h"
#include "mediareader.h"
#include "pathbytes.h"
#include "playbackstate.h"
#include "playlistmodel.h"
#include "playlistview.h"
#include "sourcepolicy.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QLoggingCategory>
#include <QThread>

Q_DECLARE_LOGGING_CATEGORY(lcMain)

void Form1::startMediaReader()
{
    if (media || unloaded)
        return;
    // Which entries name a local file, the way the player decides it: asked on the
    // reader's thread, with the folder relative entries are found in now.
    MediaReader::LocalFile localFile = [folder = PathBytes::currentDirectory()](const QString &entry) {
        const SourceDecision decision = decideSource(entry, folder);
        return decision.kind == SourceDecision::Kind::LocalFile ? decision.target : QString();
    };
    media = new MediaReader(MediaCache::folder(), std::move(localFile), this);
    connect(media, &MediaReader::mediaRead, this, [this](const QList<MediaReader::Result> &results) {
        QList<std::pair<QString, MediaInfo>> found;
        found.reserve(results.size());
        for (const MediaReader::Result &result : results)
            found.append({result.entry, result.info});
        model->setMediaInfo(found);
    });
    connect(media, &MediaReader::coverExtracted, model, [this](const QString &entry, const QString &file) {
        if (!file.isEmpty())
            model->setCoverFile(entry, file);
    });
    connect(model, &QAbstractItemModel::rowsInserted, media, [this](const QModelIndex &, int first, int last) {
        media->read(model->entries().mid(first, last - first + 1));
    });
    // The cover of what plays, for the desktop's media controls.
    connect(this, &Form1::entryStarted, media, [this](const QString &entry) { media->extractCover(entry); });
    if (model->playingRow() >= 0)
        media->extractCover(model->entry(model->playingRow()));
    // The list is handed over whole, not copied.
    media->read(model->entries());
}

bool Form1::showsTags() const
{
    return static_cast<const PlaylistView *>(l)->showsTags();
}

void Form1::setShowTags(bool on, bool keep)
{
    static_cast<PlaylistView *>(l)->setShowTags(on);
    if (showTagsAction) {
        showTagsAction->setChecked(on);
        showPathsAction->setChecked(!on);
    }
    if (!keep)
        return;
    // A small file, written off this thread as the kept state is; a failure changes
    // nothing but the next start's view, and is logged.
    QThread *writer = QThread::create([path = PlaybackStateFile::viewStatePath(), on] {
        if (const QString error = PlaybackStateFile::saveShowTags(path, on); !error.isEmpty())
            qCWarning(lcMain) << "cannot keep the list's view" << path << error;
    });
    connect(writer, &QThread::finished, writer, &QObject::deleteLater);
    writer->start();
}

void Form1::showFind()
{
    if (!findDialog) {
        findDialog = new Form1Find(model, this);
        // The chosen entry becomes current and plays, as a double-click on it would.
        connect(findDialog, &Form1Find::chosen, this, [this](int row) {
            const QModelIndex index = model->index(row);
            if (!index.isValid())
                return;
            l->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            l->scrollTo(index);
            playback->playCurrent();
        });
    }
    findDialog->present();
}
