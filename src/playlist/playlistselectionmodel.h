// The selection of the list `l`: Qt's own, made to stay quick when a large, scattered
// selection gives way to another one (a click, Ctrl+A, Shift+click).
#pragma once

#include <QItemSelectionModel>

class PlaylistSelectionModel : public QItemSelectionModel
{
    Q_OBJECT
public:
    using QItemSelectionModel::QItemSelectionModel;

    using QItemSelectionModel::select;
    void select(const QItemSelection &items, QItemSelectionModel::SelectionFlags command) override;
};
