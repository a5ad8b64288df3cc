// Names of keys and mouse buttons in mpv's input syntax (as in input.conf), for
// forwarding the player area's keys and mouse buttons to mpv's default bindings.
#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

// The mpv name of a key press, modifiers included ("ctrl+LEFT", "A", "SHARP"), or
// empty when mpv has no name for it. `text` is what the press typed.
QByteArray mpvKeyName(int key, Qt::KeyboardModifiers modifiers, const QString &text);

// "MBTN_LEFT" and the like; empty for buttons mpv does not know.
QByteArray mpvButtonName(Qt::MouseButton button);
