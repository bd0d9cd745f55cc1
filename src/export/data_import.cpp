/*
 * Copies a delimited data file into a table in committed batches. Run(TSQLServer&) resolves the
 * table and its database, then calls Run(Session&), which wraps Import, logs a summary and turns a
 * failure into the error. Import checks the parameters, opens the reader and the log and error
 * files, and reads the table's shape. It then skips to First Row and builds each batch from rows
 * that convert, rejecting the others. Each batch is sent with bulkInsert, either from cached
 * values or by re-reading the file through BatchRows. m_rejected counts rejections across batches,
 * and Log writes only while m_log is open.
 */
#include "export/data_import.h"

#include <vector>
#include <QSet>

#include "export/data_file_reader.h"
#include "export/import_value.h"
#include "platform/dmo/quoting.h"
#include "platform/dmo/sql_server.h"
#include "platform/sql/collected_result.h"
#include "platform/sql/types.h"
#include "server/sql_server.h"

namespace tessaly {

namespace {

// A batch's rows are kept from the first reading while they stay small; a larger batch is read
// from the file a second time instead, so that memory never grows with the batch size.
constexpr qsizetype CachedBytesLimit = 32 * 1024 * 1024;

// The columns of the target and how a row of the file maps onto them.
struct TargetShape {
    QList<sql::ColumnInfo> columns;
    // Indexes into columns, in column order; their count is how many values Convert produces for a
    // row.
    QList<int> supplied; // columns the server does not generate (identity, timestamp)
    bool hasIdentity = false;

    // The values of a row's fields for the supplied columns; false with the reason.
    bool Convert(const TDataFileReader& reader, const TDataFileReader::Row& row, QList<QVariant>& values, QString& reason) const
    {
        values.clear();
        if (row.tooLong) {
            reason = QStringLiteral("the row is longer than %1 bytes").arg(TDataFileReader::MaxRowBytes);
            return false;
        }
        const QStringList fields = reader.Fields(row.bytes);
        // A row may carry every column, in which case the generated ones are ignored, or only the
        // supplied ones. For example, with columns id (identity), name and age: 3 fields map
        // fields[1] and fields[2]; 2 fields map fields[0] and fields[1].
        const bool everyColumn = fields.size() == columns.size();
        if (!everyColumn && fields.size() != supplied.size()) {
            reason = QStringLiteral("the row has %1 field(s); the table takes %2").arg(fields.size()).arg(columns.size());
            return false;
        }
        values.reserve(supplied.size());
        for (int i = 0; i < supplied.size(); ++i) {
            const int column = supplied[i];
            QVariant value;
            QString why;
            if (!ImportValue(fields[everyColumn ? column : i], columns[column], value, why)) {
                // The field number is 1-based and counted in the row as the file gives it.
                reason = QStringLiteral("field %1: %2").arg((everyColumn ? column : i) + 1).arg(why);
                return false;
            }
            values << value;
        }
        return true;
    }
};

// One batch's rows for the bulk copy: from memory, or read again from the file between two
// positions, skipping the rows rejected the first time.
class BatchRows : public sql::BulkRowSource {
public:
    BatchRows(std::vector<QList<QVariant>>* cached, TDataFileReader* reader, const TargetShape* shape,
              const QSet<qint64>* rejected, qint64 lastRow)
        : m_cached(cached), m_reader(reader), m_shape(shape), m_rejected(rejected), m_lastRow(lastRow)
    {
    }

    // Cached values are moved out, so a cache can be consumed only once. From the file, rows whose
    // numbers were rejected in the first reading are skipped. A row that converted then but fails
    // now sets Changed and ends the batch.
    bool next(QList<QVariant>& row) override
    {
        if (m_cached) {
            if (m_index >= m_cached->size())
                return false;
            row = std::move((*m_cached)[m_index++]);
            return true;
        }
        TDataFileReader::Row line;
        // Stops at the batch's last row number even when the file goes on.
        while (m_reader->Tell().rowsRead < m_lastRow && m_reader->Next(line)) {
            if (m_rejected->contains(line.number))
                continue;
            QString reason;
            if (m_shape->Convert(*m_reader, line, row, reason))
                return true;
            Changed = true; // the file changed under the import
            return false;
        }
        return false;
    }

