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

// The common case, a UTF-8 file, line by line: CR and LF are single bytes that never
// occur inside a multi-byte sequence (those are made of bytes >= 0x80), so the bytes can
// be split first, and the whole is valid exactly when every line is. Each entry is then
// decoded and allocated once, rather than decoding the file into one string and copying
// every entry out of it again (which doubles the memory touched on a large playlist).
std::optional<QStringList> decodeUtf8Lines(QByteArrayView bytes)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    qsizetype lines = 1;
    for (const char *p = begin; p != end; ++p)
        lines += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));

    QStringList entries;
    entries.reserve(lines);
    QStringDecoder decoder(QStringDecoder::Utf8, decoderFlags);
    // Each line is decoded into this buffer (a UTF-16 unit per byte is always enough)
    // and copied out at its exact size: decoding straight into a new string would size it
    // by the bytes, a third too large for Chinese text, and that memory is all touched.
    QVarLengthArray<QChar, 1024> buffer;
    const auto append = [&](const char *from, const char *to) {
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
    };
    const char *start = begin;
    for (const char *p = begin; p != end; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        if (!append(start, p))
            return std::nullopt;
        if (*p == '\r' && p + 1 != end && p[1] == '\n')
            ++p;
        start = p + 1;
    }
    if (start != end && !append(start, end))
        return std::nullopt;
    return entries;
}


// A file that is not all UTF-8, line by line. CR and LF are single bytes that occur inside
// no multi-byte sequence of UTF-8 or GB18030 either, so the bytes split into the same
// lines in all three encodings. A line is read as UTF-8 when it is valid UTF-8, else as
// GB18030 when it decodes cleanly as that, else as Windows-1252: one line appended in
// another encoding leaves the others alone. Chinese text in UTF-8 is often valid GB18030
// too, but GB18030 text is rarely valid UTF-8 (only for a few short lines), so a line
// that is valid in both is UTF-8, except in a file that is plainly GB18030: no line is
// UTF-8 only, and more lines are GB18030 only than both.
QStringList decodeMixedLines(QByteArrayView bytes)
{
    enum class Kind : unsigned char { Utf8, Gb18030, Both, Windows1252 };
    struct Line
    {
        qsizetype from;
        qsizetype to;
        Kind kind;
    };
    std::vector<Line> lines;
    const char *const begin = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (begin[i] != '\r' && begin[i] != '\n')
            continue;
        lines.push_back({start, i, Kind::Utf8});
        if (begin[i] == '\r' && i + 1 < n && begin[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.push_back({start, n, Kind::Utf8});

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

    qsizetype utf8Only = 0;
    qsizetype gbOnly = 0;
    qsizetype both = 0;
    for (Line &line : lines) {
        const QByteArrayView text(begin + line.from, line.to - line.from);
        if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
            continue; // the same text in every one of the encodings
        const bool isUtf8 = decodeInto(utf8, text) != nullptr;
        const bool isGb = decodeInto(gb18030, text) != nullptr;
        line.kind = isUtf8 ? (isGb ? Kind::Both : Kind::Utf8) : (isGb ? Kind::Gb18030 : Kind::Windows1252);
        utf8Only += line.kind == Kind::Utf8;
        gbOnly += line.kind == Kind::Gb18030;
        both += line.kind == Kind::Both;
    }
    const Kind bothAs = utf8Only == 0 && gbOnly > both ? Kind::Gb18030 : Kind::Utf8;

    QStringList entries;
    entries.reserve(qsizetype(lines.size()));
    for (const Line &line : lines) {
        const QByteArrayView text(begin + line.from, line.to - line.from);
        const Kind kind = line.kind == Kind::Both ? bothAs : line.kind;
        if (kind == Kind::Windows1252) {
            entries.append(decodeWindows1252(text));
            continue;
        }
        const QChar *end = decodeInto(kind == Kind::Utf8 ? utf8 : gb18030, text);
        entries.append(QString(buffer.data(), end - buffer.data()));
    }
    return entries;
}

} // namespace

namespace PlaylistCodec {

QStringList decode(const QByteArray &bytes)
{
    // The decoders keep a BOM as U+FEFF: only this one leading BOM is dropped.
    const QByteArrayView body = bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : bytes;
    if (auto utf8 = decodeUtf8Lines(body))
        return std::move(*utf8);
    return decodeMixedLines(body);
}

QByteArray encode(const QStringList &entries)
{
    qsizetype units = 0;
    for (const QString &entry : entries)
        units += entry.size();
    // At most 3 bytes of UTF-8 per UTF-16 unit, 2 for each CR LF and 3 for a BOM; the
    // pages past what is written are never touched.
    QByteArray bytes(units * 3 + entries.size() * 2 + 3, Qt::Uninitialized);
    char *out = bytes.data();
    // A first entry that itself starts with U+FEFF would lose it to the reader's BOM
    // skipping; a BOM in front keeps it (and is what such a file had when it was read).
    if (!entries.isEmpty() && entries.first().startsWith(QChar(0xFEFF))) {
        std::memcpy(out, "\xEF\xBB\xBF", 3);
        out += 3;
    }
    // Stateless: a lone surrogate at the end of one entry belongs to that entry, not
    // half of a pair with the next one.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (const QString &entry : entries) {
        char *const entryStart = out;
        out = encoder.appendToBuffer(out, entry);
        if (encoder.hasError()) {
            // Lone surrogates: the encoder writes U+FFFD for them. U+DC80..U+DCFF stand
            // for the bytes of a file name that are not UTF-8 and are written as those
            // bytes; any other becomes '?', as toUtf8() always wrote it (one byte, so it
            // fits).
            const QByteArray utf8 = PathBytes::encode(entry);
            std::memcpy(entryStart, utf8.constData(), size_t(utf8.size()));
            out = entryStart + utf8.size();
            encoder.resetState();
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

} // namespace PlaylistCodec
