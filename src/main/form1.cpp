#include "form1.h"

#include "controlbar.h"
#include "decoration.h"
#include "formplayback.h"
#include "mediareader.h"
#include "op.h"
#include "playbackmemory.h"
#include "playbackstate.h"
#include "playlistkey.h"
#include "resumenotice.h"
#include "hidetotray.h"
#include "platformchoice.h"
#include "playingmarkdelegate.h"
#include "playlistdrop.h"
#include "playlistview.h"
#include "player.h"
#include "playerarea.h"
#include "playlistautosave.h"
#include "playlistediting.h"
#include "playlistentry.h"
#include "playlistfile.h"
#include "playlistmodel.h"
#include "playlistselectionmodel.h"
#include "titlebar.h"
#include "windowtitle.h"
#include "trayicon.h"
#include "twips.h"
#include "windowlayout.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputDialog>
#include <QListView>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <utility>

Q_LOGGING_CATEGORY(lcMain, "tavrin.main", QtInfoMsg)

namespace {

// Calls `done` once `watched` has been painted for the first time, when the event loop
// is next free: after the rest of that frame reached the screen.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *watched, std::function<void()> done)
        : QObject(watched)
        , done(std::move(done))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                done();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> done;
};

// How long a window shown but never painted waits for the rest of its start.
constexpr int StartFinishWaitMs = 1000;


// The window's client area and where the player and the list start in it, in twips;
// the layout rule moves them once the window is shown.
constexpr int ClientWidth = 4605;
constexpr int ClientHeight = 6285;
constexpr QRect PlayerRect(0, 0, 4575, 3975);
constexpr QRect ListRect(0, 4080, 4575, 2010);

// What the user is told when a save failed: the file, why, and what became of the file
// on disk. `whenKept` is said when the previous file is still whole.
QString saveFailureText(QString path, const PlaylistFile::SaveResult &saved, const QString &whenKept)
{
    if (path.isEmpty())
        path = QString::fromLatin1(PlaylistFile::FileName);
    // A folder that allows no new files leaves only rewriting the file itself.
    return QStringLiteral("无法保存播放列表文件“%1”：%2\n\n%3")
        .arg(path, saved.error,
             saved.previousKept ? whenKept
                                : QStringLiteral("所在的文件夹不允许新建文件，只能在原处改写，原有的文件可能已不完整。"));
}

} // namespace

