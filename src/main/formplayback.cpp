#include "formplayback.h"

#include "player.h"
#include "windowtitle.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>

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
    if (at > 0)
        player->playFrom(at);
    else
        player->play();
}

void FormPlayback::Output::stop()
{
    player->stop();
}
