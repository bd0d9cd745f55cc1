#include "generated_rows_session.h"

#include <QDateTime>

#include "platform/sql/types.h"

namespace tessaly::bench {

using namespace sql;

void GeneratedRowsSession::open(const ConnectOptions& options)
{
    if (options.login != m_login || options.password != m_password) {
        ServerMessage m;
        m.number = 18456;
        m.severity = 14;
        m.text = QStringLiteral("Login failed for user '%1'.").arg(options.login);
        throw Error(m.text, {m});
    }
}

Outcome GeneratedRowsSession::execute(const QString& batch, ResultSink& sink)
{
    m_cancel = false;
    // The test is a plain case-insensitive substring match; batches without it get no result set
    // at all.
    if (!batch.contains(QLatin1String("select"), Qt::CaseInsensitive))
        return Outcome::Completed;
    auto column = [](const char* name, int typeId, int size, int precision = 0, int scale = 0) {
        ColumnInfo c;
        c.name = QString::fromLatin1(name);
        c.typeId = typeId;
        c.size = size;
        c.precision = precision;
        c.scale = scale;
        return c;
    };
    sink.columns({column("id", TypeId::Int, 4), column("name", TypeId::NVarChar, 80),
                  column("amount", TypeId::Decimal, 9, 12, 2), column("at", TypeId::DateTime, 8),
                  column("ratio", TypeId::Float, 8)});
    // freebcp asks for the shape first
    const bool shapeOnly = batch.contains(QLatin1String("FMTONLY ON"), Qt::CaseInsensitive);
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    qint64 sent = 0;
    for (qint64 i = 0; !shapeOnly && i < m_rowCount && !m_cancel; ++i, ++sent) {
        // Row i carries id i, amount (37i+5)/100 since the decimal has scale 2 (i = 3 gives 1.16),
        // and a time i seconds after the base, so every execute produces the same data.
        sink.row({int(i), QStringLiteral("customer %1").arg(i),
                  QVariant::fromValue(Decimal(__int128(i) * 37 + 5, 2)), base.addSecs(i), double(i) / 7.0});
    }
    sink.endResultSet();
    sink.rowCount(sent);
    return m_cancel ? Outcome::Cancelled : Outcome::Completed;
}

} // namespace tessaly::bench
