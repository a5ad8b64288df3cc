// Which files are media: what a dropped folder brings into the playlist. A file counts
// when its name says libmpv plays it as audio, video or a playlist (by its extension, or
// failing a known one, by the MIME types the system gives that name); subtitles, text,
// pictures and cue sheets beside the media never do. Only names are looked at: a folder
// of thousands of files is not read. A file named on its own (dropped by name, given on
// the command line, picked) is added whatever it is; this rule is for folders.
#pragma once

#include <QString>

namespace MediaTypes {

bool isMedia(const QString &fileName);

} // namespace MediaTypes
