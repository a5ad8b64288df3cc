/*
 * Reads and writes the small line-based state files, and the view file beside them. encode writes
 * a header line of magic and version, then the optional last, volume, mute and mode lines, then up
 * to MaxPositions at lines. decode checks that header and then parses each line strictly: an
 * unknown key, a malformed value or a repeated once-only key refuses the whole file. Entries pass
 * through PathBytes and RecordEscape both ways, and an entry over MaxEntryBytes is never written
 * and fails its line on reading. load and writeKept take their paths from folder(), which refuses
 * a folder that is not the user's alone, and go through SafeFile with links refused.
 */
#include "playbackstate.h"

#include "pathbytes.h"
#include "playlistkey.h"
#include "recordescape.h"
#include "safefile.h"
#include "systemerror.h"
#include "xdgfolders.h"

#include <QLoggingCategory>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcState, "tavrin.state", QtInfoMsg)

namespace {

constexpr char Magic[] = "tavrin-state";

// Anything past this is not a position in any medium (about 31 years).
constexpr double MaxSeconds = 1e9;

// Empty when RecordEscape gives nothing back or the bytes exceed MaxEntryBytes; decode then finds
// no entry for the line and refuses the file.
std::optional<QString> unescape(QByteArrayView text)
{
    const std::optional<QByteArray> bytes = RecordEscape::unescaped(text);
    if (!bytes || bytes->size() > PlaybackStateFile::MaxEntryBytes)
        return std::nullopt;
    return PathBytes::decode(*bytes);
}

// Fills `*bytes` so that the caller escapes exactly the bytes it measured; false means that
// entry's line is left out.
bool keptEntry(const QString &entry, QByteArray *bytes)
{
    *bytes = PathBytes::encode(entry);
    return bytes->size() <= PlaybackStateFile::MaxEntryBytes;
}

// A number as encode() writes it: digits with at most one '.', nothing else.
std::optional<double> number(QByteArrayView text, double max)
{
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    int dots = 0;
    for (const char c : text) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (dots > 1 || text.front() == '.' || text.back() == '.')
        return std::nullopt;
    bool ok = false;
    const double value = text.toByteArray().toDouble(&ok);
    // `max` bounds each field: a last row of 2147483648 is refused, since it would not fit the int
    // it becomes.
    if (!ok || !std::isfinite(value) || value > max)
        return std::nullopt;
    return value;
}

} // namespace

// The first match is the only one, as setPosition keeps one position per entry.
double PlaybackState::positionOf(const QString &entry) const
{
    for (const Position &position : positions) {
        if (position.entry == entry)
            return position.seconds;
    }
    return 0;
}

// Removing the old position first and then prepending keeps the list most-recent-first with one
// position per entry; the resize drops the oldest, so a new entry added to 1000 kept pushes the
// last one out.
void PlaybackState::setPosition(const QString &entry, double seconds)
{
    for (qsizetype i = 0; i < positions.size(); ++i) {
        if (positions.at(i).entry == entry) {
            positions.removeAt(i);
            break;
        }
    }
    if (seconds > 0)
        positions.prepend({entry, seconds});
    if (positions.size() > PlaybackStateFile::MaxPositions)
        positions.resize(PlaybackStateFile::MaxPositions);
}

