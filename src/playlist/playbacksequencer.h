// Decides what plays: the entry the user starts from the list, and after each finished
// stream the next entry, wrapping to the first. Works on the list's model and selection
// model and a small output interface (player and window caption), so it runs without a
// display. It keeps the list's Tag and skipnext, and marks the entry it hands to the
// player in the model.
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
        virtual void stop() = 0;
        // The entry the end of the current stream would start, as the rule stands now
        // (empty: none). Told again whenever the answer may have changed; the player may
        // prepare it, so that the change at the end is seamless.
        virtual void setUpcoming(const QString &source) { Q_UNUSED(source); }
    };

    // The list `l` as its model and its (only) selection model, whose current entry is
    // the list's current entry. None of them is owned; all must outlive the sequencer.
    PlaybackSequencer(PlaylistModel &model, QItemSelectionModel &selection, Output &output);

    // The user started the current entry (double-click on the list, or Enter).
    void listDoubleClicked();
    // The player's end-of-stream notification; its result code is of no interest.
    void endOfStream();

    // The desktop's media controls. Next and previous move through the list and wrap,
    // as the end of stream does, and start that entry as a double-click on it would.
    void next();
    void previous();
    // Play with nothing loaded: the current entry, or the first when none is current,
    // as a double-click would start it; nothing on an empty list.
    void start();
    // Stop: the player stops and the entry is no longer marked as playing.
    void stop();

    // Tells the output what the end of the current stream would start now. Called after
    // each start, and by the window whenever the list or its current entry changes.
    void refreshUpcoming();

    // Where next and previous go from `current` (-1: none) in a list of `count`
    // entries: -1 on an empty list.
    static int nextIndex(int current, int count);
    static int previousIndex(int current, int count);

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
