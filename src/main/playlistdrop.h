// Files, folders and URLs dropped on the window from a file manager or a browser, as
// playlist entries: what 加入列表 would append for each, in the order given.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace PlaylistDrop {

// The URLs a drop carries: its text/uri-list, or else the lines of its plain text that
// are URLs ("https://…", "file:///…"). Empty when it carries nothing to add.
QList<QUrl> droppedUrls(const QMimeData &data);

struct Entries
{
    QStringList entries; // to append, in order
    QStringList refused; // local names the playlist file cannot hold (a line break in them)
    QStringList errors;  // folders that could not be read, with why, in Chinese
};

// A local file: its path. A folder: the files in it and then in its subfolders, each
// folder's in name order, recursively, hidden ones (".name") left out. Any other URL:
// its text, encoded as sent.
Entries entriesFor(const QList<QUrl> &urls);

// Whether the playlist file, one entry per CR LF line, can hold `entry`.
bool fitsOnALine(const QString &entry);

// What to tell the user about what was left out; empty when nothing was.
QString report(const Entries &entries);

// Takes drops on the widgets it is installed on (the list's viewport, the player area)
// and hands on what they carry.
class Target : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Makes `widget` accept drops and handles them here.
    void watch(QWidget *widget);

signals:
    void dropped(const QList<QUrl> &urls);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace PlaylistDrop
