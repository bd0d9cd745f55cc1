/*
 * Backs the schema object classes with catalogue queries run on each object's bound connection, in
 * its database. Definitions, table columns and triggers are fetched on first use and kept in the
 * object, while the table row count is queried on every call. Any call that needs the server
 * throws dmo::Error when the object was never bound to a connection.
 */
#include "platform/dmo/schema_objects.h"

#include "platform/dmo/query_results.h"
#include "platform/dmo/quoting.h"

namespace tessaly::dmo {

namespace {

// Only nchar and nvarchar match, compared case-insensitively; LoadColumns uses this to turn their
// byte length into characters.
bool isDoubleByteCharacterType(const QString& typeName)
{
    return typeName.compare(QLatin1String("nchar"), Qt::CaseInsensitive) == 0
        || typeName.compare(QLatin1String("nvarchar"), Qt::CaseInsensitive) == 0;
}

ConnectionPtr requireConnection(const DatabaseContext& context)
{
    if (!context.connection)
        throw Error(QStringLiteral("The object is not on a server"));
    return context.connection;
}

} // namespace

QString SchemaObject::Text()
{
    // The fetched text is cached even when empty. An object with ID 0 returns empty without
    // caching, so a later ID or SetText still takes effect.
    if (!m_text) {
        if (ID == 0)
            return {};
        // A long definition is stored as several syscomments rows, so the rows are read in colid
        // order and joined without separators.
        const auto result = requireConnection(m_context)->runIn(
            m_context.database,
            QStringLiteral("SELECT c.text FROM syscomments c WHERE c.id = %1 ORDER BY c.colid").arg(ID));
        QString text;
        if (!result.resultSets.isEmpty())
            for (const auto& row : result.resultSets.first().rows)
                text += row.value(0).toString();
        m_text = text;
    }
    return *m_text;
}

QString SchemaObject::QualifiedName() const
{
    return QuoteQualified(Owner, Name);
}

// Codes are compared case-insensitively: IF gives 2, TF gives 3, and every other code, FN
// included, gives 1.
int UserDefinedFunction::Type() const
{
    if (TypeCode.compare(QLatin1String("IF"), Qt::CaseInsensitive) == 0)
        return 2;
    if (TypeCode.compare(QLatin1String("TF"), Qt::CaseInsensitive) == 0)
        return 3;
    return 1;
}

qint64 Table::Rows()
{
    const auto result = requireConnection(m_context)->runIn(
        m_context.database,
        QStringLiteral("SELECT i.rows FROM sysindexes i WHERE i.id = %1 AND i.indid < 2").arg(ID));
    return result.scalar().toLongLong();
}

Collection<Column>& Table::Columns()
{
    // The collection is created once per table with only a loader, which runs LoadColumns with
    // this table's context and ID.
    if (!m_columns)
        m_columns = std::make_unique<Collection<Column>>([this] { return LoadColumns(m_context, ID); });
    return *m_columns;
}

Collection<Trigger>& Table::Triggers()
{
    if (!m_triggers) {
        // Triggers are the sysobjects rows of type TR whose parent is this table, read in name
        // order. Each one is bound to the table's context so that its own Text can be fetched.
        auto loader = [this] {
            QList<std::shared_ptr<Trigger>> triggers;
            const auto result = requireConnection(m_context)->runIn(
                m_context.database,
                QStringLiteral("SELECT o.name, USER_NAME(o.uid), o.id, o.type FROM sysobjects o "
                               "WHERE o.type = 'TR' AND o.parent_obj = %1 ORDER BY o.name")
                    .arg(ID));
            const QueryResults rows(result);
            for (int r = 1; r <= rows.Rows(); ++r) {
                auto trigger = std::make_shared<Trigger>();
                trigger->Name = rows.GetColumnString(r, 1);
                trigger->Owner = rows.GetColumnString(r, 2);
                trigger->ID = int(rows.GetColumnLong(r, 3));
                trigger->TypeCode = rows.GetColumnString(r, 4).trimmed();
                trigger->bind(m_context);
                triggers.append(trigger);
            }
            return triggers;
        };
        // Adding runs the trigger's definition as a batch, so its text must have been set with
        // SetText; with ID 0 and no text, Text returns empty.
        auto adder = [this](Trigger& trigger) {
            requireConnection(m_context)->runIn(m_context.database, trigger.Text());
            trigger.bind(m_context);
        };
        auto remover = [this](Trigger& trigger) {
            // Removal drops by the bracketed owner-qualified name, so a name containing ] still
            // forms one identifier.
            requireConnection(m_context)->runIn(m_context.database,
                                                QStringLiteral("DROP TRIGGER ") + trigger.QualifiedName());
        };
        m_triggers = std::make_unique<Collection<Trigger>>(loader, adder, remover);
    }
    return *m_triggers;
}

Collection<Column>& View::ListColumns()
{
    if (!m_columns)
        m_columns = std::make_unique<Collection<Column>>([this] { return LoadColumns(m_context, ID); });
    return *m_columns;
}

QList<std::shared_ptr<Column>> LoadColumns(const DatabaseContext& context, int id)
{
    QList<std::shared_ptr<Column>> columns;
    const auto result = requireConnection(context)->runIn(
        context.database,
        QStringLiteral("SELECT c.name, t.name, c.length, c.prec, c.scale, c.isnullable, c.colid "
                       "FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype "
                       "WHERE c.id = %1 ORDER BY c.colid")
            .arg(id));
    const QueryResults rows(result);
    for (int r = 1; r <= rows.Rows(); ++r) {
        auto column = std::make_shared<Column>();
        column->Name = rows.GetColumnString(r, 1);
        column->Datatype = rows.GetColumnString(r, 2).trimmed();
        column->Length = int(rows.GetColumnLong(r, 3));
        // The catalogue keeps nchar and nvarchar lengths in bytes; halving turns nvarchar(50),
        // stored as 100, into 50.
        if (isDoubleByteCharacterType(column->Datatype))
            column->Length /= 2;
        column->NumericPrecision = int(rows.GetColumnLong(r, 4));
        column->NumericScale = int(rows.GetColumnLong(r, 5));
        column->AllowNulls = rows.GetColumnLong(r, 6) != 0;
        column->ID = int(rows.GetColumnLong(r, 7));
        columns.append(column);
    }
    return columns;
}

QString DropKeyword(const QString& typeCode)
{
    // The code is trimmed and upper-cased first, so " fn " gives FUNCTION; U and S both give
    // TABLE.
    const QString code = typeCode.trimmed().toUpper();
    if (code == QLatin1String("U") || code == QLatin1String("S"))
        return QStringLiteral("TABLE");
    if (code == QLatin1String("V"))
        return QStringLiteral("VIEW");
    if (code == QLatin1String("P"))
        return QStringLiteral("PROCEDURE");
    if (code == QLatin1String("R"))
        return QStringLiteral("RULE");
    if (code == QLatin1String("D"))
        return QStringLiteral("DEFAULT");
    if (code == QLatin1String("FN") || code == QLatin1String("IF") || code == QLatin1String("TF"))
        return QStringLiteral("FUNCTION");
    if (code == QLatin1String("TR"))
        return QStringLiteral("TRIGGER");
    return {};
}

} // namespace tessaly::dmo
