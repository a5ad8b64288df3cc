/*
 * Turns key presses in the player area and the list, and left double-clicks on the player area,
 * into window commands, and gives the list of keys shown to the user. The constructor makes this
 * object an event filter on both widgets. eventFilter tells them apart by pointer, asks the static
 * rule commandFor with the window's full-screen state, and emits triggered. A matched event is
 * consumed, so the widget never sees it. Any other event passes on unchanged. keyList is plain
 * data, separate from the rule.
 */
#include "windowkeys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

WindowKeys::WindowKeys(QWidget *area, QWidget *list, QObject *parent)
    : QObject(parent)
    , area(area)
    , list(list)
{
    // Both filters are needed: eventFilter acts only on events from exactly these two objects,
    // comparing pointers, so any other watched object gets no commands.
    area->installEventFilter(this);
    list->installEventFilter(this);
}

// Pure and static, so the whole key rule can be checked without widgets. It returns nullopt for
// every key it does not claim, and that leaves the key to the widget.
std::optional<WindowKeys::Command> WindowKeys::commandFor(Where where, int key, Qt::KeyboardModifiers modifiers,
                                                          bool fullScreen)
{
    // Shift is how '<' and '>' are typed on most layouts; the keypad flag says nothing.
    const Qt::KeyboardModifiers exact = modifiers & ~Qt::KeypadModifier;
    // Only '<' and '>' use the Shift-free set. Every other case compares the exact set, so Shift+F
    // or Shift+Space matches nothing and goes on to the widget.
    const Qt::KeyboardModifiers shiftless = exact & ~Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Less:
        // Worked example: Shift plus '>' gives exact = Shift and shiftless = none, so Next. Ctrl
        // plus '>' leaves shiftless = Ctrl, so nullopt.
        return shiftless == Qt::NoModifier ? std::optional(Command::Previous) : std::nullopt;
    case Qt::Key_Greater:
        return shiftless == Qt::NoModifier ? std::optional(Command::Next) : std::nullopt;
    case Qt::Key_Space:
        // In the player area mpv pauses itself (and shows it); in the list Space would
        // only toggle the selection with Ctrl, which stays the list's.
        return where == Where::List && exact == Qt::NoModifier ? std::optional(Command::TogglePause) : std::nullopt;
    case Qt::Key_F:
        // Not in the list: there a letter is the start of an entry's name.
        return where == Where::PlayerArea && exact == Qt::NoModifier ? std::optional(Command::ToggleFullScreen)
                                                                     : std::nullopt;
    // Either widget may send Escape, but it is claimed only while full screen. Otherwise it
    // reaches the widget as usual.
    case Qt::Key_Escape:
        return fullScreen && exact == Qt::NoModifier ? std::optional(Command::LeaveFullScreen) : std::nullopt;
    // Only Ctrl+Up moves the entry. A plain Up gives nullopt and stays the list's own selection
    // move.
    case Qt::Key_Up:
        return where == Where::List && exact == Qt::ControlModifier ? std::optional(Command::MoveUp) : std::nullopt;
    case Qt::Key_Down:
        return where == Where::List && exact == Qt::ControlModifier ? std::optional(Command::MoveDown) : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Only KeyPress is looked at, so key releases and repeats of unclaimed keys are untouched. A
    // widget other than the two gets no command even for a matching key.
    if (event->type() == QEvent::KeyPress && (watched == area || watched == list)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<Command> command = commandFor(watched == area ? Where::PlayerArea : Where::List,
                                                          key->key(), key->modifiers(), isFullScreen());
        // Returning true stops the event here. Without it the list or the player would act on the
        // same key a second time.
        if (command) {
            emit triggered(*command);
            return true;
        }
    }
    // Double-clicks are taken only from the player area. In the list a double-click stays the
    // list's own, playing the entry.
    if (event->type() == QEvent::MouseButtonDblClick && watched == area) {
        // A double-click on the control bar's background reaches the area too; the video's
        // own window is transparent to the pointer, and childAt() passes over it.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // childAt finds no child here only on the area's own surface. A double-click over a button
        // or other child widget is left alone rather than toggling full screen.
        if (mouse->button() == Qt::LeftButton && !area->childAt(mouse->position().toPoint())) {
            emit triggered(Command::ToggleFullScreen);
            return true;
        }
    }
    // The base filter returns false, so every event not claimed above reaches its widget.
    return QObject::eventFilter(watched, event);
}

