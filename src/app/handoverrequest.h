// A request that a later start hands to the owner of its playlist, and its bytes on the
// socket: what the sender writes (encode) and how the owner reads them as they come
// (RequestReader). The owner reads another process's bytes here: nothing in them may
// make it crash or take more than MaxBytes.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

struct HandOverRequest
{
    QStringList entries; // to append and play
    QStringList leftOut; // names the sender could not take, to tell about

    // The start of every request, so that nothing else talking to the socket is taken for one.
    static constexpr quint32 Magic = 0x54617631; // "Tav1"
    // What the owner keeps of one request at most: far more than any command line can name.
    static constexpr qsizetype MaxBytes = 32 * 1024 * 1024;

    static QByteArray encode(const HandOverRequest &request);
};

// A request as QDataStream writes it, read as its bytes come: the magic number, then the
// two string lists, each a count and its strings, each string a byte length (0xffffffff
// for a null one) and that many bytes of UTF-16, all big-endian. Nothing is sized from a
// count the sender wrote before the bytes it promises have arrived.
class RequestReader
{
public:
    enum class State { Incomplete, Complete, Malformed };

    State add(const char *data, qsizetype size)
    {
        if (state != State::Incomplete)
            return state;
        if (size > HandOverRequest::MaxBytes - buffer.size())
            return state = State::Malformed;
        buffer.append(data, size);
        state = parse();
        return state;
    }
    const HandOverRequest &request() const { return result; }

private:
    quint32 word() const { return qFromBigEndian<quint32>(buffer.constData() + position); }

    State parse()
    {
        for (;;) {
            const qsizetype available = buffer.size() - position;
            if (field == Field::Magic) {
                if (available < 4)
                    return State::Incomplete;
                if (word() != HandOverRequest::Magic)
                    return State::Malformed;
                position += 4;
                field = Field::Count;
            } else if (field == Field::Count) {
                if (available < 4)
                    return State::Incomplete;
                left = word();
                position += 4;
                field = Field::String;
            } else if (left == 0) {
                if (list == 1)
                    return State::Complete;
                list = 1;
                field = Field::Count;
            } else {
                if (available < 4)
                    return State::Incomplete;
                const quint32 bytes = word();
                QStringList &strings = list == 0 ? result.entries : result.leftOut;
                if (bytes == 0xffffffff) {
                    strings.append(QString());
                } else {
                    if (bytes % 2 != 0)
                        return State::Malformed;
                    if (available - 4 < qsizetype(bytes))
                        return State::Incomplete;
                    QString text(qsizetype(bytes / 2), Qt::Uninitialized);
                    const char *from = buffer.constData() + position + 4;
                    for (qsizetype i = 0; i < text.size(); ++i)
                        text[i] = QChar(qFromBigEndian<char16_t>(from + 2 * i));
                    strings.append(text);
                    position += bytes;
                }
                position += 4;
                --left;
            }
        }
    }

    enum class Field { Magic, Count, String };
    QByteArray buffer;
    qsizetype position = 0;
    Field field = Field::Magic;
    int list = 0;     // 0: the entries, 1: those left out
    quint32 left = 0; // strings still to come in this list
    State state = State::Incomplete;
    HandOverRequest result;
};
