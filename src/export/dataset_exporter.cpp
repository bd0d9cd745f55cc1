/*
 * Adapts a recordset to the record-by-record calls of TObjectExporter. BeginRecords picks the
 * fields to write and rewinds the recordset. AtEnd and NextRecord walk it, Labels and RecordValues
 * give the header and one line's values, and EndRecords rewinds again. RecordValues reads only the
 * fields that BeginRecords stored in m_written, so BeginRecords must run first; Labels applies the
 * same kind test by itself. The XML and HTML subclasses only pass their format to the base, and
 * XML adds a check of the recordset name.
 */
#include "export/dataset_exporter.h"

#include "export/export_text.h"

namespace tessaly {

TDataSetExporter::TDataSetExporter() : TDataSetExporter(TExportFormat::Delimited) {}

TDataSetExporter::TDataSetExporter(TExportFormat format) : TObjectExporter(format)
{
    // The default delimiter is a comma. Only the delimited format gets a header line by default;
    // HTML and XML start with WithHeader false.
    Delimiter = QStringLiteral(",");
    WithHeader = format == TExportFormat::Delimited;
    ToClipboard = false;
}

void TDataSetExporter::SetSource(ado::Recordset* dataset)
{
    // A call made while IsOpen() is true is ignored, so the recordset cannot be swapped under a
    // running export.
    if (!IsOpen())
        m_dataset = dataset;
}

bool TDataSetExporter::Validate()
{
    Error().Clear();
    QString reason;
    // The checks run in this order and the first one that fails gives the reason: no recordset, a
    // closed recordset, clipboard without a RichEdit, clipboard with a format other than
    // delimited, or a file target with a blank name.
    if (!m_dataset)
        reason = QStringLiteral("dataset = nil");
    else if (!m_dataset->Active())
        reason = QStringLiteral("dataset is closed");
    else if (ToClipboard && !RichEdit)
        reason = QStringLiteral("unassigned RichEdit");
    else if (ToClipboard && Format() != TExportFormat::Delimited)
        reason = QStringLiteral("only delimited text goes to the clipboard");
    else if (!ToClipboard && FileName().isEmpty())
        reason = QStringLiteral("output file name is blank");
    if (reason.isEmpty())
        return true;
    SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot export dataset: %s"), {reason}));
    return false;
}

int TDataSetExporter::BeginRecords()
{
    m_written.clear();
    const QList<ado::Field>& fields = m_dataset->Fields();
    for (int i = 0; i < fields.size(); ++i)
        if (ExportedFieldOf(fields[i].Kind) != TExportedField::Left)
            m_written << i;
    // Rewinds so that the walk starts at the first record, whichever record was current; the value
    // returned is the recordset's RecordCount.
    m_dataset->First();
    return m_dataset->RecordCount();
}

bool TDataSetExporter::AtEnd() const
{
    return m_dataset->Eof();
}

void TDataSetExporter::NextRecord()
{
    m_dataset->Next();
}

void TDataSetExporter::EndRecords()
{
    // Leaves the recordset on its first record once the walk is over.
    m_dataset->First();
}

QStringList TDataSetExporter::Labels(bool trimmed) const
{
    QStringList labels;
    const QList<ado::Field>& fields = m_dataset->Fields();
    for (int i = 0; i < fields.size(); ++i)
        if (ExportedFieldOf(fields[i].Kind) != TExportedField::Left)
            labels << (trimmed ? fields[i].FieldName.trimmed() : fields[i].FieldName);
    return labels;
}

bool TDataSetExporter::RecordValues(QStringList& values)
{
    values.clear();
    const QList<ado::Field>& fields = m_dataset->Fields();
    try {
        // the current record decoded once, not field by field
        const bool browsing = m_dataset->GetState() == ado::Recordset::State::Browse;
        // In Browse state the whole row is read once from Rows() at RecNo() - 1, since RecNo
        // counts from 1 (RecNo 3 reads row 2). In any other state, each value comes from
        // FieldValue(i) instead.
        const QList<QVariant> record = browsing ? m_dataset->Rows()->row(m_dataset->RecNo() - 1) : QList<QVariant>();
        for (int i : std::as_const(m_written)) {
            const ado::Field& field = fields[i];
            // Memo and Blob kinds write their placeholder text and never their value; i indexes
            // both the field list and the row.
            values << (ExportedFieldOf(field.Kind) == TExportedField::Placeholder
                           ? PlaceholderText(field.Kind)
                           : ExportValueText(browsing ? record.value(i) : m_dataset->FieldValue(i)));
        }
    } catch (...) {
        // Any exception ends this record: the error is set and shown here, values may hold only
        // part of the line, and false is returned.
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot get dataset field value. %s"), {CurrentExceptionMessage()}));
        Error().Show();
        return false;
    }
    return true;
}

QString TDataSetExporter::DelimitedText(const QString& raw) const
{
    // Delimited output only replaces the five entity characters. A value holding the delimiter or
    // a line break is not quoted.
    return EscapeEntities(raw);
}

TXmlDataSet::TXmlDataSet() : TDataSetExporter(TExportFormat::Xml) {}

bool TXmlDataSet::Validate()
{
    // The recordset name is checked only once the common checks have passed.
    return TDataSetExporter::Validate() && ValidateRecordsetName(QStringLiteral("Cannot export dataset. %s"));
}

THtmlDataSet::THtmlDataSet() : TDataSetExporter(TExportFormat::Html) {}

} // namespace tessaly
