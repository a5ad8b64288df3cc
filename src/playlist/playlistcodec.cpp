#include "playlistcodec.h"

#include <QStringDecoder>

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

QString decodeText(QByteArrayView bytes)
{
    // The decoders keep a BOM as U+FEFF: only this one leading BOM is dropped.
    const QByteArrayView body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (auto utf8 = decodeStrictly(QStringDecoder(QStringDecoder::Utf8, decoderFlags), body))
        return *utf8;
    if (auto gb = decodeStrictly(QStringDecoder("GB18030", decoderFlags), bytes))
        return *gb;
    return decodeWindows1252(bytes);
}

} // namespace

namespace PlaylistCodec {

QStringList decode(const QByteArray &bytes)
{
    const QString text = decodeText(bytes);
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

QByteArray encode(const QStringList &entries)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (const QString &entry : entries)
        size += entry.size() + 2;
    bytes.reserve(size + 3);
    // A first entry that itself starts with U+FEFF would lose it to the reader's BOM
    // skipping; a BOM in front keeps it (and is what such a file had when it was read).
    if (!entries.isEmpty() && entries.first().startsWith(QChar(0xFEFF)))
        bytes += "\xEF\xBB\xBF";
    for (const QString &entry : entries) {
        bytes += entry.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace PlaylistCodec
