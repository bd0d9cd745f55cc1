#pragma once

#include <atomic>
#include <QStringList>

#include "export/export_hooks.h"
#include "foundation/zan_text_file.h"

namespace tessaly {

// The written form of an export.
enum class TExportFormat { Delimited, Xml, Html };

// Writes the records of a source, one line at a time, as delimited text, XML or HTML, to a file or
// (delimited text) to the clipboard. A descendant supplies the source: its labels, its records and
// the text of their values; the format decides the lines.
class TObjectExporter : public TZanTextFile {
public:
    explicit TObjectExporter(TExportFormat format);
    QString ClassName() const override { return QStringLiteral("TObjectExporter"); }

    // Set from outside (the progress window's Cancel) to stop after the record in hand.
    std::atomic<bool> Cancelled{false};
    TExportProgress* ProgressBar = nullptr; // not owned
    TExportClipboard* RichEdit = nullptr;   // not owned; receives the lines in clipboard mode
    TMessagePump* Pump = nullptr;            // not owned
    int Count = 0;                           // records written by the last run
    QString Delimiter;
    bool WithHeader = false;                 // delimited data sets: a line of field labels first
    bool ToClipboard = false;
    QString RecordsetName;                   // XML: the name of the outer element

    TExportFormat Format() const { return m_format; }

    virtual bool WriteHeader();
    virtual bool WriteFooter();
    // Builds `Line` for the current record, writing any extra lines itself.
    virtual bool FormatRecord();
    virtual bool Export();

protected:
    // Clipboard mode: a new line of the clipboard text; otherwise the line written to the file.
    bool EmitLine();
    bool EmitLine(const QString& line);
    void SetProgressMax(int records);
    void StepProgress();

    // --- the source ---
    virtual bool IsGridSource() const = 0;
    virtual bool HasHeaderLine() const = 0;
    // Positions on the first record and returns how many there are.
    virtual int BeginRecords() = 0;
    virtual bool AtEnd() const = 0;
    virtual void NextRecord() = 0;
    virtual void EndRecords() {}
    // The titles of the written columns: display labels, trimmed when asked (data sets), or the
    // cells of the title row (grids).
    virtual QStringList Labels(bool trimmed) const = 0;
    // The raw texts of the current record's written columns; false with the reason in Error().
    virtual bool RecordValues(QStringList& values) = 0;
    // A value as delimited text writes it.
    virtual QString DelimitedText(const QString& raw) const = 0;
    // Whether the recordset name is needed and valid; the failure text names the source.
    bool ValidateRecordsetName(const QString& failureFormat);

private:
    bool WriteXmlHeader();
    bool WriteHtmlHeader();
    bool FailWith(const QString& format);
    bool FailWith(const QString& format, const QString& reason);

    TExportFormat m_format;
    QStringList m_values;
    QStringList m_xmlNames;
};

} // namespace tessaly
