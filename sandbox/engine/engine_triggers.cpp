// Triggers: creating them, capturing the rows a statement changes, and firing AFTER and INSTEAD OF triggers.
#include "sandbox/engine/engine_triggers.h"

#include <sqlite3.h>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/trigger_catalog.h"

namespace tessaly::sandbox {

namespace {

constexpr int RecursiveTriggersBit = 131072; // sysdatabases.status2

int actionBit(Plan::Kind kind)
{
    switch (kind) {
    case Plan::Insert:
        return trigger_status::Insert;
    case Plan::Update:
        return trigger_status::Update;
    case Plan::Delete:
        return trigger_status::Delete;
    default:
        return 0;
    }
}

QString actionWord(int bit)
{
    return bit == trigger_status::Insert ? QStringLiteral("INSERT") : bit == trigger_status::Update ? QStringLiteral("UPDATE") : QStringLiteral("DELETE");
}

QString columnDeclaration(const ColumnDef& c)
{
    QString d = quoteId(c.name) + u' ' + c.type.sqliteDeclaration();
    if (c.type.isString())
        d += QStringLiteral(" COLLATE TSQL_CI");
    return d;
}

} // namespace

// ---------------------------------------------------------------- catalogue

void EngineSession::refreshTableTriggers(const QString& schema, qint64 tableId)
{
    // the table's row names the first trigger of each action, as the server keeps it
    const QString q = quoteId(schema);
    Statement s(m_db, QStringLiteral(
        "UPDATE %1.sysobjects SET "
        "deltrig = coalesce((SELECT min(id) FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'TR' AND (status & %2) <> 0), 0), "
        "instrig = coalesce((SELECT min(id) FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'TR' AND (status & %3) <> 0), 0), "
        "updtrig = coalesce((SELECT min(id) FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'TR' AND (status & %4) <> 0), 0) "
        "WHERE id = ?1").arg(q).arg(trigger_status::Delete).arg(trigger_status::Insert).arg(trigger_status::Update));
    s.bind(1, tableId);
    s.run();
}

void EngineSession::createTrigger(const Plan& plan, const QString& text, const QList<Token>& tokens)
{
    const TriggerHeader h = readTriggerHeader(tokens, text, plan.value.toInt());
    const QString database = databaseOf(plan.objectName);
    const QString schema = schemaForDatabase(database);
    const bool alter = plan.alterAction == QLatin1String("ALTER");
    const ObjectInfo existing = findObject(m_db, schema, plan.objectName.last());
    if (alter && (!existing.valid() || existing.xtype != QLatin1String("TR")))
        throw err::invalidObject(plan.objectName.last());
    if (!alter && existing.valid())
        throw err::alreadyExists(plan.objectName.last());
    const ObjectInfo table = findObject(m_db, schema, h.table.last());
    const bool insteadOf = (h.status & trigger_status::InsteadOf) != 0;
    if (!table.valid() || (table.xtype != QLatin1String("U") && !(table.xtype == QLatin1String("V") && insteadOf))
        || (alter && table.id != existing.parent))
        throw SqlError(8197, 16, QStringLiteral("The object '%1' does not exist or is invalid for this operation.").arg(h.table.join(u'.')));
    requireAlterRights(QStringList{database, QString(), table.name}, table.xtype == QLatin1String("V") ? QStringLiteral("view") : QStringLiteral("table"));
    const QString q = quoteId(schema);
    if (insteadOf) {
        // one INSTEAD OF trigger per action
        for (int bit : {trigger_status::Insert, trigger_status::Update, trigger_status::Delete}) {
            if (!(h.status & bit))
                continue;
            const QVariant other = queryValue(m_db, QStringLiteral("SELECT id FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'TR' AND id <> ?2 "
                                                                   "AND (status & ?3) <> 0 AND (status & ?4) <> 0").arg(q),
                                              {table.id, existing.valid() ? existing.id : qint64(0), bit, trigger_status::InsteadOf});
            if (other.isValid())
                throw SqlError(2111, 16, QStringLiteral("Cannot %1 trigger '%2' on %3 '%4' because an INSTEAD OF %5 trigger already exists on this object.")
                                             .arg(alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), plan.objectName.last(),
                                                  table.xtype == QLatin1String("V") ? QStringLiteral("view") : QStringLiteral("table"), table.name,
                                                  actionWord(bit)));
        }
    }
    // the text as sent, comments before CREATE included
    QString stored = text;
    qint64 id = existing.id;
    if (alter) {
        // ALTER keeps the object and whether it is enabled; the stored text says CREATE, as scripts expect
        const int disabled = int(queryValue(m_db, QStringLiteral("SELECT status FROM %1.sysobjects WHERE id = ?1").arg(q), {id}).toLongLong())
                             & trigger_status::Disabled;
        Statement u(m_db, QStringLiteral("UPDATE %1.sysobjects SET status = ?1, schema_ver = schema_ver + 16 WHERE id = ?2").arg(q));
        u.bind(1, h.status | disabled).bind(2, id);
        u.run();
        Statement d(m_db, QStringLiteral("DELETE FROM %1.syscomments WHERE id = ?1").arg(q));
        d.bind(1, id);
        d.run();
        stored.replace(tokens[plan.value.toInt()].offset, 5, QStringLiteral("CREATE"));
    } else {
        id = addObject(m_db, schema, plan.objectName.last(), QStringLiteral("TR"), table.id, table.uid);
        Statement u(m_db, QStringLiteral("UPDATE %1.sysobjects SET status = ?1 WHERE id = ?2").arg(q));
        u.bind(1, h.status).bind(2, id);
        u.run();
    }
    addComment(m_db, schema, id, stored);
    refreshTableTriggers(schema, table.id);
}

