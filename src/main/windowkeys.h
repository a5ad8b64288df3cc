// The keys the window handles itself, before the player area hands a key to mpv or the
// list reads it: those that need the window or the list (next and previous, full screen,
// moving entries) and Space, which pauses from the list as it does from the player.
// The same table lists every key of the window for the key list (F1).
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

class WindowKeys : public QObject
{
    Q_OBJECT
public:
    enum class Command { Previous, Next, ToggleFullScreen, LeaveFullScreen, TogglePause, MoveUp, MoveDown };
    // Where a key is read: the player area, or the list.
    enum class Where { PlayerArea, List };

    // Reads the keys pressed in `area` and in `list` (not in other widgets inside them,
    // such as an inline editor: what they type is theirs), and a double-click on the
    // area itself (not on its controls), which toggles full screen.
    WindowKeys(QWidget *area, QWidget *list, QObject *parent);

    // The command of a key press in `where`; none for a key that is not the window's.
    // `fullScreen` says whether Esc has something to leave.
    static std::optional<Command> commandFor(Where where, int key, Qt::KeyboardModifiers modifiers, bool fullScreen);

    // One line of the key list: the keys, where they work, what they do.
    struct Help
    {
        QString keys;
        QString where;
        QString what;
    };
    // Every key of the window, the list and the player area, in Chinese.
    static QList<Help> keyList();

    // Whether the window is full screen now; Esc is mpv's otherwise.
    std::function<bool()> isFullScreen = [] { return false; };

signals:
    void triggered(WindowKeys::Command command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *area;
    QWidget *list;
};
