#pragma once

#include <QList>
#include <QStringList>

#include "foundation/zan_object.h"

class QTableView;

namespace tessaly {

// A grid's columns as the user arranged them (order, visibility, width), kept across reloads of
// its data. A column is known by its field name, so a column the table gained or lost meanwhile
// is left alone, and only as many columns as were captured are set.
class TDBGridColumnsLayout : public TZanObject {
public:
    explicit TDBGridColumnsLayout(QTableView* grid);
    QString ClassName() const override { return QStringLiteral("TDBGridColumnsLayout"); }
    void Clear() override;

    void Capture();
    void Restore();

    QStringList FieldNames;
    QList<int> Visible;
    QStringList Captions;
    QList<int> Widths;
    bool CapturedInactive = true;

private:
    QTableView* m_grid;
};

} // namespace tessaly
