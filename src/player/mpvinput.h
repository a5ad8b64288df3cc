// Names of keys and mouse buttons in mpv's input syntax (as in input.conf), for
// forwarding the player area's keys and mouse buttons to mpv's default bindings, and
// the program's own bindings laid over those defaults.
#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

// The mpv name of a key press, modifiers included ("ctrl+LEFT", "A", "SHARP"), or
// empty when mpv has no name for it. `text` is what the press typed.
QByteArray mpvKeyName(int key, Qt::KeyboardModifiers modifiers, const QString &text);

// "MBTN_LEFT" and the like; empty for buttons mpv does not know.
QByteArray mpvButtonName(Qt::MouseButton button);

// The program's key bindings over mpv's defaults, in input.conf syntax, one per line:
// keys whose defaults would break the embedding do nothing, and keys whose defaults
// report on the video in English do the same with the report in Chinese. The player
// defines them as one input section after its core has started.
QByteArray mpvBindings();
