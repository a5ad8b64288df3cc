#include "playlistentry.h"

#include "elidedtext.h"
#include "pathbytes.h"
#include "urlscheme.h"

#include <QDir>

#include <cstdlib>

namespace PlaylistEntry {

namespace {

// How many of the names left out the message lists; the others are counted. A hand-over
// can carry any number, and a message box as tall as a million names helps nobody.
constexpr qsizetype ListedNames = 20;

// `path` (absolute) with "." segments and repeated slashes left out, and ".." taken as
// the kernel and the shell take it: the parent of the folder that the part before it
// leads to on the disk, after that part's links. So "lnk/../x.wav" names the x.wav beside
// the folder lnk points to, as `ls lnk/../x.wav` does, not one beside lnk. Where that part
// does not exist, ".." is taken on the text.
QString resolveDots(const QString &path)
{
    const QList<QStringView> segments = QStringView(path).split(u'/');
    qsizetype last = -1;
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (segments.at(i) == u"..")
            last = i;
    if (last < 0)
        return QDir::cleanPath(path);
    qsizetype prefixLength = 0;
    for (qsizetype i = 0; i <= last; ++i)
        prefixLength += segments.at(i).size() + 1;
    const QString prefix = path.left(prefixLength - 1);
    char *real = ::realpath(PathBytes::encode(prefix).constData(), nullptr);
    if (!real)
        return QDir::cleanPath(path);
    const QString resolved = PathBytes::decode(real);
    ::free(real);
    return QDir::cleanPath(resolved + u'/' + path.mid(prefixLength));
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether every '%' of `text` starts an escape of two hex digits.
bool escapesAreWhole(QStringView text)
{
    for (qsizetype i = text.indexOf(u'%'); i >= 0; i = text.indexOf(u'%', i + 1)) {
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return false;
    }
    return true;
}

// A name as the message shows it: its breaks and NULs written out, its bidirectional
// controls as marks, and a very long one shortened.
QString shownName(QString name)
{
    name.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")).replace(QChar(0), QStringLiteral("\\0"));
    return withVisibleControls(elidedText(name, 400));
}

} // namespace

bool fileCanHold(const QString &entry)
{
    for (const QChar c : entry) {
        if (c == u'\n' || c == u'\r' || c == QChar(0))
            return false;
    }
    return true;
}

QStringList holdable(const QStringList &candidates, QStringList *leftOut)
{
    QStringList kept;
    kept.reserve(candidates.size());
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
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
    for (qsizetype i = 0; i < leftOut.size() && i < ListedNames; ++i)
        shown.append(shownName(leftOut.at(i)));
    if (leftOut.size() > ListedNames)
        shown.append(QStringLiteral("……另有 %1 个").arg(leftOut.size() - ListedNames));
    return QStringLiteral("以下名称无法加入播放列表（名称中有换行符或空字符，或 file:// 网址中的百分号转义无效），未加入列表：\n%1")
        .arg(shown.join(u'\n'));
}

QString fromArgument(const QString &argument, const QString &currentDir, bool *broken)
{
    if (broken)
        *broken = false;
    if (argument.isEmpty())
        return {};
    const QString scheme = UrlScheme::of(argument);
    if (!scheme.isEmpty()) {
        if (scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            return argument;
        // file:///path or file://localhost/path; a file on another host stays a URL.
        QString rest = argument.mid(scheme.size() + 3);
        if (rest.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive))
            rest.remove(0, 9);
        if (!rest.startsWith(u'/'))
            return argument;
        // A query or fragment is no part of the file's name ('?' and '#' in a name are
        // written %3F and %23).
        const qsizetype query = rest.indexOf(u'?');
        const qsizetype fragment = rest.indexOf(u'#');
        const qsizetype cut = query < 0 ? fragment : fragment < 0 ? query : qMin(query, fragment);
        if (cut >= 0)
            rest.truncate(cut);
        if (!escapesAreWhole(rest)) {
            if (broken)
                *broken = true;
            return {};
        }
        // The percent escapes are the name's bytes, which need not be UTF-8.
        return PathBytes::decode(QByteArray::fromPercentEncoding(PathBytes::encode(rest)));
    }
    if (argument.startsWith(u'/') || currentDir.isEmpty())
        return argument;
    return resolveDots(currentDir + u'/' + argument);
}

Taken fromArguments(const QStringList &arguments, const QString &currentDir)
{
    Taken taken;
    QStringList candidates;
    for (const QString &argument : arguments) {
        bool broken = false;
        const QString entry = fromArgument(argument, currentDir, &broken);
        if (broken)
            taken.leftOut.append(argument);
        else
            candidates.append(entry);
    }
    taken.entries = holdable(candidates, &taken.leftOut);
    return taken;
}

QString namePart(const QString &entry)
{
    const qsizetype slash = entry.lastIndexOf(u'/');
    return slash < 0 || slash == entry.size() - 1 ? entry : entry.mid(slash + 1);
}

} // namespace PlaylistEntry
