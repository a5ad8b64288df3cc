#include "playlistcodec.h"

#include "pathbytes.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <cstring>

#include <optional>

namespace {

std::optional<QString> decodeStrictly(QStringDecoder &&decoder, QByteArrayView bytes)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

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

// CR LF, a lone CR and a lone LF each end a line.
QStringList splitText(const QString &text)
{
    QStringList entries;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        entries.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        entries.append(text.sliced(start));
    return entries;
}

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

} // namespace

namespace PlaylistCodec {

QStringList decode(const QByteArray &bytes)
{
    // The decoders keep a BOM as U+FEFF: only this one leading BOM is dropped.
    const QByteArrayView body = bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : bytes;
    if (auto utf8 = decodeUtf8Lines(body))
        return std::move(*utf8);
    if (auto gb = decodeStrictly(QStringDecoder("GB18030", decoderFlags), bytes))
        return splitText(*gb);
    return splitText(decodeWindows1252(bytes));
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
