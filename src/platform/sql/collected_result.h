#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "platform/sql/session.h"

namespace tessaly::sql {

struct ResultSet {
    QList<ColumnInfo> columns;
    QList<QList<QVariant>> rows;
};

// Everything a batch produced, kept in memory: for catalogue queries, tests and small results.
// `events` records the order in which result sets, counts and messages arrived.
class CollectedResult : public ResultSink {
public:
    enum class EventKind { ResultSet, RowCount, Message, ReturnStatus, OutputParameter };
    struct Event {
        EventKind kind;
        int index; // into resultSets, rowCounts, messages, outputs; the status itself for ReturnStatus
    };

    QList<ResultSet> resultSets;
    QList<qint64> rowCounts;
    QList<ServerMessage> messages;
    QList<QPair<QString, QVariant>> outputs;
    std::optional<int> status;
    QList<Event> events;

    void columns(const QList<ColumnInfo>& columns) override;
    void row(const QList<QVariant>& values) override;
    void rowCount(qint64 count) override;
    void message(const ServerMessage& message) override;
    void returnStatus(int status) override;
    void outputParameter(const QString& name, const QVariant& value) override;

    bool hasErrors() const;
    // The error messages' texts joined by CR LF; empty when none.
    QString errorText() const;
    // The first result set's first column of the first row, or an invalid QVariant.
    QVariant scalar() const;
    void clear();
};

} // namespace tessaly::sql
