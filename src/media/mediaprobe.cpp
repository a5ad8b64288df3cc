/*
 * Reads a local media file's tags, length and cover art with TagLib, without letting TagLib open
 * the file itself. withTagLib() opens the path as a regular file and records its size and
 * modification time. It then wraps the descriptor in a DescriptorStream that caps the bytes TagLib
 * may read in all, and uses TagLib's result only when the stream reports that every read was
 * served. read() turns tags and length into a MediaInfo. cover() returns the chosen picture's
 * bytes when their leading bytes name a known image type. coverOf() and frontCover() choose that
 * picture for each container kind.
 */
#include "mediaprobe.h"

#include "filedescriptor.h"

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// TagLib's view of a file: the descriptor we opened and checked, read with pread() and
// never written. Reads past `budget` bytes in all come back empty, as at the end of the
// file, and the stream remembers it: TagLib then finds nothing, and the file is unknown.
class DescriptorStream : public TagLib::IOStream
{
public:
    // Takes the size that fstat() measured once; reads stop there even if the file has grown
    // since.
    DescriptorStream(int fd, qint64 size, const QByteArray &path)
        : fd(fd)
        , size(size)
        , path(path)
    {
    }

    TagLib::FileName name() const override { return path.constData(); }

    TagLib::ByteVector readBlock(unsigned long length) override
    {
        // A position at or past the end, which seek() allows, reads as end of file.
        if (position < 0 || position >= size || length == 0)
            return {};
        // Caps one request at 2^30 bytes and at what is left of the file. At position 900 of a
        // 1000-byte file, a request for 4096 reads 100.
        qint64 wanted = std::min<qint64>(qint64(std::min<unsigned long>(length, 1UL << 30)), size - position);
        // Over the budget, the read is cut to what remains. The stream marks itself exhausted even
        // while it returns that part, so whole() turns false.
        if (wanted > MediaProbe::MaxBytesRead - used) {
            exhausted = true;
            wanted = MediaProbe::MaxBytesRead - used;
            if (wanted <= 0)
                return {};
        }
        TagLib::ByteVector block(static_cast<unsigned int>(wanted), 0);
        qint64 got = 0;
        while (got < wanted) {
            // pread() reads at an explicit offset and never moves the descriptor's own offset. A
            // short read is continued from where it stopped.
            const ssize_t n = ::pread(fd, block.data() + got, size_t(wanted - got), position + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // A read error returns what was read before it and marks the stream failed.
                failed = true;
                break;
            }
            if (n == 0)
                break; // the file was cut short since it was measured
            got += n;
        }
        // The block shrinks to what was read, so TagLib sees a short read as the end of the file.
        block.resize(static_cast<unsigned int>(got));
        position += got;
        // The budget counts every byte read, including bytes read again after a seek.
        used += got;
        return block;
    }

    // Read only: TagLib is never asked to save.
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void truncate(long) override {}

    void seek(long offset, Position from) override
    {
        // An offset before the start clamps to 0; one past the end is kept, and reads from there
        // return nothing.
        const qint64 base = from == Beginning ? 0 : from == Current ? position : size;
        position = std::max<qint64>(0, base + offset);
    }
    long tell() const override { return long(position); }
    long length() override { return long(size); }

    // Whether everything TagLib asked for was there to read.
    bool whole() const { return !exhausted && !failed; }

private:
    // The stream never closes or writes to this descriptor.
    const int fd;
    const qint64 size;
    const QByteArray path;
    qint64 position = 0;
    // Bytes handed to TagLib so far, measured against MediaProbe::MaxBytesRead.
    qint64 used = 0;
    bool exhausted = false;
    bool failed = false;
};

