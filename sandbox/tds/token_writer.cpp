#include "sandbox/tds/token_writer.h"

#include "sandbox/tds/tds_constants.h"

namespace tessaly::sandbox::tds {

bool TokenWriter::atLeast72() const
{
    return (m_version >> 24) >= 0x72;
}

bool TokenWriter::atLeast73() const
{
    return (m_version >> 24) >= 0x73;
}

void TokenWriter::message(const sql::ServerMessage& m, const QString& serverName)
{
    ByteWriter& w = out();
    w.u8(m.isError() ? Token::Error : Token::Info);
    const size_t lengthAt = w.size();
    w.u16(0);
    const size_t start = w.size();
    w.u32(uint32_t(m.number));
    w.u8(uint8_t(m.state));
    w.u8(uint8_t(m.severity));
    w.usVarChar(m.text);
    w.bVarChar(m.server.isEmpty() ? serverName : m.server);
    w.bVarChar(m.procedure);
    if (atLeast72())
        w.u32(uint32_t(m.line));
    else
        w.u16(uint16_t(m.line));
    w.patchU16(lengthAt, uint16_t(std::min<size_t>(w.size() - start, 0xFFFF)));
}

void TokenWriter::envChange(uint8_t type, const QString& newValue, const QString& oldValue)
{
    ByteWriter& w = out();
    w.u8(Token::EnvChange);
    const size_t lengthAt = w.size();
    w.u16(0);
    const size_t start = w.size();
    w.u8(type);
    w.bVarChar(newValue);
    w.bVarChar(oldValue);
    w.patchU16(lengthAt, uint16_t(w.size() - start));
}

void TokenWriter::collationChange()
{
    ByteWriter& w = out();
    w.u8(Token::EnvChange);
    w.u16(1 + 1 + 5 + 1);
    w.u8(EnvChangeType::Collation);
    w.u8(5);
    w.raw(DefaultCollation, 5);
    w.u8(0);
}

void TokenWriter::loginAck(const QString& programName)
{
    ByteWriter& w = out();
    w.u8(Token::LoginAck);
    const size_t lengthAt = w.size();
    w.u16(0);
    const size_t start = w.size();
    w.u8(1); // SQL_TSQL
    w.u32be(m_version);
    w.bVarChar(programName);
    // Server version 8.0.2039.
    w.u8(8);
    w.u8(0);
    w.u8(2039 >> 8);
    w.u8(2039 & 0xFF);
    w.patchU16(lengthAt, uint16_t(w.size() - start));
}

void TokenWriter::featureExtAck()
{
    out().u8(Token::FeatureExtAck);
    out().u8(0xFF);
}

void TokenWriter::done(uint8_t token, uint16_t status, uint64_t count)
{
    ByteWriter& w = out();
    w.u8(token);
    w.u16(status);
    w.u16(0);
    if (atLeast72())
        w.u64(count);
    else
        w.u32(uint32_t(count));
}

void TokenWriter::columns(const QList<sql::ColumnInfo>& columns, const QList<WireType>& wire)
{
    ByteWriter& w = out();
    w.u8(Token::ColMetadata);
    w.u16(uint16_t(columns.size()));
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        const uint32_t userType = c.typeId == sql::TypeId::Timestamp ? 80 : 0;
        if (atLeast72())
            w.u32(userType);
        else
            w.u16(uint16_t(userType));
        w.u16(uint16_t((c.nullable ? 0x01 : 0x00) | 0x08));
        writeTypeInfo(w, wire[i]);
        if (wire[i].isLob()) {
            if (atLeast72())
                w.u8(0); // no table name parts
            else
                w.u16(0);
        }
        w.bVarChar(c.name);
    }
}

