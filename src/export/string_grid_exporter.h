#pragma once

#include "export/object_exporter.h"

namespace tessaly {

// A string grid as an exporter reads it: column 0 is the fixed row-number column and row 0 holds
// the column titles; neither is ever data.
class TStringGridSource {
public:
    virtual ~TStringGridSource() = default;
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    virtual QString Cell(int col, int row) const = 0;
};

// Exports the rows 1 to RowCount − 1 of a string grid, columns 1 to ColCount − 1, cells as they
// are in delimited text (escaped for XML and HTML); the title row is always the header.
class TStringGridExporter : public TObjectExporter {
public:
    TStringGridExporter();
    QString ClassName() const override { return QStringLiteral("TStringGridExporter"); }

    void SetSource(const TStringGridSource* grid);
    const TStringGridSource* Grid() const { return m_grid; }
    int CurrentRow = 0;
    // Accepts everything a run can survive: file problems surface when the file is opened.
    bool Validate() override;

protected:
    explicit TStringGridExporter(TExportFormat format);
    bool IsGridSource() const override { return true; }
    bool HasHeaderLine() const override { return true; }
    int BeginRecords() override;
    bool AtEnd() const override;
    void NextRecord() override { ++CurrentRow; }
    QStringList Labels(bool trimmed) const override;
    bool RecordValues(QStringList& values) override;
    QString DelimitedText(const QString& raw) const override { return raw; }
    QStringList RowCells(int row) const;

private:
    const TStringGridSource* m_grid = nullptr;
};

class TXmlStringGrid : public TStringGridExporter {
public:
    TXmlStringGrid();
    QString ClassName() const override { return QStringLiteral("TXmlStringGrid"); }
    bool Validate() override;
};

class THtmlStringGrid : public TStringGridExporter {
public:
    THtmlStringGrid();
    QString ClassName() const override { return QStringLiteral("THtmlStringGrid"); }
};

} // namespace tessaly