MediaProbe::Stamp stampOf(const struct stat &info)
{
    // Nanoseconds since the epoch: 12 s and 5 ns give 12000000005.
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Opens the regular file at `path` for reading; -1 for anything else. O_NONBLOCK: a
// FIFO put in its place after the stat() cannot hold the open until a writer comes.
int openRegular(const QByteArray &path, struct stat *info)
{
    // stat() first, so a path that is not a regular file is refused before any open.
    if (::stat(path.constData(), info) != 0 || !S_ISREG(info->st_mode))
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Checked again on the open descriptor, since the path may have been replaced between stat()
    // and open(). The size and time kept are those of the file actually being read.
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A tag's text as one short line.
QString text(const TagLib::String &value)
{
    if (value.isEmpty())
        return {};
    // toCString(true) gives UTF-8, so whatever encoding TagLib decoded the tag from arrives here
    // as Unicode.
    QString out = QString::fromUtf8(value.toCString(true));
    if (out.size() > MediaProbe::MaxTextLength) {
        qsizetype cut = MediaProbe::MaxTextLength;
        // Counted in UTF-16 units. A cut that would leave a lone high surrogate takes one unit
        // less, so a character outside the BMP is dropped whole.
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    for (QChar &c : out) {
        // Control characters and the Unicode line and paragraph separators become spaces so a tag
        // stays on one line. trimmed() then drops spaces at either end, so the result can be
        // shorter than MaxTextLength.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return out.trimmed();
}

// The first picture of the list, the front cover where there is one.
template<typename Picture, typename List>
const Picture *frontCover(const List &pictures)
{
    const Picture *chosen = nullptr;
    for (const auto *picture : pictures) {
        // Takes the first picture until a front cover appears, then stops at that first front
        // cover. For back, front, front it returns the first front; for an empty list it returns
        // nullptr.
        if (!chosen || picture->type() == Picture::FrontCover)
            chosen = picture;
        if (picture->type() == Picture::FrontCover)
            break;
    }
    return chosen;
}

std::optional<TagLib::ByteVector> id3v2Cover(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return std::nullopt;
    // Only APIC frames hold attached pictures; the dynamic_cast skips any frame with that ID that
    // TagLib did not parse as one.
    const TagLib::ID3v2::FrameList frames = tag->frameListMap()["APIC"];
    std::vector<const TagLib::ID3v2::AttachedPictureFrame *> pictures;
    for (const TagLib::ID3v2::Frame *frame : frames) {
        if (const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame))
            pictures.push_back(picture);
    }
    const auto *chosen = frontCover<TagLib::ID3v2::AttachedPictureFrame>(pictures);
    return chosen ? std::optional(chosen->picture()) : std::nullopt;
}

std::optional<TagLib::ByteVector> flacCover(const TagLib::List<TagLib::FLAC::Picture *> &list)
{
    // Copied into a vector of const pointers so frontCover() works on the same kind of list as for
    // ID3v2.
    std::vector<const TagLib::FLAC::Picture *> pictures(list.begin(), list.end());
    const auto *chosen = frontCover<TagLib::FLAC::Picture>(pictures);
    return chosen ? std::optional(chosen->data()) : std::nullopt;
}

// The cover art of a file TagLib has read, by the kinds of tag that hold pictures.
std::optional<TagLib::ByteVector> coverOf(TagLib::File *file)
{
    // Each container kind is tried in turn. For MPEG, WAV and AIFF only an ID3v2 tag is searched,
    // and a file of any other kind has no cover here.
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return mpeg->hasID3v2Tag() ? id3v2Cover(mpeg->ID3v2Tag()) : std::nullopt;
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        return flacCover(flac->pictureList());
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        TagLib::MP4::Tag *tag = mp4->tag();
        if (!tag || !tag->contains("covr"))
            return std::nullopt;
        const TagLib::MP4::CoverArtList art = tag->item("covr").toCoverArtList();
        // MP4 takes the first covr item without looking at its picture type.
        return art.isEmpty() ? std::nullopt : std::optional(art.front().data());
    }
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file))
        return vorbis->tag() ? flacCover(vorbis->tag()->pictureList()) : std::nullopt;
    if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file))
        return opus->tag() ? flacCover(opus->tag()->pictureList()) : std::nullopt;
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return wav->hasID3v2Tag() ? id3v2Cover(wav->ID3v2Tag()) : std::nullopt;
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return aiff->hasID3v2Tag() ? id3v2Cover(aiff->tag()) : std::nullopt;
    if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        if (!asf->tag())
            return std::nullopt;
        // The first valid WM/Picture is taken, front cover or not.
        for (const TagLib::ASF::Attribute &attribute : asf->tag()->attribute("WM/Picture")) {
            const TagLib::ASF::Picture picture = attribute.toPicture();
            if (picture.isValid())
                return picture.picture();
        }
    }
    return std::nullopt;
}