Form1::Form1(std::unique_ptr<Player> player, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                              | Qt::WindowCloseButtonHint)
    , m(std::move(player))
    , l(new PlaylistView)
    , model(new PlaylistModel(this))
    , selection(new PlaylistSelectionModel(model, l))
    , tray(new TrayIcon(this))
    , autosave(new PlaylistAutosave(model, this))
    , sizeCheck(new QTimer(this))
    , memory(new PlaybackMemory(m.get(), model, this)) // before the sequencer: see its end of stream
{
    connect(autosave, &PlaylistAutosave::saveFailed, this,
            [this](const QString &path, const PlaylistFile::SaveResult &saved) {
                warn(saveFailureText(path, saved, QStringLiteral("刚才的修改尚未保存；再次保存成功之前，不再提示。")));
            });
    connect(tray, &TrayIcon::mouseMoveReport, this, &Form1::mouseMoveReport);
    // The tray icon's menu: as the media keys do.
    connect(tray, &TrayIcon::playPauseRequested, this, [this] {
        if (m->isActive())
            m->setPaused(!m->isPaused());
        else
            playback->sequencer().start();
    });
    connect(tray, &TrayIcon::previousRequested, this, [this] { playback->sequencer().previous(); });
    connect(tray, &TrayIcon::nextRequested, this, [this] { playback->sequencer().next(); });
    connect(tray, &TrayIcon::quitRequested, this, &QWidget::close); // closing the window ends the program
    // With the tray gone, a window hidden behind its icon could never be reached again.
    connect(tray, &TrayIcon::trayLost, this, [this] {
        if (hiding.isHidden())
            hiding.showHiddenWindow();
        tray->setWatching(false);
    });
    // After each request for a size: did the window get it? A window manager that keeps
    // the window at its tile says nothing (sway), and the toolkit then believes the size
    // it asked for; one in the middle of a frame drag takes no request until the button
    // is let go (xfwm4), and then sends nothing either. So the size is checked with the
    // X server a moment later, or after the drag, and laid out again from there.
    sizeCheck->setInterval(200);
    connect(sizeCheck, &QTimer::timeout, this, [this] {
        if (pointerButtonHeld()) {
            dragSeen = true;
            return;
        }
        sizeCheck->stop();
        if (!isVisible() || isMinimized())
            return;
        // After a drag the request is a new one, not the same one refused again.
        const bool afterDrag = std::exchange(dragSeen, false);
        if (afterDrag) {
            askedSize = QSize();
            refusals = 0;
        }
        const std::optional<QSize> real = serverWindowSize(this);
        if (real && *real != size())
            resize(*real); // its resize event lays the window out for that size
        else if (afterDrag)
            applyLayout();
    });
    warn = [this](const QString &text) { showWarning(text); };
    ask = [this](const QString &prompt) { return askText(prompt); };
    confirm = [this](const QString &question) { return askToGoOn(question); };

    setWindowTitle(QStringLiteral("Tavrin"));
    // The icon (a lookup in the icon theme) and the tray icon come once the window has
    // been painted: see finishStarting().
    // On native Wayland the toolkit's decoration would offer a maximise button: the
    // window draws its own bar, with the buttons the X11 frames show. Bar and border
    // lie inside the window, outside its content (the contents margins): the outer size
    // the layout rule works on is the window's own, its client area below the bar.
    if (drawsOwnTitleBar(QGuiApplication::platformName()))
        titleBar = new TitleBar(this);

    wen = menuBar()->addMenu(QStringLiteral("文件"));
    dak = wen->addAction(QStringLiteral("打开"));
    dak->setObjectName(QStringLiteral("dak"));
    dak->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    jia = wen->addAction(QStringLiteral("打开单个文件"));
    jia->setObjectName(QStringLiteral("jia"));
    shan = wen->addAction(QStringLiteral("删除"));
    shan->setObjectName(QStringLiteral("shan"));
    shan->setShortcut(QKeySequence(Qt::Key_Delete));
    // A window-wide shortcut: Del removes the selection wherever the focus is.
    shan->setShortcutContext(Qt::WindowShortcut);
    connect(dak, &QAction::triggered, this, &Form1::openPicker);
    connect(jia, &QAction::triggered, this, &Form1::addTyped);
    connect(shan, &QAction::triggered, this, &Form1::removeSelected);

    // The controls are placed by hand (the resize rule moves them), not by a layout.
    auto *client = new QWidget(this);
    setCentralWidget(client);
    QWidget *area = m->widget();
    area->setParent(client);
    area->setGeometry(twipsToPixels(PlayerRect));
    l->setParent(client);
    l->setGeometry(twipsToPixels(ListRect));
    l->setModel(model);
    // The view's own selection model, replaced by one that stays quick at scale; the
    // sequencer works on this same one.
    QItemSelectionModel *viewsOwn = l->selectionModel();
    l->setSelectionModel(selection);
    delete viewsOwn;
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setUniformItemSizes(true);
    // The entry being played is marked, whatever is selected.
    l->setItemDelegate(new PlayingMarkDelegate(l));
    l->setToolTip(QStringLiteral("播放列表"));
    l->setAccessibleName(QStringLiteral("播放列表"));
    // Entries are moved by dragging them inside the list, and with Ctrl+Up/Down.
    l->setDragEnabled(true);
    l->setDragDropMode(QAbstractItemView::DragDrop);
    l->setDropIndicatorShown(true);
    connect(static_cast<PlaylistView *>(l), &PlaylistView::moveRequested, this,
            [this](const QList<int> &rows, int before) { PlaylistEditing::moveEntries(*model, *selection, rows, before); });
    playback = new FormPlayback(l, model, selection, m.get(), this);
    connect(playback, &FormPlayback::sourceSet, this, &Form1::entryStarted);
    // Next and previous from the control bar and the keys take the road of the
    // desktop's media controls: the list's order, wrapping, started as a double-click.
    connect(m.get(), &Player::previousRequested, this, [this] { playback->sequencer().previous(); });
    connect(m.get(), &Player::nextRequested, this, [this] { playback->sequencer().next(); });
    // The play mode: the control bar's button and Ctrl+R go to the next one; the bar
    // shows whatever the sequencer has, however it was set (also by the desktop).
    const auto nextPlayMode = [this] { sequencer().setMode(PlayModes::next(sequencer().mode())); };
    if (auto *playerArea = qobject_cast<PlayerArea *>(area)) {
        ControlBar *bar = playerArea->controls();
        bar->setPlayMode(sequencer().mode());
        connect(&sequencer(), &PlaybackSequencer::modeChanged, bar, &ControlBar::setPlayMode);
        connect(bar, &ControlBar::playModeRequested, this, nextPlayMode);
    }
    playModeAction = new QAction(this);
    playModeAction->setObjectName(QStringLiteral("playModeKey"));
    playModeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    playModeAction->setShortcutContext(Qt::WindowShortcut);
    addAction(playModeAction);
    connect(playModeAction, &QAction::triggered, this, nextPlayMode);
    keys = new WindowKeys(area, l, this);
    keys->isFullScreen = [this] { return isFullScreenMode(); };
    keyListAction = new QAction(QStringLiteral("按键列表"), this);
    keyListAction->setShortcut(QKeySequence(Qt::Key_F1));
    keyListAction->setShortcutContext(Qt::WindowShortcut);
    addAction(keyListAction);
    connect(keyListAction, &QAction::triggered, this, &Form1::showKeyList);
    menuBarAction = new QAction(this);
    menuBarAction->setObjectName(QStringLiteral("menuBarKey"));
    menuBarAction->setShortcut(QKeySequence(Qt::Key_F10));
    menuBarAction->setShortcutContext(Qt::WindowShortcut);
    addAction(menuBarAction);
    connect(menuBarAction, &QAction::triggered, this, [this] {
        if (menuBar()->isVisible()) // not in full screen
            menuBar()->setActiveAction(wen->menuAction());
    });
    typedEntryAction = new QAction(this);
    typedEntryAction->setObjectName(QStringLiteral("typedEntryKey"));
    typedEntryAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    typedEntryAction->setShortcutContext(Qt::WindowShortcut);
    addAction(typedEntryAction);
    connect(typedEntryAction, &QAction::triggered, jia, &QAction::trigger);
    findAction = new QAction(QStringLiteral("查找…"), this);
    findAction->setObjectName(QStringLiteral("findKey"));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findAction->setShortcutContext(Qt::WindowShortcut);
    addAction(findAction);
    connect(findAction, &QAction::triggered, this, &Form1::showFind);
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(l, &QWidget::customContextMenuRequested, this, &Form1::showListMenu);
    connect(m.get(), &Player::fullScreenRequested, this, [this] { setFullScreenMode(!isFullScreenMode()); });
    connect(keys, &WindowKeys::triggered, this, &Form1::keyCommand);

    // Kept positions: an entry starts where it was left, and says so for a while.
    notice = new ResumeNotice(area, this);
    // Tab order: the player area, its controls (Tab skips those folded away), the
    // notice while it shows, the list. The first three are the area's own chain, in the
    // order they were made; the list follows the notice, made last in the area.
    setTabOrder(notice, l);
    connect(playback, &FormPlayback::sourceSet, memory, &PlaybackMemory::entryStarted);
    connect(playback, &FormPlayback::sourceSet, notice, &ResumeNotice::dismiss);
    playback->startPosition = [this](const QString &entry) { return memory->startPosition(entry); };
    connect(playback, &FormPlayback::resumedAt, notice, &ResumeNotice::showAt);
    connect(notice, &ResumeNotice::restartRequested, this, [this] { m->setPosition(0); });
    connect(m.get(), &Player::endOfStream, notice, &ResumeNotice::dismiss);

    // Files, folders and URLs dropped on the list or the player area are appended, once
    // the folders among them were listed.
    auto *dropTarget = new PlaylistDrop::Target(this);
    dropTarget->watch(l->viewport());
    dropTarget->watch(area);
    drops = new PlaylistDrop::Listing(this);
    connect(dropTarget, &PlaylistDrop::Target::dropped, drops, &PlaylistDrop::Listing::list);
    connect(drops, &PlaylistDrop::Listing::listed, this, &Form1::addDropped);

    // The client area's size, the window's own bar and border round it.
    resize(QSize(twipsToPixels(ClientWidth), twipsToPixels(ClientHeight) + menuBar()->sizeHint().height())
               .grownBy(contentsMargins()));

    // The list is painted with the rest of the window's first frame.
    new FirstPaint(l->viewport(), [this] { finishStarting(); });
}

