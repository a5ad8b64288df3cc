// What the list shows of its media: the model's roles (by entry text, every copy of an
// entry alike, following moves), each row's length and its file name kept in view when
// the list is narrow, the tags view and its caption, and the view kept between starts.
#include "fakeplayer.h"
#include "form1.h"
#include "form1find.h"
#include "playbackstate.h"
#include "playingmarkdelegate.h"
#include "playlistmodel.h"
#include "playlistview.h"
#include "testsupport.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

// Each private slot is run by QTest as one test, in the order declared; the slot whose name ends
// in _data supplies the rows that its namesake runs once for each.
class TestPlaylistMedia : public QObject
{
    Q_OBJECT
private slots:
    void rolesGoByEntryText();
    void totalCountsKnownLengths();
    void fitPathKeepsTheFileName_data();
    void fitPathKeepsTheFileName();
    void rowsShowLengthAndTheirNameWhenNarrow();
    void tagsViewShowsArtistAndTitle();
    void viewChoiceIsKept();
    void findPlaysTheChosenEntryAndLeavesTheList();
};

namespace {

// Builds tags the reader would report for a readable file, with album and track fixed so the role
// checks can compare against known values.
MediaInfo song(const QString &title, const QString &artist, qint32 ms)
{
    MediaInfo info;
    info.state = MediaInfo::State::Read;
    info.title = title;
    info.artist = artist;
    info.album = QStringLiteral("Album");
    info.track = 3;
    info.durationMs = ms;
    return info;
}

// Only the state is set, to Unknown: the shape of a file the reader tried and could not read,
// which the model treats differently from a file not read at all.
MediaInfo unreadable()
{
    MediaInfo info;
    info.state = MediaInfo::State::Unknown;
    return info;
}

} // namespace

void TestPlaylistMedia::rolesGoByEntryText()
{
    PlaylistModel model;
    // Two copies of the same path at rows 0 and 2, a different file between them and a stream URL
    // that never gets tags.
    model.append({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/a.mp3"),
                  QStringLiteral("http://example.org/live")});
    // The spy is made before the change so that it records only the signals setMediaInfo sends.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setMediaInfo({{QStringLiteral("/m/a.mp3"), song(QStringLiteral("Title"), QStringLiteral("Artist"), 61000)}});
    // Both copies are updated by a single signal, not one per row.
    QCOMPARE(changed.size(), 1);
    // One change over the rows concerned, both copies of the entry.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    // The range runs from row 0 to row 2, so it also takes in row 1, whose data did not change.
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
    for (const int row : {0, 2}) {
        const QModelIndex index = model.index(row);
        QCOMPARE(index.data(PlaylistModel::TitleRole).toString(), QStringLiteral("Title"));
        QCOMPARE(index.data(PlaylistModel::ArtistRole).toString(), QStringLiteral("Artist"));
        QCOMPARE(index.data(PlaylistModel::AlbumRole).toString(), QStringLiteral("Album"));
        QCOMPARE(index.data(PlaylistModel::TrackNumberRole).toInt(), 3);
        QCOMPARE(index.data(PlaylistModel::DurationRole).toLongLong(), 61000);
        QCOMPARE(index.data(PlaylistModel::TagTitleRole).toString(), QStringLiteral("Artist – Title"));
        // The description joins the length, 61000 ms shown as 1:01, with the same text as
        // TagTitleRole.
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("时长 1:01；Artist – Title"));
        // The entry itself is what it was.
        QCOMPARE(index.data(Qt::DisplayRole).toString(), QStringLiteral("/m/a.mp3"));
    }
    // Not read: no length, the file name as its tags' title, nothing for screen readers.
    const QModelIndex b = model.index(1);
    // No length is an invalid variant, not zero, so views can tell a missing length from an empty
    // one.
    QVERIFY(!b.data(PlaylistModel::DurationRole).isValid());
    QCOMPARE(b.data(PlaylistModel::TagTitleRole).toString(), QStringLiteral("b.mp3"));
    QVERIFY(b.data(Qt::AccessibleDescriptionRole).toString().isEmpty());
    // Once the file is known to be unreadable, the description changes from empty to the
    // unknown-length text; empty therefore means not read yet.
    model.setMediaInfo({{QStringLiteral("/m/b.mp3"), unreadable()}});
    QCOMPARE(b.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("时长未知"));

    // What is known follows the entry as it moves; the same news again changes nothing.
    model.moveEntries({0}, 4);
    // Moving row 0 to position 4 of four rows puts it last, giving b, a, live, a: the tags stay on
    // the copy that moved and the other copy, now at row 1, still has them.
    QCOMPARE(model.index(3).data(PlaylistModel::TitleRole).toString(), QStringLiteral("Title"));
    QVERIFY(model.index(0).data(PlaylistModel::TitleRole).toString().isEmpty());
    changed.clear();
    model.setMediaInfo({{QStringLiteral("/m/a.mp3"), song(QStringLiteral("Title"), QStringLiteral("Artist"), 61000)}});
    // Tags equal to what is stored send no dataChanged at all.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.entries().size(), 4);
}

