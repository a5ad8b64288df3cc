// Which of mpv's entries belong to the current source, fed the replies and events mpv
// would send, without libmpv: the end of a source, expanded playlist files, late
// replies, and the entry handed ahead for a gapless start.
#include "entrybook.h"

#include <QTest>

using EndFile = EntryBook::EndFile;
using EndMeaning = EntryBook::EndMeaning;
using EndReason = EntryBook::EndReason;
using ReplyMeaning = EntryBook::ReplyMeaning;

Q_DECLARE_METATYPE(EntryBook::EndFile)
Q_DECLARE_METATYPE(EntryBook::EndMeaning)
Q_DECLARE_METATYPE(EntryBook::ReplyMeaning)

namespace {

// The entry mpv's loadfile makes for "a.mp3", as its reply names it.
constexpr qint64 FirstEntry = 1;

// A book whose source "a.mp3" has been loaded as FirstEntry and started by mpv.
void playFirst(EntryBook &book)
{
    book.setSource(QStringLiteral("a.mp3"));
    const quint64 request = book.startLoad();
    QCOMPARE(book.reply({request, 0, FirstEntry}), ReplyMeaning::Pending);
    book.fileStarted(FirstEntry);
}

EndFile ended(qint64 entry, EndReason reason, int error = 0)
{
    return {entry, reason, error, 0, 0};
}

EndFile expanded(qint64 entry, qint64 firstInserted, int count)
{
    return {entry, EndReason::Redirect, 0, firstInserted, count};
}

// Hands "b.mp3" ahead behind the playing FirstEntry; with `replied`, mpv's reply names
// its entry (2).
void handAheadSecond(EntryBook &book, bool replied = true)
{
    book.setUpcoming(QStringLiteral("b.mp3"));
    const EntryBook::HandAhead step = book.handAhead();
    QVERIFY(!step.clear);
    QCOMPARE(step.source, QStringLiteral("b.mp3"));
    const quint64 request = book.handedAhead(step.source);
    if (replied)
        QCOMPARE(book.reply({request, 0, 2}), ReplyMeaning::HandedAhead);
}

} // namespace

class TestEntryBook : public QObject
{
    Q_OBJECT
private slots:
    void endsOfEntries_data();
    void endsOfEntries();
    void playlistNestingHasALimit_data();
    void playlistNestingHasALimit();
    void playlistNamingItsAncestorIsALoop();
    void replyToLoadfile_data();
    void replyToLoadfile();
    void handsAheadOnlyBehindAStartedSingleFile_data();
    void handsAheadOnlyBehindAStartedSingleFile();
    void handedAheadEntryAtTheEnd_data();
    void handedAheadEntryAtTheEnd();
    void handedAheadSourceChosenBeforeTheEndLoadsAnew();
    void listChangesItsMindBeforeTheEnd();
};

