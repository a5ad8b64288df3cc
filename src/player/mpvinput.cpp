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
