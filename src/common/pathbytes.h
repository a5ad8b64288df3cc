// File names as the system keeps them: bytes, usually but not always UTF-8. A name
// written on another system, or copied from an old disk, can hold bytes that are not
// valid UTF-8; Qt's QFile::decodeName turns each of them into U+FFFD, and the name can no
// longer be opened. Here each such byte becomes the lone surrogate U+DC00 + byte (0x80..
// 0xFF gives U+DC80..U+DCFF), which valid UTF-8 can never produce, and encode() turns it
// back into the byte: decode() and encode() round-trip every byte string.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace PathBytes {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);

// Whether the text holds a byte that is not UTF-8 (one that decode() kept as U+DCxx).
bool hasRawBytes(QStringView text);

// Whether all of the bytes are valid UTF-8.
bool isUtf8(QByteArrayView bytes);

// The process's current directory as the system names it; empty when it is gone (it
// was removed while the program ran). The one way the program asks for it:
// QDir::currentPath() loses the bytes that are not UTF-8, and answers "/" for a removed
// directory, which would put relative names where the user never meant.
QString currentDirectory();

} // namespace PathBytes