namespace PlaybackStateFile {

// A 600 s film keeps 300 s but not 20 s or 580 s (the bound is 570 s); a medium of exactly 300 s
// keeps nothing, since the test is strict.
bool keepsPosition(double seconds, double duration)
{
    return duration > LongMediumSeconds && seconds > MarginSeconds && seconds < duration - MarginSeconds;
}

QByteArray encode(const PlaybackState &state)
{
    // Line order is fixed: header, last, volume, mute, mode, then positions. Volume is clamped and
    // written with no decimals, so 42.6 becomes "43".
    QByteArray out = QByteArray(Magic) + ' ' + QByteArray::number(Version) + '\n';
    QByteArray bytes;
    if (state.lastRow >= 0 && keptEntry(state.lastEntry, &bytes))
        out += "last " + QByteArray::number(state.lastRow) + ' ' + RecordEscape::escaped(bytes) + '\n';
    if (state.volume >= 0)
        out += "volume " + QByteArray::number(std::clamp(state.volume, 0.0, 100.0), 'f', 0) + '\n';
    if (state.muted >= 0)
        out += state.muted ? "mute 1\n" : "mute 0\n";
    if (state.mode)
        out += "mode " + PlayModes::word(*state.mode).toByteArray() + '\n';
    qsizetype kept = 0;
    for (const PlaybackState::Position &position : state.positions) {
        if (kept == MaxPositions)
            break;
        // The negated test also skips a NaN, which fails every comparison; out-of-range or
        // overlong entries cost no slot in `kept`.
        if (!(position.seconds > 0 && position.seconds <= MaxSeconds) || !keptEntry(position.entry, &bytes))
            continue;
        const QByteArray line =
            "at " + QByteArray::number(position.seconds, 'f', 3) + ' ' + RecordEscape::escaped(bytes) + '\n';
        // Stopping before MaxFileSize keeps what was written readable, because load refuses
        // anything larger.
        if (out.size() + line.size() > MaxFileSize)
            break;
        out += line;
        ++kept;
    }
    return out;
}

std::optional<PlaybackState> decode(QByteArrayView bytes, QString *why)
{
    const auto fail = [why](const QString &reason) -> std::optional<PlaybackState> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Without a newline the whole input is taken as the header, so a bad magic or version is still
    // named before "cut short".
    const qsizetype headerEnd = bytes.indexOf('\n');
    const QByteArrayView header = headerEnd < 0 ? bytes : bytes.first(headerEnd);
    const QByteArrayView magic(Magic);
    if (!header.startsWith(magic) || header.size() <= magic.size() || header[magic.size()] != ' ')
        return fail(QStringLiteral("not a state file"));
    const QByteArrayView version = header.sliced(magic.size() + 1);
    // The version must match byte for byte: "1" passes, "01" or "1 " do not. The message quotes at
    // most 16 bytes of what was found.
    if (version != QByteArray::number(Version))
        return fail(QStringLiteral("version %1, not %2").arg(QString::fromLatin1(version.first(qMin<qsizetype>(16, version.size()))), QString::number(Version)));
    if (headerEnd < 0)
        return fail(QStringLiteral("cut short"));

    PlaybackState state;
    bool seenLast = false;
    qsizetype start = headerEnd + 1;
    int lineNumber = 1;
    while (start < bytes.size()) {
        ++lineNumber;
        const qsizetype end = bytes.indexOf('\n', start);
        // A final line lacking its newline refuses the file, so a write cut short is never half
        // read.
        if (end < 0)
            return fail(QStringLiteral("cut short at line %1").arg(lineNumber)); // every line ends
        const QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        const qsizetype space = line.indexOf(' ');
        // An empty line or one with no key before a space is damage.
        if (space <= 0)
            return fail(QStringLiteral("damaged at line %1").arg(lineNumber));
        const QByteArrayView key = line.first(space);
        // The most recent positions are first, and what follows them is only positions:
        // the rest of a file written elsewhere with too many is left unread.
        if (key == "at" && state.positions.size() == MaxPositions)
            break;
        const QByteArrayView rest = line.sliced(space + 1);
        const qsizetype second = rest.indexOf(' ');
        const QByteArrayView value = second < 0 ? rest : rest.first(second);
        std::optional<QString> entry;
        // The entry is looked at only when a third field exists; a bad escape leaves `entry`
        // empty, and the line then falls through to the refusal below.
        if (second >= 0)
            entry = unescape(rest.sliced(second + 1));
        // A second last line is refused. The row must be whole: "3.0" gives 3, "3.5" refuses the
        // file.
        if (key == "last" && second >= 0 && entry && !seenLast) {
            const std::optional<double> row = number(value, 2147483647.0);
            if (!row || *row != std::floor(*row))
                return fail(QStringLiteral("damaged at line %1").arg(lineNumber));
            state.lastRow = int(*row);
            state.lastEntry = *entry;
            seenLast = true;
        } else if (key == "at" && second >= 0 && entry) {
            const std::optional<double> seconds = number(value, MaxSeconds);
            // A value that rounds to 0 ms, such as "0.0004", refuses the file. Duplicate entries
            // are not checked here; prune removes them.
            if (!seconds || std::round(*seconds * 1000) <= 0)
                return fail(QStringLiteral("damaged at line %1").arg(lineNumber));
            // Milliseconds, as written.
            state.positions.append({*entry, std::round(*seconds * 1000) / 1000});
        } else if (key == "volume" && second < 0 && state.volume < 0) {
            const std::optional<double> volume = number(value, 100);
            if (!volume)
                return fail(QStringLiteral("damaged at line %1").arg(lineNumber));
            // "42.6" is read as 43; a second volume line refuses the file.
            state.volume = std::round(*volume); // whole percents, as written
        } else if (key == "mute" && second < 0 && state.muted < 0 && (value == "0" || value == "1")) {
            state.muted = value == "1" ? 1 : 0;
        } else if (key == "mode" && second < 0 && !state.mode && PlayModes::fromWord(value)) {
            state.mode = PlayModes::fromWord(value);
        } else {
            return fail(QStringLiteral("damaged at line %1").arg(lineNumber));
        }
    }
    return state;
}

void prune(PlaybackState &state, const QStringList &entries)
{
    if (state.positions.isEmpty())
        return;
    // The first, most recent position of each entry still in the list survives, up to
    // MaxPositions, so a file with duplicates or stale entries comes out in the shape setPosition
    // keeps.
    const QSet<QString> present(entries.cbegin(), entries.cend());
    QList<PlaybackState::Position> kept;
    QSet<QString> seen;
    for (const PlaybackState::Position &position : std::as_const(state.positions)) {
        if (kept.size() == MaxPositions)
            break;
        if (present.contains(position.entry) && !seen.contains(position.entry)) {
            seen.insert(position.entry);
            kept.append(position);
        }
    }
    state.positions = kept;
}

QString folder()
{
    const QByteArray base = XdgFolders::home("XDG_STATE_HOME", "/.local/state");
    if (base.isEmpty())
        return {};
    const QByteArray native = base + "/tavrin";
    // A folder someone else could have filled (another user's, open to others, a link
    // to elsewhere) could plant a volume, a mark and positions: nothing is read from it
    // or written to it, and the program runs on as if nothing had been kept.
    QString why;
    // Returning empty makes every path empty, so load reports missing and save writes nothing.
    if (XdgFolders::standing(native, &why) == XdgFolders::Standing::NotOurs) {
        // The static flag limits the warning to one per process, whichever thread asks first.
        static std::atomic_flag said;
        if (!said.test_and_set())
            qCWarning(lcState) << "not using the state folder" << PathBytes::decode(native) << why;
        return {};
    }
    return PathBytes::decode(native);
}

QString playlistStatePath(const QByteArray &canonicalPlaylist)
{
    const QByteArray key = PlaylistKey::of(canonicalPlaylist);
    const QString where = folder();
    // Either part missing gives no path, which callers treat as nothing kept.
    if (key.isEmpty() || where.isEmpty())
        return {};
    return where + u'/' + QString::fromLatin1(key) + QStringLiteral(".state");
}

QString playerStatePath()
{
    const QString where = folder();
    return where.isEmpty() ? QString() : where + QStringLiteral("/player.state");
}

QString playModeStatePath()
{
    const QString where = folder();
    return where.isEmpty() ? QString() : where + QStringLiteral("/playmode.state");
}

LoadResult load(const QString &path)
{
    LoadResult result;
    // An empty path counts as missing, not as an error, so having no folder is silent.
    if (path.isEmpty()) {
        result.missing = true;
        return result;
    }
    const SafeFile::ReadResult read
        = SafeFile::read(path, MaxFileSize, QStringLiteral("too large"), SafeFile::RefuseLinks);
    if (!read.ok()) {
        result.missing = read.missing;
        // `error` is set only when a file existed but could not be read; decode failures set it
        // below.
        if (!read.missing)
            result.error = read.error;
        return result;
    }
    QString why;
    std::optional<PlaybackState> state = decode(read.bytes, &why);
    if (!state) {
        result.error = why;
        return result;
    }
    result.state = std::move(*state);
    return result;
}

// Replaces the file at `path` in the state folder with `bytes` (folder 0700, file 0600).
static QString writeKept(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return QStringLiteral("no state folder");
    // The folder names what the user watched: only its owner may look in (the folders
    // made on the way too, as the XDG rules ask).
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray where = PathBytes::encode(QStringView(path).left(slash));
    if (const int made = XdgFolders::makePrivate(where); made != 0)
        return SystemError::describe(made);
    // Found fit when the window loaded, but it may have been put there since.
    if (QString why; XdgFolders::standing(where, &why) != XdgFolders::Standing::Ours)
        return QStringLiteral("the folder is not yours alone: ") + why;
    // QSaveFile would write through a link, to wherever it leads, and cannot replace a
    // FIFO or device by renaming over it safely: such an entry in our folder goes first.
    const QByteArray native = PathBytes::encode(path);
    struct stat info = {};
    // lstat does not follow a link; an entry that does not exist, a regular file or a folder is
    // left for SafeFile.
    if (::lstat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        qCInfo(lcState) << "replacing what is not a regular file" << path;
        if (::unlink(native.constData()) != 0)
            return SystemError::describe(errno);
    }
    // SafeFile's error text is empty on success, which is what save returns.
    return SafeFile::write(path, bytes, SafeFile::OwnerOnly).error;
}

QString save(const QString &path, const PlaybackState &state)
{
    return writeKept(path, encode(state));
}

// The header includes its newline, so the whole file is compared at once below.
static constexpr char ViewMagic[] = "tavrin-view 1\n";

QString viewStatePath()
{
    const QString where = folder();
    return where.isEmpty() ? QString() : where + QStringLiteral("/view.state");
}

bool loadShowTags(const QString &path)
{
    if (path.isEmpty())
        return false;
    // 64 bytes is plenty for either form; anything longer is refused as too large.
    const SafeFile::ReadResult read = SafeFile::read(path, 64, QStringLiteral("too large"), SafeFile::RefuseLinks);
    if (!read.ok()) {
        if (!read.missing)
            qCInfo(lcState) << "ignoring" << path << read.error;
        return false;
    }
    // Only these exact bytes count; a missing file stays silent, and anything else is logged and
    // read as paths.
    if (read.bytes == QByteArray(ViewMagic) + "show tags\n")
        return true;
    if (read.bytes != QByteArray(ViewMagic) + "show paths\n")
        qCInfo(lcState) << "ignoring" << path << "not a view file of this version";
    return false;
}

QString saveShowTags(const QString &path, bool on)
{
    return writeKept(path, QByteArray(ViewMagic) + (on ? "show tags\n" : "show paths\n"));
}

} // namespace PlaybackStateFile
