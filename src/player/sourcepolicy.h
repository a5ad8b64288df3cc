// Decides how a playlist entry reaches the player: as a local file, as a URL of an
// accepted scheme, or not at all.
#pragma once

#include <QString>

struct SourceDecision
{
    enum class Kind { Empty, LocalFile, Url, Refused };
    Kind kind = Kind::Empty;
    // What to hand to the player: an absolute path for a local file, the text unchanged
    // for a URL; empty otherwise.
    QString target;
};

// `currentDir` is where a relative path resolves (the process's current directory).
SourceDecision decideSource(const QString &entry, const QString &currentDir);

// What plays as one URL, for those who name it to others (the desktop's media
// controls): a local file as a file URL of its name's own bytes, percent-encoded
// whether they are UTF-8 or not, so that it names the file on disk; a URL fully
// encoded. Empty for anything else.
QString sourceUrl(const SourceDecision &decision);
