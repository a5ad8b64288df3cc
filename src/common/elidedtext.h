// A text as the window shows it: whole up to a length, otherwise its start and end with
// "…" between. An entry can be any length (nothing stops a playlist line from being
// megabytes long), and laying out such a text in a list, a caption or a message takes
// seconds and hundreds of MiB; the entry itself stays whole wherever it is used.
#pragma once

#include <QString>

// As many characters (UTF-16 units) as the list and the caption show of one entry.
inline constexpr qsizetype ShownEntryLength = 1000;

// `text` unchanged when it has at most `longest` units; otherwise its first and last
// `longest` / 2 units (one fewer where that would split a surrogate pair) with "…"
// between.
QString elidedText(const QString &text, qsizetype longest = ShownEntryLength);
