/*
 * Escapes a field's bytes and reverses it: append() writes each byte below 0x20, 0x7F or '%' as
 * '%' and two upper-case hex digits, escaped() does so into a new array, and unescaped() decodes,
 * refusing any text append() could not have written.
 */
#include "recordescape.h"

namespace {

bool needsEscape(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || byte == '%';
}

// Only upper-case digits count, as append() writes them: "%0a" gives -1 and is refused.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

namespace RecordEscape {

void append(QByteArray &out, QByteArrayView bytes)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (needsEscape(byte)) {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

QByteArray escaped(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    append(out, bytes);
    return out;
}

std::optional<QByteArray> unescaped(QByteArrayView text, Spelling spelling)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A raw control byte means the field was never escaped.
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        if (byte != '%') {
            bytes += char(byte);
            continue;
        }
        // Two characters must follow '%': for "%4" (size 2, i 0), i + 2 is 2 and the field is
        // refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const auto decoded = static_cast<unsigned char>(high << 4 | low);
        // Canonical refuses "%41": 'A' would have been written as itself.
        if (spelling == Spelling::Canonical && !needsEscape(decoded))
            return std::nullopt;
        bytes += char(decoded);
        i += 2;
    }
    return bytes;
}

} // namespace RecordEscape
