// Form1's find window (Ctrl+F, 查找… in the list's menu): a field and the entries that
// match it by their text, title, artist or album (case and full-/half-width ignored),
// updated as one types. Enter or a double-click hands the chosen entry back to be played
// as a double-click in the list plays it; Esc closes. The playlist and its order are
// never touched: the window shows them through a filter.
#pragma once

#include <QDialog>
#include <QSortFilterProxyModel>
#include <QTimer>

class PlaylistModel;
class QLineEdit;
class QListView;

class Form1Find : public QDialog
{
    Q_OBJECT
public:
    Form1Find(PlaylistModel *model, QWidget *parent);

    QLineEdit *field() const { return input; }
    QListView *matches() const { return found; }
    // Shows the window with its field ready for typing, all of it selected.
    void present();

    // `text` for matching: case folded, full-width forms (Ｆｕｌｌ, the ideographic space)
    // as their ASCII.
    static QString folded(const QString &text);
    // Whether the entry at `row` matches `needle` (folded): by its text, title, artist or
    // album. An empty needle matches every entry.
    static bool matches(const PlaylistModel &model, int row, const QString &needle);

signals:
    // The user chose the entry at `row` of the playlist.
    void chosen(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Filter : public QSortFilterProxyModel
    {
    public:
        using QSortFilterProxyModel::QSortFilterProxyModel;
        void setNeedle(const QString &text);

    protected:
        bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

    private:
        QString needle;
    };

    void choose(const QModelIndex &index);

    PlaylistModel *model;
    Filter *filter;
    QLineEdit *input;
    QListView *found;
    QTimer typing; // gathers a burst of keys into one filtering
};
