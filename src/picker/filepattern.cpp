#include "filepattern.h"

#include <QList>
#include <QStringView>

namespace {

using Text = QList<uint>;

Text folded(QStringView text)
{
    return text.toString().toCaseFolded().toUcs4();
}

// Classic wildcard matching: on a mismatch, let the last "*" swallow one more character
// and retry from there. Linear in practice, never worse than name x pattern.
bool wildcardMatch(const Text &name, const Text &pattern)
{
    qsizetype n = 0, p = 0;
    qsizetype starPattern = -1, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == uint(u'?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == uint(u'*')) {
            starPattern = p++;
            starName = n;
        } else if (starPattern >= 0) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == uint(u'*'))
        ++p;
    return p == pattern.size();
}

bool matchesOne(const Text &name, const Text &pattern)
{
    if (wildcardMatch(name, pattern))
        return true;
    // "x.*" also matches what "x" matches: the dot and the extension may both be absent.
    const qsizetype size = pattern.size();
    if (size >= 2 && pattern[size - 1] == uint(u'*') && pattern[size - 2] == uint(u'.'))
        return wildcardMatch(name, pattern.mid(0, size - 2));
    return false;
}

} // namespace

bool matchesPattern(const QString &fileName, const QString &pattern)
{
    const Text name = folded(fileName);
    bool sawPattern = false;
    for (QStringView part : QStringView(pattern).split(u';')) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        sawPattern = true;
        if (matchesOne(name, folded(part)))
            return true;
    }
    return !sawPattern;
}
