// The file picker window `op`: a volume list, a folder tree and a file list filtered by
// a pattern. "加入列表" hands folder + name of each selected file, in list order, to
// whoever listens and closes the window. Every instance starts from the defaults: the
// volume and folder of the current directory and the pattern "*.*". Esc closes it, as
// its close button does; screen readers get names for it and its lists.
#pragma once

#include "backgroundjob.h"
#include "volumes.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class op : public QWidget
{
    Q_OBJECT
public:
    // Offers the volumes mounted now, and starts in `startFolder` (empty: the current
    // directory). No owner: the picker is a window of its own.
    explicit op(const QString &startFolder = {});
    // Offers the given volumes (tests).
    explicit op(const QList<Volume> &volumes, const QString &startFolder = {});
    ~op() override;

    // Shows a warning to the user; replaceable so that tests can collect the messages.
    std::function<void(const QString &text)> warn;

    // The file list's folder, without a trailing "/" except at the root.
    QString folderPath() const { return filesFolder; }
    // The folder list's path: what choosing a folder in `d` does.
    void setFolder(const QString &folder);
    // What the file list shows now.
    QStringList fileNames() const;
    // The chosen folder is still being read (on a worker) or its files are still going
    // into the file list.
    bool isListing() const;

    QLabel *const Label1;  // 文件类型： the caption of the pattern
    QLineEdit *const t;    // the file pattern, applied when Enter is pressed
    QComboBox *const d1;   // the volume list
    QTreeWidget *const d;  // the folders from the volume's root down to the chosen one
    QListWidget *const f;  // the files of the chosen folder, extended multi-selection
    QPushButton *const c;  // 加入列表: add the selected files and close

signals:
    // The entries to append to the playlist, in list order; never empty.
    void addRequested(const QStringList &entries);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void volumeChosen(int index);
    void showFiles();
    // Reads filesFolder on a worker; its subfolders go into the tree too when asked.
    void listFolderInBackground(bool withSubfolders);
    void fillFiles();
    void add();
    void report(const QString &text);

    QList<Volume> volumes;
    QString folder;      // d's path
    QString filesFolder; // f's path
    QString filesPattern = QStringLiteral("*.*");
    QString reported;    // the last message, so that one fault is told once
    BackgroundJob listing;                    // reads the chosen folder
    QTreeWidgetItem *folderItem = nullptr;    // d's item of the chosen folder, for its subfolders
    QStringList unfilled;                     // files still to go into f
    QTimer filling;                           // puts them in, a part at each turn of the event loop
};
