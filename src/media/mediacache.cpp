/*
 * Converts the media reader's records to the cache file's text and back, and reads and writes that
 * file in the program's cache folder. encode() writes a header line, then one ten-field
 * tab-separated line per record; it skips records the format cannot hold and stops at the record
 * and byte bounds. decode() checks every field strictly and refuses the whole file at the first
 * line that fails, so nothing is taken from a damaged file. load() reads through SafeFile and then
 * decode(). save() makes the folder private, removes any non-regular entry at the path, then
 * writes encode()'s output. folder(), filePath() and coverFolder() name where these go, and each
 * is empty when there is no folder.
 */
#include "mediacache.h"

#include "pathbytes.h"
#include "recordescape.h"
#include "safefile.h"
#include "systemerror.h"
#include "xdgfolders.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMediaCache, "tavrin.media", QtInfoMsg)

namespace {

// The first word of the header line. With one space and Version after it, it must make up the
// whole first line for decode() to accept the file.
constexpr char Magic[] = "tavrin-media";
// Every record line has exactly this many fields, the unreadable ones included, whose unused
// fields are empty or 0.
constexpr int Fields = 10;

// A text as a tag gives it: at most MaxTextLength characters, valid UTF-8.
std::optional<QString> tagText(QByteArrayView field)
{
    // A field that does not unescape, or is not UTF-8, fails the whole line rather than being
    // repaired.
    const std::optional<QByteArray> bytes = RecordEscape::unescaped(field, RecordEscape::Spelling::Canonical);
    if (!bytes || !PathBytes::isUtf8(*bytes))
        return std::nullopt;
    QString text = QString::fromUtf8(*bytes);
    // Counted in UTF-16 units, the same bound that encode() cuts each text to with left().
    if (text.size() > MediaProbe::MaxTextLength)
        return std::nullopt;
    return text;
}

// A whole number as encode() writes it, from 0 to `max`.
std::optional<qint64> number(QByteArrayView text, qint64 max)
{
    // No sign, no leading zero and at most 19 digits: "0" passes, while "007" and "-1" fail, so
    // each number has one spelling.
    if (text.isEmpty() || text.size() > 19 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Checked before multiplying. With max 99999 and value 10000, digit 0 gives 10000 > 9999,
        // so a sixth digit fails without overflowing.
        if (value > (max - digit) / 10)
            return std::nullopt; // past `max`, before it could pass what qint64 holds
        value = value * 10 + digit;
    }
    if (value > max)
        return std::nullopt;
    return value;
}

} // namespace