void EngineSession::setTriggersEnabled(const Plan& plan)
{
    const TableTarget target = resolveTable(plan.objectName, false);
    if (target.temporary || target.view)
        throw SqlError(4902, 16, QStringLiteral("Cannot alter table '%1' because this table does not exist in database '%2'.").arg(plan.objectName.last(), target.database));
    const QString q = quoteId(target.schema);
    const bool disable = plan.alterAction.startsWith(QLatin1String("DISABLE"));
    QList<qint64> ids;
    if (plan.alterNames.isEmpty()) {
        Statement s(m_db, QStringLiteral("SELECT id FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'TR'").arg(q));
        s.bind(1, target.objectId);
        while (s.step())
            ids.append(s.integer(0));
    }
    for (const QString& name : plan.alterNames) {
        const QVariant id = queryValue(m_db, QStringLiteral("SELECT id FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype = 'TR' AND name = ?2 COLLATE TSQL_CI").arg(q),
                                       {target.objectId, name});
        if (!id.isValid())
            throw SqlError(4920, 16, QStringLiteral("ALTER TABLE failed because trigger '%1' does not belong to table '%2'.").arg(name, target.name));
        ids.append(id.toLongLong());
    }
    for (qint64 id : ids) {
        Statement u(m_db, QStringLiteral("UPDATE %1.sysobjects SET status = %2 WHERE id = ?1")
                              .arg(q, disable ? QStringLiteral("status | %1").arg(trigger_status::Disabled)
                                              : QStringLiteral("status & ~%1").arg(trigger_status::Disabled)));
        u.bind(1, id);
        u.run();
    }
}

