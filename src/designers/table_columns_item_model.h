#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "designers/table_design_model.h"

namespace tessaly {

// The table designer's grid over its design model: one row per column, the cells the model lets
// edit are editable, the check-box cells are checkable.
class TableColumnsItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableColumnsItemModel(TableDesignModel& design, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    TableDesignModel& Design() const { return m_design; }
    // After the design changed as a whole (loaded, saved, a column added or deleted).
    void Reset();
    void RowChanged(int row);

    static QString HeaderText(TableGridColumn column);
    static bool IsCheckColumn(TableGridColumn column);

signals:
    void Edited();

private:
    TableDesignModel& m_design;
};

// Editors of the grid's cells: the drop-down of data types, spin boxes held within the model's
// range, and a line edit for names and defaults.
class TableColumnsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TableColumnsDelegate(TableDesignModel& design, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TableDesignModel& m_design;
};

} // namespace tessaly
