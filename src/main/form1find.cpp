/*
 * Provides a find dialog over a playlist model: a proxy filter shows only the rows whose entry
 * text, title, artist or album contains the typed text. Both sides are compared after full-width
 * characters are mapped to ASCII and case is folded. Each edit restarts a 120 ms single-shot
 * timer, and only its timeout refilters. Enter or activating a row maps the filtered index back to
 * a playlist row and emits chosen. Arrow and page keys typed in the field are re-sent to the list.
 */
#include "form1find.h"

#include "playingmarkdelegate.h"
#include "playlistmodel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

Form1Find::Form1Find(PlaylistModel *model, QWidget *parent)
    : QDialog(parent)
    , model(model)
    , filter(new Filter(this))
    , input(new QLineEdit(this))
    , found(new QListView(this))
{
    setWindowTitle(QStringLiteral("查找"));
    input->setAccessibleName(QStringLiteral("查找"));
    input->setPlaceholderText(QStringLiteral("标题、歌手、专辑或路径"));
    input->setClearButtonEnabled(true);
    filter->setSourceModel(model);
    found->setModel(filter);
    found->setAccessibleName(QStringLiteral("找到的条目"));
    found->setItemDelegate(new PlayingMarkDelegate(found));
    found->setUniformItemSizes(true);
    found->setEditTriggers(QAbstractItemView::NoEditTriggers);
    found->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *column = new QVBoxLayout(this);
    column->addWidget(input);
    column->addWidget(found);
    resize(480, 360);

    // Filtering looks at every entry: once for a burst of keys, not once per key.
    typing.setSingleShot(true);
    typing.setInterval(120);
    connect(input, &QLineEdit::textChanged, &typing, qOverload<>(&QTimer::start));
    connect(&typing, &QTimer::timeout, this, [this] {
        filter->setNeedle(input->text());
        // The first match becomes current, so a later Enter picks it with no arrow key.
        if (filter->rowCount() > 0)
            found->setCurrentIndex(filter->index(0, 0));
    });
    connect(input, &QLineEdit::returnPressed, this, [this] {
        // What was typed last counts, even within the burst's wait.
        if (typing.isActive()) {
            typing.stop();
            filter->setNeedle(input->text());
        }
        const QModelIndex current = found->currentIndex();
        // With no current index the first row is tried; if nothing matches, that index is invalid
        // and choose emits nothing.
        choose(current.isValid() ? current : filter->index(0, 0));
    });
    connect(found, &QAbstractItemView::activated, this, &Form1Find::choose);
    // Up, Down and the page keys in the field move through the matches.
    input->installEventFilter(this);
}

void Form1Find::present()
{
    show();
    raise();
    activateWindow();
    input->setFocus();
    input->selectAll();
}

bool Form1Find::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // A new event with the same key and modifiers is sent to the list, and returning true
            // keeps the field from also handling the key.
            QKeyEvent copy(QEvent::KeyPress, key, static_cast<QKeyEvent *>(event)->modifiers());
            QCoreApplication::sendEvent(found, &copy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form1Find::choose(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The proxy row is not the playlist row: match 0 may be playlist row 7, and chosen must carry
    // 7.
    const QModelIndex source = filter->mapToSource(index);
    if (source.isValid())
        emit chosen(source.row());
}

QString Form1Find::folded(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t code = c.unicode();
        // For example, U+FF21 (full-width A) minus 0xFEE0 is 0x41, 'A', which toCaseFolded then
        // turns into 'a'.
        if (code >= 0xFF01 && code <= 0xFF5E)
            c = QChar(char16_t(code - 0xFEE0)); // full-width ASCII
        else if (code == 0x3000)
            c = u' '; // the ideographic space
    }
    return out.toCaseFolded();
}

bool Form1Find::matches(const PlaylistModel &model, int row, const QString &needle)
{
    if (needle.isEmpty())
        return true;
    const QModelIndex index = model.index(row);
    // Every string is folded again on each call, so one refilter folds every entry's texts.
    if (folded(model.entry(row)).contains(needle))
        return true;
    // An empty tag is skipped, so folding and searching it costs nothing.
    for (const int role : {PlaylistModel::TitleRole, PlaylistModel::ArtistRole, PlaylistModel::AlbumRole}) {
        const QString text = index.data(role).toString();
        if (!text.isEmpty() && folded(text).contains(needle))
            return true;
    }
    return false;
}

void Form1Find::Filter::setNeedle(const QString &text)
{
    const QString wanted = folded(text);
    // Typing "A" after "a" folds to the same needle, so the full pass through invalidateFilter is
    // skipped.
    if (wanted == needle)
        return;
    needle = wanted;
    invalidateFilter();
}

bool Form1Find::Filter::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    // Only top-level rows are matched.
    if (parent.isValid())
        return false;
    return matches(*static_cast<const PlaylistModel *>(sourceModel()), row, needle);
}