op *Form1::picker() const
{
    return pickerWindow;
}

Form1::~Form1()
{
    delete pickerWindow;
}

QString Form1::listTag() const
{
    return playback->sequencer().tag();
}

PlaybackSequencer &Form1::sequencer()
{
    return playback->sequencer();
}

void Form1::load()
{
    QString path = PlaylistFile::currentPath();
    PlaylistFile::LoadResult loaded = PlaylistFile::load(path);
    saveAllowed = loaded.ok();
    if (loaded.ok()) {
        model->append(loaded.entries, loaded.keptLines);
    } else {
        if (path.isEmpty())
            path = QString::fromLatin1(PlaylistFile::FileName);
        qCWarning(lcMain) << "cannot read the playlist" << path << loaded.error;
        const QString text = QStringLiteral("无法读取播放列表文件“%1”：%2\n\n"
                                            "本次以空的播放列表启动，退出时不会保存到该文件。")
                                 .arg(path, loaded.error);
        // Reported once the window is up, not before it.
        QMetaObject::invokeMethod(this, [this, text] { warn(text); }, Qt::QueuedConnection);
    }

    // The tip is the caption now, "Tavrin"; the icon is never modified afterwards, so the
    // tip stays while the caption follows what plays. It is registered with the window's
    // icon once the window is up (finishStarting()).
    trayrec = makeNotifyIconRecord(windowTitle(), QIcon());

    if (model->rowCount() > 0)
        l->setCurrentIndex(model->index(0));
    // The list's view as the user left it (the paths, unless the tags were chosen).
    if (PlaybackStateFile::loadShowTags(PlaybackStateFile::viewStatePath()))
        setShowTags(true, false);

    // What was kept of the last run; nothing of a playlist that could not be read.
    const QString statePath = saveAllowed ? PlaybackStateFile::playlistStatePath(PlaylistKey::canonicalPlaylistPath(PlaylistFile::FileName)) : QString();
    const int lastPlayed = memory->load(statePath, PlaybackStateFile::playerStatePath(),
                                        PlaybackStateFile::playModeStatePath());
    // The mode kept (顺序 when none was), and from now on each change of it is kept.
    sequencer().setMode(memory->playMode());
    connect(&sequencer(), &PlaybackSequencer::modeChanged, memory, &PlaybackMemory::setPlayMode);
    if (lastPlayed >= 0) {
        // Once the list is laid out; nothing is selected and the current entry stays.
        QMetaObject::invokeMethod(this, [this, lastPlayed] {
            l->scrollTo(model->index(lastPlayed), QAbstractItemView::PositionAtCenter);
        }, Qt::QueuedConnection);
    }

    // From now on each change is saved shortly after it; a file that could not be read
    // is never replaced.
    if (saveAllowed)
        autosave->start();
}

