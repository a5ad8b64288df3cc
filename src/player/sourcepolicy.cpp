#include "sourcepolicy.h"

#include "pathbytes.h"
#include "urlscheme.h"

#include <QDir>
#include <QUrl>

SourceDecision decideSource(const QString &entry, const QString &currentDir)
{
    if (entry.isEmpty())
        return {};
    // mpv takes C strings: everything after a NUL would be cut off and a different file
    // or address opened. No path or URL contains one.
    if (entry.contains(QChar(0)))
        return {SourceDecision::Kind::Refused, {}};

    // mpv treats text as a URL exactly when it has the shape UrlScheme::of looks for;
    // anything else is a file name to it, so nothing we call a path is read by mpv as a
    // protocol.
    const QString scheme = UrlScheme::of(entry);
    if (!scheme.isEmpty()) {
        if (UrlScheme::isPlayable(scheme))
            return {SourceDecision::Kind::Url, entry};
        return {SourceDecision::Kind::Refused, {}};
    }

    // An absolute path starts with '/', which no scheme can: mpv then opens the
    // file of that name even for "-" (stdin to mpv) or "-x" (an option look-alike).
    if (entry.startsWith(u'/'))
        return {SourceDecision::Kind::LocalFile, entry};
    // With the current folder gone, no relative name can be found (a removed folder
    // holds nothing); "./" keeps it a file name to mpv, which then says it cannot open it.
    if (currentDir.isEmpty())
        return {SourceDecision::Kind::LocalFile, QStringLiteral("./") + entry};
    return {SourceDecision::Kind::LocalFile, QDir(currentDir).absoluteFilePath(entry)};
}

QString sourceUrl(const SourceDecision &decision)
{
    switch (decision.kind) {
    case SourceDecision::Kind::LocalFile:
        // The bytes a path may hold as they are (RFC 3986's pchar and '/'), every other
        // byte as %XX. QUrl would read a byte that is not UTF-8 as U+FFFD.
        return QStringLiteral("file://")
            + QString::fromLatin1(PathBytes::encode(decision.target).toPercentEncoding("/!$&'()*+,;=:@"));
    case SourceDecision::Kind::Url:
        return QUrl(decision.target).toString(QUrl::FullyEncoded);
    case SourceDecision::Kind::Empty:
    case SourceDecision::Kind::Refused:
        break;
    }
    return {};
}
