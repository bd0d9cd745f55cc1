// Triggers: their definitions, the rows a statement hands them, and the frames they run in.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "platform/sql/session.h"
#include "sandbox/engine/translator.h"
#include "sandbox/engine/trigger_status.h"

namespace tessaly::sandbox {


// Thrown when the batch ends inside a trigger: its transaction ended there (ROLLBACK, COMMIT or an
// error), and the statements after the one that fired the trigger do not run.
struct BatchAborted {};

// Keeps the messages of triggers that run where no client reads them as they come (bulk copy).
class MessageCollector : public sql::ResultSink {
public:
    QList<sql::ServerMessage> messages;
    void columns(const QList<sql::ColumnInfo>&) override {}
    void row(const QList<QVariant>&) override {}
    void rowCount(qint64) override {}
    void message(const sql::ServerMessage& m) override { messages.append(m); }
};

// A trigger as the executor fires it.
struct TriggerDef {
    qint64 id = 0;
    QString name;
    int status = 0;
    QString body; // the text after AS
};

// The inserted and deleted tables of one firing statement, and what its triggers may ask of it.
struct TriggerFrame {
    TableTarget table;
    QString insertedTable; // temp table names (unquoted)
    QString deletedTable;
    QSet<QString> updatedColumns; // lower-case
    qint64 triggerId = 0;         // the trigger running in this frame
    qint64 rows = 0;
};

// While a data-changing statement runs, rows are copied into the frame's tables by SQLite triggers
// of the connection's temporary schema; they are removed when the statement's triggers have run.
struct TriggerCapture {
    bool active = false;
    bool insteadOf = false;
    int depth = 0;
    QList<TriggerDef> triggers;
    TriggerFrame frame;
};

} // namespace tessaly::sandbox