void TestEntryBook::endsOfEntries_data()
{
    QTest::addColumn<QList<EndFile>>("ends");
    QTest::addColumn<QList<EndMeaning>>("meanings");

    QTest::addRow("entry of an older source")
        << QList<EndFile>{ended(7, EndReason::Eof), ended(FirstEntry, EndReason::Eof)}
        << QList<EndMeaning>{EndMeaning::Ignored, EndMeaning::EndOfStream};
    QTest::addRow("end of stream")
        << QList<EndFile>{ended(FirstEntry, EndReason::Eof)} << QList<EndMeaning>{EndMeaning::EndOfStream};
    QTest::addRow("ends once, not twice")
        << QList<EndFile>{ended(FirstEntry, EndReason::Eof), ended(FirstEntry, EndReason::Eof)}
        << QList<EndMeaning>{EndMeaning::EndOfStream, EndMeaning::Ignored};
    QTest::addRow("error")
        << QList<EndFile>{ended(FirstEntry, EndReason::Error, -13)} << QList<EndMeaning>{EndMeaning::Failed};
    QTest::addRow("stopped")
        << QList<EndFile>{ended(FirstEntry, EndReason::Stop)} << QList<EndMeaning>{EndMeaning::Stopped};
    QTest::addRow("playlist of three ends after its last")
        << QList<EndFile>{expanded(FirstEntry, 2, 3), ended(2, EndReason::Eof), ended(3, EndReason::Eof),
                          ended(4, EndReason::Eof)}
        << QList<EndMeaning>{EndMeaning::Continues, EndMeaning::Continues, EndMeaning::Continues,
                             EndMeaning::EndOfStream};
    QTest::addRow("playlist goes on past a failed entry")
        << QList<EndFile>{expanded(FirstEntry, 2, 2), ended(2, EndReason::Error, -13), ended(3, EndReason::Eof)}
        << QList<EndMeaning>{EndMeaning::Continues, EndMeaning::Continues, EndMeaning::EndOfStream};
    QTest::addRow("playlist whose last entry fails")
        << QList<EndFile>{expanded(FirstEntry, 2, 2), ended(2, EndReason::Eof), ended(3, EndReason::Error, -13)}
        << QList<EndMeaning>{EndMeaning::Continues, EndMeaning::Continues, EndMeaning::Failed};
    QTest::addRow("playlist in a playlist")
        << QList<EndFile>{expanded(FirstEntry, 2, 2), expanded(2, 4, 2), ended(4, EndReason::Eof),
                          ended(5, EndReason::Eof), ended(3, EndReason::Eof)}
        << QList<EndMeaning>{EndMeaning::Continues, EndMeaning::Continues, EndMeaning::Continues,
                             EndMeaning::Continues, EndMeaning::EndOfStream};
    QTest::addRow("playlist without entries")
        << QList<EndFile>{expanded(FirstEntry, 0, 0)} << QList<EndMeaning>{EndMeaning::EmptyPlaylist};
    QTest::addRow("entries next to the playlist's are not its")
        << QList<EndFile>{expanded(FirstEntry, 2, 1), ended(3, EndReason::Eof), ended(2, EndReason::Eof)}
        << QList<EndMeaning>{EndMeaning::Continues, EndMeaning::Ignored, EndMeaning::EndOfStream};
}

void TestEntryBook::endsOfEntries()
{
    QFETCH(QList<EndFile>, ends);
    QFETCH(QList<EndMeaning>, meanings);

    EntryBook book;
    playFirst(book);
    for (int i = 0; i < ends.size(); ++i)
        QCOMPARE(book.endFile(ends[i]), meanings[i]);
    QVERIFY(!book.inPlay());
}

void TestEntryBook::playlistNestingHasALimit_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<EndMeaning>("last");

    QTest::addRow("as deep as allowed") << EntryBook::MaxPlaylistNesting << EndMeaning::Continues;
    QTest::addRow("one deeper") << EntryBook::MaxPlaylistNesting + 1 << EndMeaning::TooDeep;
}

void TestEntryBook::playlistNestingHasALimit()
{
    QFETCH(int, depth);
    QFETCH(EndMeaning, last);

    // Each playlist file names the next one, each a file of its own.
    EntryBook book;
    playFirst(book);
    for (qint64 entry = FirstEntry; entry < FirstEntry + depth; ++entry) {
        book.fileStarted(entry);
        QVERIFY(book.startedIsCurrent());
        QVERIFY(book.opening(QStringLiteral("/lists/%1.m3u").arg(entry)));
        const EndMeaning meaning = book.endFile(expanded(entry, entry + 1, 1));
        QCOMPARE(meaning, entry == FirstEntry + depth - 1 ? last : EndMeaning::Continues);
    }
    // Given up, the source has nothing left in mpv.
    QCOMPARE(book.inPlay(), last != EndMeaning::TooDeep);
}

void TestEntryBook::playlistNamingItsAncestorIsALoop()
{
    EntryBook book;
    playFirst(book);
    QVERIFY(book.opening(QStringLiteral("/lists/a.m3u")));
    QCOMPARE(book.endFile(expanded(FirstEntry, 2, 2)), EndMeaning::Continues);
    book.fileStarted(2);
    QVERIFY(book.opening(QStringLiteral("/lists/b.m3u")));
    QCOMPARE(book.endFile(expanded(2, 4, 1)), EndMeaning::Continues);

    book.fileStarted(4);
    QVERIFY(!book.opening(QStringLiteral("/lists/a.m3u"))); // its grandparent
    QVERIFY(!book.opening(QStringLiteral("/lists/b.m3u"))); // its parent
    // A sibling came from a.m3u alone: b.m3u is no ancestor of it.
    book.fileStarted(3);
    QVERIFY(!book.opening(QStringLiteral("/lists/a.m3u")));
    QVERIFY(book.opening(QStringLiteral("/lists/b.m3u")));
}

