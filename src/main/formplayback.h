// Wires the playback sequencing into the main window: the list's double-click and
// Enter key, the player's end of stream, the player's source and the window caption.
#pragma once

#include "listcontrolstate.h"
#include "playbacksequencer.h"

#include <QObject>

class Player;
class PlaylistModel;
class QListView;
class QWidget;

class FormPlayback : public QObject
{
    Q_OBJECT
public:
    // `tag` is the list's Tag text, kept by the window. The list must have its model.
    FormPlayback(QListView *list, PlaylistModel *model, QString *tag, Player *player, QWidget *window);

    const PlaybackSequencer &sequencer() const { return sequencing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Output : public PlaybackSequencer::Output
    {
    public:
        Output(Player *player, QWidget *window) : player(player), window(window) {}
        void setSource(const QString &source) override;
        void setCaption(const QString &caption) override;
        void play() override;

    private:
        Player *player;
        QWidget *window;
    };

    QListView *list;
    ListControlState listState;
    Output output;
    PlaybackSequencer sequencing;
    bool forwardingDoubleClick = false;
};
