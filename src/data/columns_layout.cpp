/*
 * Captures a table view's columns in visual order as parallel lists (header text as field name and
 * caption, shown flag, width) and reapplies them after the model is reset. Capture runs once in
 * the constructor and again before each reload. Restore first reorders the columns by matching
 * header text, then sets visibility and width by visual position.
 */
#include "data/columns_layout.h"

#include <QHeaderView>
#include <QTableView>

namespace tessaly {

TDBGridColumnsLayout::TDBGridColumnsLayout(QTableView* grid)
    : m_grid(grid)
{
    Capture();
}

void TDBGridColumnsLayout::Clear()
{
    TZanObject::Clear();
    FieldNames.clear();
    Visible.clear();
    Captions.clear();
    Widths.clear();
    CapturedInactive = true;
}

void TDBGridColumnsLayout::Capture()
{
    Clear();
    QAbstractItemModel* model = m_grid->model();
    // With no model or no columns the capture is marked inactive, and Restore then gives every
    // column a default width of 100.
    CapturedInactive = !model || model->columnCount() == 0;
    if (CapturedInactive)
        return;
    QHeaderView* header = m_grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString name = model->headerData(logical, Qt::Horizontal).toString();
        FieldNames << name;
        Visible << (header->isSectionHidden(logical) ? 0 : 1);
        Captions << name;
        Widths << header->sectionSize(logical);
    }
}

void TDBGridColumnsLayout::Restore()
{
    QAbstractItemModel* model = m_grid->model();
    if (!model)
        return;
    QHeaderView* header = m_grid->horizontalHeader();
    if (CapturedInactive) {
        for (int i = 0; i < header->count(); ++i)
            header->resizeSection(i, 100);
        return;
    }
    // Each captured name moves its column to visual position i. For example, captured [Name, Id]
    // against columns Id, Name, Extra puts Name first and Id second, with Extra after them.
    for (int i = 0; i < FieldNames.size() && i < header->count(); ++i)
        for (int logical = 0; logical < model->columnCount(); ++logical)
            if (model->headerData(logical, Qt::Horizontal).toString().compare(FieldNames[i], Qt::CaseInsensitive) == 0) {
                header->moveSection(header->visualIndex(logical), i);
                break;
            }
    const int count = std::min<int>(int(Widths.size()), header->count());
    for (int k = 0; k < count; ++k) {
        const int logical = header->logicalIndex(k);
        // Visible holds 1 for shown and 0 for hidden; an entry missing from the list reads as 0
        // and hides the column.
        header->setSectionHidden(logical, Visible.value(k) != 1);
        header->resizeSection(logical, Widths.value(k));
    }
}

} // namespace tessaly
