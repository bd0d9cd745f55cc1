#pragma once

#include <QAbstractItemModel>

#include "export/string_grid_exporter.h"

namespace tessaly {

// A table model read as a string grid: column 0 holds the row numbers, row 0 the column titles,
// and the cells are the texts the model shows.
class TModelGridSource : public TStringGridSource {
public:
    explicit TModelGridSource(const QAbstractItemModel* model) : m_model(model) {}
    int ColCount() const override { return m_model->columnCount() + 1; }
    int RowCount() const override { return m_model->rowCount() + 1; }
    QString Cell(int col, int row) const override
    {
        if (row == 0)
            return col == 0 ? QString() : m_model->headerData(col - 1, Qt::Horizontal).toString();
        if (col == 0)
            return QString::number(row);
        return m_model->data(m_model->index(row - 1, col - 1)).toString();
    }

private:
    const QAbstractItemModel* m_model;
};

} // namespace tessaly
