// The play modes: what follows when a stream ends, and where Next and Previous go. One
// list for the sequencer that applies them, the control bar's button that cycles them,
// the desktop's media controls and the kept state, so that none keeps a copy.
//
//   顺序      the next entry in the list, wrapping to the first (the default)
//   单曲循环  the same entry again
//   随机      every entry once in a random order, then a new order
//   播完停止  nothing: playing stops when the entry ends
#pragma once

#include <QByteArrayView>
#include <QMetaType>
#include <QString>

#include <optional>

enum class PlayMode { InOrder, RepeatOne, Shuffle, StopAfter };
Q_DECLARE_METATYPE(PlayMode)

namespace PlayModes {

// The mode the button goes to from `mode`: 顺序 → 单曲循环 → 随机 → 播完停止 → 顺序.
inline PlayMode next(PlayMode mode)
{
    switch (mode) {
    case PlayMode::InOrder: return PlayMode::RepeatOne;
    case PlayMode::RepeatOne: return PlayMode::Shuffle;
    case PlayMode::Shuffle: return PlayMode::StopAfter;
    case PlayMode::StopAfter: return PlayMode::InOrder;
    }
    return PlayMode::InOrder;
}

// The mode's name as the user sees it.
inline QString name(PlayMode mode)
{
    switch (mode) {
    case PlayMode::InOrder: return QStringLiteral("顺序");
    case PlayMode::RepeatOne: return QStringLiteral("单曲循环");
    case PlayMode::Shuffle: return QStringLiteral("随机");
    case PlayMode::StopAfter: return QStringLiteral("播完停止");
    }
    return {};
}

// What the mode does, in a sentence (a screen reader's description of the button).
inline QString description(PlayMode mode)
{
    switch (mode) {
    case PlayMode::InOrder: return QStringLiteral("播完后播放列表中的下一个，最后一个之后回到第一个");
    case PlayMode::RepeatOne: return QStringLiteral("播完后重复播放同一个条目");
    case PlayMode::Shuffle: return QStringLiteral("以随机顺序播放，每个条目播放一次之后才会重复");
    case PlayMode::StopAfter: return QStringLiteral("播完当前条目后停止");
    }
    return {};
}

// The word that names the mode in the kept state.
inline QByteArrayView word(PlayMode mode)
{
    switch (mode) {
    case PlayMode::InOrder: return "in-order";
    case PlayMode::RepeatOne: return "repeat-one";
    case PlayMode::Shuffle: return "shuffle";
    case PlayMode::StopAfter: return "stop-after";
    }
    return {};
}

inline std::optional<PlayMode> fromWord(QByteArrayView text)
{
    for (const PlayMode mode : {PlayMode::InOrder, PlayMode::RepeatOne, PlayMode::Shuffle, PlayMode::StopAfter}) {
        if (text == word(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace PlayModes
