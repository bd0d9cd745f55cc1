/*
 * Feeds a string grid to the object exporter as a stream of records. BeginRecords sets the row
 * cursor to 1 and reports how many data rows there are. AtEnd and NextRecord move the cursor, and
 * RecordValues and Labels read cells from column 1 onward through RowCells. The record methods use
 * the grid without a null check, so the grid has to be set before a run, and Validate reports a
 * missing one.
 */
#include "export/string_grid_exporter.h"

namespace tessaly {

TStringGridExporter::TStringGridExporter() : TStringGridExporter(TExportFormat::Delimited) {}

TStringGridExporter::TStringGridExporter(TExportFormat format) : TObjectExporter(format) {}

void TStringGridExporter::SetSource(const TStringGridSource* grid)
{
    // While the exporter is open the call does nothing, so the grid stays the one the run started
    // with.
    if (!IsOpen())
        m_grid = grid;
}

bool TStringGridExporter::Validate()
{
    Error().Clear();
    QString reason;
    // The checks run in order and only the first failing reason is reported; clipboard export
    // needs a RichEdit and the delimited format.
    if (!m_grid)
        reason = QStringLiteral("grid = nil");
    else if (ToClipboard && !RichEdit)
        reason = QStringLiteral("unassigned RichEdit");
    else if (ToClipboard && Format() != TExportFormat::Delimited)
        reason = QStringLiteral("only delimited text goes to the clipboard");
    if (reason.isEmpty())
        return true;
    SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot export recordset. %s"), {reason}));
    return false;
}

int TStringGridExporter::BeginRecords()
{
    CurrentRow = 1;
    // The title row is not counted: a grid of 5 rows gives 4 records, and an empty grid gives 0
    // rather than -1.
    return std::max(0, m_grid->RowCount() - 1);
}

bool TStringGridExporter::AtEnd() const
{
    return CurrentRow >= m_grid->RowCount();
}

QStringList TStringGridExporter::RowCells(int row) const
{
    QStringList cells;
    // Starts at column 1 to skip the fixed row-number column, so a grid with ColCount 1 yields an
    // empty list.
    for (int col = 1; col < m_grid->ColCount(); ++col)
        cells << m_grid->Cell(col, row);
    return cells;
}

QStringList TStringGridExporter::Labels(bool) const
{
    // Row 0 holds the titles, and the trimmed flag is not used.
    return RowCells(0);
}

bool TStringGridExporter::RecordValues(QStringList& values)
{
    values = RowCells(CurrentRow);
    return true;
}

TXmlStringGrid::TXmlStringGrid() : TStringGridExporter(TExportFormat::Xml) {}

bool TXmlStringGrid::Validate()
{
    // The recordset-name check runs only after the base checks pass, and only its message is set
    // when it fails.
    return TStringGridExporter::Validate() && ValidateRecordsetName(QStringLiteral("Cannot export recordset. %s"));
}

THtmlStringGrid::THtmlStringGrid() : TStringGridExporter(TExportFormat::Html) {}

} // namespace tessaly