void TokenWriter::row(const QList<WireType>& wire, const QList<QVariant>& values)
{
    ByteWriter& w = out();
    const qsizetype n = wire.size();
    static const QVariant missing;
    auto valueAt = [&](qsizetype i) -> const QVariant& { return i < values.size() ? values[i] : missing; };
    bool anyNull = false;
    if (atLeast73())
        for (qsizetype i = 0; i < n && !anyNull; ++i)
            anyNull = !valueAt(i).isValid() || valueAt(i).isNull();
    if (!anyNull) {
        w.u8(Token::Row);
        for (qsizetype i = 0; i < n; ++i)
            writeValue(w, wire[i], valueAt(i));
        return;
    }
    // NBCROW: a bitmap of the NULL columns, then only the others.
    w.u8(Token::NbcRow);
    const size_t bitmapAt = w.size();
    for (qsizetype b = 0; b < (n + 7) / 8; ++b)
        w.u8(0);
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant& v = valueAt(i);
        if (!v.isValid() || v.isNull())
            w.buffer()[bitmapAt + size_t(i / 8)] |= char(1 << (i % 8));
        else
            writeValue(w, wire[i], v);
    }
}

void TokenWriter::returnStatus(int status)
{
    out().u8(Token::ReturnStatus);
    out().u32(uint32_t(status));
}

void TokenWriter::returnValue(int ordinal, const QString& name, const WireType& type, const QVariant& value)
{
    ByteWriter& w = out();
    w.u8(Token::ReturnValue);
    w.u16(uint16_t(ordinal));
    w.bVarChar(name);
    w.u8(0x01);
    if (atLeast72())
        w.u32(0);
    else
        w.u16(0);
    w.u16(0x01 | 0x08);
    writeTypeInfo(w, type);
    writeValue(w, type, value);
}

TokenResultSink::TokenResultSink(TokenWriter& writer, bool insideProcedure, QString serverName)
    : m_writer(writer), m_insideProcedure(insideProcedure), m_serverName(std::move(serverName))
{
}

void TokenResultSink::sendToClient()
{
    m_writer.packets().flushFull();
}

static uint8_t statementToken(bool insideProcedure)
{
    return insideProcedure ? Token::DoneInProc : Token::Done;
}

void TokenResultSink::setPending(uint8_t token, uint16_t status, uint64_t count, bool fromResult)
{
    m_hasPending = true;
    m_pendingToken = token;
    m_pendingStatus = status;
    m_pendingCount = count;
    m_countFromResult = fromResult;
}

void TokenResultSink::flushPending()
{
    if (!m_hasPending)
        return;
    m_writer.done(m_pendingToken, uint16_t(m_pendingStatus | DoneStatus::More), m_pendingCount);
    m_hasPending = false;
    m_countFromResult = false;
}

void TokenResultSink::endFailedStatement()
{
    if (!m_failedStatement)
        return;
    flushPending();
    m_writer.done(statementToken(m_insideProcedure), DoneStatus::More | DoneStatus::Error, 0);
    m_failedStatement = false;
}

void TokenResultSink::closeResultSet()
{
    if (!m_resultOpen)
        return;
    m_resultOpen = false;
    flushPending();
    // No count unless the session reports one (SET NOCOUNT ON reports none).
    setPending(statementToken(m_insideProcedure), 0, uint64_t(m_rows), true);
}

void TokenResultSink::columns(const QList<sql::ColumnInfo>& columns)
{
    closeResultSet();
    endFailedStatement();
    flushPending();
    m_wire.clear();
    for (const auto& c : columns)
        m_wire.append(wireTypeFor(c));
    m_writer.columns(columns, m_wire);
    m_resultOpen = true;
    m_rows = 0;
    sendToClient();
}

void TokenResultSink::row(const QList<QVariant>& values)
{
    if (!m_resultOpen)
        return; // rows without metadata cannot be described to the client
    m_writer.row(m_wire, values);
    ++m_rows;
    sendToClient();
}

void TokenResultSink::endResultSet()
{
    closeResultSet();
}

