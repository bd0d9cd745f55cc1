#include "sandbox/tds/request_parsers.h"

#include <QRegularExpression>

#include "sandbox/tds/tds_constants.h"

namespace tessaly::sandbox::tds {

void skipAllHeaders(ByteReader& in, uint32_t version)
{
    if ((version >> 24) < 0x72)
        return;
    const uint32_t total = in.u32();
    if (total < 4 || total - 4 > in.remaining())
        throw ProtocolError("bad ALL_HEADERS length");
    in.skip(total - 4);
}

QString parseSqlBatch(const QByteArray& payload, uint32_t version)
{
    ByteReader in(payload);
    skipAllHeaders(in, version);
    if (in.remaining() % 2)
        throw ProtocolError("odd length for a batch's text");
    return in.utf16(in.remaining() / 2);
}

QList<RpcCall> parseRpc(const QByteArray& payload, uint32_t version)
{
    ByteReader in(payload);
    skipAllHeaders(in, version);
    QList<RpcCall> calls;
    while (!in.atEnd()) {
        if (calls.size() >= 1000)
            throw ProtocolError("too many calls in one request");
        RpcCall call;
        const uint16_t nameLength = in.u16();
        if (nameLength == 0xFFFF) {
            call.procedureId = in.u16();
        } else {
            if (nameLength == 0 || nameLength > 1000)
                throw ProtocolError("bad procedure name");
            call.procedureName = in.utf16(nameLength);
        }
        in.u16(); // option flags
        while (!in.atEnd()) {
            const uint8_t next = in.data()[in.position()];
            if (next == 0x80 || next == 0xFF) {
                in.u8();
                break;
            }
            if (call.parameters.size() >= MaxParameters)
                throw ProtocolError("too many parameters");
            RpcParameter p;
            p.name = in.bVarChar();
            const uint8_t status = in.u8();
            p.output = (status & 0x01) != 0;
            p.type = readTypeInfo(in);
            p.value = readValue(in, p.type, ValueContext::Parameter);
            call.parameters.append(std::move(p));
        }
        calls.append(std::move(call));
    }
    if (calls.isEmpty())
        throw ProtocolError("empty RPC request");
    return calls;
}

namespace {
// Skips white space and comments; returns the new position.
qsizetype skipBlanks(const QString& s, qsizetype i)
{
    for (;;) {
        while (i < s.size() && s[i].isSpace())
            ++i;
        if (s.mid(i, 2) == QLatin1String("--")) {
            while (i < s.size() && s[i] != u'\n')
                ++i;
            continue;
        }
        if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? s.size() : end + 2;
            continue;
        }
        return i;
    }
}

bool keywordAt(const QString& s, qsizetype& i, QLatin1String word)
{
    i = skipBlanks(s, i);
    if (s.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = i + word.size();
    if (after < s.size() && (s[after].isLetterOrNumber() || s[after] == u'_'))
        return false;
    i = after;
    return true;
}
} // namespace

std::optional<QString> parseInsertBulk(const QString& batch)
{
    qsizetype i = 0;
    if (!keywordAt(batch, i, QLatin1String("insert")) || !keywordAt(batch, i, QLatin1String("bulk")))
        return std::nullopt;
    i = skipBlanks(batch, i);
    const qsizetype start = i;
    // A multi-part name: bracketed, quoted or plain parts joined by dots.
    while (i < batch.size()) {
        const QChar c = batch[i];
        if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? u']' : u'"';
            ++i;
            while (i < batch.size()) {
                if (batch[i] == close) {
                    if (i + 1 < batch.size() && batch[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            if (i >= batch.size())
                return std::nullopt;
            ++i;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$' || c == u'.') {
            ++i;
        } else {
            break;
        }
    }
    if (i == start)
        return std::nullopt;
    return batch.mid(start, i - start);
}

bool insertBulkFiresTriggers(const QString& batch)
{
    // the hints are the last WITH ( … ) of the statement
    static const QRegularExpression with(QStringLiteral("\\bwith\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    qsizetype at = -1;
    for (auto it = with.globalMatch(batch); it.hasNext();)
        at = it.next().capturedEnd();
    if (at < 0)
        return false;
    static const QRegularExpression fire(QStringLiteral("(^|[\\s,])fire_triggers($|[\\s,)])"), QRegularExpression::CaseInsensitiveOption);
    return fire.match(batch.mid(at)).hasMatch();
}

namespace {
// The table name after a text/ntext/image column's type. TDS 7.2 defines it as a count of name
// parts, each a US_VARCHAR; some clients send a single US_VARCHAR at every version. A name part
// never reaches 256 characters, so the second byte tells the two apart.
void skipLobTableName(ByteReader& in, bool partsAllowed)
{
    const size_t at = in.position();
    const uint8_t first = in.u8();
    const uint8_t second = in.u8();
    in.seek(at);
    const bool parts = partsAllowed && second != 0 && first <= 4;
    if (!parts) {
        in.usVarChar();
        return;
    }
    const uint8_t count = in.u8();
    for (uint8_t p = 0; p < count; ++p)
        in.usVarChar();
}
} // namespace

BulkRowReader::BulkRowReader(QByteArray initial, bool complete, MoreBytes more, uint32_t version)
    : m_buf(std::move(initial)), m_complete(complete), m_more(std::move(more)), m_version(version)
{
}

// Runs `fn` over the unread bytes; when they end too early, pulls more and tries again.
template <typename Fn> auto BulkRowReader::parse(Fn fn)
{
    for (;;) {
        ByteReader in(reinterpret_cast<const uint8_t*>(m_buf.constData()) + m_pos, size_t(m_buf.size()) - m_pos);
        try {
            auto result = fn(in);
            m_pos += in.position();
            if (m_pos > (1 << 20)) {
                m_buf.remove(0, qsizetype(m_pos));
                m_pos = 0;
            }
            return result;
        } catch (const TruncatedError&) {
            if (m_complete)
                throw;
            if (int64_t(m_buf.size()) - int64_t(m_pos) > MaxValueSize + 65536)
                throw ProtocolError("bulk row too large");
            if (!m_more(m_buf))
                m_complete = true;
        }
    }
}

void BulkRowReader::readMetadata()
{
    const bool wide = (m_version >> 24) >= 0x72;
    parse([&](ByteReader& in) {
        if (in.u8() != Token::ColMetadata)
            throw ProtocolError("bulk load without column metadata");
        const uint16_t count = in.u16();
        if (count == 0 || count == 0xFFFF || count > MaxColumns)
            throw ProtocolError("bad column count");
        QList<sql::ColumnInfo> columns;
        QList<WireType> wire;
        for (uint16_t i = 0; i < count; ++i) {
            if (wide)
                in.u32();
            else
                in.u16();
            const uint16_t flags = in.u16();
            WireType t = readTypeInfo(in);
            if (t.isLob())
                skipLobTableName(in, wide);
            sql::ColumnInfo c = columnInfoFor(t);
            c.nullable = (flags & 0x01) != 0;
            c.name = in.bVarChar();
            columns.append(c);
            wire.append(t);
        }
        m_columns = columns;
        m_wire = wire;
        return true;
    });
}

bool BulkRowReader::next(QList<QVariant>& row)
{
    if (m_finished)
        return false;
    try {
        return parse([&](ByteReader& in) {
            if (in.atEnd()) {
                if (!m_complete)
                    throw TruncatedError();
                m_finished = true;
                return false;
            }
            const uint8_t token = in.u8();
            if (token == Token::Done) {
                in.skip(in.remaining());
                m_finished = true;
                return false;
            }
            if (token != Token::Row)
                throw ProtocolError("unexpected token in a bulk load");
            QList<QVariant> values;
            values.reserve(m_wire.size());
            for (const auto& t : m_wire)
                values.append(readValue(in, t, ValueContext::Row));
            row = std::move(values);
            ++m_rowsRead;
            return true;
        });
    } catch (const ProtocolError& e) {
        // Reported through failure(); the source must not throw into the session.
        m_failure = QString::fromUtf8(e.what());
        m_finished = true;
        return false;
    }
}

void BulkRowReader::drain()
{
    while (!m_complete) {
        m_buf.clear();
        m_pos = 0;
        if (!m_more(m_buf))
            m_complete = true;
    }
    m_buf.clear();
    m_pos = 0;
}

} // namespace tessaly::sandbox::tds