void TestEntryBook::replyToLoadfile_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("error");
    QTest::addColumn<ReplyMeaning>("meaning");
    QTest::addColumn<bool>("entryIsTheSources");

    QTest::addRow("its entry") << "" << 0 << ReplyMeaning::Pending << true;
    QTest::addRow("failed") << "" << -13 << ReplyMeaning::LoadFailed << false;
    QTest::addRow("after a newer source was set") << "new source" << 0 << ReplyMeaning::Dropped << false;
    QTest::addRow("failed after a newer source was set") << "new source" << -13 << ReplyMeaning::Dropped << false;
    QTest::addRow("after stop") << "stop" << 0 << ReplyMeaning::Dropped << false;
    QTest::addRow("after the source was given up") << "give up" << 0 << ReplyMeaning::Dropped << false;
}

void TestEntryBook::replyToLoadfile()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, error);
    QFETCH(ReplyMeaning, meaning);
    QFETCH(bool, entryIsTheSources);

    EntryBook book;
    book.setSource(QStringLiteral("a.mp3"));
    const quint64 request = book.startLoad();
    QVERIFY(book.inPlay()); // a second play() resumes rather than loads again
    if (meanwhile == u"new source")
        book.setSource(QStringLiteral("b.mp3"));
    else if (meanwhile == u"stop")
        book.stop();
    else if (meanwhile == u"give up")
        book.giveUp();
    // A loadfile not yet sent is sent only while its source is current.
    QCOMPARE(book.isCurrentLoad(request), meanwhile.isEmpty());

    QCOMPARE(book.reply({request, error, 5}), meaning);
    book.fileStarted(5);
    QCOMPARE(book.startedIsCurrent(), entryIsTheSources);
    QCOMPARE(book.endFile(ended(5, EndReason::Eof)), entryIsTheSources ? EndMeaning::EndOfStream : EndMeaning::Ignored);
}

void TestEntryBook::handsAheadOnlyBehindAStartedSingleFile_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("append");

    QTest::addRow("started") << "started" << "b.mp3";
    QTest::addRow("not started yet") << "loaded" << "";
    QTest::addRow("an older entry started") << "older started" << "";
    QTest::addRow("reply on its way") << "requested" << "";
    QTest::addRow("entry of an expanded playlist") << "expanded" << "";
}

void TestEntryBook::handsAheadOnlyBehindAStartedSingleFile()
{
    QFETCH(QString, state);
    QFETCH(QString, append);

    EntryBook book;
    book.setSource(QStringLiteral("a.mp3"));
    book.setUpcoming(QStringLiteral("b.mp3"));
    const quint64 request = book.startLoad();
    if (state != u"requested")
        book.reply({request, 0, FirstEntry});
    if (state == u"older started")
        book.fileStarted(FirstEntry - 1);
    if (state == u"started" || state == u"expanded")
        book.fileStarted(FirstEntry);
    if (state == u"expanded") {
        book.endFile(expanded(FirstEntry, 2, 1));
        book.fileStarted(2);
        QVERIFY(book.startedIsCurrent());
    }

    const EntryBook::HandAhead step = book.handAhead();
    QVERIFY(!step.clear);
    QCOMPARE(step.source, append);
}