int EngineSession::helpTrigger(const QVariant& tableName, const QVariant& triggerType, sql::ResultSink& sink)
{
    const QString name = tableName.toString();
    TableTarget target;
    try {
        target = resolveTable(splitName(name), false);
    } catch (const SqlError&) {
        throw SqlError(15009, 16, QStringLiteral("The object '%1' does not exist in database '%2'.").arg(name, m_database));
    }
    int wanted = 0;
    if (triggerType.isValid() && !triggerType.isNull()) {
        const QString type = triggerType.toString().trimmed().toUpper();
        if (type == QLatin1String("INSERT"))
            wanted = trigger_status::Insert;
        else if (type == QLatin1String("UPDATE"))
            wanted = trigger_status::Update;
        else if (type == QLatin1String("DELETE"))
            wanted = trigger_status::Delete;
        else
            throw SqlError(15105, 16, QStringLiteral("Invalid trigger type '%1'. Valid types are INSERT, UPDATE, and DELETE.").arg(triggerType.toString()));
    }
    const QString q = quoteId(target.schema);
    Statement s(m_db, QStringLiteral("SELECT o.name, coalesce(u.name, 'dbo'), o.status FROM %1.sysobjects o LEFT JOIN %1.sysusers u ON u.uid = o.uid "
                                     "WHERE o.parent_obj = ?1 AND o.xtype = 'TR' AND (?2 = 0 OR (o.status & ?2) <> 0) ORDER BY o.name").arg(q));
    s.bind(1, target.objectId).bind(2, wanted);
    const TypeSpec sysname = TypeSpec::parse(QStringLiteral("nvarchar"), 128);
    const TypeSpec integer = TypeSpec::parse(QStringLiteral("int"));
    QList<sql::ColumnInfo> columns = {sysname.column(QStringLiteral("trigger_name"), false), sysname.column(QStringLiteral("trigger_owner"), true)};
    for (const char* c : {"isupdate", "isdelete", "isinsert", "isafter", "isinsteadof"})
        columns.append(integer.column(QString::fromLatin1(c), true));
    QList<QList<QVariant>> rows;
    while (s.step()) {
        const int status = int(s.integer(2));
        const bool instead = status & trigger_status::InsteadOf;
        rows.append({s.text(0), s.text(1), (status & trigger_status::Update) ? 1 : 0, (status & trigger_status::Delete) ? 1 : 0,
                     (status & trigger_status::Insert) ? 1 : 0, instead ? 0 : 1, instead ? 1 : 0});
    }
    emitRows(sink, columns, rows);
    return 0;
}

// ---------------------------------------------------------------- firing

QList<TriggerDef> EngineSession::triggersOf(const TableTarget& table, Plan::Kind action, bool insteadOf)
{
    const int bit = actionBit(action);
    if (!bit || table.temporary || !table.objectId)
        return {};
    return m_triggerCatalog.triggers(m_db, table.schema, table.objectId, bit, insteadOf, m_impl.tableFactsVersion());
}

void EngineSession::publishTableFacts()
{
    const bool idle = !m_db || sqlite3_get_autocommit(m_db);
    if (m_tableFactsChanged) {
        // every session reads again, also when the transaction that made the change ends (its
        // commit shows the change to others; its rollback undoes it)
        m_impl.tableFactsChanged();
        m_tableFactsChanged = !idle;
    }
    if (idle)
        m_triggerCatalog.endSnapshot();
}

bool EngineSession::triggerTable(const QStringList& parts, TableTarget* out) const
{
    if (m_triggerFrames.isEmpty() || parts.size() != 1)
        return false;
    const bool inserted = parts.first().compare(QLatin1String("inserted"), Qt::CaseInsensitive) == 0;
    if (!inserted && parts.first().compare(QLatin1String("deleted"), Qt::CaseInsensitive) != 0)
        return false;
    const TriggerFrame& f = m_triggerFrames.last();
    TableTarget t = f.table;
    t.name = inserted ? QStringLiteral("inserted") : QStringLiteral("deleted");
    t.schema = QStringLiteral("temp");
    t.sqlName = QStringLiteral("temp.") + quoteId(inserted ? f.insertedTable : f.deletedTable);
    t.temporary = true;
    t.view = false;
    t.objectId = 0;
    for (ColumnDef& c : t.columns)
        c.identity = false;
    *out = t;
    return true;
}

