#include <algorithm>

#include <QDateTime>
#include <QUuid>

#include "platform/sql/collected_result.h"
#include "platform/sql/tds/code_page.h"
#include "platform/sql/tds/tds_session.h"
#include "platform/sql/types.h"

namespace tessaly::sql::tds {

namespace {

QString quotedLiteral(const QString& text)
{
    return QStringLiteral("N'") + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

QList<bool> TdsSession::generatedColumns(const QString& table, const QList<ColumnInfo>& columns)
{
    QList<bool> generated(columns.size(), false);
    QStringList probes;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        generated[c] = columns[c].typeId == TypeId::Timestamp;
        probes << QStringLiteral("COLUMNPROPERTY(OBJECT_ID(%1), %2, 'IsIdentity')")
                      .arg(quotedLiteral(table), quotedLiteral(columns[c].name));
    }
    CollectedResult identity;
    execute(QStringLiteral("SELECT ") + probes.join(QStringLiteral(", ")), identity);
    // a server that cannot tell leaves only timestamp columns out; full rows work regardless
    if (!identity.hasErrors() && !identity.resultSets.isEmpty() && !identity.resultSets.first().rows.isEmpty()) {
        const QList<QVariant>& flags = identity.resultSets.first().rows.first();
        for (qsizetype c = 0; c < columns.size() && c < flags.size(); ++c)
            if (flags[c].toInt() == 1)
                generated[c] = true;
    }
    return generated;
}

qint64 TdsSession::bulkInsert(const QString& table, BulkRowSource& rows, const BulkOptions& options)
{
    requireOpen();
    if (!m_bulkCopy)
        throw Error(QStringLiteral("Bulk copy is not enabled on this connection; open it with bulk copy on."));

    // The target's columns decide how each value is bound.
    CollectedResult shape;
    execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), shape);
    if (shape.hasErrors() || shape.resultSets.isEmpty())
        throw Error(QStringLiteral("Bulk copy into %1 failed: %2")
                        .arg(table, shape.hasErrors() ? shape.errorText() : QStringLiteral("it has no columns")),
                    shape.messages);
    const QList<ColumnInfo> columns = shape.resultSets.first().columns;
    const int count = int(columns.size());
    // As with every bulk copy client, a row may leave out the identity and timestamp columns: its
    // values then go to the remaining columns in table order.
    const QList<bool> generated = generatedColumns(table, columns);
    const int suppliedCount = int(std::count(generated.begin(), generated.end(), false));

    Command command(this, nullptr);
    m_messages.clear();
    auto fail = [&](const QString& what) {
        if (dbdead(m_dbproc))
            connectionLost();
        bcp_done(m_dbproc);
        QString detail = what;
        for (const ServerMessage& m : m_messages)
            if (m.isError())
                detail += QStringLiteral(": ") + m.text;
        if (!libraryErrorText().isEmpty())
            detail += QStringLiteral(" (%1)").arg(libraryErrorText());
        throw Error(QStringLiteral("Bulk copy into %1 failed: %2").arg(table, detail), std::exchange(m_messages, {}));
    };

    if (bcp_init(m_dbproc, table.toUtf8().constData(), nullptr, nullptr, DB_IN) != SUCCEED)
        fail(QStringLiteral("the table could not be prepared for bulk copy"));
    if (options.fireTriggers) {
        static char hint[] = "FIRE_TRIGGERS";
        if (bcp_options(m_dbproc, BCPHINTS, reinterpret_cast<BYTE*>(hint), int(sizeof(hint) - 1)) != SUCCEED)
            fail(QStringLiteral("the server was not asked to fire triggers"));
    }
    // db-lib passes bound character bytes through to character columns unconverted (binary ones it
    // would spell in hex), so text is bound as the bytes the column keeps: UTF-16LE for the Unicode
    // types, the code page for the others.
    enum class Encoding { Bytes, Utf16, CodePage, Text };
    QList<Encoding> encodings(count);
    QList<QByteArray> buffers(count);
    static BYTE placeholder = 0;
    for (int c = 0; c < count; ++c) {
        switch (columns[c].typeId) {
        case TypeId::Binary:
        case TypeId::VarBinary:
        case TypeId::Image:
        case TypeId::Timestamp: encodings[c] = Encoding::Bytes; break;
        case TypeId::NChar:
        case TypeId::NVarChar:
        case TypeId::NText: encodings[c] = Encoding::Utf16; break;
        case TypeId::Char:
        case TypeId::VarChar:
        case TypeId::Text: encodings[c] = Encoding::CodePage; break;
        default: encodings[c] = Encoding::Text; break;
        }
        const int hostType = encodings[c] == Encoding::Bytes ? SYBBINARY : SYBCHAR;
        if (bcp_bind(m_dbproc, &placeholder, 0, 0, nullptr, 0, hostType, c + 1) != SUCCEED)
            fail(QStringLiteral("column %1 could not be bound").arg(columns[c].name));
    }

