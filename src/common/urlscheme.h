// What makes a text a URL to the player, and which of its schemes Tavrin plays: the one
// list that the player's policy, the entries from outside and the desktop's media
// controls (MPRIS) all read.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace UrlScheme {

// The scheme of `text` when it starts the way mpv recognises a URL (an RFC 3986 scheme
// followed by "://"), as written; empty when mpv would take the text for a file name.
QString of(QStringView text);

// The schemes played, in lower case.
const QStringList &playable();

// Whether `scheme` is one of them, in any case.
bool isPlayable(const QString &scheme);

} // namespace UrlScheme