void TokenResultSink::rowCount(qint64 count)
{
    closeResultSet();
    if (m_hasPending && m_countFromResult) {
        // The count of the statement whose result set just ended.
        if (count >= 0) {
            m_pendingCount = uint64_t(count);
            m_pendingStatus |= DoneStatus::Count;
        }
        m_countFromResult = false;
        return;
    }
    // A count after a failed statement is the next statement's.
    endFailedStatement();
    flushPending();
    // A negative count says the statement finished without one.
    setPending(statementToken(m_insideProcedure), count >= 0 ? DoneStatus::Count : 0,
               uint64_t(std::max<qint64>(count, 0)), false);
}

void TokenResultSink::message(const sql::ServerMessage& message)
{
    closeResultSet();
    const bool ofPendingResult = m_hasPending && m_countFromResult;
    if (message.isError()) {
        m_anyError = true;
        if (ofPendingResult) {
            // The statement whose rows just ended failed: its DONE says so.
            m_pendingStatus |= DoneStatus::Error;
        } else {
            flushPending();
            m_failedStatement = true;
        }
    } else if (!ofPendingResult) {
        flushPending();
    }
    if (message.number == 5701 && m_reportDatabaseChange)
        m_reportDatabaseChange();
    m_writer.message(message, m_serverName);
    sendToClient();
}

void TokenResultSink::returnStatus(int status)
{
    closeResultSet();
    endFailedStatement();
    flushPending();
    m_writer.returnStatus(status);
    // In a batch, a procedure's status is followed by its own DONEPROC.
    if (!m_insideProcedure)
        setPending(Token::DoneProc, 0, 0, false);
    sendToClient();
}

void TokenResultSink::outputParameter(const QString& name, const QVariant& value)
{
    closeResultSet();
    endFailedStatement();
    flushPending();
    auto bare = [](QString n) { return n.startsWith(u'@') ? n.mid(1) : n; };
    for (const auto& slot : m_outputSlots) {
        if (bare(slot.name).compare(bare(name), Qt::CaseInsensitive) == 0) {
            m_writer.returnValue(slot.ordinal, slot.name, slot.type, value);
            sendToClient();
            return;
        }
    }
    WireType type = wireTypeFor(columnInfoForValue(value));
    if (type.isLob())
        type = wireTypeFor(sql::ColumnInfo{{}, type.wire == Wire::Image ? sql::TypeId::VarBinary : sql::TypeId::NVarChar, 8000});
    m_writer.returnValue(0, name.startsWith(u'@') ? name : u'@' + name, type, value);
    sendToClient();
}

void TokenResultSink::finishCall()
{
    closeResultSet();
    endFailedStatement();
    flushPending();
    m_writer.done(Token::DoneProc, DoneStatus::More, 0);
    sendToClient();
}

void TokenResultSink::finish(bool attention)
{
    closeResultSet();
    if (attention) {
        endFailedStatement();
        flushPending();
        m_writer.done(Token::Done, DoneStatus::Attention, 0);
        return;
    }
    if (m_insideProcedure) {
        endFailedStatement();
        flushPending();
        m_writer.done(Token::DoneProc, m_anyError ? DoneStatus::Error : DoneStatus::Final, 0);
        return;
    }
    if (m_failedStatement) {
        flushPending();
        m_writer.done(Token::Done, DoneStatus::Error, 0);
        m_failedStatement = false;
        return;
    }
    // A batch that ends with a procedure's status ends with that procedure's DONEPROC, as SQL
    // Server's does; a DONE after it would make db-lib drop the status it has just read.
    if (m_hasPending && (m_pendingToken == Token::Done || m_pendingToken == Token::DoneProc)) {
        m_writer.done(m_pendingToken, m_pendingStatus, m_pendingCount);
        m_hasPending = false;
        return;
    }
    flushPending();
    m_writer.done(Token::Done, DoneStatus::Final, 0);
}

} // namespace tessaly::sandbox::tds
