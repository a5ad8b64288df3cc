// The playlist file format: bytes <-> entries, with no I/O.
//
// Written as UTF-8 (no BOM, unless the first entry itself starts with U+FEFF), every
// entry followed by CR LF. Read leniently, line by line, so that files from older
// versions, from ordinary Linux editors and with lines appended by other programs keep
// their text:
//   - valid UTF-8 is UTF-8 (a leading BOM is skipped);
//   - otherwise GB18030, the legacy code page these files were written in, if the
//     bytes decode cleanly as that;
//   - otherwise Windows-1252, its five undefined bytes taken as the C1 controls of the
//     same value, so that every byte maps to a character.
// A line valid as both UTF-8 and GB18030 is UTF-8, unless the file is plainly GB18030
// (no line is UTF-8 only, and more are GB18030 only than both).
// CR LF, a lone CR and a lone LF each end a line; a final terminator adds no entry.
// The bytes of a file name that are not UTF-8, held in an entry as U+DC80..U+DCFF (see
// PathBytes), are written as those bytes.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace PlaylistCodec {

QStringList decode(const QByteArray &bytes);
QByteArray encode(const QStringList &entries);

} // namespace PlaylistCodec
