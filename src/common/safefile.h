// Reading and replacing small files that someone else may have put in our way: only a
// regular file of bounded size is read (never a FIFO, which would block, nor a device,
// nor an endless file), and a file is replaced atomically through QSaveFile with every
// write checked and synced. A symbolic link is followed only when it belongs to the user
// or to the owner of the folder holding it (the kernel's rule for shared folders): one
// planted by another user is refused, never read nor written through. The playlist file
// and the kept playback state share these.
#pragma once

#include <QByteArray>
#include <QString>

namespace SafeFile {

enum ReadFlag {
    CreateMissing = 1, // a missing file (also at the end of a dangling link) is created empty
    RefuseLinks = 2,   // no symbolic link is followed, whoever owns it: it is refused like a FIFO
};

struct ReadResult
{
    QByteArray bytes;
    QString error;        // why it was not read, in Chinese; empty when it was
    bool missing = false; // the error is that the file does not exist
    bool ok() const { return error.isEmpty(); }
};

// Reads the file at `path` (a name kept by PathBytes: its bytes need not be UTF-8).
// `tooLarge` is the error given for a file of more than `maxSize` bytes.
ReadResult read(const QString &path, qint64 maxSize, const QString &tooLarge, int flags = 0);

enum WriteFlag {
    InPlaceFallback = 1, // a folder that allows no new file: rewrite the file itself
    OwnerOnly = 2,       // the file is made readable and writable by its owner alone
};

struct WriteResult
{
    QString error; // why it failed, in Chinese; empty when the file was written
    // After a failure: whether the previous file is still whole. Only a file rewritten in
    // place (InPlaceFallback) can have been cut short.
    bool previousKept = true;
    bool ok() const { return error.isEmpty(); }
};

// Replaces the file at `path` with `bytes` atomically: on any failure the previous file
// stays whole (but see InPlaceFallback). A symbolic link at `path` is written through,
// when it may be followed (see above).
WriteResult write(const QString &path, const QByteArray &bytes, int flags = 0);

} // namespace SafeFile
