// The escaping of the small record files the program keeps (the kept state, the media
// cache): one record a line, its fields separated by spaces or tabs, so every byte below
// 0x20 (the tab and the line break among them), 0x7F and '%' is written as %XX with
// upper-case hex digits.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace RecordEscape {

void append(QByteArray &out, QByteArrayView bytes);
QByteArray escaped(QByteArrayView bytes);

// What a field escaped so reads as, or nothing for one that no writer of ours could
// have written (a raw control byte, a broken escape). Canonical: also nothing where a
// byte that needs no escaping was escaped, so that a value has one spelling only.
enum class Spelling { Any, Canonical };
std::optional<QByteArray> unescaped(QByteArrayView text, Spelling spelling = Spelling::Any);

} // namespace RecordEscape
