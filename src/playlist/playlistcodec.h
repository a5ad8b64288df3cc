// The playlist file format: bytes <-> entries, with no I/O.
//
// Written as UTF-8 (no BOM, unless the first line itself starts with one), every entry
// followed by CR LF. Read leniently, so that files from older versions, from ordinary
// Linux editors, from Windows' Notepad and with lines appended by other programs keep
// their text:
//   - a file that starts with a UTF-16 byte order mark (LE or BE) is UTF-16;
//   - otherwise each line on its own: valid UTF-8 is UTF-8 (a leading BOM is skipped);
//   - otherwise GB18030, the legacy code page these files were written in, when the
//     bytes decode cleanly as that and read as Chinese (see below);
//   - otherwise Windows-1252, its five undefined bytes taken as the C1 controls of the
//     same value, so that every byte maps to a character.
// Valid GB18030 is not enough: an accented Latin letter before an ASCII letter
// ("Bj\xF6rk") is a valid GBK pair too. A line is Chinese when one of its characters is
// in GB2312's hanzi or symbol rows (not just two accented letters inside a Latin word) or
// is a four-byte GB18030 character; a line whose pairs are all of the kind a Latin name
// makes (GBK's extension rows, such pairs of accented letters) is Chinese only when the
// file's other lines in an older encoding are mostly plainly Chinese. A line valid as both
// UTF-8 and GB18030 is UTF-8, unless the file is plainly GB18030 (no line is UTF-8 only,
// and more are plainly Chinese GB18030 than both).
// Those last two are guesses, and a guess can be wrong (Shift-JIS, Big5, KOI8-R... read
// as GB18030 or Windows-1252; a UTF-8 name read as GB18030): the text serves display and
// playing only, and the line's own bytes are kept beside the entry and written back as
// they were, so that no save turns a wrong guess into the file's content.
// A file holding a NUL character is not text (UTF-16 without a byte order mark, a binary
// file): nothing is read, rather than entries full of NULs that a save would make final.
// CR LF, a lone CR and a lone LF each end a line; a final terminator adds no entry.
// The bytes of a file name that are not UTF-8, held in an entry as U+DC80..U+DCFF (see
// PathBytes), are written as those bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

namespace PlaylistCodec {

struct Decoded
{
    QStringList entries;
    // For each entry, the bytes of the line it was read from when that line was decoded
    // by a guess (GB18030 or Windows-1252 rather than UTF-8), empty for the others; the
    // whole list is empty when no line was. encode() writes those bytes for the entry.
    // They may be a file's name that is not UTF-8 (see PlaylistFile::load).
    QList<QByteArray> keptLines;
    // Why nothing was read from bytes that are there: the file is not a playlist as it
    // stands, and is to be left alone.
    enum class Unreadable : unsigned char {
        No,
        // It starts with a UTF-16 byte order mark, but the rest is not UTF-16 (an odd
        // number of bytes, a lone surrogate).
        DamagedUtf16,
        // It holds a NUL character: not text.
        HoldsNul,
    };
    Unreadable unreadable = Unreadable::No;
};

Decoded read(QByteArrayView bytes);
// The entries of read(bytes).
QStringList decode(const QByteArray &bytes);
// The file holding `entries`; `keptLines` is empty or holds, for each entry, the bytes
// it is written as instead of its text (see Decoded::keptLines; empty: its text).
QByteArray encode(const QStringList &entries, const QList<QByteArray> &keptLines = {});

} // namespace PlaylistCodec