QString EngineSession::triggerColumnUpdated(const QString& column)
{
    if (m_triggerFrames.isEmpty())
        return QString();
    const TriggerFrame& f = m_triggerFrames.last();
    bool known = false;
    for (const ColumnDef& c : f.table.columns)
        known = known || compareCaseInsensitive(c.name, column) == 0;
    if (!known)
        throw err::invalidColumn(column);
    return f.updatedColumns.contains(column.toLower()) ? QStringLiteral("1") : QStringLiteral("0");
}

bool EngineSession::viewHasInsteadOfTrigger(const TableTarget& view, int planKind)
{
    const QList<TriggerDef> triggers = triggersOf(view, Plan::Kind(planKind), true);
    if (triggers.isEmpty())
        return false;
    // the trigger's own statement on its view goes through to the base table
    for (const TriggerFrame& f : m_triggerFrames)
        if (f.triggerId == triggers.first().id)
            return false;
    return true;
}

QString EngineSession::triggerColumnsUpdated()
{
    if (m_triggerFrames.isEmpty())
        return QString();
    const TriggerFrame& f = m_triggerFrames.last();
    // one bit per column, by colid, the lowest column in the lowest bit of the first byte
    int maxColid = 0;
    for (const ColumnDef& c : f.table.columns)
        maxColid = qMax(maxColid, c.colid);
    QByteArray bits((maxColid + 7) / 8, '\0');
    for (const ColumnDef& c : f.table.columns)
        if (c.colid > 0 && f.updatedColumns.contains(c.name.toLower()))
            bits[(c.colid - 1) / 8] = char(bits[(c.colid - 1) / 8] | (1 << ((c.colid - 1) % 8)));
    return literal(bits);
}

void EngineSession::beginCapture(TriggerCapture& capture, const Plan& plan, bool insteadOf)
{
    capture.triggers = triggersOf(plan.target, plan.kind, insteadOf);
    if (capture.triggers.isEmpty())
        return;
    capture.insteadOf = insteadOf;
    capture.depth = ++m_captureDepth;
    capture.active = true;
    TriggerFrame& f = capture.frame;
    f.table = plan.target;
    f.insertedTable = QStringLiteral("__tsql_inserted_%1").arg(capture.depth);
    f.deletedTable = QStringLiteral("__tsql_deleted_%1").arg(capture.depth);
    if (plan.kind == Plan::Insert) {
        for (const ColumnDef& c : plan.target.columns)
            f.updatedColumns.insert(c.name.toLower());
    } else if (plan.kind == Plan::Update) {
        for (const QString& c : plan.updatedColumns)
            f.updatedColumns.insert(c.toLower());
    }
    QStringList defs, newValues, oldValues;
    for (const ColumnDef& c : plan.target.columns) {
        defs.append(columnDeclaration(c));
        newValues.append(QStringLiteral("NEW.") + quoteId(c.name));
        oldValues.append(QStringLiteral("OLD.") + quoteId(c.name));
    }
    const QString captureTrigger = quoteId(QStringLiteral("__tsql_capture_%1").arg(capture.depth));
    QString sqlText = QStringLiteral("DROP TRIGGER IF EXISTS temp.%1; DROP TABLE IF EXISTS temp.%2; DROP TABLE IF EXISTS temp.%3; "
                                     "CREATE TEMP TABLE %2 (%4); CREATE TEMP TABLE %3 (%4);")
                          .arg(captureTrigger, quoteId(f.insertedTable), quoteId(f.deletedTable), defs.join(QStringLiteral(", ")));
    QString actions;
    if (plan.kind != Plan::Delete)
        actions += QStringLiteral("INSERT INTO %1 VALUES (%2); ").arg(quoteId(f.insertedTable), newValues.join(QStringLiteral(", ")));
    if (plan.kind != Plan::Insert)
        actions += QStringLiteral("INSERT INTO %1 VALUES (%2); ").arg(quoteId(f.deletedTable), oldValues.join(QStringLiteral(", ")));
    QString timing = QStringLiteral("AFTER");
    if (insteadOf && plan.target.view)
        timing = QStringLiteral("INSTEAD OF");
    else if (insteadOf) {
        // the row is kept out of the table: the trigger decides what happens to it
        timing = QStringLiteral("BEFORE");
        actions += QStringLiteral("SELECT RAISE(IGNORE); ");
    }
    sqlText += QStringLiteral("CREATE TEMP TRIGGER %1 %2 %3 ON %4 BEGIN %5END;")
                   .arg(captureTrigger, timing, actionWord(actionBit(plan.kind)), plan.target.sqlName, actions);
    execSql(m_db, sqlText);
}

