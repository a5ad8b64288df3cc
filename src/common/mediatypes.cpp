#include "mediatypes.h"

#include <QMimeDatabase>
#include <QSet>

namespace {

// What mpv plays, by the usual names: audio, video, and the playlists it expands.
const QSet<QString> &mediaSuffixes()
{
    static const QSet<QString> suffixes = {
        // audio
        QStringLiteral("aac"), QStringLiteral("ac3"), QStringLiteral("aif"), QStringLiteral("aifc"),
        QStringLiteral("aiff"), QStringLiteral("alac"), QStringLiteral("amr"), QStringLiteral("ape"),
        QStringLiteral("au"), QStringLiteral("caf"), QStringLiteral("dff"), QStringLiteral("dsf"),
        QStringLiteral("dts"), QStringLiteral("eac3"), QStringLiteral("flac"), QStringLiteral("m4a"),
        QStringLiteral("m4b"), QStringLiteral("mka"), QStringLiteral("mp1"), QStringLiteral("mp2"),
        QStringLiteral("mp3"), QStringLiteral("mpa"), QStringLiteral("mpc"), QStringLiteral("oga"),
        QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("ra"), QStringLiteral("spx"),
        QStringLiteral("tak"), QStringLiteral("tta"), QStringLiteral("voc"), QStringLiteral("w64"),
        QStringLiteral("wav"), QStringLiteral("weba"), QStringLiteral("wma"), QStringLiteral("wv"),
        // video
        QStringLiteral("3g2"), QStringLiteral("3gp"), QStringLiteral("asf"), QStringLiteral("avi"),
        QStringLiteral("divx"), QStringLiteral("dv"), QStringLiteral("f4v"), QStringLiteral("flv"),
        QStringLiteral("h264"), QStringLiteral("hevc"), QStringLiteral("m1v"), QStringLiteral("m2t"),
        QStringLiteral("m2ts"), QStringLiteral("m2v"), QStringLiteral("m4v"), QStringLiteral("mk3d"),
        QStringLiteral("mkv"), QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("mpe"),
        QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("mts"), QStringLiteral("mxf"),
        QStringLiteral("nut"), QStringLiteral("ogm"), QStringLiteral("ogv"), QStringLiteral("qt"),
        QStringLiteral("rm"), QStringLiteral("rmvb"), QStringLiteral("ts"), QStringLiteral("vob"),
        QStringLiteral("webm"), QStringLiteral("wmv"), QStringLiteral("y4m"),
        // playlists
        QStringLiteral("m3u"), QStringLiteral("m3u8"), QStringLiteral("pls"),
    };
    return suffixes;
}

// Never media, whatever a MIME database says of the name: what lies beside films and
// albums. (mpv opens a .cue sheet, but it only names the album's file, already there.)
const QSet<QString> &otherSuffixes()
{
    static const QSet<QString> suffixes = {
        QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"), QStringLiteral("sub"),
        QStringLiteral("idx"), QStringLiteral("sup"), QStringLiteral("vtt"), QStringLiteral("lrc"),
        QStringLiteral("txt"), QStringLiteral("nfo"), QStringLiteral("cue"), QStringLiteral("log"),
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("bmp"), QStringLiteral("webp"),
    };
    return suffixes;
}

} // namespace

namespace MediaTypes {

bool isMedia(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const QStringView name = QStringView(fileName).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return false; // no suffix (or a hidden name): nothing says what it is
    const QString suffix = name.mid(dot + 1).toString().toLower();
    if (mediaSuffixes().contains(suffix))
        return true;
    if (otherSuffixes().contains(suffix))
        return false;
    // A rarer suffix: what the system's MIME database knows of the name (thread-safe;
    // the name alone, the file is not opened).
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(name.toString());
    for (const QMimeType &type : types) {
        if (type.name().startsWith(QLatin1String("audio/")) || type.name().startsWith(QLatin1String("video/")))
            return true;
    }
    return false;
}

} // namespace MediaTypes
