// Decides what plays: the entry the user starts from the list, and after each finished
// stream the next entry, wrapping to the first. Works over two small interfaces, the
// list and the output (player and window caption), so it runs without a display.
#pragma once

#include <QString>
#include <QtGlobal>

class PlaybackSequencer
{
public:
    // The playlist as the list control keeps it: entries, current entry and its Tag.
    class List
    {
    public:
        virtual ~List() = default;
        virtual int count() const = 0;
        virtual int currentIndex() const = 0;    // -1 when no entry is current
        virtual QString currentText() const = 0; // empty when no entry is current
        virtual void setCurrentIndex(int index) = 0; // makes it current and highlights it
        virtual QString tag() const = 0;
        virtual void setTag(const QString &tag) = 0;
    };

    // Where a started entry goes: the player component and the main window's caption.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void setSource(const QString &source) = 0;
        virtual void setCaption(const QString &caption) = 0;
        virtual void play() = 0;
    };

    PlaybackSequencer(List &list, Output &output);

    // The user started the current entry (double-click on the list, or Enter).
    void listDoubleClicked();
    // The player's end-of-stream notification; its result code is of no interest.
    void endOfStream();

    bool skippingNextEnd() const { return skipnext != 0; }

private:
    void pp();

    List &list;
    Output &output;
    // -1 while a start that did not raise the Tag is in progress, else 0.
    qint16 skipnext = 0;
};
