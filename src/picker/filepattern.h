// The file list's pattern: the wildcard rules users of the picker already know.
#pragma once

#include <QString>

// Whether `fileName` matches `pattern`. The pattern is one or more wildcard patterns
// separated by ";" (blanks around each are ignored); "*" stands for any run of
// characters, "?" for exactly one, and case is ignored. A pattern that ends in ".*" also
// matches a name without that dot, so "*.*" matches every file, "README" included, and
// "a.*" matches "a". A pattern text with no pattern in it matches every file.
bool matchesPattern(const QString &fileName, const QString &pattern);