void Form1::unload(bool interactive)
{
    if (unloaded)
        return;
    unloaded = true;
    // A drop still being listed is not added any more.
    drops->cancel();

    // The last save supersedes one in flight, and runs here, before the program ends.
    autosave->stop();
    if (saveAllowed) {
        const QString path = PlaylistFile::currentPath();
        // Every entry, in its order; a line read by a guess as it was read.
        const PlaylistFile::SaveResult saved = PlaylistFile::save(path, model->entries(), model->keptLines());
        if (!saved.ok()) {
            const QString text = saveFailureText(path, saved, QStringLiteral("原有的文件保持不变。"));
            if (interactive) {
                qCCritical(lcMain) << "cannot save the playlist" << path << saved.error;
                warn(text);
            } else {
                // Ended by a signal: no window to show it in.
                std::fprintf(stderr, "tavrin: %s\n", qPrintable(text));
            }
        }
    }

    memory->finish();
    // The reader stops now: it writes its cache before the program ends.
    delete std::exchange(media, nullptr);
    tray->remove();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The picker goes with the main window; closing it adds nothing.
    if (pickerWindow)
        pickerWindow->close();
    unload();
    event->accept();
    // Closing the main window ends the program, whatever other windows are open.
    QCoreApplication::quit();
}

void Form1::finishStarting()
{
    if (std::exchange(startFinished, true) || unloaded)
        return;
    // Looking the icon up in the theme reads the theme's index files; the window's first
    // frame needs none of this.
    setWindowIcon(programIcon());
    trayrec.icon = windowIcon();
    tray->add(trayrec);
    startMediaReader();
    emit started();
}

void Form1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shown where it cannot be seen (another workspace): no paint comes for a while.
    if (!startFinished)
        QTimer::singleShot(StartFinishWaitMs, this, &Form1::finishStarting);
}

