// The main window `Form1`: holds the player `m`, the playlist `l` and the menu, and owns
// the state kept between events while it is loaded. load() starts the program;
// unload() saves the playlist.
#pragma once

#include "hidetotray.h"
#include "trayicon.h"
#include "windowkeys.h"

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace PlaylistDrop {
class Listing;
struct Entries;
}

class Form1Find;
class FormPlayback;
class MediaReader;
class PlaybackMemory;
class PlaybackSequencer;
class Player;
class PlaylistAutosave;
class PlaylistModel;
class PlaylistSelectionModel;
class QAction;
class QDialog;
class QMimeData;
class QListView;
class QMenu;
class QTimer;
class op;
class ResumeNotice;
class TitleBar;
class TrayIcon;

class Form1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit Form1(std::unique_ptr<Player> player, QWidget *parent = nullptr);
    ~Form1() override;

    // Reads the playlist of the current directory and makes entry 0 current.
    void load();
    // Writes the playlist back. Runs once; `interactive` says whether a failure may be
    // reported in a message box (not while the session is being torn down by a signal).
    void unload(bool interactive = true);

    // Shows a warning to the user; replaceable so that tests can collect the messages.
    std::function<void(const QString &text)> warn;
    // Asks for one line of text; returns it, or an empty text on cancel. Replaceable so
    // that tests can answer it.
    std::function<QString(const QString &prompt)> ask;
    // Asks whether to go on; replaceable so that tests can answer it.
    std::function<bool(const QString &question)> confirm;

    PlaylistModel *playlist() const { return model; }
    PlaylistAutosave *playlistAutosave() const { return autosave; }
    PlaybackMemory *playbackMemory() const { return memory; }
    ResumeNotice *resumeNotice() const { return notice; }
    QListView *list() const { return l; }
    Player *player() const { return m.get(); }
    QString listTag() const;
    // What plays next and what is played; the desktop's media controls work on it.
    PlaybackSequencer &sequencer();
    // The file picker while it is open, else null.
    op *picker() const;
    // Lists dropped folders on a worker before their files are added.
    PlaylistDrop::Listing *dropListing() const { return drops; }
    TrayIcon *trayIcon() const { return tray; }
    // The window's own title bar where it draws one (native Wayland), else null.
    TitleBar *ownTitleBar() const { return titleBar; }
    const NotifyIconRecord &trayRecord() const { return trayrec; }

    // A mouse-move report with its button state (1 left, 2 right, 4 middle, or'ed): the
    // tray icon's clicks arrive here too. Button state 1 alone shows the window.
    void mouseMoveReport(int buttonState);
    // Entries opened from outside (the command line, another start for the same
    // playlist): appended, and the first of them played as a double-click on it would.
    // Returns false, taking nothing, once the window is unloading.
    bool openEntries(const QStringList &entries);
    // The folder the picker starts in (empty, as at first: the current directory).
    void setPickerFolder(const QString &folder) { pickerFolder = folder; }
    // Full screen: the player area alone fills the screen (no menu, list or frame);
    // leaving puts the window back as it was: place, size, layout, the list's scroll
    // position and selection.
    void setFullScreenMode(bool on);
    bool isFullScreenMode() const { return beforeFullScreen.has_value(); }

    // The menu on the list (made at its first use) and the key list window (F1).
    QMenu *listMenu();
    void showListMenu(QPoint at);
    void showKeyList();
    QDialog *keyList() const { return keyListWindow; }
    // Opens a folder in the desktop's file manager; replaceable so that tests can see it.
    std::function<bool(const QUrl &url)> openUrl;
    // The folder of a local entry as a file: URL (its bytes kept); empty for a URL.
    static QUrl entryFolder(const QString &entry);
    // An entry as the clipboard takes it, its bytes kept.
    static QMimeData *entryAsText(const QString &entry);

    // Shows the window as a left click on the tray icon does, also when it is
    // minimised, and brings it to the front.
    void bringToFront();

    // 查找… (Ctrl+F): the find window, made at its first use; null until then.
    void showFind();
    Form1Find *findWindow() const { return findDialog; }

    // Reads the tags and lengths of the list's local files in the background (null until
    // the window is up: see finishStarting()).
    MediaReader *mediaReader() const { return media; }
    // The list's view: the entries by their tags ("artist – title", the tags view) or as
    // they are (the path view, at first). `keep`: the choice is kept for the next start.
    void setShowTags(bool on, bool keep = true);
    bool showsTags() const;