void TestPlaylistMedia::totalCountsKnownLengths()
{
    PlaylistModel model;
    model.append({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/a.mp3"),
                  QStringLiteral("http://example.org/live")});
    // Only a.mp3 gets a length; b is marked unreadable and the URL gets nothing.
    model.setMediaInfo({{QStringLiteral("/m/a.mp3"), song(QStringLiteral("T"), {}, 3600000)},
                        {QStringLiteral("/m/b.mp3"), unreadable()}});
    // Starts at -1 so the test also proves the count is written.
    int unknown = -1;
    // Each copy of a.mp3 counts: 2 × 3600000 = 7200000 ms, while b and the URL make 2 entries of
    // unknown length.
    QCOMPARE(model.totalDurationMs(&unknown), qint64(7200000));
    QCOMPARE(unknown, 2);
    QCOMPARE(PlaylistView::totalText(4, 7200000, 2), QStringLiteral("共 4 个条目，总时长 2:00:00（2 个条目时长未知）"));
    // With no known length the total part is left out and only the unknown note follows the count.
    QCOMPARE(PlaylistView::totalText(2, 0, 2), QStringLiteral("共 2 个条目，时长未知"));
    // An empty list gives the count alone.
    QCOMPARE(PlaylistView::totalText(0, 0, 0), QStringLiteral("共 0 个条目"));

    // The list says it to screen readers, a moment after the change.
    PlaylistView view;
    // The delegate is set before the model, in the same order the form uses.
    view.setItemDelegate(new PlayingMarkDelegate(&view));
    view.setModel(&model);
    // The description is set as soon as the model is attached, with no wait.
    QCOMPARE(view.accessibleDescription(), QStringLiteral("共 4 个条目，总时长 2:00:00（2 个条目时长未知）"));
    model.removeEntries({0});
    // The update comes later, hence QTRY: removing the first copy leaves 3 entries, 3600000 ms
    // shown as 1:00:00, and still 2 unknown.
    QTRY_COMPARE(view.accessibleDescription(), QStringLiteral("共 3 个条目，总时长 1:00:00（2 个条目时长未知）"));
}

void TestPlaylistMedia::fitPathKeepsTheFileName_data()
{
    QTest::addColumn<QString>("text");
    // Widths are given in characters so the rows hold whatever the test machine's default font is.
    QTest::addColumn<int>("width"); // in average characters
    QTest::addColumn<QString>("endsWith");
    QTest::addColumn<bool>("whole");
    const QString deep = QStringLiteral("/home/user/音乐/A very long artist name/An even longer album name/07 Song.mp3");
    QTest::addRow("fits whole") << deep << 200 << QStringLiteral("07 Song.mp3") << true;
    QTest::addRow("folder gives way") << deep << 30 << QStringLiteral("/07 Song.mp3") << false;
    QTest::addRow("URL keeps its last part") << QStringLiteral("https://example.org/a/b/c/d/e/f/g/h/stream.m3u8")
                                             << 20 << QStringLiteral("/stream.m3u8") << false;
    // Eighty x's plus .flac cannot fit in 20 characters even without the folder, so the name
    // itself must be cut while keeping its end.
    QTest::addRow("name alone too wide") << QStringLiteral("/m/") + QString(80, u'x') + QStringLiteral(".flac") << 20
                                         << QStringLiteral("x.flac") << false;
}

