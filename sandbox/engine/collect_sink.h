// A result sink that collects an inner call's rows (INSERT … EXEC) and passes its messages on.
#pragma once

#include <QList>
#include <QVariant>

#include "platform/sql/session.h"

namespace tessaly::sandbox {

// Collects the rows of an inner call (INSERT … EXEC, a procedure's results); messages go on to the client.
class CollectSink : public sql::ResultSink {
public:
    sql::ResultSink* messages = nullptr;
    QList<QList<QVariant>> rows;
    void columns(const QList<sql::ColumnInfo>&) override {}
    void row(const QList<QVariant>& values) override { rows.append(values); }
    void rowCount(qint64) override {}
    void message(const sql::ServerMessage& m) override
    {
        if (messages)
            messages->message(m);
    }
};

} // namespace tessaly::sandbox
