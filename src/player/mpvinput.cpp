#include "mpvinput.h"

#include <QHash>

namespace {

QByteArray modifierPrefix(Qt::KeyboardModifiers modifiers, bool withShift)
{
    QByteArray prefix;
    if (modifiers & Qt::ControlModifier)
        prefix += "ctrl+";
    if (modifiers & Qt::AltModifier)
        prefix += "alt+";
    if (modifiers & Qt::MetaModifier)
        prefix += "meta+";
    if (withShift && (modifiers & Qt::ShiftModifier))
        prefix += "shift+";
    return prefix;
}

} // namespace

QByteArray mpvKeyName(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    static const QHash<int, QByteArray> named = {
        {Qt::Key_Escape, "ESC"}, {Qt::Key_Backspace, "BS"}, {Qt::Key_Return, "ENTER"},
        {Qt::Key_Enter, "KP_ENTER"}, {Qt::Key_Insert, "INS"}, {Qt::Key_Delete, "DEL"},
        {Qt::Key_Home, "HOME"}, {Qt::Key_End, "END"}, {Qt::Key_Left, "LEFT"},
        {Qt::Key_Up, "UP"}, {Qt::Key_Right, "RIGHT"}, {Qt::Key_Down, "DOWN"},
        {Qt::Key_PageUp, "PGUP"}, {Qt::Key_PageDown, "PGDWN"}, {Qt::Key_Space, "SPACE"},
        {Qt::Key_Pause, "PAUSE"}, {Qt::Key_MediaPlay, "PLAY"}, {Qt::Key_MediaPause, "PAUSE"},
        {Qt::Key_MediaTogglePlayPause, "PLAYPAUSE"}, {Qt::Key_MediaStop, "STOP"},
        {Qt::Key_MediaNext, "NEXT"}, {Qt::Key_MediaPrevious, "PREV"},
        {Qt::Key_VolumeUp, "VOLUME_UP"}, {Qt::Key_VolumeDown, "VOLUME_DOWN"},
        {Qt::Key_VolumeMute, "MUTE"},
    };
    static const QHash<int, QByteArray> keypad = {
        {Qt::Key_Plus, "KP_ADD"}, {Qt::Key_Minus, "KP_SUBTRACT"},
        {Qt::Key_Asterisk, "KP_MULTIPLY"}, {Qt::Key_Slash, "KP_DIVIDE"},
        {Qt::Key_Period, "KP_DEC"}, {Qt::Key_Enter, "KP_ENTER"},
    };

    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return modifierPrefix(modifiers, true) + "KP" + QByteArray::number(key - Qt::Key_0);
        if (keypad.contains(key))
            return modifierPrefix(modifiers, true) + keypad.value(key);
    }
    if (named.contains(key))
        return modifierPrefix(modifiers, true) + named.value(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return modifierPrefix(modifiers, true) + 'F' + QByteArray::number(key - Qt::Key_F1 + 1);
    // Printable keys are named by the character they type, so shift is already in
    // the name ("A", "{"). Qt's codes for them are their ASCII values, upper case
    // for letters; text() is no help here because ctrl turns it into a control code.
    if (key == Qt::Key_NumberSign) // '#' starts a comment in mpv's key syntax
        return modifierPrefix(modifiers, false) + "SHARP";
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // The typed letter tells caps lock apart; with ctrl there is none to read.
        const bool upper = text.size() == 1 && text.at(0).isLetter()
            ? text.at(0).isUpper()
            : bool(modifiers & Qt::ShiftModifier);
        return modifierPrefix(modifiers, false) + char(upper ? key : key - 'A' + 'a');
    }
    if (key > 0x20 && key < 0x7f)
        return modifierPrefix(modifiers, false) + char(key);
    if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace())
        return modifierPrefix(modifiers, false) + text.toUtf8();
    return {};
}

QByteArray mpvButtonName(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return "MBTN_LEFT";
    case Qt::RightButton: return "MBTN_RIGHT";
    case Qt::MiddleButton: return "MBTN_MID";
    case Qt::BackButton: return "MBTN_BACK";
    case Qt::ForwardButton: return "MBTN_FORWARD";
    default: return {};
    }
}

namespace {

// "开" or "关" for a yes/no property, in show-text's property expansion.
QByteArray onOff(const char *property)
{
    const QByteArray name(property);
    return "${?" + name + "==yes:开}${?" + name + "==no:关}";
}

// The selected track of a kind ("audio", "sub", "video"): its number, language, title
// and whether it came from a file beside the media; "关闭" when none is.
QByteArray trackText(const char *kind)
{
    const QByteArray t = "current-tracks/" + QByteArray(kind);
    return "${!" + t + ":关闭}${?" + t + ":${" + t + "/id}${?" + t + "/lang: [${" + t + "/lang}]}${?" + t
        + "/title: ${" + t + "/title}}${?" + t + "/external==yes:（外挂）}}";
}

} // namespace

