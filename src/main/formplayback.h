// Wires the playback sequencing into the main window: the list's double-click and
// Enter key, the player's end of stream and failures, the player's source and message,
// and the window caption.
#pragma once

#include "playbacksequencer.h"

#include <QObject>

#include <functional>

class Player;
class PlaylistModel;
class QItemSelectionModel;
class QListView;
class QWidget;

class FormPlayback : public QObject
{
    Q_OBJECT
public:
    // The list must have the model and the selection model already.
    FormPlayback(QListView *list, PlaylistModel *model, QItemSelectionModel *selection, Player *player,
                 QWidget *window);

    const PlaybackSequencer &sequencer() const { return sequencing; }
    // Starts the list's current entry as a double-click on it does.
    void playCurrent() { sequencing.listDoubleClicked(); }
    PlaybackSequencer &sequencer() { return sequencing; }

    // Where an entry starts when played (a kept position), 0 for the start; unset: 0.
    std::function<double(const QString &entry)> startPosition;

signals:
    // An entry has been handed to the player.
    void sourceSet(const QString &entry);
    // It has started at `seconds`, a kept position (see startPosition): told once the
    // player has opened its file, never for an entry that fails to open.
    void resumedAt(double seconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Output : public PlaybackSequencer::Output
    {
    public:
        Output(FormPlayback *owner, Player *player, QWidget *window) : owner(owner), player(player), window(window) {}
        void setSource(const QString &source) override;
        void setCaption(const QString &caption) override;
        void play() override;
        void stop() override;
        void setUpcoming(const QString &source) override;
        void showMessage(const QString &text) override;

    private:
        FormPlayback *owner;
        Player *player;
        QWidget *window;
        QString source; // as last set
    };

    QListView *list;
    Output output;
    PlaybackSequencer sequencing;
    bool forwardingDoubleClick = false;
    double resuming = 0; // the kept position the entry handed to the player starts at, 0: none
    bool upcomingRefreshQueued = false;
};
