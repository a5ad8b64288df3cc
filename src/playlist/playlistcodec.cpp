#include "playlistcodec.h"

#include "pathbytes.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <cstring>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Windows-1252's 0x80..0x9F; the five bytes it leaves undefined map to the C1 control of
// the same value.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// Stateless: an incomplete sequence at the end is an error, not something to wait for.
constexpr auto decoderFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

// The one place lines are split: CR LF, a lone CR and a lone LF each end a line, and a
// final terminator adds no line. CR and LF are single units in every encoding read here
// and occur inside no multi-byte sequence (UTF-8's and GB18030's are made of bytes
// >= 0x30; UTF-16 is split as units), so a file's lines are the same whichever encoding
// each turns out to be in. Calls line(from, to) for each, in order, and stops early when
// it returns false; returns whether it went through.
template<typename Char, typename Line>
bool forEachLine(const Char *begin, const Char *end, Line &&line)
{
    const Char *start = begin;
    for (const Char *p = begin; p != end; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        if (!line(start, p))
            return false;
        if (*p == '\r' && p + 1 != end && p[1] == '\n')
            ++p;
        start = p + 1;
    }
    return start == end || line(start, end);
}

template<typename Char>
qsizetype countLines(const Char *begin, const Char *end)
{
    qsizetype lines = 0;
    forEachLine(begin, end, [&lines](const Char *, const Char *) { return ++lines, true; });
    return lines;
}

// The common case, a UTF-8 file, line by line: the whole is valid exactly when every line
// is. Each entry is decoded and allocated once, rather than decoding the file into one
// string and copying every entry out of it again (which doubles the memory touched on a
// large playlist).
std::optional<QStringList> decodeUtf8Lines(QByteArrayView bytes)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    QStringList entries;
    entries.reserve(countLines(begin, end));
    QStringDecoder decoder(QStringDecoder::Utf8, decoderFlags);
    // Each line is decoded into this buffer (a UTF-16 unit per byte is always enough)
    // and copied out at its exact size: decoding straight into a new string would size it
    // by the bytes, a third too large for Chinese text, and that memory is all touched.
    QVarLengthArray<QChar, 1024> buffer;
    const bool valid = forEachLine(begin, end, [&](const char *from, const char *to) {
        if (to - from > 65536) {
            // A huge line goes straight into its string: through the buffer, its memory
            // would be touched twice (megabytes of page faults).
            QString text(to - from, Qt::Uninitialized);
            const QChar *written = decoder.appendToBuffer(text.data(), QByteArrayView(from, to));
            text.truncate(written - text.constData());
            entries.append(std::move(text));
            return !decoder.hasError();
        }
        buffer.resize(to - from);
        const QChar *written = decoder.appendToBuffer(buffer.data(), QByteArrayView(from, to));
        entries.append(QString(buffer.data(), written - buffer.data()));
        return !decoder.hasError();
    });
    if (!valid)
        return std::nullopt;
    return entries;
}

// A file with a UTF-16 byte order mark (what Windows' Notepad calls "Unicode"), the mark
// already taken off. Nothing when the units are not valid UTF-16.
std::optional<QStringList> decodeUtf16Lines(QByteArrayView body, bool bigEndian)
{
    if (body.size() % 2 != 0)
        return std::nullopt;
    const auto *in = reinterpret_cast<const uchar *>(body.data());
    const qsizetype units = body.size() / 2;
    std::vector<char16_t> text(size_t(units), 0);
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned first = in[2 * i], second = in[2 * i + 1];
        text[size_t(i)] = char16_t(bigEndian ? first << 8 | second : second << 8 | first);
    }
    // A lone surrogate would be written back as '?' (or as a byte of a file name): the
    // file is not what it says it is.
    for (qsizetype i = 0; i < units; ++i) {
        if (QChar::isHighSurrogate(text[size_t(i)]) && i + 1 < units && QChar::isLowSurrogate(text[size_t(i + 1)]))
            ++i;
        else if (QChar::isSurrogate(text[size_t(i)]))
            return std::nullopt;
    }
    const char16_t *const begin = text.data();
    const char16_t *const end = begin + units;
    QStringList entries;
    entries.reserve(countLines(begin, end));
    forEachLine(begin, end, [&entries](const char16_t *from, const char16_t *to) {
        entries.append(QString(reinterpret_cast<const QChar *>(from), to - from));
        return true;
    });
    return entries;
}

