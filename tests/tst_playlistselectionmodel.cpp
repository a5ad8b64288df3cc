// The list's selection model must end every command exactly where Qt's own would.
#include "playlistselectionmodel.h"

#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

namespace {

using Sel = QItemSelectionModel;
// One command: first row, last row, flags.
using Steps = QList<QList<int>>;

// Each step is {first row, last row, flags}; a negative first row sends an empty selection, so the
// flags act alone, e.g. {-1, -1, Clear} only clears.
void run(QItemSelectionModel &selection, const Steps &steps)
{
    const QAbstractItemModel *model = selection.model();
    for (const QList<int> &step : steps) {
        QItemSelection items;
        if (step.at(0) >= 0)
            items.select(model->index(step.at(0), 0), model->index(step.at(1), 0));
        selection.select(items, Sel::SelectionFlags(step.at(2)));
    }
}

// The rows are sorted because the two models may list the same selected indexes in different
// orders; only the set of rows is compared.
QList<int> selectedRows(const QItemSelectionModel &selection)
{
    QList<int> rows;
    for (const QModelIndex &index : selection.selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class TestPlaylistSelectionModel : public QObject
{
    Q_OBJECT
private slots:
    void endsAsQtWould_data();
    void endsAsQtWould();
};

void TestPlaylistSelectionModel::endsAsQtWould_data()
{
    QTest::addColumn<Steps>("steps");

    // Rows 0, 2, …, 18 are each selected as their own one-row range, which gives ten separate
    // ranges for the later commands to replace or merge.
    Steps everyOther;
    for (int row = 0; row < 20; row += 2)
        everyOther.append({row, row, int(Sel::Select)});
    const int clearSelect = int(Sel::ClearAndSelect);

    QTest::addRow("click replaces a scattered selection") << everyOther + Steps{{5, 5, clearSelect}};
    QTest::addRow("Ctrl+A over a scattered selection") << everyOther + Steps{{0, 19, clearSelect}};
    // The first step marks 3–8 as the current range; SelectCurrent then replaces that range with
    // 3–12 instead of adding to it.
    QTest::addRow("Shift+click, then Shift+click further")
        << everyOther + Steps{{3, 8, clearSelect | Sel::Current}, {3, 12, int(Sel::SelectCurrent)}};
    QTest::addRow("Shift+click, then Shift+click back")
        << everyOther + Steps{{3, 8, clearSelect | Sel::Current}, {1, 3, int(Sel::SelectCurrent)}};
    QTest::addRow("toggle after clearing") << everyOther + Steps{{2, 6, int(Sel::Clear | Sel::Toggle)}};
    QTest::addRow("deselect after clearing") << everyOther + Steps{{1, 3, int(Sel::Clear | Sel::Deselect)}};
    QTest::addRow("Ctrl+click toggles after Ctrl+A")
        << Steps{{0, 19, clearSelect}, {4, 4, int(Sel::Toggle)}, {9, 9, int(Sel::Toggle)}, {7, 7, clearSelect}};
    QTest::addRow("clear alone") << everyOther + Steps{{-1, -1, int(Sel::Clear)}};
    QTest::addRow("nothing selected before") << Steps{{3, 4, clearSelect}};
}

void TestPlaylistSelectionModel::endsAsQtWould()
{
    QFETCH(Steps, steps);
    QStringList entries;
    for (int i = 0; i < 20; ++i)
        entries.append(QString::number(i));
    QStringListModel model(entries);

    // Both selection models watch the same string model and get the same steps, so Qt's model
    // serves as the expected result.
    QItemSelectionModel qt(&model);
    PlaylistSelectionModel ours(&model);
    QSignalSpy changes(&ours, &QItemSelectionModel::selectionChanged);
    run(qt, steps);
    run(ours, steps);

    QCOMPARE(selectedRows(ours), selectedRows(qt));
    QCOMPARE(ours.hasSelection(), qt.hasSelection());
    // Every case changes the selection at least once, so ours must have emitted selectionChanged
    // at some point.
    QCOMPARE(changes.count() > 0, true);
}

QTEST_GUILESS_MAIN(TestPlaylistSelectionModel)
#include "tst_playlistselectionmodel.moc"