void TestEntryBook::handedAheadEntryAtTheEnd_data()
{
    QTest::addColumn<bool>("replied");      // mpv named the appended entry before the end
    QTest::addColumn<EndReason>("reason");  // how the current source ended
    QTest::addColumn<QString>("next");      // what was set when it ended (empty: nothing)
    QTest::addColumn<bool>("adopted");
    QTest::addColumn<bool>("stopMpv");      // the handed-ahead entry must be stopped

    QTest::addRow("adopted at end of stream") << true << EndReason::Eof << "b.mp3" << true << false;
    QTest::addRow("another source set at end of stream") << true << EndReason::Eof << "c.mp3" << false << false;
    QTest::addRow("nothing follows") << true << EndReason::Eof << "" << false << true;
    QTest::addRow("source failed") << true << EndReason::Error << "" << false << true;
    QTest::addRow("reply still on its way") << false << EndReason::Eof << "b.mp3" << false << false;
    QTest::addRow("reply on its way, nothing follows") << false << EndReason::Eof << "" << false << true;
}

void TestEntryBook::handedAheadEntryAtTheEnd()
{
    QFETCH(bool, replied);
    QFETCH(EndReason, reason);
    QFETCH(QString, next);
    QFETCH(bool, adopted);
    QFETCH(bool, stopMpv);

    EntryBook book;
    playFirst(book);
    handAheadSecond(book, replied);
    QVERIFY(book.endFile(ended(FirstEntry, reason, -13)) != EndMeaning::Ignored);
    if (!next.isEmpty())
        QCOMPARE(book.setSource(next), adopted);
    QCOMPARE(book.endSettled(), stopMpv);

    // mpv goes on to the appended entry: it is the new source's only when adopted.
    book.fileStarted(2);
    QCOMPARE(book.startedIsCurrent(), adopted);
    QCOMPARE(book.endFile(ended(2, EndReason::Eof)), adopted ? EndMeaning::EndOfStream : EndMeaning::Ignored);
    QVERIFY(!book.endSettled()); // nothing is handed ahead any more
}

void TestEntryBook::handedAheadSourceChosenBeforeTheEndLoadsAnew()
{
    // The user starts the entry that follows while the current one still plays: mpv's
    // playlist is replaced, and neither old entry is the new source's.
    EntryBook book;
    playFirst(book);
    handAheadSecond(book);
    QVERIFY(!book.setSource(QStringLiteral("b.mp3")));
    QVERIFY(!book.inPlay());
    QCOMPARE(book.endFile(ended(FirstEntry, EndReason::Stop)), EndMeaning::Ignored);
    book.fileStarted(2);
    QVERIFY(!book.startedIsCurrent());
}

void TestEntryBook::listChangesItsMindBeforeTheEnd()
{
    EntryBook book;
    playFirst(book);
    handAheadSecond(book);

    // Told the same again: nothing to change in mpv's playlist.
    book.setUpcoming(QStringLiteral("b.mp3"));
    EntryBook::HandAhead step = book.handAhead();
    QVERIFY(!step.clear);
    QVERIFY(step.source.isEmpty());

    // Another entry follows now: mpv's playlist is emptied behind the current file and
    // the new one appended.
    book.setUpcoming(QStringLiteral("c.mp3"));
    step = book.handAhead();
    QVERIFY(step.clear);
    QCOMPARE(step.source, QStringLiteral("c.mp3"));
    QCOMPARE(book.reply({book.handedAhead(step.source), 0, 3}), ReplyMeaning::HandedAhead);

    // At the end the new one is adopted; the entry handed ahead first was dropped.
    QCOMPARE(book.endFile(ended(FirstEntry, EndReason::Eof)), EndMeaning::EndOfStream);
    QVERIFY(book.setSource(QStringLiteral("c.mp3")));
    QVERIFY(!book.endSettled());
    QCOMPARE(book.endFile(ended(2, EndReason::Stop)), EndMeaning::Ignored);
    QCOMPARE(book.endFile(ended(3, EndReason::Eof)), EndMeaning::EndOfStream);

    // Nothing follows any more: emptied, with nothing appended, and nothing left to stop.
    EntryBook other;
    playFirst(other);
    handAheadSecond(other);
    other.setUpcoming(QString());
    step = other.handAhead();
    QVERIFY(step.clear);
    QVERIFY(step.source.isEmpty());
    QCOMPARE(other.endFile(ended(FirstEntry, EndReason::Eof)), EndMeaning::EndOfStream);
    QVERIFY(!other.endSettled());
}

QTEST_GUILESS_MAIN(TestEntryBook)
#include "tst_entrybook.moc"