void TestPlaylistMedia::fitPathKeepsTheFileName()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, endsWith);
    QFETCH(bool, whole);
    // The default font, the same one the pixel budget below is derived from.
    const QFontMetrics metrics(QFont{});
    const int pixels = width * metrics.averageCharWidth();
    const QString fitted = PlayingMarkDelegate::fitPath(text, metrics, pixels);
    // The text is measured again here; every row must fit the budget, whether cut or not.
    QVERIFY2(metrics.horizontalAdvance(fitted) <= pixels, qPrintable(fitted));
    QVERIFY2(fitted.endsWith(endsWith), qPrintable(fitted));
    // Text is left exactly as given only when it fits whole, and is changed whenever it does not.
    QCOMPARE(fitted == text, whole);
    if (!whole) {
        QVERIFY(fitted.contains(u'…'));
        // A cut text keeps the first two characters of the path, or, when even those give way,
        // opens with an ellipsis before the last separator.
        QVERIFY2(fitted.startsWith(text.left(2)) || fitted.startsWith(QStringLiteral("…/")), qPrintable(fitted));
    }
}

void TestPlaylistMedia::rowsShowLengthAndTheirNameWhenNarrow()
{
    PlaylistModel model;
    const QString longEntry = QStringLiteral("/home/user/Music/Some Artist With A Long Name/Some Album/01 First.mp3");
    model.append({longEntry, QStringLiteral("/m/short.mp3"), QStringLiteral("/m/bad.mp3"), QStringLiteral("/m/new.mp3")});
    model.setMediaInfo({{longEntry, song({}, {}, 61000)},
                        {QStringLiteral("/m/short.mp3"), song({}, {}, 3723000)},
                        {QStringLiteral("/m/bad.mp3"), unreadable()}});
    PlaylistView view;
    auto *delegate = new PlayingMarkDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    // At 220 pixels the long path has to be cut while /m/short.mp3 still fits beside its length.
    view.resize(220, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Builds the style option the view would hand the delegate for that row, so layoutRow sees the
    // row's real rectangle.
    const auto rowAt = [&](int row) {
        QStyleOptionViewItem option;
        option.initFrom(view.viewport());
        option.widget = &view;
        option.rect = view.visualRect(model.index(row));
        return delegate->layoutRow(option, model.index(row));
    };
    // Rows are as wide as the list: nothing scrolls sideways.
    QCOMPARE(view.visualRect(model.index(0)).width(), view.viewport()->width());

    // 61000 ms is 1:01, and at this width the path loses its folders but keeps its start and its
    // file name.
    const PlayingMarkDelegate::Row first = rowAt(0);
    QCOMPARE(first.length, QStringLiteral("1:01"));
    QVERIFY(first.shortened);
    QVERIFY2(first.text.endsWith(QStringLiteral("/01 First.mp3")), qPrintable(first.text));
    QVERIFY(first.text.startsWith(QStringLiteral("/h")));
    const PlayingMarkDelegate::Row second = rowAt(1);
    // 3723000 ms is 3600 + 120 + 3 seconds, so hours show: 1:02:03.
    QCOMPARE(second.length, QStringLiteral("1:02:03"));
    // The message adds the row width to help explain a failure on another font.
    QVERIFY2(!second.shortened, qPrintable(second.text + QString::number(view.visualRect(model.index(1)).width())));
    QCOMPARE(second.text, QStringLiteral("/m/short.mp3"));
    // An unreadable file shows dashes, while a file not read yet shows nothing.
    QCOMPARE(rowAt(2).length, QStringLiteral("--:--"));
    QCOMPARE(rowAt(3).length, QString()); // not read yet

    // The playing mark stays in front of a shortened entry.
    model.setPlayingRow(0);
    const PlayingMarkDelegate::Row playing = rowAt(0);
    // Mark is a UTF-16 constant of the delegate, turned into a QString to compare the start of the
    // row text.
    QVERIFY2(playing.text.startsWith(QString::fromUtf16(PlayingMarkDelegate::Mark)), qPrintable(playing.text));
    QVERIFY(playing.text.endsWith(QStringLiteral("/01 First.mp3")));
}

void TestPlaylistMedia::tagsViewShowsArtistAndTitle()
{
    PlaylistModel model;
    model.append({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3")});
    model.setMediaInfo({{QStringLiteral("/m/a.mp3"), song(QStringLiteral("Title"), QStringLiteral("Artist"), 1000)}});
    PlaylistView view;
    auto *delegate = new PlayingMarkDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    const auto text = [&](int row) {
        QStyleOptionViewItem option;
        // initStyleOption fills in the text the delegate would paint for that row.
        delegate->initStyleOption(&option, model.index(row));
        return option.text;
    };
    QCOMPARE(text(0), QStringLiteral("/m/a.mp3"));
    // No caption exists before tags are first shown.
    QVERIFY(!view.caption());
    view.setShowTags(true);
    QCOMPARE(text(0), QStringLiteral("Artist – Title"));
    QCOMPARE(text(1), QStringLiteral("b.mp3")); // no tags: its file name
    // A screen reader reads each row as it shows, not as a whole path.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(list && list->tableInterface());
    // Column 0 of the accessible table is the only column a list view has.
    const auto spoken = [&](int row) { return list->tableInterface()->cellAt(row, 0)->text(QAccessible::Name); };
    QCOMPARE(spoken(0), QStringLiteral("Artist – Title"));
    QCOMPARE(spoken(1), QStringLiteral("b.mp3"));
    QVERIFY(view.caption() && view.caption()->isVisibleTo(&view));
    // Two entries, 1000 ms known as 0:01, and b counted as one entry of unknown length.
    QCOMPARE(view.caption()->text(), QStringLiteral("共 2 个条目，总时长 0:01（1 个条目时长未知）"));
    view.setShowTags(false);
    QCOMPARE(text(0), QStringLiteral("/m/a.mp3"));
    QCOMPARE(spoken(0), QStringLiteral("/m/a.mp3"));
    // The caption is hidden again but kept, since caption() is dereferenced here.
    QVERIFY(!view.caption()->isVisibleTo(&view));
}

void TestPlaylistMedia::viewChoiceIsKept()
{
    // Runs in an empty directory, so the saved view state starts absent and does not touch other
    // runs.
    TestSupport::TemporaryCurrentDir here;
    QVERIFY(here.isValid());
    {
        // The string is the playlist given to the form, one entry per CRLF-ended line.
        auto started = TestSupport::startForm("/m/a.mp3\r\n");
        Form1 &form = *started->form;
        QVERIFY(!form.showsTags()); // the paths, at first
        QMenu *menu = form.listMenu();
        QAction *tags = menu->findChild<QAction *>(QStringLiteral("menuShowTags"));
        QAction *paths = menu->findChild<QAction *>(QStringLiteral("menuShowPaths"));
        QVERIFY(tags && paths);
        QCOMPARE(tags->text(), QStringLiteral("显示：标题"));
        QCOMPARE(paths->text(), QStringLiteral("显示：路径"));
        QVERIFY(paths->isChecked());
        tags->trigger();
        QVERIFY(form.showsTags());
        QVERIFY(tags->isChecked() && !paths->isChecked());
        // The state is written later than the click, so the test waits until the file exists
        // before unloading.
        QTRY_VERIFY(QFile::exists(PlaybackStateFile::viewStatePath()));
        form.unload();
    }
    // The second start gets no playlist; showing tags here must come from what the first start
    // saved.
    auto again = TestSupport::startForm();
    QVERIFY(again->form->showsTags());
    QVERIFY(again->form->listMenu()->findChild<QAction *>(QStringLiteral("menuShowTags"))->isChecked());
}

void TestPlaylistMedia::findPlaysTheChosenEntryAndLeavesTheList()
{
    TestSupport::TemporaryCurrentDir here;
    QVERIFY(here.isValid());
    // Four entries, one of them with a capitalised name, for the matches by entry text.
    auto started = TestSupport::startForm("/m/a.mp3\r\n/m/b.mp3\r\n/m/Other.ogg\r\n/m/c.mp3\r\n");
    Form1 &form = *started->form;
    PlaylistModel &model = *form.playlist();
    const QStringList before = model.entries();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The reader finds no such files; then the tags are the test's.
    QTRY_COMPARE(model.index(3).data(PlaylistModel::MediaStateRole).toInt(), int(MediaInfo::State::Unknown));
    MediaInfo tagged = song(QStringLiteral("Night Song"), QStringLiteral("歌手"), 1000);
    tagged.album = QStringLiteral("Blue Album");
    model.setMediaInfo({{QStringLiteral("/m/c.mp3"), tagged}});

    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    Form1Find *find = form.findWindow();
    QVERIFY(find && find->isVisible());
    // An empty field filters nothing out.
    QCOMPARE(find->matches()->model()->rowCount(), 4); // nothing typed: every entry
    const QAbstractItemModel *shown = find->matches()->model();
    const auto found = [shown] {
        QStringList entries;
        for (int row = 0; row < shown->rowCount(); ++row)
            entries.append(shown->index(row, 0).data().toString());
        return entries;
    };
    // By title, case and width ignored; by artist; by album; by the entry's text.
    const QStringList c{QStringLiteral("/m/c.mp3")};
    // Full-width letters in mixed case still match Night Song.
    find->field()->setText(QStringLiteral("ｎｉＧＨＴ"));
    QTRY_COMPARE(found(), c);
    // Every entry contains /m/, and the matches keep playlist order.
    find->field()->setText(QStringLiteral("/m/"));
    QTRY_COMPARE(found(), before);
    find->field()->setText(QStringLiteral("歌手"));
    QTRY_COMPARE(found(), c);
    // Matched by entry text without case; no tags contain it.
    find->field()->setText(QStringLiteral("OTHER"));
    QTRY_COMPARE(found(), QStringList{QStringLiteral("/m/Other.ogg")});
    find->field()->setText(QStringLiteral("blue"));
    QTRY_COMPARE(found(), c);
    find->field()->setText(QStringLiteral("nothing like it"));
    QTRY_COMPARE(found(), QStringList());

    // Enter plays the match as a double-click on it in the list would, also typed
    // just before it.
    find->field()->setText(QStringLiteral("night"));
    // Return is pressed right after the text is set, before the filter may have run.
    QTest::keyClick(find->field(), Qt::Key_Return);
    // The fake player records each entry it is told to play.
    QCOMPARE(started->player->played, QStringList{QStringLiteral("/m/c.mp3")});
    QCOMPARE(form.list()->currentIndex().row(), 3);
    // The list tag holds the played row's index as text, as a double-click in the list sets it.
    QCOMPARE(form.listTag(), QStringLiteral("3")); // the double-click's rule
    QCOMPARE(form.windowTitle(), QStringLiteral("/m/c.mp3"));
    // Finding and playing leave the playlist's order and contents unchanged.
    QCOMPARE(model.entries(), before);

    // Esc closes it; the playlist is as it was.
    QTest::keyClick(find->field(), Qt::Key_Escape);
    // Esc hides the find window rather than leaving it open.
    QVERIFY(!find->isVisible());
    QCOMPARE(model.entries(), before);
}

// Creates the application QTest needs and runs every slot; the moc include follows because
// Q_OBJECT is declared in this file.
QTEST_MAIN(TestPlaylistMedia)
#include "tst_playlistmedia.moc"
