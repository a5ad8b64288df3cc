#include "urlscheme.h"

namespace UrlScheme {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

QString of(QStringView text)
{
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then "://".
    if (text.isEmpty() || !isAsciiLetter(text.front()))
        return {};
    qsizetype i = 1;
    while (i < text.size()
           && (isAsciiLetter(text[i]) || (text[i] >= u'0' && text[i] <= u'9') || text[i] == u'+'
               || text[i] == u'-' || text[i] == u'.'))
        ++i;
    if (!text.sliced(i).startsWith(QLatin1String("://")))
        return {};
    return text.first(i).toString();
}

const QStringList &playable()
{
    // Schemes whose streams only carry media received over the network (the ones the
    // system's FFmpeg offers for that). Everything else that mpv understands (lavfi://,
    // av://, fd://, edl://, memory://, concat:, subfile:, ...) can build a source out of
    // the URL text itself or reach local files, so it is refused. udp:// and rtp://
    // listen on a local port, which still only receives media.
    static const QStringList schemes = {
        QStringLiteral("file"),   QStringLiteral("http"),  QStringLiteral("https"),
        QStringLiteral("ftp"),    QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
        QStringLiteral("rtmp"),   QStringLiteral("rtmps"), QStringLiteral("rtmpt"),
        QStringLiteral("rtmpts"), QStringLiteral("mms"),   QStringLiteral("mmsh"),
        QStringLiteral("mmst"),   QStringLiteral("udp"),   QStringLiteral("rtp"),
        QStringLiteral("srt"),    QStringLiteral("srtp"),  QStringLiteral("rist"),
    };
    return schemes;
}

bool isPlayable(const QString &scheme)
{
    return playable().contains(scheme, Qt::CaseInsensitive);
}

} // namespace UrlScheme
