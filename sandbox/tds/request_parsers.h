#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/tds/byte_buffer.h"
#include "sandbox/tds/value_codec.h"

namespace tessaly::sandbox::tds {

// Skips the ALL_HEADERS block that TDS 7.2 and later put in front of batches and RPCs.
void skipAllHeaders(ByteReader& in, uint32_t version);

// An SQL batch's text.
QString parseSqlBatch(const QByteArray& payload, uint32_t version);

struct RpcParameter {
    QString name;
    bool output = false;
    WireType type;
    QVariant value;
};

struct RpcCall {
    QString procedureName; // empty when called by id
    uint16_t procedureId = 0;
    QList<RpcParameter> parameters;
};

// Parses an RPC request (one or more calls); throws ProtocolError when malformed.
QList<RpcCall> parseRpc(const QByteArray& payload, uint32_t version);

// "INSERT BULK table (columns) WITH (…)": the target table as the client wrote it.
std::optional<QString> parseInsertBulk(const QString& batch);
// Whether the hints of "INSERT BULK … WITH (…)" ask for the table's triggers to fire.
bool insertBulkFiresTriggers(const QString& batch);

// The row stream of a bulk load: COLMETADATA, then ROW tokens, ended by DONE or the end of the
// message. Bytes are pulled on demand from `more` (false at the end of the message), so rows
// never need the whole load in memory.
class BulkRowReader : public sql::BulkRowSource {
public:
    using MoreBytes = std::function<bool(QByteArray& appendTo)>;
    BulkRowReader(QByteArray initial, bool complete, MoreBytes more, uint32_t version);

    // Reads the column metadata; throws ProtocolError.
    void readMetadata();
    const QList<sql::ColumnInfo>& columns() const { return m_columns; }
    bool next(QList<QVariant>& row) override;
    // Reads and drops whatever is left of the message (after a failed load).
    void drain();
    qint64 rowsRead() const { return m_rowsRead; }
    // Set when next() stopped on malformed input: the load must fail and the connection close.
    const QString& failure() const { return m_failure; }

private:
    template <typename Fn> auto parse(Fn fn);
    QByteArray m_buf;
    size_t m_pos = 0;
    bool m_complete;
    MoreBytes m_more;
    uint32_t m_version;
    QList<sql::ColumnInfo> m_columns;
    QList<WireType> m_wire;
    bool m_finished = false;
    qint64 m_rowsRead = 0;
    QString m_failure;
};

} // namespace tessaly::sandbox::tds
