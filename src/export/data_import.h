#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include "foundation/zan_object.h"
#include "platform/sql/session.h"
#include "server/database_files.h"
#include "server/server_event_sinks.h"

namespace tessaly {

class TSQLServer;

// Loads a delimited data file into a table through the client's bulk copy: the rows from First
// Row to Last Row (0: to the end of the file), committed in batches of Rows Per Batch. A row that
// cannot go into the table (wrong number of fields, a value its column cannot take) is rejected:
// its text goes to the error file and its reason to the log. When the rejected rows outnumber
// Maximum Errors the import stops and fails; the batch in hand is not sent, batches committed
// before it stay. After each committed batch the sink hears RowsCopied and BatchImported.
class TDataImport : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TDataImport"); }

    // Imports into the parameters' table through the session, which must be connected with bulk
    // copy enabled; stores the number of rows imported in the parameters. False with "Cannot
    // import data. %s." in Error().
    bool Run(TSQLServer& server, TZanBulkCopy& params, IZanBulkCopySink* sink);
    // The same on a bare session; `table` is the table's name as written in SQL.
    bool Run(sql::Session& session, const QString& table, TZanBulkCopy& params, IZanBulkCopySink* sink);

    qint64 RowsRejected() const { return m_rejected; }
    // A batch of at most this many rows is kept in memory between its checking and its sending;
    // a larger one is read from the file again.
    size_t CachedRows = 20000;

private:
    bool Fail(const QString& reason);
    bool Import(sql::Session& session, const QString& table, TZanBulkCopy& params, IZanBulkCopySink* sink, QString& reason);
    void Log(const QString& line);

    QFile m_log;
    qint64 m_rejected = 0;
};

} // namespace tessaly
