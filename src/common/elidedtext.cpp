/*
 * Shortens text, makes its bidirectional controls visible and isolates it for display, working on
 * UTF-16 units; when nothing needs changing, the input is returned without a copy.
 */
#include "elidedtext.h"

QString elidedText(const QString &text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    const qsizetype half = longest / 2;
    qsizetype head = half;
    // With longest 5, half is 2: the head keeps 2 units, or only 1 when unit 1 starts a surrogate
    // pair.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = text.size() - half;
    // The tail likewise starts past a low surrogate, so no half pair is left on either side.
    if (tail < text.size() && text.at(tail).isLowSurrogate())
        ++tail;
    return text.first(head) + QChar(0x2026) + text.sliced(tail);
}

namespace {

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

} // namespace

QString withVisibleControls(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !isBidiControl(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text; // the common case, without a copy
    QString shown = text.first(first);
    shown.reserve(text.size() + 16);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (isBidiControl(c))
            shown += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += QChar(c);
    }
    return shown;
}

QString isolated(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is combined into one code point, so right-to-left letters outside the
        // basic plane are found too.
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            // The scan stops at the first right-to-left letter, digit or control.
            return QChar(0x2068) + text + QChar(0x2069);
        default:
            break;
        }
    }
    return text;
}
