#include "playlistentry.h"

#include "pathbytes.h"

#include <QDir>
#include <QRegularExpression>

namespace PlaylistEntry {

bool fileCanHold(const QString &entry)
{
    return !entry.contains(u'\n') && !entry.contains(u'\r');
}

QStringList holdable(const QStringList &candidates, QStringList *leftOut)
{
    QStringList kept;
    kept.reserve(candidates.size());
    for (const QString &candidate : candidates) {
        if (fileCanHold(candidate))
            kept.append(candidate);
        else if (leftOut)
            leftOut->append(candidate);
    }
    return kept;
}

QString leftOutMessage(const QStringList &leftOut)
{
    QStringList shown;
    for (QString name : leftOut)
        shown.append(name.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")));
    return QStringLiteral("以下名称含有换行符，播放列表文件无法保存，未加入列表：\n%1").arg(shown.join(u'\n'));
}

QString fromArgument(const QString &argument, const QString &currentDir)
{
    if (argument.isEmpty())
        return {};
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch match = scheme.match(argument);
    if (match.hasMatch()) {
        if (match.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            return argument;
        // file:///path or file://localhost/path; a file on another host stays a URL.
        QString rest = argument.mid(match.capturedLength());
        if (rest.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive))
            rest.remove(0, 9);
        if (!rest.startsWith(u'/'))
            return argument;
        // A query or fragment is no part of the file's name ('?' and '#' in a name are
        // written %3F and %23).
        const qsizetype cut = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        if (cut >= 0)
            rest.truncate(cut);
        // The percent escapes are the name's bytes, which need not be UTF-8.
        return PathBytes::decode(QByteArray::fromPercentEncoding(PathBytes::encode(rest)));
    }
    if (argument.startsWith(u'/'))
        return argument;
    return QDir::cleanPath(currentDir + u'/' + argument);
}

QString namePart(const QString &entry)
{
    const qsizetype slash = entry.lastIndexOf(u'/');
    return slash < 0 || slash == entry.size() - 1 ? entry : entry.mid(slash + 1);
}

} // namespace PlaylistEntry
