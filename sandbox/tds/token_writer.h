#pragma once

#include <functional>

#include <cstdint>
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/tds/packet_channel.h"
#include "sandbox/tds/value_codec.h"

namespace tessaly::sandbox::tds {

// Writes response tokens for the negotiated protocol version into a packet writer.
class TokenWriter {
public:
    TokenWriter(PacketWriter& packets, uint32_t version) : m_packets(packets), m_version(version) {}

    void setVersion(uint32_t version) { m_version = version; }
    uint32_t version() const { return m_version; }
    bool atLeast72() const;
    bool atLeast73() const;

    void message(const sql::ServerMessage& message, const QString& serverName);
    void envChange(uint8_t type, const QString& newValue, const QString& oldValue);
    void collationChange();
    void loginAck(const QString& programName);
    void featureExtAck();
    void done(uint8_t token, uint16_t status, uint64_t count);
    void columns(const QList<sql::ColumnInfo>& columns, const QList<WireType>& wire);
    void row(const QList<WireType>& wire, const QList<QVariant>& values);
    void returnStatus(int status);
    void returnValue(int ordinal, const QString& name, const WireType& type, const QVariant& value);

    PacketWriter& packets() { return m_packets; }

private:
    ByteWriter& out() { return m_packets.buffer(); }
    PacketWriter& m_packets;
    uint32_t m_version;
};

// Turns what a session produces into a token stream: COLMETADATA and rows as they come, a DONE
// (or DONEINPROC inside an RPC) per statement with its count and error bit, messages in order.
// The final DONE/DONEPROC is written by finish(), so that an attention can be acknowledged in it.
class TokenResultSink : public sql::ResultSink {
public:
    TokenResultSink(TokenWriter& writer, bool insideProcedure, QString serverName);

    void columns(const QList<sql::ColumnInfo>& columns) override;
    void row(const QList<QVariant>& values) override;
    void endResultSet() override;
    void rowCount(qint64 count) override;
    void message(const sql::ServerMessage& message) override;
    void returnStatus(int status) override;
    void outputParameter(const QString& name, const QVariant& value) override;

    // Output parameters of the request, in order, so that RETURNVALUE carries their declared types.
    struct OutputSlot {
        int ordinal = 0;
        QString name;
        WireType type;
    };
    void setOutputSlots(QList<OutputSlot> outputs) { m_outputSlots = std::move(outputs); }
    // Called before the message that says the database changed (5701), so that the ENVCHANGE
    // comes where the USE is, as SQL Server sends it, not after a procedure's RETURNSTATUS.
    void setDatabaseChangeReporter(std::function<void()> report) { m_reportDatabaseChange = std::move(report); }

    // Ends one call of a multi-call RPC request (DONEPROC with more to follow).
    void finishCall();
    // Writes the request's last token; `attention` acknowledges a cancel.
    void finish(bool attention);
    bool errorSeen() const { return m_anyError; }

private:
    void closeResultSet();
    void flushPending();
    void endFailedStatement();
    void setPending(uint8_t token, uint16_t status, uint64_t count, bool fromResult);
    void sendToClient();

    TokenWriter& m_writer;
    std::function<void()> m_reportDatabaseChange;
    bool m_insideProcedure;
    QString m_serverName;
    QList<WireType> m_wire;
    bool m_resultOpen = false;
    qint64 m_rows = 0;
    // The DONE of the last finished statement waits until it is known whether more follows.
    bool m_hasPending = false;
    uint8_t m_pendingToken = 0;
    uint16_t m_pendingStatus = 0;
    uint64_t m_pendingCount = 0;
    bool m_countFromResult = false; // the pending DONE ends a result set and awaits its count
    bool m_failedStatement = false; // an error arrived; its statement's DONE is still to come
    bool m_anyError = false;
    QList<OutputSlot> m_outputSlots;
};

} // namespace tessaly::sandbox::tds