signals:
    // An entry of the list has been handed to the player.
    void entryStarted(const QString &entry);
    // The window is up (painted, minimised or a while shown) and has its icon and tray
    // icon: once.
    void started();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void showWarning(const QString &text);
    QString askText(const QString &prompt);
    bool askToGoOn(const QString &question);
    void openPicker();
    void addTyped();
    void removeSelected();
    void addDropped(const PlaylistDrop::Entries &dropped);
    // The resize handling: hide when minimised, else the layout rule.
    void windowResized();
    // What the window's first frame does not need: its icon from the theme, and the tray
    // icon registered with it.
    void finishStarting();
    void applyLayout();
    // Starts the media reader on the list's entries and on each entry added.
    void startMediaReader();
    // Full screen: the player area over the whole window.
    void fitFullScreen();
    // Asks for `place` again, every 100 ms `checks` times, while the window is elsewhere.
    void keepNormalPlace(const QRect &place, int checks);
    // A key the window handles itself (see WindowKeys).
    void keyCommand(WindowKeys::Command command);

    std::unique_ptr<Player> m; // the embedded media player component
    QListView *l;       // 播放列表: the playlist, extended multi-selection
    PlaylistModel *model;
    PlaylistSelectionModel *selection; // the one selection model, l's and the sequencer's
    QMenu *wen;         // 文件: the only top-level menu
    QAction *dak;       // 打开 (Ctrl+O): show the file picker
    QAction *jia;       // 打开单个文件: append one typed path or URL
    QAction *shan;      // 删除 (Del): remove the selected entries
    NotifyIconRecord trayrec; // what the tray icon was registered with; its tip filled at load
    bool startFinished = false; // finishStarting() ran
    TrayIcon *tray;
    TitleBar *titleBar = nullptr; // the window's own title bar and border, where it draws them
    HideToTray hiding{this}; // hides the window behind the tray icon, and back
    // The frame margins the last layout worked with; the window manager's frame is only
    // known some time after the window is first shown.
    QMargins laidOutMargins;
    // The last size the layout asked the window manager for, and the size it asked from.
    QSize askedSize;
    QSize askedFrom;
    int refusals = 0; // how often in a row the window manager kept it at askedFrom
    // Until the window is first framed: it is then fitted to the screen once.
    bool fitFirstShowing = true;
    FormPlayback *playback; // pp, l's double-click and m's end of stream (owns Tag, skipnext)
    QPointer<op> pickerWindow; // the picker `op`; one at a time, gone once closed
    QString pickerFolder;      // where it starts; empty: the current directory
    PlaylistAutosave *autosave; // saves the playlist shortly after each change
    QTimer *sizeCheck; // checks a little after each request that the window got its size
    bool dragSeen = false; // a frame drag was under way while the check waited
    PlaybackMemory *memory; // the last entry, kept positions, volume: kept between runs
    ResumeNotice *notice;   // "从 … 继续播放 · 从头播放" after a start at a kept position
    WindowKeys *keys;
    QAction *keyListAction; // 按键列表 (F1): the keys of the window, anywhere in it
    // F10: opens the menu bar's 文件 menu, for the keyboard (the captions have no
    // mnemonics of their own, and Qt's style here gives Alt alone no meaning).
    QAction *menuBarAction;
    // Ctrl+L: 打开单个文件 from the keyboard. The menu item itself shows no key.
    QAction *typedEntryAction;
    // Ctrl+R: the next play mode, anywhere in the window (mpv has no Ctrl+R of its own).
    QAction *playModeAction;
    QMenu *entryMenu = nullptr;
    QDialog *keyListWindow = nullptr;
    // What full screen put aside, to put back when it ends; none while not full screen.
    struct NormalView
    {
        QRect geometry;      // the window's own area, in screen coordinates
        Qt::WindowStates states;
        int listScroll = 0;  // the list's vertical scroll position
        bool areaHadFocus = false;
    };
    std::optional<NormalView> beforeFullScreen;
    PlaylistDrop::Listing *drops = nullptr; // lists what is dropped on the window, off this thread
    MediaReader *media = nullptr; // tags, lengths and covers of the local entries, off this thread
    QAction *findAction; // 查找… (Ctrl+F): the find window, anywhere in the window
    Form1Find *findDialog = nullptr;
    QAction *showPathsAction = nullptr; // 显示：路径, in the list's menu
    QAction *showTagsAction = nullptr;  // 显示：标题

    // A playlist file that could not be read at load must not be replaced at unload.
    bool saveAllowed = false;
    bool unloaded = false;
};