// Opens `path` and hands TagLib the stream over it; `use` is called with the file
// TagLib made of it, or not at all.
template<typename Use>
bool withTagLib(const QByteArray &path, MediaProbe::Stamp *stamp, bool readLength, Use use)
{
    struct stat info = {};
    const FileDescriptor file(openRegular(path, &info));
    if (file.fd < 0)
        return false;
    // The stamp comes from the fstat() of the opened file, so it describes the bytes TagLib reads.
    // It is set even when TagLib then fails.
    if (stamp)
        *stamp = stampOf(info);
    DescriptorStream stream(file.fd, qint64(info.st_size), path);
    // cover() passes readLength false, which skips the audio properties it has no use for.
    const TagLib::FileRef ref(&stream, readLength, TagLib::AudioProperties::Average);
    // A parse cut short by the budget or by a read error is refused even when TagLib reports a
    // valid file, since its tags may be partial.
    if (ref.isNull() || !ref.file()->isValid() || !stream.whole())
        return false;
    use(ref.file());
    // `use` may read through the same stream, so the check is repeated after it.
    return stream.whole();
}

} // namespace

namespace MediaProbe {

std::optional<Stamp> stamp(const QByteArray &path)
{
    struct stat info = {};
    // Refuses anything that is not a regular file, following links, without opening it.
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

MediaInfo read(const QByteArray &path, Stamp *stamp)
{
    MediaInfo info;
    // Starts as Unknown, so every early return below reports a file that could not be read.
    info.state = MediaInfo::State::Unknown;
    // Cleared first, so a caller never keeps a stale stamp when the open fails.
    if (stamp)
        *stamp = {};
    MediaInfo found;
    const bool ok = withTagLib(path, stamp, true, [&found](TagLib::File *file) {
        if (const TagLib::Tag *tag = file->tag()) {
            found.title = text(tag->title());
            found.artist = text(tag->artist());
            found.album = text(tag->album());
            const unsigned int track = tag->track();
            // A track above 99999 becomes 0, the same bound MediaCache's decode() accepts.
            found.track = track <= 99999 ? qint32(track) : 0;
        }
        if (const TagLib::AudioProperties *properties = file->audioProperties()) {
            const int milliseconds = properties->lengthInMilliseconds();
            // A zero or negative length from TagLib is treated as unknown (-1).
            found.durationMs = milliseconds > 0 ? milliseconds : -1;
        }
        found.hasCover = coverOf(file).has_value();
    });
    // TagLib takes any file named .mp3 for MPEG, frames or not: one with neither a
    // length nor a tag holds nothing it could read.
    if (!ok || (found.durationMs < 0 && found.title.isEmpty() && found.artist.isEmpty() && found.album.isEmpty()))
        return info;
    found.state = MediaInfo::State::Read;
    return found;
}

std::optional<Cover> cover(const QByteArray &path)
{
    std::optional<Cover> found;
    withTagLib(path, nullptr, false, [&found](TagLib::File *file) {
        const std::optional<TagLib::ByteVector> bytes = coverOf(file);
        // Empty pictures and pictures over MaxCoverBytes are not extracted.
        if (!bytes || bytes->isEmpty() || qint64(bytes->size()) > MaxCoverBytes)
            return;
        QByteArray image(bytes->data(), qsizetype(bytes->size()));
        const QString suffix = imageSuffix(image);
        // A picture whose leading bytes name no known format is dropped.
        if (!suffix.isEmpty())
            found = Cover{image, suffix};
    });
    return found;
}

QString imageSuffix(const QByteArray &bytes)
{
    // Recognised by leading bytes alone; the suffix is empty for any other format.
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("png");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("gif");
    // WebP needs the RIFF header at 0 and its form type at 8, so at least 12 bytes.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return {};
}

} // namespace MediaProbe