    bool Changed = false;

private:
    std::vector<QList<QVariant>>* m_cached;
    TDataFileReader* m_reader;
    const TargetShape* m_shape;
    const QSet<qint64>* m_rejected;
    qint64 m_lastRow;
    size_t m_index = 0;
};

// WHERE 1 = 0 returns the column metadata with no rows. One SELECT then probes IsIdentity for
// every column. If that probe fails, flags is empty and no column counts as identity.
bool ReadShape(sql::Session& session, const QString& table, TargetShape& shape, QString& reason)
{
    sql::CollectedResult result;
    session.execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), result);
    if (result.hasErrors() || result.resultSets.isEmpty()) {
        reason = result.hasErrors() ? result.errorText() : QStringLiteral("the table has no columns");
        return false;
    }
    shape.columns = result.resultSets.first().columns;
    QStringList probes;
    for (const sql::ColumnInfo& c : std::as_const(shape.columns))
        probes << QStringLiteral("COLUMNPROPERTY(OBJECT_ID(%1), %2, 'IsIdentity')").arg(dmo::QuoteString(table), dmo::QuoteString(c.name));
    sql::CollectedResult identity;
    session.execute(QStringLiteral("SELECT ") + probes.join(QStringLiteral(", ")), identity);
    const QList<QVariant> flags = identity.hasErrors() ? QList<QVariant>() : identity.resultSets.value(0).rows.value(0);
    for (int c = 0; c < shape.columns.size(); ++c) {
        const bool isIdentity = flags.value(c).toInt() == 1;
        shape.hasIdentity = shape.hasIdentity || isIdentity;
        if (!isIdentity && shape.columns[c].typeId != sql::TypeId::Timestamp)
            shape.supplied << c;
    }
    return true;
}

// A blank name is success with the file left closed; the writers check isOpen before writing.
bool OpenForWriting(QFile& file, const QString& name, const QString& what, QString& reason)
{
    if (name.trimmed().isEmpty())
        return true;
    file.setFileName(name.trimmed());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    reason = QStringLiteral("Cannot open the %1 file '%2': %3").arg(what, name.trimmed(), file.errorString());
    return false;
}

} // namespace

bool TDataImport::Fail(const QString& reason)
{
    // Always returns false, so callers can return its result directly.
    SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot import data. %s."), {ReasonWithoutStop(reason)}));
    return false;
}

void TDataImport::Log(const QString& line)
{
    if (m_log.isOpen())
        m_log.write((line + QStringLiteral("\r\n")).toUtf8());
}

bool TDataImport::Run(TSQLServer& server, TZanBulkCopy& params, IZanBulkCopySink* sink)
{
    Error().Clear();
    params.RowsImported = 0;
    // "owner.name" is looked up by its name and must belong to that owner
    auto table = server.FindTable(params.DatabaseName, params.TableName);
    // For a name such as "dbo.Orders" that is not found whole, the part after the dot is looked
    // up. The table's owner must then match the part before it, ignoring case; on a mismatch the
    // server's error is set, so Fail reports it.
    const qsizetype dot = params.TableName.indexOf(u'.');
    if (!table && dot > 0) {
        table = server.FindTable(params.DatabaseName, params.TableName.mid(dot + 1));
        if (table && table->Owner.compare(params.TableName.left(dot), Qt::CaseInsensitive) != 0) {
            table.reset();
            server.SetError(ErrorCode::Failure, QStringLiteral("Cannot find the table: '%1'").arg(params.TableName));
        }
    }
    if (!table)
        return Fail(server.ErrorMessage());
    try {
        // The connection is switched to the target database before importing; any exception on the
        // way becomes the failure reason.
        dmo::Connection& connection = *server.ServerObject()->connection();
        connection.useDatabase(params.DatabaseName);
        return Run(connection.session(), table->QualifiedName(), params, sink);
    } catch (...) {
        return Fail(CurrentExceptionMessage());
    }
}

