/*
 * Writes a hand-over request as QDataStream bytes: the magic number, then both string lists.
 */
#include "handoverrequest.h"

#include <QDataStream>
#include <QIODevice>

QByteArray HandOverRequest::encode(const HandOverRequest &request)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << Magic << request.entries << request.leftOut;
    return bytes;
}
