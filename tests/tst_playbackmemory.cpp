// "Where I was" across a restart, with the player's test double: the entry that played
// last comes back marked (not selected, not current, Tag "0"), a long medium resumes
// where it was left with a way back to the start, the end of stream forgets it, and
// volume and mute come back; a run killed while playing keeps what was written a few
// seconds before.
#include "playbackmemory.h"
#include "playbacksequencer.h"
#include "playbackstate.h"
#include "playlistkey.h"
#include "playlistfile.h"
#include "playlistmodel.h"
#include "resumenotice.h"
#include "testsupport.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using namespace TestSupport;

class TestPlaybackMemory : public QObject, private FormFixture
{
    Q_OBJECT
private slots:
    void init() { enter(); }
    void cleanup() { leave(); }

    void restartResumesTheLongMediumAndMarksTheLastEntry();
    void homeOrAClickStartsOver_data();
    void homeOrAClickStartsOver();
    void noNoticeForAnEntryThatFails();
    void endOfStreamForgetsThePosition();
    void anEntryFollowingItselfIsHandedAhead();
    void lastEntryFollowsEditsBetweenRuns_data();
    void lastEntryFollowsEditsBetweenRuns();
    void killedRunKeepsWhatWasWrittenWhilePlaying();
    void noStateFolderIsTodaysProgram();
    void playModeComesBackBesideTheVolume();

private:
    void start(const QByteArray &playlist = {});
    // Plays `row` as a double-click does, and lets its media report `seconds` of `duration`.
    void playAt(int row, double seconds, double duration);
    void restart(const QByteArray &playlist = {});
    QString statePath() const;
};

namespace {

const QByteArray Playlist = "/m/song.mp3\r\n/m/film.mkv\r\n/m/other.mkv\r\n";

} // namespace

void TestPlaybackMemory::start(const QByteArray &playlist)
{
    FormFixture::start(playlist, Show::No);
}

void TestPlaybackMemory::restart(const QByteArray &playlist)
{
    form->unload();
    started.reset();
    start(playlist);
}

void TestPlaybackMemory::playAt(int row, double seconds, double duration)
{
    form->list()->setCurrentIndex(form->playlist()->index(row));
    form->sequencer().listDoubleClicked();
    emit player->mediaLoaded();
    player->updateDuration(duration);
    player->updatePosition(seconds);
}

QString TestPlaybackMemory::statePath() const
{
    return PlaybackStateFile::playlistStatePath(PlaylistKey::canonicalPlaylistPath(PlaylistFile::FileName));
}

void TestPlaybackMemory::restartResumesTheLongMediumAndMarksTheLastEntry()
{
    start(Playlist);
    playAt(1, 3723, 7200);
    player->setVolume(35);
    player->setMuted(true);
    restart();

    // The start state of today's program, plus a quiet mark and the volume.
    QCOMPARE(form->playlist()->lastPlayedRow(), 1);
    QVERIFY(form->playlist()->data(form->playlist()->index(1), PlaylistModel::LastPlayedRole).toBool());
    QCOMPARE(form->list()->currentIndex().row(), 0);
    QVERIFY(form->list()->selectionModel()->selectedIndexes().isEmpty()
            || form->list()->selectionModel()->selectedIndexes().constFirst().row() == 0);
    QCOMPARE(form->listTag(), QStringLiteral("0"));
    QVERIFY(player->played.isEmpty());
    QCOMPARE(player->volume(), 35.0);
    QVERIFY(player->isMuted());

    // Play with nothing loaded (the desktop's media keys) starts that entry, where it was.
    form->sequencer().start();
    QCOMPARE(player->played, QStringList{QStringLiteral("/m/film.mkv")});
    QCOMPARE(player->startedAt, QList<double>{3723});
    QVERIFY(form->resumeNotice()->isHidden()); // until the file is open
    emit player->mediaLoaded();
    QVERIFY(!form->resumeNotice()->isHidden());
    QCOMPARE(form->resumeNotice()->text(), QStringLiteral("从 1:02:03 继续播放 · 从头播放"));
    QCOMPARE(form->resumeNotice()->accessibleName(), QStringLiteral("从 1:02:03 继续播放"));
    QCOMPARE(form->resumeNotice()->restartButton()->accessibleName(), QStringLiteral("从头播放"));
    QCOMPARE(form->playlist()->lastPlayedRow(), -1); // the playing mark takes over

    // Files of the user's only.
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(statePath()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // The entry before a resumed one does not hand it ahead for a seamless change: it
    // starts the ordinary way, at its position.
    playAt(0, 10, 200);
    QCOMPARE(player->upcoming, QString());
    player->finishStream();
    QCOMPARE(player->startedAt.last(), 3723.0);
    QCOMPARE(player->upcoming, QStringLiteral("/m/other.mkv"));

    // A short or nearly finished medium starts at 0 next time.
    playAt(0, 100, 200);
    playAt(2, 7190, 7200);
    restart();
    form->sequencer().start();
    QCOMPARE(player->played, QStringList{QStringLiteral("/m/other.mkv")});
    QCOMPARE(player->startedAt, QList<double>{0});
    QVERIFY(form->resumeNotice()->isHidden());
}

void TestPlaybackMemory::homeOrAClickStartsOver_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addRow("Home key, focus in the list") << true;
    QTest::addRow("click on 从头播放") << false;
}