QByteArray mpvBindings()
{
    // Keys that would break the embedding: quitting shuts the core down for good,
    // screenshots write files nobody asked for, and playlist navigation would leave the
    // entries of an expanded playlist half played, so that the end of the source could
    // never be reported. The statistics page and console are not loaded.
    static const char *const ignored[] = {
        "q", "Q", "ctrl+c", "ctrl+w", "POWER", "STOP", "CLOSE_WIN",
        "s", "S", "ctrl+s", "alt+s",
        ">", "<", "ENTER", "NEXT", "PREV", "MBTN_BACK", "MBTN_FORWARD",
        "`", "i", "I",
    };

    // The defaults that show a text, each doing the same with no-osd (or osd-bar: the
    // bar alone, where the default shows one) and its report through show-text in
    // Chinese. Property expansion fills in the values as mpv prints them ("80", "1.10",
    // "-100 ms"). Keys whose default shows no text (pause, seeking, full screen) stay
    // mpv's. Stay-on-top and the window scale concern a window of mpv's own, which the
    // embedding has none of: they do what they did, silently.
    const QByteArray volume = "show-text \"音量：${volume}%\"";
    const QByteArray speed = "show-text \"速度：${speed}×\"";
    const QByteArray subDelay = "show-text \"字幕延迟：${sub-delay}\"";
    const QByteArray audioDelay = "show-text \"音频延迟：${audio-delay}\"";
    const QByteArray subScale = "show-text \"字幕大小：${sub-scale}\"";
    const QByteArray subPosition = "show-text \"字幕位置：${sub-pos}\"";
    const QByteArray pan = "show-text \"画面平移：${video-pan-x}，${video-pan-y}\"";
    const QByteArray zoom = "show-text \"画面缩放：${video-zoom}\"";
    const QByteArray panscan = "show-text \"画面裁切：${panscan}\"";
    const QByteArray chapter = "show-text \"${?chapter:章节：${chapter}}${!chapter:没有章节}\"";
    // Up to four keys (the rest null) and their command.
    struct Reported
    {
        const char *keys[4];
        QByteArray command;
    };
    const Reported reported[] = {
        {{"m", "MUTE"}, "no-osd cycle mute; show-text \"静音：" + onOff("mute") + "\""},
        {{"9", "/", "VOLUME_DOWN", "WHEEL_LEFT"}, "osd-bar add volume -2; " + volume},
        {{"0", "*", "VOLUME_UP", "WHEEL_RIGHT"}, "osd-bar add volume 2; " + volume},
        {{"["}, "no-osd multiply speed 1/1.1; " + speed},
        {{"]"}, "no-osd multiply speed 1.1; " + speed},
        {{"{"}, "no-osd multiply speed 0.5; " + speed},
        {{"}"}, "no-osd multiply speed 2.0; " + speed},
        {{"BS"}, "no-osd set speed 1.0; " + speed},
        {{"SHARP"}, "no-osd cycle audio; show-text \"音轨：" + trackText("audio") + "\""},
        {{"j"}, "no-osd cycle sub; show-text \"字幕：" + trackText("sub") + "\""},
        {{"J"}, "no-osd cycle sub down; show-text \"字幕：" + trackText("sub") + "\""},
        {{"_"}, "no-osd cycle video; show-text \"视频：" + trackText("video") + "\""},
        {{"v"}, "no-osd cycle sub-visibility; show-text \"字幕：${?sub-visibility==yes:显示}${?sub-visibility==no:隐藏}\""},
        {{"alt+v"}, "no-osd cycle secondary-sub-visibility; show-text \"次字幕：${?secondary-sub-visibility==yes:显示}${?secondary-sub-visibility==no:隐藏}\""},
        {{"z"}, "no-osd add sub-delay -0.1; " + subDelay},
        {{"Z", "x"}, "no-osd add sub-delay +0.1; " + subDelay},
        {{"shift+ctrl+LEFT"}, "no-osd sub-step -1; " + subDelay},
        {{"shift+ctrl+RIGHT"}, "no-osd sub-step 1; " + subDelay},
        {{"ctrl++"}, "no-osd add audio-delay 0.100; " + audioDelay},
        {{"ctrl+-"}, "no-osd add audio-delay -0.100; " + audioDelay},
        {{"G"}, "no-osd add sub-scale +0.1; " + subScale},
        {{"F"}, "no-osd add sub-scale -0.1; " + subScale},
        {{"r"}, "no-osd add sub-pos -1; " + subPosition},
        {{"R", "t"}, "no-osd add sub-pos +1; " + subPosition},
        {{"V"}, "no-osd cycle sub-ass-vsfilter-aspect-compat; show-text \"字幕宽高比兼容：" + onOff("sub-ass-vsfilter-aspect-compat") + "\""},
        {{"u"}, "no-osd cycle-values sub-ass-override \"force\" \"no\"; show-text \"ASS 字幕样式覆盖：${?sub-ass-override==force:强制}${?sub-ass-override==no:关}${?sub-ass-override==yes:开}${?sub-ass-override==scale:缩放}${?sub-ass-override==strip:去除}\""},
        {{"1"}, "osd-bar add contrast -1; show-text \"对比度：${contrast}\""},
        {{"2"}, "osd-bar add contrast 1; show-text \"对比度：${contrast}\""},
        {{"3"}, "osd-bar add brightness -1; show-text \"亮度：${brightness}\""},
        {{"4"}, "osd-bar add brightness 1; show-text \"亮度：${brightness}\""},
        {{"5"}, "osd-bar add gamma -1; show-text \"伽马：${gamma}\""},
        {{"6"}, "osd-bar add gamma 1; show-text \"伽马：${gamma}\""},
        {{"7"}, "osd-bar add saturation -1; show-text \"饱和度：${saturation}\""},
        {{"8"}, "osd-bar add saturation 1; show-text \"饱和度：${saturation}\""},
        {{"d"}, "no-osd cycle deinterlace; show-text \"去隔行：" + onOff("deinterlace") + "\""},
        {{"w"}, "osd-bar add panscan -0.1; " + panscan},
        {{"W", "e"}, "osd-bar add panscan +0.1; " + panscan},
        {{"A"}, "no-osd cycle-values video-aspect-override \"16:9\" \"4:3\" \"2.35:1\" \"-1\"; show-text \"宽高比：${?video-aspect-override==Original:原始}${!video-aspect-override==Original:${video-aspect-override}}\""},
        {{"alt+LEFT"}, "no-osd add video-pan-x 0.1; " + pan},
        {{"alt+RIGHT"}, "no-osd add video-pan-x -0.1; " + pan},
        {{"alt+UP"}, "no-osd add video-pan-y 0.1; " + pan},
        {{"alt+DOWN"}, "no-osd add video-pan-y -0.1; " + pan},
        {{"alt++"}, "no-osd add video-zoom 0.1; " + zoom},
        {{"alt+-"}, "no-osd add video-zoom -0.1; " + zoom},
        {{"alt+BS"}, "no-osd set video-zoom 0; no-osd set video-pan-x 0; no-osd set video-pan-y 0; show-text \"画面缩放和平移：已复原\""},
        {{"PGUP", "@"}, "osd-bar add chapter 1; " + chapter},
        {{"PGDWN", "!"}, "osd-bar add chapter -1; " + chapter},
        {{"E"}, "no-osd cycle edition; show-text \"${?edition:版本：${edition}}${!edition:没有其他版本}\""},
        {{"l"}, "no-osd ab-loop; show-text \"A-B 循环：${?ab-loop-a==no:已清除}${!ab-loop-a==no:${?ab-loop-b==no:A 点 ${ab-loop-a}}${!ab-loop-b==no:${ab-loop-a} - ${ab-loop-b}}}\""},
        {{"L"}, "no-osd cycle-values loop-file \"inf\" \"no\"; show-text \"单曲循环：${?loop-file==inf:开}${?loop-file==no:关}\""},
        {{"ctrl+h"}, "no-osd cycle-values hwdec \"auto\" \"no\"; show-text \"硬件解码：${?hwdec-current==no:关}${!hwdec-current==no:${hwdec-current}}\""},
        {{"T"}, "no-osd cycle ontop"},
        {{"alt+0"}, "no-osd set current-window-scale 0.5"},
        {{"alt+1"}, "no-osd set current-window-scale 1.0"},
        {{"alt+2"}, "no-osd set current-window-scale 2.0"},
    };

    QByteArray lines;
    for (const char *key : ignored)
        lines += QByteArray(key) + " ignore\n";
    for (const Reported &binding : reported) {
        for (const char *key : binding.keys) {
            if (key)
                lines += QByteArray(key) + ' ' + binding.command + '\n';
        }
    }
    return lines;
}
