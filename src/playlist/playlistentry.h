// What may become an entry of the playlist, wherever it comes from (the picker, the
// command line, a drop).
#pragma once

#include <QString>
#include <QStringList>

namespace PlaylistEntry {

// Whether the playlist file can hold the entry: it is one line of CR LF text, so an
// entry with a CR or an LF in it would come back as two broken ones.
bool fileCanHold(const QString &entry);

// The entries of `candidates` that the file can hold, in order; the others go to
// `leftOut` when given.
QStringList holdable(const QStringList &candidates, QStringList *leftOut = nullptr);

// The message that names the entries left out because the file cannot hold them.
QString leftOutMessage(const QStringList &leftOut);

// One command-line argument as an entry: a URL (scheme://...) as given, except that a
// file:// URL becomes its local path; a file name made absolute against `currentDir`.
// Empty for an empty argument.
QString fromArgument(const QString &argument, const QString &currentDir);

// The file name part of an entry, what the list's type-ahead matches: the text after the
// last '/' (of a path or a URL), or the whole text when nothing follows one.
QString namePart(const QString &entry);

} // namespace PlaylistEntry