// How a line that decodes cleanly as GB18030 reads as Chinese.
enum class GbReading : unsigned char {
    Chinese,    // a hanzi or symbol of GB2312, or a four-byte character
    Ambiguous,  // only pairs of the kind a Latin name in Windows-1252 makes too
    Implausible // a user-defined area, or a byte GB18030 never starts a character with
};

GbReading readAsGb(QByteArrayView line)
{
    const auto *const begin = reinterpret_cast<const uchar *>(line.data());
    const auto *const end = begin + line.size();
    const auto isAsciiLetter = [](uchar c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    bool chinese = false;
    // Whether the character before is an ASCII letter (p[-1] may be a trail byte).
    bool afterAsciiLetter = false;
    for (const uchar *p = begin; p != end;) {
        const uchar lead = *p;
        if (lead < 0x80) {
            afterAsciiLetter = isAsciiLetter(lead);
            ++p;
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || end - p < 2)
            return GbReading::Implausible;
        const uchar trail = p[1];
        if (trail >= 0x30 && trail <= 0x39) {
            // Four bytes: the characters GBK has no pair for (rarer hanzi, other scripts).
            // In Windows-1252 this would be two accented letters each before a digit.
            if (end - p < 4)
                return GbReading::Implausible;
            chinese = true;
            afterAsciiLetter = false;
            p += 4;
            continue;
        }
        if (trail >= 0xA1 && ((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7))) {
            // GB2312: symbols and full-width forms (rows A1..A9), hanzi (B0..F7). Two
            // accented letters inside a Latin word ("cr\xE9\xE9e") land here too.
            const bool twoLatinLetters = lead >= 0xC0 && trail >= 0xC0;
            const bool besideAsciiLetter = afterAsciiLetter || (end - p > 2 && isAsciiLetter(p[2]));
            chinese = chinese || !(twoLatinLetters && besideAsciiLetter);
        } else if (!(lead <= 0xA0 || (trail <= 0xA0 && (lead >= 0xAA || lead == 0xA8 || lead == 0xA9)))) {
            // Not GBK's extension rows (lead 81..A0; lead A8..FE before a trail byte up
            // to A0): a user-defined area, which names no file.
            return GbReading::Implausible;
        }
        // An extension pair: rarer hanzi, which Chinese names do hold (镕, 喆), but also
        // what an accented letter before an ASCII one is ("Bj\xF6rk", "na\xEFve").
        afterAsciiLetter = false;
        p += 2;
    }
    return chinese ? GbReading::Chinese : GbReading::Ambiguous;
}

// A file that is not all UTF-8, line by line: a line is read as UTF-8 when it is valid
// UTF-8, else as GB18030 when it decodes cleanly as that and reads as Chinese, else as
// Windows-1252; one line appended in another encoding leaves the others alone. A line
// that reads ambiguously as GB18030 is Chinese only when most of the file's other lines
// in an older encoding are plainly Chinese. Chinese text in UTF-8 is often valid GB18030
// too, but GB18030 text is rarely valid UTF-8 (only for a few short lines), so a line
// valid in both is UTF-8, except in a file that is plainly GB18030: no line is UTF-8
// only, and more lines are plainly Chinese GB18030 only than both.
PlaylistCodec::Decoded decodeMixedLines(QByteArrayView bytes)
{
    enum class Kind : unsigned char { Ascii, Utf8, Both, Gb18030, GbAmbiguous, Windows1252 };
    struct Line
    {
        qsizetype from;
        qsizetype to;
        Kind kind;
    };
    const char *const begin = bytes.data();
    std::vector<Line> lines;
    lines.reserve(size_t(countLines(begin, begin + bytes.size())));
    forEachLine(begin, begin + bytes.size(), [&](const char *from, const char *to) {
        lines.push_back({from - begin, to - begin, Kind::Ascii});
        return true;
    });

    struct Decoder
    {
        const char *name;
        // Qt 6.4's ICU decoders (GB18030) write U+FFFD for most invalid bytes without
        // raising an error: a line that decodes to it is not GB18030 (the character
        // itself, 84 31 A4 37, never names a file).
        bool silentReplacement;
        QStringDecoder decoder{name, decoderFlags};
    };
    Decoder utf8{"UTF-8", false};
    Decoder gb18030{"GB18030", true};
    QVarLengthArray<QChar, 1024> buffer;
    // Decodes into `buffer`; returns the end of the text, or null if the bytes are not
    // valid in that encoding.
    const auto decodeInto = [&buffer](Decoder &d, QByteArrayView line) -> const QChar * {
        // The error stays set once raised. resetState() would clear it, but Qt 6.4's
        // resetState() leaves an ICU decoder (GB18030) without its converter: start
        // afresh instead.
        if (d.decoder.hasError())
            d.decoder = QStringDecoder(d.name, decoderFlags);
        if (!d.decoder.isValid())
            return nullptr;
        buffer.resize(d.decoder.requiredSpace(line.size()));
        const QChar *end = d.decoder.appendToBuffer(buffer.data(), line);
        if (d.decoder.hasError()
            || (d.silentReplacement && std::find(buffer.cbegin(), end, QChar(QChar::ReplacementCharacter)) != end))
            return nullptr;
        return end;
    };
    const auto gbReading = [&](QByteArrayView text) {
        return decodeInto(gb18030, text) ? readAsGb(text) : GbReading::Implausible;
    };

    qsizetype utf8Only = 0;
    qsizetype both = 0;
    qsizetype gbChinese = 0;
    qsizetype gbAmbiguous = 0;
    qsizetype windows1252 = 0;
    for (Line &line : lines) {
        const QByteArrayView text(begin + line.from, line.to - line.from);
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
            continue; // the same text in every one of the encodings
        const GbReading asGb = gbReading(text);
        if (decodeInto(utf8, text))
            line.kind = asGb == GbReading::Chinese ? Kind::Both : Kind::Utf8;
        else
            line.kind = asGb == GbReading::Chinese ? Kind::Gb18030
                        : asGb == GbReading::Ambiguous ? Kind::GbAmbiguous
                                                       : Kind::Windows1252;
        utf8Only += line.kind == Kind::Utf8;
        both += line.kind == Kind::Both;
        gbChinese += line.kind == Kind::Gb18030;
        gbAmbiguous += line.kind == Kind::GbAmbiguous;
        windows1252 += line.kind == Kind::Windows1252;
    }
    const Kind bothAs = utf8Only == 0 && gbChinese > both ? Kind::Gb18030 : Kind::Utf8;
    const Kind ambiguousAs = gbChinese > gbAmbiguous + windows1252 ? Kind::Gb18030 : Kind::Windows1252;

    PlaylistCodec::Decoded decoded;
    decoded.entries.reserve(qsizetype(lines.size()));
    for (const Line &line : lines) {
        const QByteArrayView text(begin + line.from, line.to - line.from);
        const Kind kind = line.kind == Kind::Both ? bothAs : line.kind == Kind::GbAmbiguous ? ambiguousAs : line.kind;
        if (kind == Kind::Gb18030 || kind == Kind::Windows1252) {
            // Read by a guess: its bytes go with the entry (the others have none).
            decoded.keptLines.resize(decoded.entries.size());
            decoded.keptLines.append(text.toByteArray());
        }
        if (kind == Kind::Windows1252) {
            decoded.entries.append(decodeWindows1252(text));
            continue;
        }
        const QChar *end = decodeInto(kind == Kind::Gb18030 ? gb18030 : utf8, text);
        decoded.entries.append(QString(buffer.data(), end - buffer.data()));
    }
    if (!decoded.keptLines.isEmpty())
        decoded.keptLines.resize(decoded.entries.size());
    return decoded;
}

} // namespace

