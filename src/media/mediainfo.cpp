/*
 * Formats a file's tags and length for display: one artist-and-title line, and a length rounded to
 * whole seconds.
 */
#include "mediainfo.h"

QString MediaInfo::artistAndTitle() const
{
    // No title gives an empty result, even when the artist is known.
    if (title.isEmpty())
        return {};
    if (artist.isEmpty())
        return title;
    return artist + QStringLiteral(" – ") + title;
}

QString formatDuration(qint64 milliseconds)
{
    if (milliseconds < 0)
        return {};
    // Rounded to the nearest second, as players show a length.
    const qint64 seconds = (milliseconds + 500) / 1000;
    // For example, 3,661,400 ms rounds to 3661 s and shows as 1:01:01, while 59,600 ms shows as
    // 1:00.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString tail = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(tail);
    return QStringLiteral("%1:%2").arg(minutes).arg(tail);
}