void EngineSession::endCapture(TriggerCapture& capture)
{
    if (!capture.active)
        return;
    const QByteArray sqlText = QStringLiteral("DROP TRIGGER IF EXISTS temp.%1")
                                   .arg(quoteId(QStringLiteral("__tsql_capture_%1").arg(capture.depth))).toUtf8();
    sqlite3_exec(m_db, sqlText.constData(), nullptr, nullptr, nullptr);
}

void EngineSession::releaseCapture(TriggerCapture& capture)
{
    if (!capture.active)
        return;
    endCapture(capture);
    const QByteArray sqlText = QStringLiteral("DROP TABLE IF EXISTS temp.%1; DROP TABLE IF EXISTS temp.%2")
                                   .arg(quoteId(capture.frame.insertedTable), quoteId(capture.frame.deletedTable)).toUtf8();
    sqlite3_exec(m_db, sqlText.constData(), nullptr, nullptr, nullptr);
    capture.active = false;
    --m_captureDepth;
}

qint64 EngineSession::capturedRows(const TriggerCapture& capture)
{
    const TriggerFrame& f = capture.frame;
    const qint64 inserted = queryValue(m_db, QStringLiteral("SELECT count(*) FROM temp.%1").arg(quoteId(f.insertedTable))).toLongLong();
    const qint64 deleted = queryValue(m_db, QStringLiteral("SELECT count(*) FROM temp.%1").arg(quoteId(f.deletedTable))).toLongLong();
    return qMax(inserted, deleted);
}

bool EngineSession::recursiveTriggers(const QString& database)
{
    const QVariant status2 = queryValue(m_db, QStringLiteral("SELECT status2 FROM d1.sysdatabases WHERE name = ?1 COLLATE TSQL_CI"), {database});
    return (status2.toLongLong() & RecursiveTriggersBit) != 0;
}

void EngineSession::fireTriggers(TriggerCapture& capture, qint64 rows, sql::ResultSink& sink, int nesting)
{
    if (!capture.active)
        return;
    for (const TriggerDef& trigger : capture.triggers) {
        // a trigger does not fire itself again unless the database allows recursive triggers
        if (!m_triggerFrames.isEmpty() && m_triggerFrames.last().triggerId == trigger.id
            && (capture.insteadOf || !recursiveTriggers(capture.frame.table.database)))
            continue;
        TriggerFrame frame = capture.frame;
        frame.triggerId = trigger.id;
        frame.rows = rows;
        runTriggerBody(trigger, frame, sink, nesting + 1);
    }
}

