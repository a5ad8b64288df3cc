// Which of mpv's playlist entries belong to the source being played, and what mpv's
// replies and file events mean for it: MpvPlayer feeds it what the core reports (as
// plain values, no libmpv types) and acts on its answers, sending the commands,
// raising the signals and showing the messages. It decides alone, so the rules of the
// gapless hand-over and of expanded playlist files run without libmpv.
//
//   mpv's playlist:  [current (pending)] [upcoming]
//                    or, after a playlist file expanded:
//                    [entry 1 (pending)] [entry 2 (pending)] ... [entry n (pending)]
//
// The entry a loadfile of the current source made is pending from the reply to that
// loadfile until it ends; a playlist file that ends (mpv's REDIRECT) puts its entries
// in its place, pending in turn. The source ends when the last pending entry has.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class EntryBook
{
public:
    // How deep playlist files may nest (a playlist naming a playlist ...) before the
    // source is given up: deeper is a loop in all likelihood, and mpv would follow one
    // forever.
    static constexpr int MaxPlaylistNesting = 16;

    // mpv's reply to a loadfile of ours: `entry` is the playlist entry it made (0 when
    // the reply carries none), `error` mpv's negative error code, or 0.
    struct Reply
    {
        quint64 request = 0;
        int error = 0;
        qint64 entry = 0;
    };
    enum class ReplyMeaning {
        Dropped,     // a request given up meanwhile (a new source, stop), or none of ours
        Pending,     // the current source's entry is known, and pending
        LoadFailed,  // the current source's loadfile failed with the reply's error
        HandedAhead, // the upcoming source's entry is known (or its append failed)
    };

    // Why mpv's entry ended (its END_FILE).
    enum class EndReason { Eof, Stop, Quit, Error, Redirect };
    struct EndFile
    {
        qint64 entry = 0;
        EndReason reason = EndReason::Eof;
        int error = 0;        // with Error: mpv's negative error code
        qint64 insertId = 0;  // with Redirect: the first of the entries put in its place
        int insertCount = 0;  //   and how many there are (their ids follow on)
    };
    enum class EndMeaning {
        Ignored,       // not an entry of the current source
        Continues,     // other entries of the source are still to play (a playlist
                       // expanded, or one of its entries ended)
        EndOfStream,   // the source played to its end
        Failed,        // the source cannot play: the end's error says why
        EmptyPlaylist, // the source was a playlist file without entries
        Stopped,       // the source was stopped or mpv quit: nothing to report
        TooDeep,       // playlist files nested too deep; the source is given up
    };

    // What handAhead() asks of mpv.
    struct HandAhead
    {
        bool clear = false; // empty mpv's playlist but for the current file first
        QString source;     // then append this source (empty: nothing)
    };

    // A new source. True when it is the one handed ahead and the old source has just
    // ended at its end of stream: mpv is going on to its entry by itself, which becomes
    // the current source's. False otherwise: all that was known of mpv's entries
    // belongs to the previous source, and is forgotten.
    bool setSource(const QString &source);
    // Whether the current source still plays or is being loaded: a play() then resumes it.
    bool inPlay() const { return !pending.isEmpty() || loadRequest != 0; }
    // The request id for a loadfile of the current source (ids count up from 1): its
    // reply makes its entry pending.
    quint64 startLoad();
    // Whether `request` is the loadfile the current source waits for (not 0).
    bool isCurrentLoad(quint64 request) const { return request != 0 && request == loadRequest; }
    ReplyMeaning reply(const Reply &reply);
    // stop: mpv's playlist is emptied, and nothing the current source had is pending.
    void stop();
    // The source is given up (a refused file in a playlist, a loop): all is forgotten.
    void giveUp();

    // mpv is starting the entry (START_FILE).
    void fileStarted(qint64 entry) { startedEntry = entry; }
    // Whether the file mpv started, loaded or is about to open is one of the current
    // source's (FILE_LOADED, the on_load hook).
    bool startedIsCurrent() const { return pending.contains(startedEntry); }
    // mpv is about to open `fileKey` (one spelling per file) for the started entry of
    // the current source. False when that file is among the playlist files the entry
    // came from (a loop): nothing is recorded then.
    bool opening(const QString &fileKey);

    // The source wanted after the current one (empty: none).
    void setUpcoming(const QString &source) { upcomingWanted = source; }
    // What to change in mpv's playlist so that the upcoming source follows the current
    // one. Only once the current source has started and is a single file: the entries of
    // an expanded playlist fill mpv's playlist, and emptying it to change what follows
    // would drop them. A source handed ahead that is no longer wanted is forgotten here.
    HandAhead handAhead();
    // The request id of the loadfile that appends `source`, as handAhead() asked.
    quint64 handedAhead(const QString &source);

    // An entry ended (END_FILE). With EndOfStream, the source that follows may adopt
    // the entry handed ahead (setSource) until endSettled().
    EndMeaning endFile(const EndFile &end);
    // After a source's end (every meaning but Ignored and Continues) has been acted on:
    // true when an entry handed ahead was started by nobody (the source failed, the list
    // changed its mind, or nothing follows), and mpv must be stopped before it goes on
    // to it. It is forgotten.
    bool endSettled();

private:
    void forgetUpcoming();

    QSet<qint64> pending; // mpv's entries that still belong to the current source
    qint64 startedEntry = 0; // the entry of the last START_FILE
    // The loadfile of the current source while its reply is on its way (0: none).
    quint64 loadRequest = 0;
    quint64 lastRequest = 0;
    // For the pending entries that an expanded playlist put there: the playlist files
    // they came from, outermost first. A file among its own ancestors is a loop.
    QHash<qint64, QStringList> playlistChain;
    // For pending entries: the file mpv opened for it.
    QHash<qint64, QString> openedFile;
    // The source that is expected to follow the current one, and the one put in mpv's
    // playlist behind it with its entry there (0: none, or its reply is on its way).
    QString upcomingWanted;
    QString upcomingSource;
    qint64 upcomingEntry = 0;
    quint64 upcomingRequest = 0; // its loadfile while the reply is on its way
    bool endingAtEof = false; // while the end of stream is being reported
};