void Form1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimised before its first paint: the icon it hides behind is needed now.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        finishStarting();
    // Minimising changes the state, not the size, in Qt; both count as a resize here.
    // An override is the state set back to normal while hiding: no resize at all.
    if (event->type() == QEvent::WindowStateChange
        && !static_cast<QWindowStateChangeEvent *>(event)->isOverride())
        windowResized();
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    windowResized();
}

void Form1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The window manager's frame becomes known at a move some time after the first
    // showing, without a resize: the outer size then changes, and so does the layout.
    if (decorationMargins(this) != laidOutMargins)
        windowResized();
}

void Form1::mouseMoveEvent(QMouseEvent *event)
{
    mouseMoveReport(int(event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)));
    QMainWindow::mouseMoveEvent(event);
}

void Form1::mouseMoveReport(int buttonState)
{
    hiding.showOnLeftButton(buttonState);
    // Hidden from full screen, it comes back full screen.
    if (isFullScreenMode() && isVisible() && !(windowState() & Qt::WindowFullScreen))
        setWindowState(windowState() | Qt::WindowFullScreen);
    if (isVisible())
        tray->setWatching(false);
}

bool Form1::openEntries(const QStringList &entries)
{
    if (unloaded)
        return false;
    if (entries.isEmpty())
        return true;
    const int first = model->rowCount();
    model->append(entries);
    const QModelIndex index = model->index(first);
    l->setCurrentIndex(index);
    l->scrollTo(index);
    playback->playCurrent();
    return true;
}

