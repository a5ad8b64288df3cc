#include "entrybook.h"

#include <utility>

bool EntryBook::setSource(const QString &source)
{
    playlistChain.clear();
    openedFile.clear();
    if (endingAtEof && upcomingEntry != 0 && source == upcomingSource) {
        // The source handed ahead follows the one that just ended: mpv is going on to
        // its entry by itself.
        pending = {std::exchange(upcomingEntry, 0)};
        upcomingSource.clear();
        return true;
    }
    forgetUpcoming();
    pending.clear();
    loadRequest = 0; // a reply to the previous source's loadfile is nobody's business
    return false;
}

quint64 EntryBook::startLoad()
{
    loadRequest = ++lastRequest;
    return loadRequest;
}

// mpv runs commands in the order they were sent and replies as each completes, so the
// reply to a loadfile precedes the START_FILE of its entry.
EntryBook::ReplyMeaning EntryBook::reply(const Reply &reply)
{
    if (reply.request == 0)
        return ReplyMeaning::Dropped;
    if (reply.request == loadRequest) {
        loadRequest = 0;
        if (reply.error < 0)
            return ReplyMeaning::LoadFailed;
        pending = {reply.entry};
        return ReplyMeaning::Pending;
    }
    if (reply.request == upcomingRequest) {
        upcomingRequest = 0;
        upcomingEntry = reply.error < 0 ? 0 : reply.entry;
        if (upcomingEntry == 0)
            upcomingSource.clear();
        return ReplyMeaning::HandedAhead;
    }
    return ReplyMeaning::Dropped;
}

void EntryBook::stop()
{
    pending.clear();
    loadRequest = 0;
    forgetUpcoming(); // "stop" empties mpv's playlist
}

void EntryBook::giveUp()
{
    stop();
    playlistChain.clear();
    openedFile.clear();
}

bool EntryBook::opening(const QString &fileKey)
{
    if (playlistChain.value(startedEntry).contains(fileKey))
        return false;
    openedFile.insert(startedEntry, fileKey);
    return true;
}

// The upcoming source is appended once the current one has started: appended while mpv
// is still replacing the old source, it upsets the start of the current one.
EntryBook::HandAhead EntryBook::handAhead()
{
    HandAhead step;
    if (pending.size() != 1 || !pending.contains(startedEntry) || !playlistChain.isEmpty())
        return step;
    const bool handedAhead = upcomingEntry != 0 || upcomingRequest != 0;
    if (handedAhead && upcomingSource == upcomingWanted)
        return step;
    if (handedAhead) {
        // Everything but the current file; after the append, should that still be on
        // its way (mpv runs the commands in order).
        step.clear = true;
        forgetUpcoming();
    }
    step.source = upcomingWanted;
    return step;
}

// Its entry's id comes with the reply; until then the source counts as handed ahead,
// but cannot be adopted yet.
quint64 EntryBook::handedAhead(const QString &source)
{
    upcomingRequest = ++lastRequest;
    upcomingSource = source;
    return upcomingRequest;
}

EntryBook::EndMeaning EntryBook::endFile(const EndFile &end)
{
    if (!pending.remove(end.entry))
        return EndMeaning::Ignored; // an entry of an earlier source, or of one replaced in the same tick

    // A playlist file ends with REDIRECT and puts its entries in its place
    // (consecutive ids); the source ends when the last of them has. Each entry
    // remembers the playlist files it came from, outermost first.
    if (end.reason == EndReason::Redirect) {
        QStringList chain = playlistChain.take(end.entry);
        chain.append(openedFile.take(end.entry));
        if (chain.size() > MaxPlaylistNesting) {
            giveUp();
            return EndMeaning::TooDeep;
        }
        for (int i = 0; i < end.insertCount; ++i) {
            pending.insert(end.insertId + i);
            playlistChain.insert(end.insertId + i, chain);
        }
    } else {
        playlistChain.remove(end.entry);
        openedFile.remove(end.entry);
    }
    if (!pending.isEmpty())
        return EndMeaning::Continues;

    switch (end.reason) {
    case EndReason::Eof:
        endingAtEof = true;
        return EndMeaning::EndOfStream;
    case EndReason::Error:
        return EndMeaning::Failed;
    case EndReason::Redirect:
        return EndMeaning::EmptyPlaylist;
    case EndReason::Stop:
    case EndReason::Quit:
        break;
    }
    return EndMeaning::Stopped;
}

bool EntryBook::endSettled()
{
    endingAtEof = false;
    if (upcomingEntry == 0 && upcomingRequest == 0)
        return false;
    forgetUpcoming();
    return true;
}

void EntryBook::forgetUpcoming()
{
    upcomingEntry = 0;
    upcomingRequest = 0;
    upcomingSource.clear();
}