    qint64 committed = 0;
    qint64 pending = 0;
    qint64 rowNumber = 0;
    QList<QVariant> row;
    while (!m_cancelRequested && rows.next(row)) {
        ++rowNumber;
        if (row.size() != count) {
            if (row.size() != suppliedCount || suppliedCount == count)
                fail(QStringLiteral("row %1 has %2 values for %3 columns").arg(rowNumber).arg(row.size()).arg(count));
            QList<QVariant> full;
            full.reserve(count);
            for (int c = 0, v = 0; c < count; ++c)
                full << (generated[c] ? QVariant() : row[v++]);
            row = std::move(full);
        }
        for (int c = 0; c < count; ++c) {
            const QVariant& v = row[c];
            QByteArray& buffer = buffers[c];
            if (!v.isValid() || v.isNull()) {
                buffer.clear();
                bcp_collen(m_dbproc, 0, c + 1); // zero length is NULL to bulk copy
                continue;
            }
            switch (encodings[c]) {
            case Encoding::Bytes: buffer = v.toByteArray(); break;
            case Encoding::Utf16: buffer = toUtf16Le(v.toString()); break;
            case Encoding::CodePage: buffer = toWindows1252(v.toString()); break;
            case Encoding::Text:
                if (v.userType() == qMetaTypeId<Decimal>())
                    buffer = v.value<Decimal>().toString().toLatin1();
                else if (v.typeId() == QMetaType::Bool)
                    buffer = v.toBool() ? "1" : "0";
                else if (v.typeId() == QMetaType::QDateTime)
                    buffer = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
                else if (v.typeId() == QMetaType::QDate)
                    buffer = v.toDate().toString(Qt::ISODate).toLatin1();
                else if (v.typeId() == QMetaType::QUuid)
                    buffer = v.toUuid().toString(QUuid::WithoutBraces).toLatin1();
                else if (v.typeId() == QMetaType::Double)
                    buffer = QByteArray::number(v.toDouble(), 'g', 17);
                else
                    buffer = v.toString().toUtf8();
                break;
            }
            bcp_colptr(m_dbproc, reinterpret_cast<BYTE*>(buffer.data()), c + 1);
            bcp_collen(m_dbproc, DBINT(buffer.size()), c + 1);
        }
        if (bcp_sendrow(m_dbproc) != SUCCEED)
            fail(QStringLiteral("row %1 was refused").arg(rowNumber));
        if (options.batchSize > 0 && ++pending >= options.batchSize) {
            const DBINT done = bcp_batch(m_dbproc);
            if (done < 0)
                fail(QStringLiteral("the batch ending at row %1 was not committed").arg(rowNumber));
            committed += done;
            pending = 0;
            if (options.progress)
                options.progress(committed);
        }
    }
    const DBINT done = bcp_done(m_dbproc);
    if (done < 0) {
        if (dbdead(m_dbproc))
            connectionLost();
        QString detail;
        for (const ServerMessage& m : m_messages)
            if (m.isError())
                detail += QStringLiteral(": ") + m.text;
        throw Error(QStringLiteral("Bulk copy into %1 failed: the last batch was not committed%2").arg(table, detail),
                    std::exchange(m_messages, {}));
    }
    committed += done;
    if (done > 0 && options.progress)
        options.progress(committed);
    m_messages.clear();
    return committed;
}

} // namespace tessaly::sql::tds