namespace MediaCache {

QByteArray encode(const QList<Record> &records)
{
    // The header is written even for no records, so an empty list comes back from decode() as an
    // empty list.
    QByteArray out = QByteArray(Magic) + ' ' + QByteArray::number(Version) + '\n';
    QByteArray line;
    qsizetype written = 0;
    for (const Record &record : records) {
        // Counts written records, not input ones, so skipped records do not use up the MaxRecords
        // that decode() also enforces.
        if (written == MaxRecords)
            break;
        // Records without a path, with a negative stamp, or never read are left out; Unread has no
        // letter in the format.
        if (record.path.isEmpty() || record.stamp.size < 0 || record.stamp.modifiedNs < 0
            || record.info.state == MediaInfo::State::Unread)
            continue;
        line.clear();
        RecordEscape::append(line, record.path);
        line += '\t' + QByteArray::number(record.stamp.size) + '\t' + QByteArray::number(record.stamp.modifiedNs);
        const bool read = record.info.state == MediaInfo::State::Read;
        // Only Read is written as r. Any other state is written as u, with the empty and zero
        // fields that decode() requires of u.
        line += read ? "\tr\t" : "\tu\t";
        // An unknown length (-1) leaves the field empty rather than writing a sign, which number()
        // would refuse.
        if (read && record.info.durationMs >= 0)
            line += QByteArray::number(record.info.durationMs);
        // A negative track is written as 0, since decode() accepts no sign.
        line += '\t' + QByteArray::number(read ? std::max(0, record.info.track) : 0);
        line += read && record.info.hasCover ? "\t1\t" : "\t0\t";
        if (read) {
            RecordEscape::append(line, record.info.title.left(MediaProbe::MaxTextLength).toUtf8());
            line += '\t';
            RecordEscape::append(line, record.info.artist.left(MediaProbe::MaxTextLength).toUtf8());
            line += '\t';
            RecordEscape::append(line, record.info.album.left(MediaProbe::MaxTextLength).toUtf8());
        } else {
            line += "\t\t";
        }
        line += '\n';
        // A line that would push the file past MaxFileSize ends the output there, so earlier
        // records stay whole and no line is cut.
        if (out.size() + line.size() > MaxFileSize)
            break;
        out += line;
        ++written;
    }
    return out;
}

std::optional<QList<Record>> decode(QByteArrayView bytes, QString *why)
{
    const auto fail = [why](const QString &reason) -> std::optional<QList<Record>> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (bytes.size() > MaxFileSize)
        return fail(QStringLiteral("too large"));
    const qsizetype headerEnd = bytes.indexOf('\n');
    const QByteArray header = QByteArray(Magic) + ' ' + QByteArray::number(Version);
    // The header must be exactly the magic word, one space and this version; a file of another
    // version is refused.
    if (headerEnd < 0 || bytes.first(headerEnd) != header)
        return fail(QStringLiteral("not a media cache of version %1").arg(Version));

    QList<Record> records;
    qsizetype start = headerEnd + 1;
    int lineNumber = 1;
    while (start < bytes.size()) {
        ++lineNumber;
        const auto damaged = [&] { return fail(QStringLiteral("damaged at line %1").arg(lineNumber)); };
        // A file with more records than encode() writes is refused as damaged rather than read in
        // part.
        if (records.size() == MaxRecords)
            return damaged();
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            return damaged(); // every line ends
        const QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;

        QByteArrayView field[Fields];
        qsizetype from = 0;
        for (int i = 0; i < Fields; ++i) {
            // The first nine fields end at a tab and the tenth takes the rest of the line. The
            // check after the loop refuses a tenth field that still holds a tab, so a line has
            // exactly ten fields.
            const qsizetype tab = i + 1 < Fields ? line.indexOf('\t', from) : line.size();
            if (tab < 0)
                return damaged();
            field[i] = line.sliced(from, tab - from);
            from = tab + 1;
        }
        if (field[Fields - 1].contains('\t'))
            return damaged();

        Record record;
        const std::optional<QByteArray> path = RecordEscape::unescaped(field[0], RecordEscape::Spelling::Canonical);
        const std::optional<qint64> size = number(field[1], std::numeric_limits<qint64>::max() / 2);
        const std::optional<qint64> modified = number(field[2], std::numeric_limits<qint64>::max() / 2);
        // A path with a NUL byte could not be handed to the system as a file name, so the line
        // counts as damaged.
        if (!path || path->isEmpty() || path->contains('\0') || !size || !modified)
            return damaged();
        record.path = *path;
        record.stamp = {*size, *modified};
        // An unreadable record must have every other field as encode() writes it: empty length,
        // track 0, cover 0 and empty texts.
        if (field[3] == "u") {
            if (!field[4].isEmpty() || field[5] != "0" || field[6] != "0" || !field[7].isEmpty()
                || !field[8].isEmpty() || !field[9].isEmpty())
                return damaged();
            record.info.state = MediaInfo::State::Unknown;
        } else if (field[3] == "r") {
            record.info.state = MediaInfo::State::Read;
            if (!field[4].isEmpty()) {
                const std::optional<qint64> duration = number(field[4], std::numeric_limits<qint32>::max());
                if (!duration)
                    return damaged();
                record.info.durationMs = qint32(*duration);
            }
            // Bounded at 99999, the same bound that MediaProbe::read() applies to track numbers.
            const std::optional<qint64> track = number(field[5], 99999);
            if (!track || (field[6] != "0" && field[6] != "1"))
                return damaged();
            record.info.track = qint32(*track);
            record.info.hasCover = field[6] == "1";
            const std::optional<QString> title = tagText(field[7]);
            const std::optional<QString> artist = tagText(field[8]);
            const std::optional<QString> album = tagText(field[9]);
            if (!title || !artist || !album)
                return damaged();
            record.info.title = *title;
            record.info.artist = *artist;
            record.info.album = *album;
        } else {
            return damaged();
        }
        records.append(std::move(record));
    }
    return records;
}

QString folder()
{
    QString why;
    // Only an empty result that comes with a reason is logged.
    const QByteArray found = XdgFolders::programFolder("XDG_CACHE_HOME", "/.cache", &why);
    if (found.isEmpty() && !why.isEmpty()) {
        // A process-wide flag: test_and_set() returns false only the first time, so the warning is
        // logged at most once, whichever thread calls.
        static std::atomic_flag said;
        if (!said.test_and_set())
            qCWarning(lcMediaCache) << "not using the cache folder:" << why;
    }
    return PathBytes::decode(found);
}

QString filePath(const QString &folder)
{
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/media.cache");
}

QString coverFolder(const QString &folder)
{
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/covers");
}

LoadResult load(const QString &path)
{
    LoadResult result;
    // No cache folder means nothing to read and nothing to report.
    if (path.isEmpty())
        return result;
    const SafeFile::ReadResult read
        = SafeFile::read(path, MaxFileSize, QStringLiteral("too large"), SafeFile::RefuseLinks);
    if (!read.ok()) {
        // A missing file, as on a first run, gives empty records and no error.
        if (!read.missing)
            result.error = read.error;
        return result;
    }
    QString why;
    // A file that fails to decode yields no records at all, not even those before the damaged
    // line.
    std::optional<QList<Record>> records = decode(read.bytes, &why);
    if (!records) {
        result.error = why;
        return result;
    }
    result.records = std::move(*records);
    return result;
}

QString save(const QString &path, const QList<Record> &records)
{
    if (path.isEmpty())
        return QStringLiteral("no cache folder");
    // The folder is everything before the last slash, and it is made private before anything is
    // written.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (const QString why = XdgFolders::preparePrivate(PathBytes::encode(QStringView(path).left(slash))); !why.isEmpty())
        return why;
    // QSaveFile would write through a link, to wherever it leads: such an entry in our
    // folder goes first.
    const QByteArray native = PathBytes::encode(path);
    struct stat info = {};
    // lstat() does not follow a link, so a link, FIFO, socket or device at the path is seen as
    // itself and removed; a directory is left in place.
    if (::lstat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        qCInfo(lcMediaCache) << "replacing what is not a regular file" << path;
        if (::unlink(native.constData()) != 0)
            return SystemError::describe(errno);
    }
    // Returns SafeFile's error text, which is empty on success.
    return SafeFile::write(path, encode(records), SafeFile::OwnerOnly).error;
}

} // namespace MediaCache