namespace PlaylistCodec {

Decoded read(QByteArrayView bytes)
{
    Decoded decoded;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto utf16 = decodeUtf16Lines(bytes.sliced(2), bytes.front() == '\xFE');
        if (!utf16)
            decoded.unreadable = Decoded::Unreadable::DamagedUtf16;
        else if (std::any_of(utf16->cbegin(), utf16->cend(), [](const QString &entry) { return entry.contains(QChar(0)); }))
            decoded.unreadable = Decoded::Unreadable::HoldsNul; // saved as UTF-8, it would hold NUL bytes
        else
            decoded.entries = std::move(*utf16);
        return decoded;
    }
    // No text holds a NUL byte, but UTF-16 without a byte order mark holds one in every
    // ASCII character: read a line at a time, it would become entries full of NULs.
    if (bytes.contains('\0')) {
        decoded.unreadable = Decoded::Unreadable::HoldsNul;
        return decoded;
    }
    // The decoders keep a BOM as U+FEFF: only this one leading BOM is dropped.
    const QByteArrayView body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (auto utf8 = decodeUtf8Lines(body)) {
        decoded.entries = std::move(*utf8);
        return decoded;
    }
    return decodeMixedLines(body);
}

QStringList decode(const QByteArray &bytes)
{
    return read(bytes).entries;
}

