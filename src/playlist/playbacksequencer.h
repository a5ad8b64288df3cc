// Decides what plays: the entry the user starts from the list, and after each finished
// stream the next entry, wrapping to the first. Works on the list's model and selection
// model and a small output interface (player and window caption), so it runs without a
// display. It keeps the list's Tag and skipnext.
#pragma once

#include <QString>
#include <QtGlobal>

class PlaylistModel;
class QItemSelectionModel;

class PlaybackSequencer
{
public:
    // Where a started entry goes: the player component and the main window's caption.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void setSource(const QString &source) = 0;
        virtual void setCaption(const QString &caption) = 0;
        virtual void play() = 0;
    };

    // The list `l` as its model and its (only) selection model, whose current entry is
    // the list's current entry. None of them is owned; all must outlive the sequencer.
    PlaybackSequencer(PlaylistModel &model, QItemSelectionModel &selection, Output &output);

    // The user started the current entry (double-click on the list, or Enter).
    void listDoubleClicked();
    // The player's end-of-stream notification; its result code is of no interest.
    void endOfStream();

    bool skippingNextEnd() const { return skipnext != 0; }
    // The list's Tag: the remembered play index as decimal text, "0" at start.
    const QString &tag() const { return Tag; }
    void setTag(const QString &tag) { Tag = tag; }

private:
    void pp();
    int currentIndex() const;    // -1 when no entry is current
    QString currentText() const; // empty when no entry is current
    void setCurrentIndex(int index);

    PlaylistModel &model;
    QItemSelectionModel &selection;
    Output &output;
    QString Tag = QStringLiteral("0");
    // -1 while a start that did not raise the Tag is in progress, else 0.
    qint16 skipnext = 0;
};