void Form1::bringToFront()
{
    mouseMoveReport(1);
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void Form1::windowResized()
{
    const std::optional<QRect> outOfFullScreen =
        beforeFullScreen ? std::optional<QRect>(beforeFullScreen->geometry) : std::nullopt;
    if (hiding.hideIfMinimised(tray->isUsable() && minimisedWindowCanHide(QGuiApplication::platformName()),
                               outOfFullScreen)) {
        // Hidden behind the icon: watch that the tray stays.
        tray->setWatching(hiding.isHidden());
        return;
    }
    if (isFullScreenMode())
        fitFullScreen();
    else
        applyLayout();
}

void Form1::applyLayout()
{
    // Sizes are outer sizes: the window manager's decoration and the menu bar included
    // (its invisible shadow not). Before the window manager has framed the window, the
    // outer size is the bare window.
    laidOutMargins = decorationMargins(this);
    const QRect outer = geometry().marginsAdded(laidOutMargins);
    const QScreen *where = screen();
    const QRect screenArea = where ? where->availableGeometry() : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The window grows down from where it is: the rule gets the room below its top (not
    // less than the least height where the screen has that), so that a window manager
    // that leaves the place alone does not put the list below the screen's edge.
    const int least = std::min(twipsToPixels(LayoutRule::EnlargedHeight), screenArea.height());
    const int room = std::max(std::min(screenArea.bottom() + 1 - outer.top(), screenArea.height()), least);

    // The player rounds a height to whole pixels; the rule works on what it kept.
    const PlayerHeightStore store = [this](float twips) {
        m->setHeight(twips);
        return m->height();
    };
    // The least size is also named to the window manager, which keeps a frame being
    // dragged from going below it: some (xfwm4) take no request from the window until
    // the drag ends. It is the tallest height the rule still enlarges, so that it
    // forbids no height the rule can leave the window at.
    const QSize leastSize(twipsToPixels(LayoutRule::LeastWidth), std::min(tallestEnlargedPixels(), screenArea.height()));
    setMinimumSize(leastSize.shrunkBy(laidOutMargins).expandedTo(QSize(1, 1)));

    const WindowLayout rule = layoutWindow(pixelsToTwips(outer.height()), pixelsToTwips(outer.width()), store, pixelsToTwips(room));
    // Laid out for the size the window has: where that is short of the rule's, the
    // player gives way so that the list keeps four whole rows in view.
    const int row = model->rowCount() > 0 ? l->sizeHintForRow(0) : l->fontMetrics().height() + 2;
    const float fourRows = pixelsToTwips(4 * row + 2 * l->frameWidth());
    const WindowLayout layout = fitToGranted(rule, pixelsToTwips(outer.height()), pixelsToTwips(outer.width()), store, fourRows);
    m->setWidth(layout.playerWidth);
    l->setGeometry(0, twipsToPixels(layout.listTop), twipsToPixels(layout.listWidth),
                   twipsToPixels(layout.listHeight));

    // The window's own size last: the window manager answers with a new resize later
    // (or at once, without one), and that run starts from the size it really got. The
    // rule gives the same sizes again for a size it enforced, so this settles. A window
    // manager that keeps the window at another size (tiling, maximised) answers with
    // the size it had; one that is busy (the user still dragging the frame) does the
    // same, and grants the request later. So the same request from the same size is
    // repeated a few times, not forever.
    QSize target(twipsToPixels(rule.windowWidth), twipsToPixels(rule.windowHeight));
    // The first window, once framed, fits the room below its top: the design's size can
    // be taller than a small or scaled screen. A window with its own bar is framed from
    // the start.
    if (fitFirstShowing && isVisible() && (!laidOutMargins.isNull() || titleBar)) {
        fitFirstShowing = false;
        target.setHeight(std::min(target.height(), room));
    }
    if (target == outer.size())
        return;
    if (target == askedSize && outer.size() == askedFrom) {
        if (++refusals > 3)
            return;
    } else {
        refusals = 0;
    }
    askedSize = target;
    askedFrom = outer.size();
    resize(size() + target - outer.size());
    sizeCheck->start();
}

void Form1::keyCommand(WindowKeys::Command command)
{
    switch (command) {
    case WindowKeys::Command::Previous:
        playback->sequencer().previous();
        break;
    case WindowKeys::Command::Next:
        playback->sequencer().next();
        break;
    case WindowKeys::Command::TogglePause:
        if (m->isActive())
            m->setPaused(!m->isPaused());
        break;
    case WindowKeys::Command::ToggleFullScreen:
        setFullScreenMode(!isFullScreenMode());
        break;
    case WindowKeys::Command::LeaveFullScreen:
        setFullScreenMode(false);
        break;
    case WindowKeys::Command::MoveUp:
        PlaylistEditing::moveSelected(*model, *selection, -1);
        break;
    case WindowKeys::Command::MoveDown:
        PlaylistEditing::moveSelected(*model, *selection, +1);
        break;
    }
}

void Form1::showWarning(const QString &text)
{
    QMessageBox::warning(isVisible() ? this : nullptr, QStringLiteral("Tavrin"), text);
}

QString Form1::askText(const QString &prompt)
{
    QInputDialog dialog(this);
    // Like the caption, the box names the program, not the entry now playing.
    dialog.setWindowTitle(QStringLiteral("Tavrin"));
    dialog.setLabelText(prompt);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

void Form1::openPicker()
{
    // One picker at a time: while it is open, show the same one again.
    if (!pickerWindow || !pickerWindow->isVisible()) {
        pickerWindow = new op(pickerFolder);
        pickerWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(pickerWindow, &op::addRequested, model, qOverload<const QStringList &>(&PlaylistModel::append));
        // The picker has no caption. The native window is made first so that the title
        // is empty already when the window manager first sees it.
        pickerWindow->winId();
        setExactWindowTitle(pickerWindow, QString());
    }
    pickerWindow->show();
    pickerWindow->raise();
    pickerWindow->activateWindow();
}

void Form1::addTyped()
{
    const QString text = ask(QStringLiteral("请输入网址、或文件路径"));
    // Taken as typed, no trimming; an empty answer adds nothing, and a pasted line break
    // (which the file would turn into two entries) is refused like on every other road.
    QStringList leftOut;
    model->append(PlaylistEntry::holdable({text}, &leftOut));
    if (!leftOut.isEmpty())
        warn(PlaylistEntry::leftOutMessage(leftOut));
}

bool Form1::askToGoOn(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tavrin"), question, QMessageBox::NoButton, this);
    QPushButton *goOn = box.addButton(QStringLiteral("继续"), QMessageBox::AcceptRole);
    QPushButton *stop = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(stop);
    box.setEscapeButton(stop);
    box.exec();
    return box.clickedButton() == goOn;
}

void Form1::addDropped(const PlaylistDrop::Entries &dropped)
{
    if (unloaded)
        return;
    // A drop of a whole disk would bury the playlist: the user says first.
    if (dropped.entries.size() > PlaylistDrop::AskAbove
        && !confirm(QStringLiteral("将加入 %1 个文件，继续吗？").arg(dropped.entries.size())))
        return;
    model->append(dropped.entries);
    const QString text = PlaylistDrop::report(dropped);
    if (!text.isEmpty()) {
        // After the drop: the file manager waits for it to end.
        QMetaObject::invokeMethod(this, [this, text] { warn(text); }, Qt::QueuedConnection);
    }
}

void Form1::removeSelected()
{
    PlaylistEditing::removeSelected(*model, *selection);
}
