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
