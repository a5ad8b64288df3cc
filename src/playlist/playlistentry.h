// What may become an entry of the playlist, wherever it comes from: the picker,
// 打开单个文件, the command line, a drop, a later start handing its entries over. Every
// road calls this rule; none keeps a copy.
#pragma once

#include <QString>
#include <QStringList>

namespace PlaylistEntry {

// Whether the playlist can take `entry` as it is: the file is one entry per CR LF line,
// so a CR or an LF would come back as two broken entries at the next start, and a NUL
// would cut the name short on its way to the player and in the caption.
bool fileCanHold(const QString &entry);

// The entries of `candidates` that the file can hold, in order; the others go to
// `leftOut` when given. An empty candidate is no entry: it is skipped without a word
// (as an empty answer to 打开单个文件 adds nothing).
QStringList holdable(const QStringList &candidates, QStringList *leftOut = nullptr);

// The message that names the entries left out (a few of them, and how many others).
QString leftOutMessage(const QStringList &leftOut);

// One command-line argument, or one item of a drop, as an entry: a URL (scheme://...) as
// given, except that a file:// URL on this computer becomes its local path; a file name
// made absolute against `currentDir` (PathBytes::currentDirectory(); when that is empty
// the name stays relative), its ".." resolved on the disk as the kernel would. Empty for an empty argument. A file:// URL with a broken
// percent escape ('%' not followed by two hex digits) names no file for sure: empty, and
// `*broken` set.
QString fromArgument(const QString &argument, const QString &currentDir, bool *broken = nullptr);

struct Taken
{
    QStringList entries; // in the order given
    QStringList leftOut; // as given, for leftOutMessage
};

// The entries that command-line arguments name (fromArgument, then holdable).
Taken fromArguments(const QStringList &arguments, const QString &currentDir);

// The file name part of an entry, what the list's type-ahead matches: the text after the
// last '/' (of a path or a URL), or the whole text when nothing follows one.
QString namePart(const QString &entry);

} // namespace PlaylistEntry
