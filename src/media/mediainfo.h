// What the program knows of one local media file: its tags (title, artist, album, track
// number), its length and whether it holds cover art. Read in the background
// (MediaReader), kept between runs (MediaCache), shown by the list and named to the
// desktop's media controls.
#pragma once

#include <QMetaType>
#include <QString>

struct MediaInfo
{
    enum class State : quint8 {
        Unread,  // not read yet, or never (a network entry)
        Read,    // read: the fields below are what the file holds (each may be empty)
        Unknown, // could not be read: missing, not a regular file, not media, damaged
    };

    QString title;
    QString artist;
    QString album;
    qint32 durationMs = -1; // -1: unknown
    qint32 track = 0;       // 0: none
    bool hasCover = false;
    State state = State::Unread;

    bool operator==(const MediaInfo &) const = default;

    bool isRead() const { return state == State::Read; }
    // "artist – title", the title alone, or empty when the file has no title tag.
    QString artistAndTitle() const;
};

// A length as the list shows it: M:SS, or H:MM:SS from an hour on.
QString formatDuration(qint64 milliseconds);

Q_DECLARE_METATYPE(MediaInfo)
