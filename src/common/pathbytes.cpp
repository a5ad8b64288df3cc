#include "pathbytes.h"

#include <QStringDecoder>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace PathBytes {

namespace {

constexpr char16_t RawBase = 0xDC00;

bool isRawByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at `p`, or 0 when the bytes there are not one
// (overlong forms, surrogates and values past U+10FFFF included).
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = *p;
    int length;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    // The common case, all UTF-8, through Qt's fast decoder.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;

    text.clear();
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p != end) {
        if (*p < 0x80) {
            text.append(QChar(*p++));
            continue;
        }
        const int length = sequenceLength(p, end);
        if (length == 0) {
            text.append(QChar(char16_t(RawBase + *p++)));
            continue;
        }
        text.append(QString::fromUtf8(reinterpret_cast<const char *>(p), length));
        p += length;
    }
    return text;
}

QByteArray encode(QStringView text)
{
    if (!hasRawBytes(text))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 3);
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A low surrogate right after a high one is half of a pair, not a raw byte.
        if (!isRawByte(unit) || (i > 0 && QChar::isHighSurrogate(text.at(i - 1).unicode())))
            continue;
        bytes.append(text.sliced(from, i - from).toUtf8());
        bytes.append(char(unit - RawBase));
        from = i + 1;
    }
    bytes.append(text.sliced(from).toUtf8());
    return bytes;
}

bool hasRawBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isRawByte(text.at(i).unicode()) && (i == 0 || !QChar::isHighSurrogate(text.at(i - 1).unicode())))
            return true;
    }
    return false;
}

bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p != end) {
        // Plain ASCII, eight bytes at a time: most of a playlist is.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = sequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString currentDirectory()
{
    // Sized by the system (a folder's path can be longer than PATH_MAX).
    char *name = ::getcwd(nullptr, 0);
    if (!name)
        return {};
    const QString folder = decode(name);
    std::free(name);
    return folder;
}

} // namespace PathBytes
