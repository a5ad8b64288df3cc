// Decides how a playlist entry reaches the player: as a local file, as a URL of an
// accepted scheme, or not at all.
#pragma once

#include <QString>

struct SourceDecision
{
    enum class Kind { Empty, LocalFile, Url, Refused };
    Kind kind = Kind::Empty;
    // What to hand to the player: an absolute path for a local file ("./name" when the
    // current folder is gone), the text unchanged for a URL; empty otherwise.
    QString target;
};

// `currentDir` is where a relative path resolves: PathBytes::currentDirectory(), empty
// when the current folder is gone.
SourceDecision decideSource(const QString &entry, const QString &currentDir);
