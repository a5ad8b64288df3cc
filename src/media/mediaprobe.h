// Reads what one local file holds (tags, length, cover art) with TagLib, the library
// the field reads tags with, without ever following the user's list into what is not a
// plain file: the name is checked with stat(), opened with O_NONBLOCK (a FIFO put there
// since cannot hold the open), checked again with fstat() on what was opened, and only a
// regular file reaches TagLib, through a stream over that descriptor (TagLib never opens
// the name itself) that reads at most MaxBytesRead of it. Whatever goes wrong gives a
// MediaInfo in the Unknown state, never a hang on a FIFO or device, never an endless read.
// Runs on the media reader's thread; plain functions, no state.
#pragma once

#include "mediainfo.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace MediaProbe {

// At most this much of one file is read, whatever its tags claim: a damaged or hostile
// file cannot make the reader scan gigabytes.
inline constexpr qint64 MaxBytesRead = qint64(32) * 1024 * 1024;
// A tag's text is cut to this many characters (a title of megabytes would cost the list
// what a megabyte entry costs it), its line breaks and other controls made spaces.
inline constexpr qsizetype MaxTextLength = 256;
// Cover art larger than this is not extracted.
inline constexpr qint64 MaxCoverBytes = qint64(8) * 1024 * 1024;

// What identifies one version of a file: its size and its modification time.
struct Stamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const Stamp &) const = default;
};

// The stamp of the regular file at `path` (links followed); none for anything else
// (missing, a folder, a FIFO, a device). Never opens the file.
std::optional<Stamp> stamp(const QByteArray &path);

// Reads the file at `path`; `stamp`, when given, gets the stamp of what was read (from
// the descriptor itself). A file that is not a regular one, cannot be opened, or whose
// tags and length TagLib cannot read gives the Unknown state.
MediaInfo read(const QByteArray &path, Stamp *stamp = nullptr);

// A file's cover art: the image's bytes and its kind ("jpg", "png", "gif", "webp"),
// known by its first bytes; none when the file has none, or one of another kind or too
// large.
struct Cover
{
    QByteArray bytes;
    QString suffix;
};
std::optional<Cover> cover(const QByteArray &path);

// The kind of image `bytes` holds ("jpg", "png", "gif", "webp"), empty for another.
QString imageSuffix(const QByteArray &bytes);

} // namespace MediaProbe
