// The table operations of a session: data types, columns and defaults, the primary key, indexes.
#include "server/sql_server_tables.h"

#include "platform/dmo/database.h"
#include "platform/dmo/dmo_error.h"
#include "platform/dmo/quoting.h"
#include "server/sql_server.h"
#include "server/table_ddl.h"

namespace tessaly {

using dmo::QuoteName;
using dmo::QuoteString;

namespace {

// The reason a nested operation left in the session's record, for the format around it.
QString reasonOf(const TSQLServer& session)
{
    // Reads whatever message the session record holds now, so it only carries a reason when called
    // straight after a nested call that failed and stored one there.
    return ReasonWithoutStop(session.ErrorMessage());
}

// A default's text as the catalogue keeps it, "(N'x')" or "((0))", as the designer shows it: without
// its parentheses, and for text types without its quotes.
QString defaultShown(QString text, bool textType)
{
    text = text.trimmed();
    // Each pass strips one pair of outer parentheses, and the size check stops at a single
    // character; for example "((0))" becomes "(0)" and then "0".
    while (text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2).trimmed();
    if (textType) {
        // The size of at least three requires N plus an opening and a closing quote, so "N'x'"
        // loses its N while a lone "N" is left as it is.
        if (text.startsWith(QLatin1Char('N')) && text.size() >= 3 && text.at(1) == QLatin1Char('\''))
            text = text.mid(1);
        // Doubled quotes inside the literal are collapsed after the outer quotes go; for example
        // "(N'it''s')" becomes "N'it''s'", then "'it''s'", then "it's".
        if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
            text = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    return text;
}

} // namespace

// Stores the formatted message as a Failure in the session record and returns false, so callers
// can fail with a single return statement.
bool TSQLServerTables::Fail(const QString& format, const QStringList& args)
{
    m_session.SetError(ErrorCode::Failure, FormatMessage(format, args));
    return false;
}

// Clears the record, resolves the database and runs the body; any exception from the body becomes
// a failure whose arguments are the subject items followed by the reason, so the format's
// placeholders take the subject first and the reason last.
bool TSQLServerTables::InDatabase(const QString& database, const QString& format,
                                  const std::function<void(dmo::Database&)>& body, const QStringList& subject)
{
    // Cleared first so that a successful call does not leave an earlier error behind for the
    // caller to read.
    m_session.Error().Clear();
    auto db = Database(database, format);
    if (!db)
        return false;
    try {
        body(*db);
        return true;
    } catch (...) {
        // A format that ends its own sentence takes the reason without its full stop.
        const QString reason = format.endsWith(QLatin1Char('.')) ? ReasonWithoutStop(CurrentExceptionMessage())
                                                                 : CurrentExceptionMessage();
        // For example, DeleteIndex passes {name}: its "Cannot delete index '%s'. %s." gets the
        // index name and then the reason.
        return Fail(format, subject + QStringList{reason});
    }
}

// Returns null after recording a failure. A blank or whitespace-only name fails without a lookup;
// otherwise the reason comes from the session record as the lookup left it.
std::shared_ptr<dmo::Database> TSQLServerTables::Database(const QString& name, const QString& format)
{
    if (name.trimmed().isEmpty()) {
        Fail(format, {QStringLiteral("Unassigned database name")});
        return nullptr;
    }
    auto found = m_session.FindDatabase(name);
    if (!found)
        Fail(format, {reasonOf(m_session)});
    return found;
}

// OnStatement, when set, sees each command before it runs, including commands that then fail.
void TSQLServerTables::Execute(dmo::Database& database, const QString& command)
{
    if (OnStatement)
        OnStatement(command);
    try {
        database.ExecuteImmediate(command);
    } catch (const std::exception&) {
        // Only std::exception is rewrapped with the "Execute error:" prefix; any other exception
        // passes through unchanged to the caller's handler.
        throw dmo::Error(FormatMessage(QStringLiteral("Execute error: %s"), {CurrentExceptionMessage()}));
    }
}

// Results are read with 1-based row and column indexes throughout this file, as the loops starting
// at 1 show.
dmo::QueryResults TSQLServerTables::Query(dmo::Database& database, const QString& command)
{
    return database.ExecuteWithResults(command);
}

// Finds a user table, type 'U', by its trimmed name and throws when there is none. Several callers
// call it only for that throw, to confirm the table exists before building DDL.
int TSQLServerTables::TableId(dmo::Database& database, const QString& table)
{
    const dmo::QueryResults rows = Query(
        database, QStringLiteral("SELECT o.id FROM sysobjects o WHERE o.name = %1 AND o.type = 'U'").arg(QuoteString(table.trimmed())));
    if (rows.Rows() < 1)
        throw dmo::Error(QStringLiteral("Cannot find table '") + table.trimmed() + QLatin1Char('\''));
    // If several rows match, the id is taken from the first one.
    return int(rows.GetColumnLong(1, 1));
}

// Runs the steps as one unit between BEGIN and COMMIT, so when a later step fails the earlier ones
// are rolled back with it.
void TSQLServerTables::InTransaction(dmo::Database& database, const QStringList& steps)
{
    Execute(database, QStringLiteral("BEGIN TRANSACTION"));
    try {
        for (const QString& step : steps)
            Execute(database, step);
        Execute(database, QStringLiteral("COMMIT TRANSACTION"));
    } catch (...) {
        // The rollback is guarded by @@TRANCOUNT so it does nothing when no transaction is still
        // open. Its own failure is swallowed so that the rethrow below reports the step that
        // failed rather than the rollback.
        try {
            Execute(database, QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
        } catch (...) {
        }
        throw;
    }
}

// --- data types ---------------------------------------------------------------------------------

bool TSQLServerTables::LoadDataTypes(const QString& database)
{
    // The type list is emptied before anything can fail, so a failed load leaves it empty rather
    // than stale.
    m_session.Error().Clear();
    m_types.Clear();
    const QString format = QStringLiteral("Cannot load data types. %s.");
    auto db = Database(database, format);
    if (!db)
        return false;
    try {
        // Only rows whose xtype equals xusertype are read; they supply the catalogue codes,
        // precision and scale for the library's system types below.
        const dmo::QueryResults rows = Query(*db, QStringLiteral("SELECT name,xtype,xprec,xscale FROM systypes "
                                                                 "WHERE xtype = xusertype ORDER BY name"));
        // An empty result is treated as an error rather than as a database with no types.
        if (rows.Rows() < 1)
            throw dmo::Error(QStringLiteral("Cannot find system types details."));
        auto& systemTypes = db->SystemDatatypes();
        systemTypes.Refresh(true);
        for (int i = 1; i <= systemTypes.Count(); ++i) {
            const auto library = systemTypes.Item(i);
            // Types named sysname, in any case, are not added to the list.
            if (library->Name.toLower() == QLatin1String("sysname"))
                continue;
            // Linear case-insensitive search where the first match wins; a row of 0 means no
            // catalogue row has this name.
            int row = 0;
            for (int r = 1; r <= rows.Rows() && !row; ++r)
                if (rows.GetColumnString(r, 1).compare(library->Name, Qt::CaseInsensitive) == 0)
                    row = r;
            auto type = std::make_unique<TZanSystemDataType>();
            // With a catalogue row, its xtype, precision and scale are used; without one, the type
            // falls back to the library's ID with precision and scale of zero.
            const bool ok = row ? type->SetValues(library->Name, int(rows.GetColumnLong(row, 2)),
                                                  std::int16_t(rows.GetColumnLong(row, 3)), std::int16_t(rows.GetColumnLong(row, 4)))
                                : type->SetValues(library->Name, library->ID, 0, 0);
            if (!ok)
                throw dmo::Error(type->ErrorMessage());
            m_types.Add(std::move(type));
        }
        // User-defined types are loaded after the system types because each one resolves its base
        // type by name in the list built so far.
        auto& userTypes = db->UserDefinedDatatypes();
        userTypes.Refresh(true);
        for (int i = 1; i <= userTypes.Count(); ++i) {
            const auto library = userTypes.Item(i);
            TZanDataType* base = m_types.FindByName(library->BaseType);
            auto type = std::make_unique<TZanUserDefinedDataType>();
            // A base type that is not in the list is passed as null, and SetValues decides whether
            // that is acceptable.
            if (!type->SetValues(library->Name, base ? base->SystemType() : nullptr, library->Length, library->AllowNulls))
                throw dmo::Error(type->ErrorMessage());
            m_types.Add(std::move(type));
        }
        return true;
    } catch (...) {
        return Fail(format, {ReasonWithoutStop(CurrentExceptionMessage())});
    }
}

// --- columns ------------------------------------------------------------------------------------

bool TSQLServerTables::LoadTableColumns(const QString& database, const QString& table, TZanColumnList& columns,
                                        QStringList* keyColumns)
{
    // The column list is cleared on entry and again on failure, so callers never see a partly
    // loaded list.
    columns.clear();
    const QString format = QStringLiteral("Cannot load table '%s' columns. %s");
    // Reloading the types on each call keeps FindByName below in step with the database's current
    // user-defined types.
    if (!LoadDataTypes(database))
        return Fail(format, {table, reasonOf(m_session)});
    // Clears any message the type load may have left, so later failures carry only their own
    // reason.
    m_session.Error().Clear();
    auto db = m_session.FindDatabase(database);
    if (!db)
        return Fail(format, {table, reasonOf(m_session)});
    try {
        const int id = TableId(*db, table);
        // The bracket-quoted name is wrapped as a string literal because IDENT_SEED and IDENT_INCR
        // take the table name as text.
        const QString quoted = QuoteString(QuoteName(table.trimmed()));
        // Result columns are 1 name, 2 type, 3 length, 4 precision, 5 scale, 6 nullable, 7
        // identity, 8 row GUID, 9 default object name, 10 its parent, and 11 the first syscomments
        // text of the default; LEFT JOIN keeps columns that have no default.
        const dmo::QueryResults rows = Query(
            *db, QStringLiteral("SELECT c.name, TYPE_NAME(c.xusertype), c.length, ISNULL(c.prec, 0), ISNULL(c.scale, 0), "
                                "c.isnullable, COLUMNPROPERTY(c.id, c.name, 'IsIdentity'), "
                                "COLUMNPROPERTY(c.id, c.name, 'IsRowGuidCol'), d.name, d.parent_obj, "
                                "(SELECT TOP 1 m.text FROM syscomments m WHERE m.id = c.cdefault ORDER BY m.colid) "
                                "FROM syscolumns c LEFT JOIN sysobjects d ON d.id = c.cdefault "
                                "WHERE c.id = %1 ORDER BY c.colid").arg(id));
        // A table has at most one identity column, so a single seed and increment row serves every
        // column; ISNULL gives 1 and 1 when there is none.
        const dmo::QueryResults identity = Query(
            *db, QStringLiteral("SELECT ISNULL(IDENT_SEED(%1), 1), ISNULL(IDENT_INCR(%1), 1)").arg(quoted));
        for (int r = 1; r <= rows.Rows(); ++r) {
            const QString typeName = rows.GetColumnString(r, 2);
            const TZanDataType* type = m_types.FindByName(typeName);
            if (!type)
                throw dmo::Error(QStringLiteral("Cannot find data type '") + typeName + QLatin1Char('\''));
            // For a user-defined type, the length rule below is decided by its system base type.
            const QString baseName = type->SystemType() ? type->SystemType()->Name : typeName;
            int length = int(rows.GetColumnLong(r, 3));
            // The stored length of nchar and nvarchar counts bytes, two per character, so it is
            // halved; for example nvarchar(50) is stored as 100 and shown as 50.
            if (baseName.compare(QLatin1String("nchar"), Qt::CaseInsensitive) == 0
                || baseName.compare(QLatin1String("nvarchar"), Qt::CaseInsensitive) == 0)
                length /= 2;
            // A default object whose parent_obj is 0 is a standalone default bound to the column,
            // so its name is shown. A default constraint has a nonzero parent, so its definition
            // text is shown instead, stripped by defaultShown.
            const bool bound = !rows.GetColumnString(r, 9).isEmpty() && rows.GetColumnLong(r, 10) == 0;
            const QString defaultText = bound ? rows.GetColumnString(r, 9)
                                              : defaultShown(rows.GetColumnString(r, 11), type->IsTextType());
            const bool isIdentity = rows.GetColumnLong(r, 7) == 1;
            auto column = std::make_unique<TZanColumn>();
            // Seed and increment are passed only for the identity column; every other column gets
            // 1 and 1.
            column->Load(rows.GetColumnString(r, 1), type, length, rows.GetColumnLong(r, 6) != 0, defaultText,
                         std::int16_t(rows.GetColumnLong(r, 4)), std::int16_t(rows.GetColumnLong(r, 5)), isIdentity,
                         isIdentity ? int(identity.GetColumnLong(1, 1)) : 1, isIdentity ? int(identity.GetColumnLong(1, 2)) : 1,
                         rows.GetColumnLong(r, 8) == 1);
            columns.push_back(std::move(column));
        }
        // Key columns are loaded only when the caller asks for them by passing a non-null list.
        if (keyColumns) {
            TTableKey key;
            key.DatabaseName = database;
            key.SetTableName(table);
            bool found = false;
            // LoadKeyDetails also returns false when the table simply has no primary key, without
            // setting an error, so only a recorded error code counts as a failure here.
            if (!LoadKeyDetails(key, &found) && m_session.ErrorCode())
                throw dmo::Error(reasonOf(m_session));
            *keyColumns = found ? key.Columns : QStringList();
            for (auto& column : columns)
                if (keyColumns->contains(column->Name(), Qt::CaseInsensitive)) {
                    column->SetInPrimaryKey(true);
                    // Modified is reset so that marking key columns during the load is not taken
                    // for a user edit.
                    column->Modified = false;
                }
        }
        // Clears messages left by nested calls, so a successful load returns with an empty record.
        m_session.Error().Clear();
        return true;
    } catch (...) {
        columns.clear();
        return Fail(format, {table, ReasonWithoutStop(CurrentExceptionMessage())});
    }
}

bool TSQLServerTables::GetIndexedColumns(const QString& database, const QString& table, QStringList& names)
{
    names.clear();
    return InDatabase(database, QStringLiteral("Cannot load indexed columns. %s."), [&](dmo::Database& db) {
        // Index ids 1 through 254 are kept, so sysindexkeys rows with ids 0 and 255 are ignored;
        // DISTINCT lists a column used by several indexes once.
        const dmo::QueryResults rows = Query(
            db, QStringLiteral("SELECT DISTINCT c.name FROM sysindexkeys k JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid "
                               "WHERE k.id = %1 AND k.indid BETWEEN 1 AND 254").arg(TableId(db, table)));
        for (int r = 1; r <= rows.Rows(); ++r)
            names.append(rows.GetColumnString(r, 1));
    });
}

bool TSQLServerTables::GetFileGroups(const QString& database, QStringList& names)
{
    names.clear();
    return InDatabase(database, QStringLiteral("Cannot get file groups list. %s"), [&](dmo::Database& db) {
        // Groups are returned in groupid order.
        const dmo::QueryResults rows = Query(db, QStringLiteral("SELECT groupname FROM sysfilegroups ORDER BY groupid"));
        for (int r = 1; r <= rows.Rows(); ++r)
            names.append(rows.GetColumnString(r, 1));
    });
}

bool TSQLServerTables::CanManageIndexes(const QString& database, bool& allowed)
{
    // Set to false before the lookup, so any failure leaves the permission denied.
    allowed = false;
    return InDatabase(database, QStringLiteral("Cannot get login database roles. %s"), [&](dmo::Database& db) {
        const dmo::QueryResults rows = Query(
            db, QStringLiteral("SELECT ISNULL(IS_SRVROLEMEMBER('sysadmin'), 0), ISNULL(IS_MEMBER('db_owner'), 0), "
                               "ISNULL(IS_MEMBER('db_ddladmin'), 0)"));
        // Membership in any one of sysadmin, db_owner or db_ddladmin is enough. ISNULL turns an
        // unknown answer, NULL, into 0, which counts as not a member.
        allowed = rows.Rows() > 0
                  && (rows.GetColumnLong(1, 1) == 1 || rows.GetColumnLong(1, 2) == 1 || rows.GetColumnLong(1, 3) == 1);
    });
}

// --- create and alter ---------------------------------------------------------------------------

bool TSQLServerTables::CreateTable(const QString& database, const QString& table, const TZanColumnList& columns)
{
    m_session.Error().Clear();
    Warnings.clear();
    const QString format = QStringLiteral("Cannot create new table. %s");
    // Inputs are checked before the database lookup so that blank names and empty column lists
    // fail with their own reason.
    if (database.trimmed().isEmpty())
        return Fail(format, {QStringLiteral("blank database name")});
    if (table.trimmed().isEmpty())
        return Fail(format, {QStringLiteral("blank table name")});
    if (columns.empty())
        return Fail(format, {QStringLiteral("table has no columns")});
    auto db = m_session.FindDatabase(database);
    if (!db)
        return Fail(format, {reasonOf(m_session)});
    try {
        QList<const TZanColumn*> list;
        for (const auto& column : columns)
            list.append(column.get());
        // The list holds borrowed pointers; ownership stays with columns for the whole call.
        Execute(*db, TableDdl::CreateTableText(table.trimmed(), list));
    } catch (...) {
        return Fail(format, {CurrentExceptionMessage()});
    }
    // Defaults are applied in a separate pass after the table exists, for every column with a
    // non-empty default. A failure there does not undo the creation; its message is kept in
    // Warnings and the call still succeeds.
    if (!ApplyDefaults(database, table, columns, false))
        Warnings = m_session.ErrorMessage();
    // Clears the message ApplyDefaults may have left, so success is reported with an empty record.
    m_session.Error().Clear();
    for (const auto& column : columns)
        column->MarkSaved();
    return true;
}

bool TSQLServerTables::AlterTable(const QString& database, const QString& table, const TZanColumnList& columns)
{
    m_session.Error().Clear();
    Warnings.clear();
    // The trimmed name is used for every statement and message below.
    const QString name = table.trimmed();
    const QString format = QStringLiteral("Cannot alter the table '%s'. %s");
    auto db = m_session.FindDatabase(database);
    if (!db)
        return Fail(format, {name, QStringLiteral("Cannot find database '") + database.trimmed() + QLatin1Char('\'')});
    // Renames first, so that later steps name the columns as they now are.
    try {
        // Confirms the table exists inside the rename step, so a missing table is reported as a
        // rename failure.
        TableId(*db, name);
        for (const auto& column : columns) {
            // New columns have no old name to rename, and unchanged names are skipped.
            if (column->New || !column->NameChanged || column->OriginalName == column->Name())
                continue;
            Execute(*db, TableDdl::RenameColumnText(name, column->OriginalName, column->Name()));
            // Records each rename as it succeeds, so a retry after a later failure does not try to
            // rename the column again.
            column->OriginalName = column->Name();
            column->NameChanged = false;
        }
    } catch (...) {
        return Fail(format, {name, FormatMessage(QStringLiteral("Cannot alter table columns name. %s"), {CurrentExceptionMessage()})});
    }
    try {
        for (const auto& column : columns)
            if (!column->New && column->StructureChanged) {
                // The flag is cleared per column, so after a partial failure a retry only repeats
                // the columns that are still pending.
                Execute(*db, TableDdl::AlterColumnText(name, *column));
                column->StructureChanged = false;
            }
    } catch (...) {
        return Fail(format, {name, FormatMessage(QStringLiteral("Cannot alter columns. %s."), {ReasonWithoutStop(CurrentExceptionMessage())})});
    }
    // The names of standalone default objects decide which column defaults are bound and which are
    // written inline.
    QStringList defaultObjects;
    try {
        auto& defaults = db->Defaults();
        defaults.Refresh(true);
        for (int i = 1; i <= defaults.Count(); ++i)
            defaultObjects.append(defaults.Item(i)->Name);
        QStringList definitions;
        for (const auto& column : columns) {
            if (!column->New)
                continue;
            // A default text that names a default object, in any case, is bound later; any other
            // text is written into the column definition.
            const bool inlineDefault = !defaultObjects.contains(column->Default(), Qt::CaseInsensitive);
            if (inlineDefault && !column->Default().isEmpty()) {
                QString reason;
                // An inline value that cannot be converted aborts the whole add step before any
                // ADD runs, reporting the reason from DefaultValue.
                if (TableDdl::DefaultValue(*column, &reason).isEmpty())
                    throw dmo::Error(reason);
            }
            definitions.append(TableDdl::ColumnDefinition(*column, inlineDefault));
            // A default written inline is in place; a bound one follows with the other defaults.
            if (inlineDefault)
                column->DefaultChanged = false;
        }
        const QString text = TableDdl::AddColumnsText(name, definitions);
        // Nothing is executed when the built text is empty.
        if (!text.isEmpty())
            Execute(*db, text);
        // New is cleared only after the add succeeded, so a failed add leaves the columns marked
        // for the next attempt.
        for (const auto& column : columns)
            column->New = false;
    } catch (...) {
        return Fail(format, {name, FormatMessage(QStringLiteral("Cannot add table columns. %s"), {CurrentExceptionMessage()})});
    }
    // Only columns whose DefaultChanged is still set are handled here: existing columns with
    // edited defaults and new columns with bound defaults, since inline ones were cleared above.
    if (!ApplyDefaults(database, name, columns, true))
        return Fail(format, {name, reasonOf(m_session)});
    for (const auto& column : columns)
        column->MarkSaved();
    m_session.Error().Clear();
    return true;
}

bool TSQLServerTables::ReplaceDefault(dmo::Database& database, const QString& table, int tableId, const TZanColumn& column,
                                      const QStringList& defaultObjects)
{
    // The inner JOIN yields no row when the column has no default at present.
    const QString current = QStringLiteral(
        "SELECT d.name, d.parent_obj FROM syscolumns c JOIN sysobjects d ON d.id = c.cdefault WHERE c.id = %1 AND c.name = %2")
                                .arg(tableId).arg(QuoteString(column.Name()));
    const dmo::QueryResults rows = Query(database, current);
    const QString text = column.Default();
    // An empty default means removal: a standalone default, parent_obj 0, is unbound, while a
    // constraint is dropped by name. Having nothing to remove counts as success.
    if (text.isEmpty()) {
        try {
            if (rows.Rows() > 0)
                Execute(database, rows.GetColumnLong(1, 2) == 0 ? TableDdl::UnbindDefaultText(table, column.Name())
                                                                : TableDdl::DropConstraintText(table, rows.GetColumnString(1, 1)));
            return true;
        } catch (...) {
            return Fail(QStringLiteral("Cannot delete column's '%s' default. %s."),
                        {column.Name(), ReasonWithoutStop(CurrentExceptionMessage())});
        }
    }
    const QString format = QStringLiteral("Cannot update column's '%s' default. %s.");
    // Case-insensitive search for a default object named by the column's text; -1 means the text
    // is a value to add as a constraint.
    const int objectIndex = [&] {
        for (int i = 0; i < defaultObjects.size(); ++i)
            if (defaultObjects.at(i).compare(text, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }();
    QString reason;
    const QString value = objectIndex >= 0 ? QString() : TableDdl::DefaultValue(column, &reason);
    // An unusable value fails before the current default is touched, so the old default stays in
    // place.
    if (objectIndex < 0 && value.isEmpty())
        return Fail(format, {column.Name(), reason});
    try {
        // The current default is removed first because a column can hold only one default.
        if (rows.Rows() > 0)
            Execute(database, rows.GetColumnLong(1, 2) == 0 ? TableDdl::UnbindDefaultText(table, column.Name())
                                                            : TableDdl::DropConstraintText(table, rows.GetColumnString(1, 1)));
        if (objectIndex >= 0)
            Execute(database, TableDdl::BindDefaultText(defaultObjects.at(objectIndex), table, column.Name()));
        else
            Execute(database, TableDdl::AddDefaultText(table, column.Name(), value));
        return true;
    } catch (...) {
        return Fail(format, {column.Name(), ReasonWithoutStop(CurrentExceptionMessage())});
    }
}

bool TSQLServerTables::ApplyDefaults(const QString& database, const QString& table, const TZanColumnList& columns,
                                     bool changedOnly)
{
    m_session.Error().Clear();
    const QString format = QStringLiteral("Cannot update table's defaults. %s.");
    // The table id and the list of default objects are read once and shared by every column below.
    auto db = Database(database, format);
    if (!db)
        return false;
    int tableId = 0;
    QStringList defaultObjects;
    try {
        tableId = TableId(*db, table);
        auto& defaults = db->Defaults();
        defaults.Refresh(true);
        for (int i = 1; i <= defaults.Count(); ++i)
            defaultObjects.append(defaults.Item(i)->Name);
    } catch (...) {
        return Fail(format, {ReasonWithoutStop(CurrentExceptionMessage())});
    }
    QStringList failures;
    for (const auto& column : columns) {
        // With changedOnly, the DefaultChanged flag decides; otherwise every column with a
        // non-empty default is applied and empty ones are skipped.
        if (changedOnly ? !column->DefaultChanged : column->Default().isEmpty())
            continue;
        if (ReplaceDefault(*db, table.trimmed(), tableId, *column, defaultObjects))
            column->DefaultChanged = false;
        else
            failures.append(m_session.ErrorMessage());
    }
    if (failures.isEmpty())
        return true;
    // The collected messages are stored as one failure, one line each, joined with CRLF.
    m_session.SetError(ErrorCode::Failure, failures.join(QStringLiteral("\r\n")));
    return false;
}

bool TSQLServerTables::DropColumn(const QString& database, const QString& table, const QString& column)
{
    return InDatabase(database, QStringLiteral("Cannot drop the column. %s"), [&](dmo::Database& db) {
        // The LEFT JOIN finds the column even when it has no default, in which case the default
        // name in column 2 is empty.
        const dmo::QueryResults rows = Query(
            db, QStringLiteral("SELECT c.name, d.name, d.parent_obj FROM syscolumns c LEFT JOIN sysobjects d ON d.id = c.cdefault "
                               "WHERE c.id = %1 AND c.name = %2").arg(TableId(db, table)).arg(QuoteString(column.trimmed())));
        if (rows.Rows() < 1)
            throw dmo::Error(QStringLiteral("Cannot find the column '") + column.trimmed() + QLatin1Char('\''));
        // A column's default constraint goes with it; a bound default is unbound first.
        if (!rows.GetColumnString(1, 2).isEmpty())
            Execute(db, rows.GetColumnLong(1, 3) == 0 ? TableDdl::UnbindDefaultText(table.trimmed(), column.trimmed())
                                                      : TableDdl::DropConstraintText(table.trimmed(), rows.GetColumnString(1, 2)));
        // The column is dropped only after its default has been removed.
        Execute(db, TableDdl::DropColumnText(table.trimmed(), column.trimmed()));
    });
}

// --- the primary key ----------------------------------------------------------------------------

QString TSQLServerTables::ExistingPrimaryKey(dmo::Database& database, int tableId)
{
    // Returns the name of the table's PK constraint object, or an empty string when the table has
    // none.
    const dmo::QueryResults rows = Query(
        database, QStringLiteral("SELECT o.name FROM sysobjects o WHERE o.parent_obj = %1 AND o.xtype = 'PK'").arg(tableId));
    return rows.Rows() > 0 ? rows.GetColumnString(1, 1) : QString();
}

bool TSQLServerTables::CreatePrimaryKey(TTableKey& key)
{
    m_session.Error().Clear();
    const QString format = QStringLiteral("Cannot create primary key. %s.");
    // The key is validated before the database is resolved, so an invalid key fails without any
    // lookup.
    if (!key.Validate())
        return Fail(format, {key.ErrorMessage()});
    auto db = Database(key.DatabaseName, format);
    if (!db)
        return false;
    try {
        // Checked separately so that a missing table gets its own message instead of the DDL
        // error.
        TableId(*db, key.TableName());
    } catch (...) {
        return Fail(format, {QStringLiteral("Cannot find the table '") + key.TableName() + QLatin1Char('\'')});
    }
    try {
        Execute(*db, TableDdl::PrimaryKeyText(key));
        return true;
    } catch (...) {
        return Fail(format, {ReasonWithoutStop(CurrentExceptionMessage())});
    }
}

bool TSQLServerTables::AlterPrimaryKey(TTableKey& key)
{
    m_session.Error().Clear();
    const QString format = QStringLiteral("Cannot alter primary key. %s");
    auto db = Database(key.DatabaseName, format);
    if (!db)
        return false;
    int tableId = 0;
    try {
        tableId = TableId(*db, key.TableName());
    } catch (...) {
        return Fail(format, {QStringLiteral("Cannot find the table '") + key.TableName() + QLatin1Char('\'')});
    }
    try {
        const QString existing = ExistingPrimaryKey(*db, tableId);
        // An empty column list means the key should be removed; with no existing key there is
        // nothing to do and the call succeeds.
        if (key.Columns.isEmpty()) {
            if (!existing.isEmpty())
                Execute(*db, TableDdl::DropConstraintText(key.TableName(), existing));
            return true;
        }
        // A blank name reuses the existing key's name or becomes PK_ plus the table name; for
        // example a table Orders gives "PK_Orders". The caller's key object receives that name.
        if (key.Name.trimmed().isEmpty())
            key.Name = existing.isEmpty() ? QStringLiteral("PK_") + key.TableName() : existing;
        if (!key.Validate())
            throw dmo::Error(key.ErrorMessage());
        // Drop and create run in one transaction, so if creating the new key fails the old key is
        // restored by the rollback.
        QStringList steps;
        if (!existing.isEmpty())
            steps << TableDdl::DropConstraintText(key.TableName(), existing);
        steps << TableDdl::PrimaryKeyText(key);
        InTransaction(*db, steps);
        return true;
    } catch (...) {
        return Fail(format, {CurrentExceptionMessage()});
    }
}

bool TSQLServerTables::DeletePrimaryKey(const QString& database, const QString& table)
{
    // A table without a primary key succeeds with nothing executed.
    return InDatabase(database, QStringLiteral("Cannot delete primary key. %s."), [&](dmo::Database& db) {
        const QString existing = ExistingPrimaryKey(db, TableId(db, table));
        if (!existing.isEmpty())
            Execute(db, TableDdl::DropConstraintText(table.trimmed(), existing));
    });
}

bool TSQLServerTables::LoadKeyDetails(TTableKey& key, bool* found)
{
    m_session.Error().Clear();
    // found starts false so that every early return reports no key.
    if (found)
        *found = false;
    const QString format = QStringLiteral("Cannot get key details. %s");
    auto db = Database(key.DatabaseName, format);
    if (!db)
        return false;
    try {
        const int id = TableId(*db, key.TableName());
        const dmo::QueryResults rows = Query(
            *db, QStringLiteral("SELECT i.name, i.indid, ISNULL(i.OrigFillFactor, 0), ISNULL(FILEGROUP_NAME(i.groupid), N''), "
                                "COL_NAME(k.id, k.colid) FROM sysindexes i JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
                                "WHERE i.id = %1 AND (i.status & 2048) <> 0 ORDER BY k.keyno").arg(id));
        // No matching rows returns false without recording an error; callers tell "no key" apart
        // from a failure by the error code and found.
        if (rows.Rows() < 1)
            return false;
        key.Name = rows.GetColumnString(1, 1);
        // Index id 1 is read as a clustered key.
        key.Clustered = rows.GetColumnLong(1, 2) == 1;
        key.SetFillFactor(int(rows.GetColumnLong(1, 3)));
        key.FileGroup = rows.GetColumnString(1, 4);
        // The type combines the primary-key flag with the clustered flag when the key is
        // clustered.
        key.Type = IndexType::DRIPrimaryKey | (key.Clustered ? IndexType::Clustered : 0);
        key.Columns.clear();
        for (int r = 1; r <= rows.Rows(); ++r)
            key.Columns.append(rows.GetColumnString(r, 5));
        if (found)
            *found = true;
        return true;
    } catch (...) {
        return Fail(format, {CurrentExceptionMessage()});
    }
}

bool TSQLServerTables::UpdateKey(TTableKey& key)
{
    const bool ok = AlterPrimaryKey(key);
    if (!ok)
        return Fail(QStringLiteral("Cannot update key. %s."), {reasonOf(m_session)});
    return true;
}

// --- indexes ------------------------------------------------------------------------------------

bool TSQLServerTables::CreateIndex(const TTableIndex& index)
{
    return InDatabase(index.DatabaseName, QStringLiteral("Cannot create index. %s."), [&](dmo::Database& db) {
        // Confirms the table exists, so a missing table gives its own message rather than the DDL
        // error.
        TableId(db, index.TableName());
        Execute(db, TableDdl::CreateIndexText(index, index.NoRecompute));
    });
}

bool TSQLServerTables::LoadIndex(TTableIndex& index)
{
    return InDatabase(index.DatabaseName, QStringLiteral("Cannot load index. %s."), [&](dmo::Database& db) {
        const dmo::QueryResults rows = Query(
            db, QStringLiteral("SELECT i.status, ISNULL(i.OrigFillFactor, 0), ISNULL(FILEGROUP_NAME(i.groupid), N''), "
                               "COL_NAME(k.id, k.colid) FROM sysindexes i JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
                               "WHERE i.id = %1 AND i.name = %2 AND i.indid BETWEEN 1 AND 254 ORDER BY k.keyno")
                    .arg(TableId(db, index.TableName())).arg(QuoteString(index.Name)));
        // No row means there is no index of this name, in ids 1 to 254, on the table.
        if (rows.Rows() < 1)
            throw dmo::Error(QStringLiteral("Cannot find index '") + index.Name + QLatin1Char('\''));
        // The raw status word is kept as the index type, and NoRecompute is derived from its flag
        // bit.
        const auto status = std::uint32_t(rows.GetColumnLong(1, 1));
        index.Type = status;
        index.NoRecompute = (status & IndexType::NoRecompute) != 0;
        index.SetFillFactor(int(rows.GetColumnLong(1, 2)));
        index.FileGroup = rows.GetColumnString(1, 3);
        index.Columns.clear();
        // Each row adds one key column, in keyno order.
        for (int r = 1; r <= rows.Rows(); ++r)
            index.Columns.append(rows.GetColumnString(r, 4));
    });
}

bool TSQLServerTables::UpdateIndex(const TTableIndex& index)
{
    return InDatabase(index.DatabaseName, QStringLiteral("Cannot update index. %s."), [&](dmo::Database& db) {
        TableId(db, index.TableName());
        // The index is dropped and recreated inside one transaction, so a failed create restores
        // the old index.
        InTransaction(db, {TableDdl::DropIndexText(index.TableName(), index.Name),
                           TableDdl::CreateIndexText(index, index.NoRecompute)});
    });
}

bool TSQLServerTables::DeleteIndex(const QString& database, const QString& table, const QString& name)
{
    // The name is passed as the subject so it fills the message's first placeholder, ahead of the
    // reason.
    return InDatabase(database, QStringLiteral("Cannot delete index '%s'. %s."),
                      [&](dmo::Database& db) { Execute(db, TableDdl::DropIndexText(table.trimmed(), name)); }, {name});
}

bool TSQLServerTables::RebuildIndex(const QString& database, const QString& table, const QString& name)
{
    return InDatabase(database, QStringLiteral("Cannot rebuild index. %s."),
                      [&](dmo::Database& db) { Execute(db, TableDdl::RebuildIndexText(table.trimmed(), name)); });
}

} // namespace tessaly
