#include "formplayback.h"

#include "player.h"
#include "playlistmodel.h"
#include "windowtitle.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>

#include <utility>

FormPlayback::FormPlayback(QListView *list, PlaylistModel *model, QItemSelectionModel *selection, Player *player,
                           QWidget *window)
    : QObject(window)
    , list(list)
    , output(this, player, window)
    , sequencing(*model, *selection, output)
{
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // Direct: a player may raise end of stream from inside setSource() or play(), and
    // the sequencer must see it there, not later.
    connect(player, &Player::endOfStream, this, [this] { sequencing.endOfStream(); });
    // A resumed entry says so once it really plays: a missing or unplayable file never
    // loads, and its failure message is not covered by a notice to continue it.
    connect(player, &Player::mediaLoaded, this, [this] {
        sequencing.sourceLoaded();
        if (const double at = std::exchange(resuming, 0); at > 0)
            emit resumedAt(at);
    });
    // An entry that cannot play: the round goes on past it after a while, or stops.
    connect(player, &Player::sourceFailed, this, [this] { sequencing.sourceFailed(); });

    // What the end of the stream would start changes with the list and its current
    // entry. Told once the event is done: an edit of many ranges changes it many times,
    // and only the last answer matters. Should the stream end before that, the player
    // sees a start that is not the one it prepared and starts it the ordinary way.
    const auto refreshUpcoming = [this] {
        if (std::exchange(upcomingRefreshQueued, true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            upcomingRefreshQueued = false;
            sequencing.refreshUpcoming();
        }, Qt::QueuedConnection);
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, refreshUpcoming);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refreshUpcoming);
    connect(model, &QAbstractItemModel::rowsMoved, this, refreshUpcoming);
    connect(model, &QAbstractItemModel::modelReset, this, refreshUpcoming);
    connect(model, &QAbstractItemModel::dataChanged, this, refreshUpcoming);
    connect(selection, &QItemSelectionModel::currentChanged, this, refreshUpcoming);
}

bool FormPlayback::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonDblClick && !forwardingDoubleClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Anywhere on the list, on an entry or below the last one. The list handles the
        // click first, so that the entry under the pointer is current when it starts.
        forwardingDoubleClick = true;
        QCoreApplication::sendEvent(watched, event);
        forwardingDoubleClick = false;
        sequencing.listDoubleClicked();
        return true;
    }
    if (watched == list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            sequencing.listDoubleClicked();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FormPlayback::Output::setSource(const QString &source)
{
    this->source = source;
    owner->resuming = 0;
    player->setSource(source);
    emit owner->sourceSet(source);
}

void FormPlayback::Output::setCaption(const QString &caption)
{
    setExactWindowTitle(window, caption);
}

void FormPlayback::Output::play()
{
    const double at = owner->startPosition ? owner->startPosition(source) : 0;
    owner->resuming = at;
    if (at > 0)
        player->playFrom(at);
    else
        player->play();
}

void FormPlayback::Output::stop()
{
    owner->resuming = 0;
    player->stop();
}

void FormPlayback::Output::showMessage(const QString &text)
{
    player->showMessage(text);
}

void FormPlayback::Output::setUpcoming(const QString &source)
{
    // An entry that will start at a kept position is not a seamless follower: it starts
    // the ordinary way, from there. The entry that plays following itself (a list of
    // one, 单曲循环) is: its kept position is this play's, forgotten when it ends.
    const bool resumes = source != this->source && owner->startPosition && owner->startPosition(source) > 0;
    player->setUpcoming(resumes ? QString() : source);
}
