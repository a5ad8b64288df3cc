// What is kept of "where I was" between runs, beside the playlist file but never in it:
// per playlist, the entry that played last and the positions in long media left in the
// middle; per user, the volume and mute, and the play mode. A small versioned text file
// each, under $XDG_STATE_HOME/tavrin/ (~/.local/state/tavrin/), the playlist's named by
// its PlaylistKey. Deleting the folder forgets all of it. A folder there that is not the
// user's alone (see XdgFolders::standing) is not used at all.
//
//   tavrin-state 1
//   last <row> <entry>          the entry that played last, and its row then
//   at <seconds> <entry>        a position, most recent first
//   volume <0..100>
//   mute <0|1>
//   mode <in-order|repeat-one|shuffle|stop-after>
//
// The mode has a file of its own (playModeStatePath), beside the volume's: a line that a
// version reads as unknown makes it ignore the whole file, and versions before the play
// modes would then forget the volume and mute of a user who chose a mode.
//
// <entry> is the entry's bytes (PathBytes) with every byte below 0x20, 0x7F and '%'
// written as %XX. A file that is damaged, of another version, too large, or not a
// regular file of its own is ignored as a whole (one log line) and replaced at the next
// save.
#pragma once

#include "playmode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct PlaybackState
{
    struct Position
    {
        QString entry;
        double seconds = 0;
        bool operator==(const Position &) const = default;
    };

    QString lastEntry; // the entry that played last; empty with lastRow -1: none
    int lastRow = -1;
    QList<Position> positions; // most recent first, one per entry text
    double volume = -1;        // 0..100; -1: not kept
    int muted = -1;            // 0 or 1; -1: not kept
    std::optional<PlayMode> mode; // not kept: 顺序

    bool operator==(const PlaybackState &) const = default;

    // The kept position of `entry`, 0 when there is none.
    double positionOf(const QString &entry) const;
    // Keeps `seconds` for `entry` as the most recent position (0: forgets it).
    void setPosition(const QString &entry, double seconds);
};

namespace PlaybackStateFile {

inline constexpr int Version = 1;
inline constexpr qsizetype MaxPositions = 1000;
// An entry longer than this (in bytes) gets no kept position and is not kept as the last
// entry: it keeps each line, and so the file, small.
inline constexpr qsizetype MaxEntryBytes = 4096;
inline constexpr qint64 MaxFileSize = qint64(4) * 1024 * 1024;

// Only media longer than this keep a position, and only one further than MarginSeconds
// from either end: a song starts over, the end of a film counts as seen.
inline constexpr double LongMediumSeconds = 5 * 60;
inline constexpr double MarginSeconds = 30;
bool keepsPosition(double seconds, double duration);

QByteArray encode(const PlaybackState &state);
// Empty, with `why` (for the log), when the bytes are not a state file of this version.
std::optional<PlaybackState> decode(QByteArrayView bytes, QString *why = nullptr);

// Drops the positions of entries no longer in `entries`, and those past MaxPositions.
void prune(PlaybackState &state, const QStringList &entries);

// $XDG_STATE_HOME/tavrin (when that is an absolute path), else ~/.local/state/tavrin;
// empty when neither can be named, or when what is there is not the user's alone
// (logged once).
QString folder();
// The state file of the playlist whose canonical path is given (see PlaylistKey), and
// the ones of the user's player settings (volume and mute; the play mode); empty when
// there is no key or no folder.
QString playlistStatePath(const QByteArray &canonicalPlaylist);
QString playerStatePath();
QString playModeStatePath();

struct LoadResult
{
    PlaybackState state;
    QString error;        // why it was ignored (for the log); empty when read or missing
    bool missing = false; // no file: nothing was kept
};
// Reads a state file; never creates one, never follows a link, never waits on a FIFO.
LoadResult load(const QString &path);
// Replaces the file (folder 0700, file 0600, atomically); what was there that is not a
// regular file (a link, a FIFO) is removed first. Writes nothing in a folder that is not
// the user's alone. Returns why it failed, empty on success.
QString save(const QString &path, const PlaybackState &state);

// The list's view, the user's in `view.state` in the same folder: "tavrin-view 1" and a
// line "show tags" or "show paths". Empty path: the folder cannot be used.
QString viewStatePath();
// Whether the list shows its entries by their tags; false (the paths) when nothing is
// kept or what is there is not such a file.
bool loadShowTags(const QString &path);
// Keeps the view as save() keeps the state. Returns why it failed, empty on success.
QString saveShowTags(const QString &path, bool on);

} // namespace PlaybackStateFile
