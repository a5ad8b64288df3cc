#include "sourcepolicy.h"

#include "pathbytes.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Schemes whose streams only carry media received over the network (the ones the
// system's FFmpeg offers for that). Everything else that mpv understands (lavfi://,
// av://, fd://, edl://, memory://, concat:, subfile:, ...) can build a source out of the
// URL text itself or reach local files, so it is refused. udp:// and rtp:// listen on a
// local port, which still only receives media.
bool isAcceptedScheme(const QString &scheme)
{
    static const QStringList accepted = {
        QStringLiteral("file"),   QStringLiteral("http"),  QStringLiteral("https"),
        QStringLiteral("ftp"),    QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
        QStringLiteral("rtmp"),   QStringLiteral("rtmps"), QStringLiteral("rtmpt"),
        QStringLiteral("rtmpts"), QStringLiteral("mms"),   QStringLiteral("mmsh"),
        QStringLiteral("mmst"),   QStringLiteral("udp"),   QStringLiteral("rtp"),
        QStringLiteral("srt"),    QStringLiteral("srtp"),  QStringLiteral("rist"),
    };
    return accepted.contains(scheme.toLower());
}

} // namespace

SourceDecision decideSource(const QString &entry, const QString &currentDir)
{
    if (entry.isEmpty())
        return {};
    // mpv takes C strings: everything after a NUL would be cut off and a different file
    // or address opened. No path or URL contains one.
    if (entry.contains(QChar(0)))
        return {SourceDecision::Kind::Refused, {}};

    // mpv treats text as a URL exactly when it starts with an RFC 3986 scheme
    // followed by "://"; anything else is a file name to it. Match the same shape
    // here, so that nothing we call a path is read by mpv as a protocol.
    static const QRegularExpression urlShape(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch match = urlShape.match(entry);
    if (match.hasMatch()) {
        if (isAcceptedScheme(match.captured(1)))
            return {SourceDecision::Kind::Url, entry};
        return {SourceDecision::Kind::Refused, {}};
    }

    // An absolute path starts with '/', which no scheme can: mpv then opens the
    // file of that name even for "-" (stdin to mpv) or "-x" (an option look-alike).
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
