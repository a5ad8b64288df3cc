// A text as the window shows it: whole up to a length, otherwise its start and end with
// "…" between; its bidirectional controls made visible; laid out on its own. An entry can
// be any length (nothing stops a playlist line from being megabytes long), and laying
// out such a text in a list, a caption or a message takes seconds and hundreds of MiB;
// the entry itself stays whole wherever it is used.
#pragma once

#include <QString>

// As many characters (UTF-16 units) as the list and the caption show of one entry.
inline constexpr qsizetype ShownEntryLength = 1000;

// `text` unchanged when it has at most `longest` units; otherwise its first and last
// `longest` / 2 units (one fewer where that would split a surrogate pair) with "…"
// between.
QString elidedText(const QString &text, qsizetype longest = ShownEntryLength);

// `text` with each bidirectional control character (U+202A..U+202E, U+2066..U+2069,
// U+200E, U+200F, U+061C) shown as a visible mark, "<U+202E>": unseen, such a character
// reorders what the user reads (a file named "evil" U+202E "vaw.exe" reads
// "evilexe.wav"). For the list and the caption; the entry itself stays as it is
// wherever it is used.
QString withVisibleControls(const QString &text);

// `text` laid out on its own (between U+2068 FIRST STRONG ISOLATE and U+2069 POP
// DIRECTIONAL ISOLATE) when it holds right-to-left letters, so that they never move the
// text beside it; any other text unchanged, as nothing in it can move.
QString isolated(const QString &text);