void TestPlaybackMemory::homeOrAClickStartsOver()
{
    QFETCH(bool, byKey);
    start(Playlist);
    playAt(1, 600, 7200);
    restart();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->list()->setFocus();
    form->list()->setCurrentIndex(form->playlist()->index(1));
    QTest::keyClick(form->list(), Qt::Key_Return);
    QCOMPARE(player->startedAt, QList<double>{600});
    emit player->mediaLoaded();
    QVERIFY(form->resumeNotice()->isVisible());
    if (byKey)
        QTest::keyClick(form->list(), Qt::Key_Home);
    else
        QTest::mouseClick(form->resumeNotice()->restartButton(), Qt::LeftButton);
    QCOMPARE(player->position(), 0.0);
    QVERIFY(!form->resumeNotice()->isVisible());
    QCOMPARE(form->list()->currentIndex().row(), 1); // Home started over, it did not move the list

    // Without the notice, Home is the list's own again.
    QTest::keyClick(form->list(), Qt::Key_Home);
    QCOMPARE(form->list()->currentIndex().row(), 0);
}

void TestPlaybackMemory::noNoticeForAnEntryThatFails()
{
    // A file gone since (the player shows "文件不存在") never loads: no offer to continue
    // it covers the failure, neither then nor when the next entry opens.
    start(Playlist);
    playAt(1, 600, 7200);
    restart();
    form->list()->setCurrentIndex(form->playlist()->index(1));
    form->sequencer().listDoubleClicked();
    QCOMPARE(player->startedAt.last(), 600.0);
    player->stop();
    QVERIFY(form->resumeNotice()->isHidden());
    form->sequencer().next(); // a song, from its start
    emit player->mediaLoaded();
    QCOMPARE(player->played.last(), QStringLiteral("/m/other.mkv"));
    QVERIFY(form->resumeNotice()->isHidden());
}

void TestPlaybackMemory::endOfStreamForgetsThePosition()
{
    start(Playlist);
    playAt(1, 600, 7200);
    restart();
    form->list()->setCurrentIndex(form->playlist()->index(1));
    form->sequencer().listDoubleClicked();
    QCOMPARE(player->startedAt.last(), 600.0);
    emit player->mediaLoaded();
    player->updatePosition(7199);
    player->finishStream(); // the next entry starts
    QCOMPARE(player->played.last(), QStringLiteral("/m/other.mkv"));
    restart();
    QCOMPARE(form->playlist()->lastPlayedRow(), 2);
    form->list()->setCurrentIndex(form->playlist()->index(1));
    form->sequencer().listDoubleClicked();
    QCOMPARE(player->startedAt.last(), 0.0);
}

void TestPlaybackMemory::anEntryFollowingItselfIsHandedAhead()
{
    // A list of one resumed where it was: when it ends it starts again at 0, so the
    // player gets it ahead for a seamless restart, as any following entry.
    start("/m/film.mkv\r\n");
    playAt(0, 600, 7200);
    restart();
    form->sequencer().listDoubleClicked();
    QCOMPARE(player->startedAt.last(), 600.0);
    QCOMPARE(player->upcoming, QStringLiteral("/m/film.mkv"));
    player->finishStream();
    QCOMPARE(player->startedAt.last(), 0.0);
}