bool TDataImport::Run(sql::Session& session, const QString& table, TZanBulkCopy& params, IZanBulkCopySink* sink)
{
    Error().Clear();
    // Rejections are counted per run, against Maximum Errors.
    m_rejected = 0;
    params.RowsImported = 0;
    QString reason;
    bool ok = false;
    try {
        ok = Import(session, table, params, sink, reason);
    } catch (...) {
        reason = CurrentExceptionMessage();
    }
    // The log was opened inside Import and is closed after every run, whether it succeeded or
    // failed.
    if (m_log.isOpen()) {
        Log(ok ? QStringLiteral("%1 row(s) copied, %2 row(s) rejected.").arg(params.RowsImported).arg(m_rejected)
               : QStringLiteral("The import failed after %1 row(s) were copied: %2").arg(params.RowsImported).arg(reason));
        m_log.close();
    }
    return ok || Fail(reason);
}

bool TDataImport::Import(sql::Session& session, const QString& table, TZanBulkCopy& p, IZanBulkCopySink* sink, QString& reason)
{
    // The checks run in order and only the first failing one is reported.
    if (p.DataFilePath.trimmed().isEmpty())
        reason = QStringLiteral("Unassigned data file name");
    else if (p.FirstRow < 1)
        reason = QStringLiteral("First Row must be 1 or more");
    else if (p.LastRow < 0 || (p.LastRow > 0 && p.LastRow < p.FirstRow))
        reason = QStringLiteral("Last Row must be 0 (the end of the file) or not less than First Row");
    else if (p.RowsPerBatch < 1)
        reason = QStringLiteral("Rows Per Batch must be 1 or more");
    else if (p.MaximumErrorsBeforeAbort < 0)
        reason = QStringLiteral("Maximum Errors must not be negative");
    else if (p.DataFileType != TZanBulkCopy::CommaDelimited && p.DataFileType != TZanBulkCopy::TabDelimited)
        reason = QStringLiteral("Unknown data file type %1").arg(p.DataFileType);
    if (!reason.isEmpty())
        return false;

    TDataFileReader reader(p.DataFileType == TZanBulkCopy::TabDelimited ? QLatin1Char('\t') : QLatin1Char(','));
    if (!reader.Open(p.DataFilePath.trimmed(), reason)) {
        reason = QStringLiteral("Cannot open the data file '%1': %2").arg(p.DataFilePath.trimmed(), reason);
        return false;
    }
    // Local, so the error file is closed on every return from Import.
    QFile errors;
    if (!OpenForWriting(m_log, p.LogFilePath, QStringLiteral("log"), reason)
        || !OpenForWriting(errors, p.ErrorFilePath, QStringLiteral("error"), reason))
        return false;

    TargetShape shape;
    if (!ReadShape(session, table, shape, reason))
        return false;
    if (p.IncludeIdentityValues && shape.hasIdentity) {
        reason = QStringLiteral("keeping the data file's identity values is not supported; clear Include Identity Values");
        return false;
    }
    Log(QStringLiteral("Copying '%1' into %2: rows %3 to %4, %5 row(s) a batch, at most %6 error(s).")
            .arg(p.DataFilePath.trimmed(), table)
            .arg(p.FirstRow)
            .arg(p.LastRow == 0 ? QStringLiteral("the end") : QString::number(p.LastRow))
            .arg(p.RowsPerBatch)
            .arg(p.MaximumErrorsBeforeAbort));

    // A Last Row of 0 means no limit.
    const qint64 lastRow = p.LastRow == 0 ? std::numeric_limits<qint64>::max() : p.LastRow;
    TDataFileReader::Row row;
    // Skips by row number, so rejected and too-long rows count too. A First Row of 3 skips rows 1
    // and 2.
    while (reader.Tell().rowsRead < p.FirstRow - 1 && reader.Next(row)) {
    }
    qint64 total = 0;
    int batch = 0;
    bool more = true;
    while (more) {
        // Saved so that an uncached batch can be read again from its first row.
        const TDataFileReader::Position start = reader.Tell();
        std::vector<QList<QVariant>> cached;
        qsizetype cachedBytes = 0;
        bool cacheWhole = true;
        QSet<qint64> rejected;
        qint64 good = 0;
        qint64 lastOfBatch = start.rowsRead;
        // Only rows that convert count toward Rows Per Batch. With 100 a batch and 3 rejected
        // rows, 103 rows are read.
        while (good < p.RowsPerBatch) {
            // Reaching the last row or the end of the file ends the outer loop once this batch is
            // sent.
            if (reader.Tell().rowsRead >= lastRow || !reader.Next(row)) {
                more = false;
                break;
            }
            lastOfBatch = row.number;
            QList<QVariant> values;
            QString why;
            if (!shape.Convert(reader, row, values, why)) {
                ++m_rejected;
                rejected.insert(row.number);
                // A too-long row has no bytes to write, so only its log line records it.
                if (errors.isOpen() && !row.tooLong)
                    errors.write(row.bytes + "\r\n");
                Log(QStringLiteral("Row %1 rejected: %2.").arg(row.number).arg(why));
                // With Maximum Errors 0, the first rejected row stops the import. Batches already
                // committed stay in the table.
                if (m_rejected > p.MaximumErrorsBeforeAbort) {
                    reason = QStringLiteral("%1 row(s) were rejected, more than the %2 allowed; the import stopped at row %3 "
                                            "and the rows of its batch were not sent")
                                 .arg(m_rejected).arg(p.MaximumErrorsBeforeAbort).arg(row.number);
                    return false;
                }
                continue;
            }
            ++good;
            // Once the row count or byte limit is reached, the cache is dropped and its memory
            // freed by the swap. The whole batch is then read from the file again.
            if (cacheWhole) {
                cachedBytes += row.bytes.size();
                if (cached.size() < CachedRows && cachedBytes < CachedBytesLimit) {
                    cached.push_back(std::move(values));
                } else {
                    cacheWhole = false;
                    std::vector<QList<QVariant>>().swap(cached);
                }
            }
        }
        if (reader.Failed()) {
            reason = QStringLiteral("Cannot read the data file: %1").arg(reader.ReadError());
            return false;
        }
        // No convertible rows means the end was reached, so there is nothing to send.
        if (good == 0)
            break;
        const TDataFileReader::Position after = reader.Tell();
        // Rewinds only for a re-read batch; a cached batch never touches the reader.
        if (!cacheWhole && !reader.Seek(start)) {
            reason = QStringLiteral("Cannot read the data file: %1").arg(reader.ReadError());
            return false;
        }
        BatchRows rows(cacheWhole ? &cached : nullptr, &reader, &shape, &rejected, lastOfBatch);
        sql::BulkOptions options;
        options.batchSize = 0; // the batch is exactly these rows, committed as one
        qint64 committed = 0;
        try {
            committed = session.bulkInsert(table, rows, options);
        } catch (const std::exception& e) {
            reason = QStringLiteral("the batch of rows %1 to %2 was not committed: %3")
                         .arg(start.rowsRead + 1).arg(lastOfBatch).arg(QString::fromUtf8(e.what()));
            return false;
        }
        // If the re-read stopped early, the reader is moved to the end of the batch so the next
        // batch starts where the first reading left off.
        if (!cacheWhole && reader.Tell().offset != after.offset && !reader.Seek(after)) {
            reason = QStringLiteral("Cannot read the data file: %1").arg(reader.ReadError());
            return false;
        }
        ++batch;
        total += committed;
        p.RowsImported = int(total);
        const QString batchMessage = QStringLiteral("Batch %1 committed: %2 row(s); %3 row(s) imported in all.").arg(batch).arg(committed).arg(total);
        Log(batchMessage);
        if (sink) {
            sink->RowsCopied(QStringLiteral("%1 row(s) copied.").arg(total), int(total));
            sink->BatchImported(batchMessage);
        }
        // Checked after the batch is committed and counted, so the rows sent before the change
        // remain imported.
        if (rows.Changed) {
            reason = QStringLiteral("the data file changed while it was imported");
            return false;
        }
    }
    return true;
}

} // namespace tessaly
