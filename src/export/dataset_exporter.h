#pragma once

#include <QList>

#include "export/object_exporter.h"
#include "platform/ado/recordset.h"

namespace tessaly {

// Exports the records of a recordset, read one at a time from the recordset itself (never from a
// view over it). Memo and image fields are written as "(MEMO)" and "(BLOB)"; binary, variant and
// unknown fields are left out of every line; every value goes through the entity table. Delimited
// text is written unquoted: a value holding the delimiter or a line break is written as it is.
class TDataSetExporter : public TObjectExporter {
public:
    TDataSetExporter();
    QString ClassName() const override { return QStringLiteral("TDataSetExporter"); }

    void SetSource(ado::Recordset* dataset);
    ado::Recordset* DataSet() const { return m_dataset; }
    bool Validate() override;

protected:
    explicit TDataSetExporter(TExportFormat format);
    bool IsGridSource() const override { return false; }
    bool HasHeaderLine() const override { return WithHeader; }
    int BeginRecords() override;
    bool AtEnd() const override;
    void NextRecord() override;
    void EndRecords() override;
    QStringList Labels(bool trimmed) const override;
    bool RecordValues(QStringList& values) override;
    QString DelimitedText(const QString& raw) const override;

private:
    ado::Recordset* m_dataset = nullptr;
    QList<int> m_written; // the recordset's fields that are written, in order
};

class TXmlDataSet : public TDataSetExporter {
public:
    TXmlDataSet();
    QString ClassName() const override { return QStringLiteral("TXmlDataSet"); }
    bool Validate() override;
};

class THtmlDataSet : public TDataSetExporter {
public:
    THtmlDataSet();
    QString ClassName() const override { return QStringLiteral("THtmlDataSet"); }
};

} // namespace tessaly