void TestPlaybackMemory::lastEntryFollowsEditsBetweenRuns_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<int>("row");      // where the last entry is marked, -1: nowhere
    QTest::addColumn<bool>("resumes"); // the film still has its position
    QTest::addRow("unchanged") << Playlist << 1 << true;
    QTest::addRow("moved down by an insertion")
        << QByteArray("/m/new.mp3\r\n/m/song.mp3\r\n/m/other.mkv\r\n/m/film.mkv\r\n") << 3 << true;
    QTest::addRow("deleted") << QByteArray("/m/song.mp3\r\n/m/other.mkv\r\n") << -1 << false;
}

void TestPlaybackMemory::lastEntryFollowsEditsBetweenRuns()
{
    QFETCH(QByteArray, edited);
    QFETCH(int, row);
    QFETCH(bool, resumes);
    start(Playlist);
    playAt(1, 600, 7200);
    form->unload();
    started.reset();
    QVERIFY(writeFile(QStringLiteral("ridir29.rbm"), edited)); // edited by hand meanwhile
    start();
    QCOMPARE(form->playlist()->lastPlayedRow(), row);
    // The next write drops the position of an entry no longer there.
    playAt(0, 10, 7200);
    form->unload();
    const PlaybackState kept = PlaybackStateFile::load(statePath()).state;
    QCOMPARE(kept.positionOf(QStringLiteral("/m/film.mkv")) > 0, resumes);
}

void TestPlaybackMemory::killedRunKeepsWhatWasWrittenWhilePlaying()
{
    start(Playlist);
    QSignalSpy saved(form->playbackMemory(), &PlaybackMemory::saveFinished);
    playAt(1, 1000, 7200);
    // Written a few seconds later, off the GUI thread, without stopping or closing.
    QVERIFY(saved.wait(PlaybackMemory::SaveDelayMs + 5000));
    player->updatePosition(1010);
    QVERIFY(saved.wait(PlaybackMemory::SaveDelayMs + 5000));
    const PlaybackState kept = PlaybackStateFile::load(statePath()).state;
    QCOMPARE(kept.lastEntry, QStringLiteral("/m/film.mkv"));
    QCOMPARE(kept.lastRow, 1);
    QCOMPARE(kept.positionOf(QStringLiteral("/m/film.mkv")), 1010.0);
    // The playlist file itself is only ever the playlist.
    QCOMPARE(readFile(QStringLiteral("ridir29.rbm")), Playlist);
}

void TestPlaybackMemory::noStateFolderIsTodaysProgram()
{
    start(Playlist);
    // Started and closed without playing: nothing is written, no folder is made.
    form->unload();
    QVERIFY(!QFileInfo::exists(PlaybackStateFile::folder()));
    started.reset();
    start();
    QCOMPARE(form->playlist()->lastPlayedRow(), -1);
    QCOMPARE(player->volume(), 100.0);
    QVERIFY(!player->isMuted());
    form->sequencer().start();
    QCOMPARE(player->played, QStringList{QStringLiteral("/m/song.mp3")});
    QCOMPARE(player->startedAt, QList<double>{0});
}

QTEST_MAIN(TestPlaybackMemory)
#include "tst_playbackmemory.moc"

void TestPlaybackMemory::playModeComesBackBesideTheVolume()
{
    start(Playlist);
    QCOMPARE(form->sequencer().mode(), PlayMode::InOrder); // nothing kept: 顺序
    player->setVolume(35);
    restart();
    // A user who never chose a mode: no file for it, and the volume's file as before.
    QVERIFY(!QFile::exists(PlaybackStateFile::playModeStatePath()));
    QCOMPARE(form->sequencer().mode(), PlayMode::InOrder);

    form->sequencer().setMode(PlayMode::Shuffle);
    restart();
    QCOMPARE(form->sequencer().mode(), PlayMode::Shuffle);
    QCOMPARE(player->volume(), 35.0);
    // The volume's file holds nothing a version before the modes would refuse: the
    // mode is in a file of its own.
    QFile volumeFile(PlaybackStateFile::playerStatePath());
    QVERIFY(volumeFile.open(QIODevice::ReadOnly));
    QCOMPARE(volumeFile.readAll(), QByteArray("tavrin-state 1\nvolume 35\n"));
    QFile modeFile(PlaybackStateFile::playModeStatePath());
    QVERIFY(modeFile.open(QIODevice::ReadOnly));
    QCOMPARE(modeFile.readAll(), QByteArray("tavrin-state 1\nmode shuffle\n"));

    form->sequencer().setMode(PlayMode::StopAfter);
    restart();
    QCOMPARE(form->sequencer().mode(), PlayMode::StopAfter);
}
