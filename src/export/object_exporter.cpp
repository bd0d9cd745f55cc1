/*
 * Drives an export: Export validates, opens the file or clears the clipboard edit, writes the
 * format's header, then for each record calls FormatRecord and EmitLine, and finally writes the
 * footer and closes the file. The format decides the lines: XML and HTML records emit their
 * opening and cell lines themselves and leave the closing tag in Line, which Export then emits,
 * while delimited records build a single Line joined with Delimiter. Subclasses supply the records
 * through BeginRecords, AtEnd, NextRecord, Labels and RecordValues. Failures go through FailWith,
 * which wraps the current or given reason into the failing step's message.
 */
#include "export/object_exporter.h"

#include "export/export_text.h"

namespace tessaly {

TObjectExporter::TObjectExporter(TExportFormat format) : m_format(format) {}

bool TObjectExporter::FailWith(const QString& format)
{
    // Reuses the error the failing step already set as the reason, so the step's message wraps it.
    return FailWith(format, ErrorMessage());
}

bool TObjectExporter::FailWith(const QString& format, const QString& reason)
{
    SetError(ErrorCode::Failure, FormatMessage(format, {reason}));
    return false;
}

bool TObjectExporter::EmitLine()
{
    // Clipboard mode cannot fail here; lines collect in RichEdit until Export copies them all.
    if (ToClipboard) {
        RichEdit->AppendLine(Line);
        return true;
    }
    if (WriteLine())
        return true;
    // The reason is read before SetError replaces it.
    const QString reason = ErrorMessage();
    SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot export the value. %s"), {reason}));
    return false;
}

bool TObjectExporter::EmitLine(const QString& line)
{
    Line = line;
    return EmitLine();
}

void TObjectExporter::SetProgressMax(int records)
{
    if (ProgressBar)
        ProgressBar->SetMaximum(records);
}

void TObjectExporter::StepProgress()
{
    if (ProgressBar)
        ProgressBar->Step();
}

bool TObjectExporter::ValidateRecordsetName(const QString& failureFormat)
{
    // Only XML needs a recordset name; other formats accept whatever it holds.
    if (m_format != TExportFormat::Xml)
        return true;
    if (RecordsetName.trimmed().isEmpty())
        return FailWith(failureFormat, QStringLiteral("XML recordset name is blank"));
    if (!IsXmlElementName(RecordsetName))
        return FailWith(failureFormat, QStringLiteral("XML recordset name is not a valid element name"));
    return true;
}

bool TObjectExporter::WriteXmlHeader()
{
    m_xmlNames.clear();
    const QStringList labels = Labels(false);
    for (int i = 0; i < labels.size(); ++i)
        m_xmlNames << XmlElementName(labels[i], i + 1);
    if (EmitLine(QStringLiteral("<?xml version=\"1.0\"?>")) && EmitLine(u'<' + RecordsetName + u'>'))
        return true;
    return FailWith(QStringLiteral("Cannot save XML file header. %s"));
}

bool TObjectExporter::WriteHtmlHeader()
{
    static const char* const frame[] = {"<HTML>", "<HEAD>", "<META CHARSET=\"utf-8\">", "<TITLE>Tessaly Table</TITLE>",
                                        "</HEAD>", "<BODY>", "<TABLE BORDER=1>", "<TR ALIGN=LEFT>"};
    for (const char* line : frame)
        if (!EmitLine(QString::fromLatin1(line)))
            return FailWith(QStringLiteral("Cannot save HTML file header. %s"));
    for (const QString& label : Labels(true))
        if (!EmitLine(QStringLiteral("\t<TD>") + EscapeHtml(label) + QStringLiteral("</TD>")))
            return FailWith(IsGridSource() ? QStringLiteral("Cannot save HTML file header. %s")
                                           : QStringLiteral("Cannot save HTML file header: %s"));
    if (!EmitLine(QStringLiteral("</TR>")))
        return FailWith(QStringLiteral("Cannot save HTML file header. %s"));
    return true;
}

bool TObjectExporter::WriteHeader()
{
    switch (m_format) {
    case TExportFormat::Xml: return WriteXmlHeader();
    case TExportFormat::Html: return WriteHtmlHeader();
    case TExportFormat::Delimited: break;
    }
    // Delimited output writes a header line only when the source asks for one.
    if (!HasHeaderLine())
        return true;
    if (EmitLine(Labels(true).join(Delimiter)))
        return true;
    return FailWith(IsGridSource() ? QStringLiteral("Cannot get table header: %s") : QStringLiteral("Cannot save fields header: %s"));
}

bool TObjectExporter::WriteFooter()
{
    switch (m_format) {
    case TExportFormat::Xml:
        if (EmitLine(QStringLiteral("</") + RecordsetName + u'>'))
            return true;
        return FailWith(QStringLiteral("Cannot save XML file footer. %s"));
    case TExportFormat::Html:
        for (const char* line : {"</TABLE>", "</BODY>", "</HTML>"})
            if (!EmitLine(QString::fromLatin1(line)))
                return FailWith(QStringLiteral("Cannot save HTML file footer. %s"));
        return true;
    case TExportFormat::Delimited: break;
    }
    return true;
}

bool TObjectExporter::FormatRecord()
{
    const bool got = RecordValues(m_values);
    switch (m_format) {
    case TExportFormat::Xml: {
        if (!got || !EmitLine(QStringLiteral("<record>")))
            return FailWith(QStringLiteral("Cannot get XML record. %s"));
        for (int i = 0; i < m_values.size(); ++i) {
            // value(i) yields an empty name when a record has more values than there were labels.
            const QString& name = m_xmlNames.value(i);
            if (!EmitLine(QStringLiteral("\t<%1>%2</%1>").arg(name, EscapeXml(m_values[i]))))
                return FailWith(QStringLiteral("Cannot get XML record. %s"));
        }
        // The closing tag is left in Line rather than emitted, because Export's loop emits Line
        // after each FormatRecord.
        Line = QStringLiteral("</record>");
        return true;
    }
    case TExportFormat::Html: {
        if (!got || !EmitLine(QStringLiteral("<TR ALIGN=LEFT>")))
            return FailWith(QStringLiteral("Cannot get HTML table record: %s"));
        for (const QString& value : std::as_const(m_values))
            if (!EmitLine(QStringLiteral("\t<TD>") + EscapeHtml(value) + QStringLiteral("</TD>")))
                return FailWith(QStringLiteral("Cannot get HTML table record: %s"));
        Line = QStringLiteral("</TR>");
        return true;
    }
    case TExportFormat::Delimited: break;
    }
    // For delimited text a failed RecordValues is checked only here, after the XML and HTML cases
    // have returned.
    if (!got)
        return FailWith(IsGridSource() ? QStringLiteral("Cannot get table record: %s") : QStringLiteral("Cannot get dataset record. %s"));
    QString line;
    for (int i = 0; i < m_values.size(); ++i) {
        if (i > 0)
            line += Delimiter;
        // Each value goes through the subclass's DelimitedText before joining: with Delimiter ','
        // and converted values a and b the line is 'a,b'.
        line += DelimitedText(m_values[i]);
    }
    Line = line;
    return true;
}

bool TObjectExporter::Export()
{
    Count = 0;
    Cancelled = false;
    // A validation failure stops before the file is opened or the clipboard cleared.
    if (!Validate()) {
        const QString reason = ReasonWithoutStop(ErrorMessage());
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot export source object. %s."), {reason}));
        return false;
    }
    if (ToClipboard)
        RichEdit->Clear();
    else if (!OpenForWriting())
        return false;

    // The two %s take the file name and the reason; grid and data-set sources differ only in
    // punctuation.
    const QString loopFailure = IsGridSource() ? QStringLiteral("Cannot save file: %s\r\n%s") : QStringLiteral("Cannot save file. %s\r\n%s");
    bool ok = WriteHeader();
    bool begun = false;
    if (ok) {
        try {
            // Set before BeginRecords so that EndRecords still runs if BeginRecords throws.
            begun = true;
            SetProgressMax(BeginRecords());
            while (!AtEnd()) {
                if (!FormatRecord() || !EmitLine()) {
                    SetError(ErrorCode::Failure, FormatMessage(loopFailure, {FileName(), ErrorMessage()}));
                    ok = false;
                    break;
                }
                ++Count;
                StepProgress();
                if (Pump)
                    Pump->ProcessMessages();
                // Cancel is checked after the record has been written and counted; a cancelled
                // export still gets its footer, since ok stays true.
                if (Cancelled)
                    break;
                NextRecord();
            }
            // a failed record leaves the file without its footer: it is not mistaken for a whole one
            if (ok) {
                if (ToClipboard)
                    RichEdit->CopyAll();
                else
                    ok = WriteFooter();
            }
        } catch (...) {
            SetError(ErrorCode::Failure, FormatMessage(loopFailure, {FileName(), CurrentExceptionMessage()}));
            ok = false;
        }
    }
    if (IsOpen()) {
        // the lines reach the file only when it is closed: a close failure fails the export
        const TZanError earlier = [this] { TZanError e; e.Code = Error().Code; e.Message = Error().Message; return e; }();
        if (!Close()) {
            // If the export had succeeded, Close's own error becomes the reported one; otherwise
            // that error is shown now and the earlier one restored, so the caller sees the first
            // failure.
            if (ok)
                ok = false;
            else {
                Error().Show();
                SetError(earlier.Code, earlier.Message);
            }
        }
    }
    // EndRecords pairs with BeginRecords and runs only when the header was written and the loop
    // was entered.
    if (begun)
        EndRecords();
    return ok;
}

} // namespace tessaly
