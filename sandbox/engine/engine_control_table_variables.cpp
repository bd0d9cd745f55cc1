// Table variables (DECLARE @t TABLE …) and the global ##temporary tables other sessions see.
#include <sqlite3.h>
#include <QRandomGenerator>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

// A table variable is a temporary table with a name of the server's making ("#1A2B3C4D"), the
// name its messages show; the variable holds that name and the table lives as long as the variable.
void EngineSession::declareTableVariable(const Plan& plan)
{
    const QString key = plan.option.toLower();
    if (m_variables.contains(key))
        throw SqlError(134, 15, QStringLiteral("The variable name '%1' has already been declared. Variable names must be unique within a query batch or stored procedure.").arg(plan.option), Abort::Batch);
    QString name;
    do {
        name = QStringLiteral("#%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper();
    } while (queryValue(m_db, QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE name = ?1"), {name}).isValid());
    Plan create;
    create.kind = Plan::CreateTable;
    create.objectName = QStringList{name};
    create.table = plan.table;
    createTable(create);
    Variable v;
    v.table = name;
    m_variables.insert(key, v);
    m_tableVariables.insert(name);
}

QString EngineSession::tableVariableName(const QString& variable) const
{
    const auto it = m_variables.constFind(variable.toLower());
    if (it == m_variables.constEnd() || it->table.isEmpty())
        throw err::mustDeclare(variable);
    return it->table;
}

void EngineSession::releaseTableVariables(const QHash<QString, Variable>& kept)
{
    for (const Variable& v : std::as_const(m_variables)) {
        if (v.table.isEmpty())
            continue;
        bool keep = false;
        for (const Variable& k : kept)
            keep = keep || k.table == v.table;
        if (keep)
            continue;
        sqlite3_exec(m_db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(v.table)).toUtf8().constData(), nullptr, nullptr, nullptr);
        m_tempIdentity.remove(v.table.toLower());
        m_tableVariables.remove(v.table);
    }
}

// A table variable is not part of any transaction: what a rollback would undo in it is put back.
int EngineSession::rollbackKeepingTableVariables(const char* rollbackSql)
{
    struct Saved {
        QString name;
        QString createSql;
        QList<QList<QVariant>> rows;
    };
    QList<Saved> saved;
    for (const QString& name : std::as_const(m_tableVariables)) {
        Saved s;
        s.name = name;
        s.createSql = queryValue(m_db, QStringLiteral("SELECT sql FROM temp.sqlite_master WHERE type = 'table' AND name = ?1"), {name}).toString();
        if (s.createSql.isEmpty())
            continue;
        Statement rows(m_db, QStringLiteral("SELECT * FROM temp.%1").arg(quoteId(name)));
        while (rows.step()) {
            QList<QVariant> row;
            for (int i = 0; i < rows.columnCount(); ++i)
                row.append(rows.value(i));
            s.rows.append(row);
        }
        saved.append(s);
    }
    const int rc = sqlite3_exec(m_db, rollbackSql, nullptr, nullptr, nullptr);
    for (const Saved& s : saved) {
        if (!queryValue(m_db, QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = ?1"), {s.name}).isValid())
            execSql(m_db, QString(s.createSql).replace(0, 12, QStringLiteral("CREATE TABLE temp.")));
        execSql(m_db, QStringLiteral("DELETE FROM temp.%1").arg(quoteId(s.name)));
        if (s.rows.isEmpty())
            continue;
        QStringList marks;
        for (int i = 0; i < s.rows.first().size(); ++i)
            marks.append(QStringLiteral("?%1").arg(i + 1));
        Statement ins(m_db, QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(quoteId(s.name), marks.join(u',')));
        for (const auto& row : s.rows) {
            ins.reset();
            ins.bindAll(row);
            ins.run();
        }
    }
    return rc;
}

// ---------------------------------------------------------------- ##global temporary tables

// Local #tables live in the session's own temporary database; ##tables in tempdb, where every
// session sees them.
QString EngineSession::temporarySchema(const QString& name)
{
    if (name.startsWith(QLatin1String("##")))
        return schemaForDatabase(QStringLiteral("tempdb"));
    return QStringLiteral("temp");
}

void EngineSession::dropOwnGlobalTemporaryTables()
{
    if (m_globalTempTables.isEmpty())
        return;
    try {
        const QString schema = schemaForDatabase(QStringLiteral("tempdb"));
        for (const QString& name : std::as_const(m_globalTempTables))
            sqlite3_exec(m_db, QStringLiteral("DROP TABLE IF EXISTS %1.%2").arg(quoteId(schema), quoteId(name)).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
    } catch (const SqlError&) {
    } catch (const SqliteFailure&) {
    }
    m_globalTempTables.clear();
}

} // namespace tessaly::sandbox