QByteArray encode(const QStringList &entries, const QList<QByteArray> &keptLines)
{
    Q_ASSERT(keptLines.isEmpty() || keptLines.size() == entries.size());
    const bool anyKept = keptLines.size() == entries.size();
    // At most 3 bytes of UTF-8 per UTF-16 unit, a kept line's own size, 2 for each CR LF
    // and 3 for a BOM; the pages past what is written are never touched.
    qsizetype room = entries.size() * 2 + 3;
    for (qsizetype i = 0; i < entries.size(); ++i)
        room += anyKept && !keptLines.at(i).isEmpty() ? keptLines.at(i).size() : entries.at(i).size() * 3;
    QByteArray bytes(room, Qt::Uninitialized);
    char *out = bytes.data();
    // A first line that itself starts with a BOM would lose it to the reader's BOM
    // skipping; a BOM in front keeps it (and is what such a file had when it was read).
    const bool firstKept = anyKept && !entries.isEmpty() && !keptLines.first().isEmpty();
    if (firstKept ? keptLines.first().startsWith("\xEF\xBB\xBF")
                  : !entries.isEmpty() && entries.first().startsWith(QChar(0xFEFF))) {
        std::memcpy(out, "\xEF\xBB\xBF", 3);
        out += 3;
    }
    // Stateless: a lone surrogate at the end of one entry belongs to that entry, not
    // half of a pair with the next one.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &entry = entries.at(i);
        if (anyKept && !keptLines.at(i).isEmpty()) {
            // Read by a guess and never edited: its own bytes, whatever the guess was.
            const QByteArray &line = keptLines.at(i);
            std::memcpy(out, line.constData(), size_t(line.size()));
            out += line.size();
        } else {
            char *const entryStart = out;
            out = encoder.appendToBuffer(out, entry);
            if (encoder.hasError()) {
                // Lone surrogates: the encoder writes U+FFFD for them. U+DC80..U+DCFF
                // stand for the bytes of a file name that are not UTF-8 and are written
                // as those bytes; any other becomes '?', as toUtf8() always wrote it (one
                // byte, so it fits).
                const QByteArray utf8 = PathBytes::encode(entry);
                std::memcpy(entryStart, utf8.constData(), size_t(utf8.size()));
                out = entryStart + utf8.size();
                encoder.resetState();
            }
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.constData());
    // A first line whose bytes start as a UTF-16 byte order mark does (a line of an older
    // encoding, a name's own bytes) would make the reader take the whole file for UTF-16:
    // a UTF-8 BOM in front, which the reader drops again.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

} // namespace PlaylistCodec
