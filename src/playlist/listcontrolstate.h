// The list `l` as the playback sequencer sees it: the entries of the model, the current
// entry of the view's selection model and the list's Tag text, which Form1 keeps.
#pragma once

#include "playbacksequencer.h"

class PlaylistModel;
class QItemSelectionModel;

class ListControlState : public PlaybackSequencer::List
{
public:
    // None of them is owned; all must outlive this object.
    ListControlState(PlaylistModel *model, QItemSelectionModel *selection, QString *tag);

    int count() const override;
    int currentIndex() const override;
    QString currentText() const override;
    void setCurrentIndex(int index) override;
    QString tag() const override { return *tagText; }
    void setTag(const QString &tag) override { *tagText = tag; }

private:
    PlaylistModel *model;
    QItemSelectionModel *selection;
    QString *tagText;
};