// Rows of key, where it works, and what it does, in the order they are shown. Nothing here feeds
// commandFor, so a change to that rule needs a matching change to these rows.
QList<WindowKeys::Help> WindowKeys::keyList()
{
    const QString window = QStringLiteral("窗口");
    const QString player = QStringLiteral("播放区");
    const QString listed = QStringLiteral("播放列表");
    return {
        {QStringLiteral("F1"), window, QStringLiteral("显示按键列表")},
        {QStringLiteral("F10"), window, QStringLiteral("打开菜单栏的“文件”菜单")},
        {QStringLiteral("Ctrl+F"), window, QStringLiteral("查找…：按文本或标签查找条目")},
        {QStringLiteral("Ctrl+L"), window, QStringLiteral("打开单个文件（输入网址或文件路径）")},
        {QStringLiteral("Ctrl+O"), window, QStringLiteral("打开（选择文件加入列表）")},
        {QStringLiteral("Ctrl+R"), window, QStringLiteral("切换播放模式：顺序、单曲循环、随机、播完停止")},
        {QStringLiteral("Del"), window, QStringLiteral("删除选中的条目")},
        {QStringLiteral("Tab、Shift+Tab"), window, QStringLiteral("在播放区、播放控制按钮、继续播放提示和播放列表之间移动")},
        {QStringLiteral("空格、Enter"), QStringLiteral("控制按钮"), QStringLiteral("按下有焦点的按钮")},
        {QStringLiteral("←→↑↓、PageUp/PageDown、Home/End"), QStringLiteral("进度条、音量条"), QStringLiteral("移动有焦点的滑块（5 秒或 5%、一页、到头或到尾）")},
        {QStringLiteral("< / >"), QStringLiteral("播放区、播放列表"), QStringLiteral("上一个 / 下一个条目")},
        {QStringLiteral("Enter、双击"), listed, QStringLiteral("播放当前条目")},
        {QStringLiteral("空格"), listed, QStringLiteral("暂停 / 继续")},
        {QStringLiteral("↑ / ↓"), listed, QStringLiteral("移动选择")},
        {QStringLiteral("Ctrl+↑ / Ctrl+↓"), listed, QStringLiteral("把选中的条目上移 / 下移")},
        {QStringLiteral("拖动"), listed, QStringLiteral("调整条目的顺序")},
        {QStringLiteral("输入文字"), listed, QStringLiteral("跳到文件名以此开头的条目")},
        {QStringLiteral("右键、菜单键"), listed, QStringLiteral("条目菜单：播放、删除、打开所在文件夹、复制路径")},
        {QStringLiteral("f、双击"), player, QStringLiteral("全屏 / 退出全屏")},
        {QStringLiteral("Esc"), player, QStringLiteral("退出全屏")},
        {QStringLiteral("空格、p"), player, QStringLiteral("暂停 / 继续")},
        {QStringLiteral("← / →"), player, QStringLiteral("后退 / 前进 5 秒")},
        {QStringLiteral("↑ / ↓"), player, QStringLiteral("前进 / 后退 1 分钟")},
        {QStringLiteral("9 / 0、/ / *"), player, QStringLiteral("音量减小 / 增大")},
        {QStringLiteral("m"), player, QStringLiteral("静音 / 取消静音")},
        {QStringLiteral("[ / ]"), player, QStringLiteral("播放速度减慢 / 加快 10%")},
        {QStringLiteral("{ / }"), player, QStringLiteral("播放速度减半 / 加倍")},
        {QStringLiteral("Backspace"), player, QStringLiteral("恢复正常速度")},
        {QStringLiteral("#"), player, QStringLiteral("切换音轨")},
        {QStringLiteral("j / J"), player, QStringLiteral("切换字幕")},
        {QStringLiteral("v"), player, QStringLiteral("显示 / 隐藏字幕")},
        {QStringLiteral("z / Z"), player, QStringLiteral("字幕提前 / 延后 0.1 秒")},
        // libmpv's own keys that report over the video.
        {QStringLiteral("Shift+Ctrl+← / →"), player, QStringLiteral("字幕对齐到上一句 / 下一句")},
        {QStringLiteral("G / F"), player, QStringLiteral("字幕放大 / 缩小（字幕大小）")},
        {QStringLiteral("r / t"), player, QStringLiteral("字幕上移 / 下移（字幕位置）")},
        {QStringLiteral("Ctrl++ / Ctrl+-"), player, QStringLiteral("音频延后 / 提前 0.1 秒（音频延迟）")},
        {QStringLiteral(". / ,"), player, QStringLiteral("暂停并前进 / 后退一帧")},
        {QStringLiteral("PageUp / PageDown"), player, QStringLiteral("下一章 / 上一章（章节）")},
        {QStringLiteral("l"), player, QStringLiteral("A-B 循环：设 A 点、设 B 点、清除")},
        {QStringLiteral("L"), player, QStringLiteral("单曲循环 开 / 关")},
        {QStringLiteral("A"), player, QStringLiteral("切换宽高比（16:9、4:3、2.35:1、原始）")},
        {QStringLiteral("d"), player, QStringLiteral("去隔行 开 / 关")},
        {QStringLiteral("w / W"), player, QStringLiteral("画面裁切 减小 / 增大")},
        {QStringLiteral("Alt+方向键、Alt++ / Alt+-、Alt+Backspace"), player, QStringLiteral("画面平移、缩放、复原")},
        {QStringLiteral("1 / 2、3 / 4、5 / 6、7 / 8"), player, QStringLiteral("对比度、亮度、伽马、饱和度 减小 / 增大")},
        {QStringLiteral("E"), player, QStringLiteral("切换版本")},
        {QStringLiteral("Ctrl+H"), player, QStringLiteral("硬件解码 开 / 关")},
        {QStringLiteral("o"), player, QStringLiteral("显示进度")},
    };
}
