// Files, folders and URLs dropped on the window from a file manager or a browser, as
// playlist entries: what 加入列表 would append for each, in the order given.
#pragma once

#include <QObject>
#include <QStringList>

class QMimeData;

namespace PlaylistDrop {

// The items a drop carries, as their text: the lines of its text/uri-list, or else the
// lines of its plain text that are URLs ("https://…", "file:///…"). Kept as text, not as
// QUrl, which rewrites what it parses ("fd://0" becomes "fd://0.0.0.0", a broken "%zz"
// becomes "%25zz") and so would not add what the command line adds. Empty when it
// carries nothing to add.
QStringList droppedItems(const QMimeData &data);

struct Entries
{
    QStringList entries; // to append, in order
    QStringList refused; // names the playlist cannot take (PlaylistEntry's rule)
    QStringList errors;  // folders that could not be read, with why, in Chinese
};

// What each item means on the command line (PlaylistEntry::fromArgument): a local file,
// its path; a local folder, the files in it and then in its subfolders, each folder's
// in name order, recursively, hidden ones (".name") left out; any other URL (a
// file:// one on another host included), its text as given.
Entries entriesFor(const QStringList &items);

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
    void dropped(const QStringList &items);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace PlaylistDrop
