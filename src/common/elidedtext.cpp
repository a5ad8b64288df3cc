#include "elidedtext.h"

QString elidedText(const QString &text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    const qsizetype half = longest / 2;
    qsizetype head = half;
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = text.size() - half;
    if (tail < text.size() && text.at(tail).isLowSurrogate())
        ++tail;
    return text.first(head) + QChar(0x2026) + text.sliced(tail);
}