void EngineSession::runTriggerBody(const TriggerDef& trigger, const TriggerFrame& frame, sql::ResultSink& sink, int nesting)
{
    if (nesting > 32) {
        const SqlError e(217, 16, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."));
        reportError(e, 1, sink);
        failInTrigger(e, true);
        throw BatchAborted();
    }
    // the trigger runs inside the statement's transaction, with a scope of its own, as its owner
    const ModuleOwnerScope owner(*this, frame.table.schema, findObject(m_db, frame.table.schema, trigger.id).uid);
    const QHash<QString, Variable> variables = m_variables;
    const bool hadReturnStatus = m_hasReturnStatus;
    const int returnStatus = m_returnStatus;
    const bool nocount = m_nocount;
    const qint64 rowcountLimit = m_rowcountLimit;
    const QString dateFormat = m_dateFormat;
    const bool statementSavepoint = m_statementSavepoint;
    const bool statementTransaction = m_statementTransaction;
    const QString database = m_database;
    const bool implied = m_trancount == 0;
    if (implied)
        m_trancount = 1;
    const int trancount = m_trancount;
    m_variables.clear();
    m_hasReturnStatus = false;
    m_rowcount = frame.rows;
    m_triggerFrames.append(frame);
    auto restore = [&] {
        m_triggerFrames.removeLast();
        m_variables = variables;
        m_hasReturnStatus = hadReturnStatus;
        m_returnStatus = returnStatus;
        m_nocount = nocount;
        m_rowcountLimit = rowcountLimit;
        m_dateFormat = dateFormat;
        m_database = database;
    };
    const QString callerModule = std::exchange(m_moduleName, trigger.name); // its messages name the trigger
    try {
        runBatch(trigger.body, sink, nesting);
    } catch (...) {
        m_moduleName = callerModule;
        restore();
        throw;
    }
    m_moduleName = callerModule;
    restore();
    if (m_trancount == 0 || m_abortBatch) {
        // the transaction ended in the trigger (ROLLBACK, COMMIT or an error): the batch ends with it
        m_statementSavepoint = m_statementTransaction = false;
        m_trancount = 0;
        m_abortBatch = true;
        throw BatchAborted();
    }
    m_statementSavepoint = statementSavepoint;
    m_statementTransaction = statementTransaction;
    if (implied)
        m_trancount = qMax(0, m_trancount - trancount);
}

void EngineSession::failInTrigger(const SqlError& error, bool force)
{
    if (m_triggerFrames.isEmpty() && !force)
        return;
    if (error.severity <= 10)
        return;
    // an error inside a trigger rolls the transaction back and ends the batch
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_trancount = 0;
    m_abortBatch = true;
}

bool EngineSession::runInsteadOfTriggers(Plan& plan, sql::ResultSink& sink, int nesting)
{
    if (plan.kind == Plan::Truncate || !actionBit(plan.kind) || plan.target.temporary)
        return false;
    TriggerCapture capture;
    // the statement an INSTEAD OF trigger runs on its own table or view goes to the table itself
    const QList<TriggerDef> triggers = triggersOf(plan.target, plan.kind, true);
    if (triggers.isEmpty())
        return false;
    for (const TriggerFrame& f : m_triggerFrames)
        if (f.triggerId == triggers.first().id)
            return false;
    qint64 rows = 0;
    try {
        if (plan.kind == Plan::Insert && plan.option == QLatin1String("EXEC")) {
            const QList<QList<QVariant>> execRows = rowsOfExecute(plan, sink, nesting);
            beginCapture(capture, plan, true);
            const auto checked = prepareChecked(plan.sql);
            Statement& ins = *checked;
            for (const QList<QVariant>& row : execRows) {
                if (row.size() != plan.values.size())
                    throw SqlError(213, 16, QStringLiteral("Insert Error: Column name or number of supplied values does not match table definition."));
                ins.reset();
                for (int i = 0; i < row.size(); ++i)
                    ins.bind(i + 1, row[i]);
                ins.run();
            }
        } else {
            beginCapture(capture, plan, true);
            const auto checked = prepareChecked(plan.sql);
            Statement& s = *checked;
            s.bindAll(m_params);
            s.run();
        }
        endCapture(capture);
        rows = capturedRows(capture);
        fireTriggers(capture, rows, sink, nesting);
    } catch (...) {
        releaseCapture(capture);
        throw;
    }
    releaseCapture(capture);
    m_rowcount = rows;
    if (!m_nocount)
        sink.rowCount(rows);
    return true;
}

} // namespace tessaly::sandbox
