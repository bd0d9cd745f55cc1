// Rules and defaults bound to columns and user data types: the binding procedures, the checks that
// enforce a rule on INSERT and UPDATE, and what a new column inherits from its user type.
#include "sandbox/engine/engine_rules.h"

#include <sqlite3.h>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/procedure_arguments.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

// Returns the text after the first AS token when the text starts with CREATE. For example, "CREATE
// RULE r AS @v > 0" yields "@v > 0". A text not starting with CREATE, or one with no AS followed
// by another token, comes back unchanged.
QString bindableExpression(const QString& createText)
{
    const QList<Token> tokens = tokenize(createText);
    if (tokens.isEmpty() || !tokens.first().isWord("CREATE"))
        return createText;
    // The loop stops one token early, so tokens[i + 1] always exists. An AS that is the last token
    // is therefore never taken, and the whole text is returned.
    for (int i = 1; i + 1 < tokens.size(); ++i)
        if (tokens[i].isWord("AS"))
            return createText.mid(tokens[i + 1].offset).trimmed();
    return createText;
}

namespace {

// Translates a rule's expression for one column: its variable stands for the column's new value.
class RuleContext : public TranslateContext {
public:
    RuleContext(const ColumnDef& column) : m_column(column) {}
    // Any table reference reached while translating a rule, such as a subquery, aborts the batch
    // with 1046.
    TableTarget resolveTable(const QStringList&, bool) override
    {
        throw SqlError(1046, 15, QStringLiteral("Subqueries are not allowed in this context. Only scalar expressions are allowed."), Abort::Batch);
    }
    // Every variable name maps to the same thing: the column's value in the row being written. For
    // a column Price, @v becomes NEW."Price", which is what the check triggers' WHEN clauses read.
    QString variable(const QString&) override { return QStringLiteral("NEW.") + quoteId(m_column.name); }
    // The variable takes the column's type, so the translated expression is typed against the
    // column it guards.
    TypeSpec variableType(const QString&) const override { return m_column.type; }
    // System variables are refused with 128; a rule may reference only its one variable.
    QString systemVariable(const QString& name) override
    {
        throw SqlError(128, 15, QStringLiteral("The name '%1' is not permitted in this context. Only constants, expressions, or variables allowed here. Column names are not permitted.").arg(name), Abort::Batch);
    }
    // Literals are emitted as quoted strings of their text form, whatever the QVariant's type.
    QString literal(const QVariant& value) override { return quoteLiteral(value.toString()); }
    QString unqualifiedSchema() const override { return QStringLiteral("-"); }

private:
    ColumnDef m_column;
};

// Translates the rule's AS expression for one column and returns SQL that is true when the value
// passes. The whole expression must be consumed.
QString ruleCondition(const QString& ruleText, const ColumnDef& column)
{
    const QString expression = bindableExpression(ruleText);
    const QList<Token> tokens = tokenize(expression);
    RuleContext context(column);
    Translator t(tokens, expression, &context);
    const Expr e = t.expression();
    // Leftover tokens, as in "@v > 0 @w", raise a syntax error at the first one left unread.
    if (!t.atEnd())
        t.syntaxError(t.peek());
    return e.sql;
}

// A rule or default names no column: the first quoted name in the translated SQL (outside string
// literals, other than the rule's own NEW value) is one.
void refuseColumnNames(const QString& sql)
{
    // Each single quote flips the state. A doubled '' inside a literal flips it twice, so the scan
    // stays in step.
    bool inString = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'')
            inString = !inString;
        if (inString || c != u'"')
            continue;
        // The four characters before the quote are compared with "NEW.". Near the start of the
        // text, mid() returns fewer than four characters, which never match.
        const bool ruleValue = sql.mid(qMax<qsizetype>(0, i - 4), 4) == QLatin1String("NEW.");
        QString name;
        qsizetype j = i + 1;
        // Reads the quoted identifier up to its closing quote. Each doubled "" inside counts as
        // one quote character in the name.
        for (; j < sql.size(); ++j) {
            if (sql[j] == u'"') {
                if (j + 1 < sql.size() && sql[j + 1] == u'"') {
                    name += u'"';
                    ++j;
                    continue;
                }
                break;
            }
            name += sql[j];
        }
        // For the NEW value, i jumps to the closing quote. Otherwise that quote would be read as
        // the opening of another name and rejected.
        if (ruleValue) {
            i = j;
            continue;
        }
        // Any other quoted identifier outside a string literal counts as a column reference and
        // aborts the batch with 128.
        throw SqlError(128, 15, QStringLiteral("The name '%1' is not permitted in this context. Only constants, expressions, or variables allowed here. "
                                               "Column names are not permitted.").arg(name), Abort::Batch);
    }
}

} // namespace

// For a default, the expression is translated as a schema expression and scanned for column names.
// For a rule, the expression must have exactly one distinct variable. It is then translated
// against a column named value of type sql_variant, so NEW."value" is the only quoted name the
// scan lets through.
void checkBindableText(bool rule, const QString& createText)
{
    const QString expression = bindableExpression(createText);
    if (!rule) {
        refuseColumnNames(translateSchemaExpression(expression));
        return;
    }
    // Variable names are lowercased, so @V and @v count as one variable.
    QSet<QString> variables;
    for (const Token& t : tokenize(expression))
        if (t.kind == Token::Variable)
            variables.insert(t.text.toLower());
    if (variables.isEmpty())
        throw SqlError(160, 15, QStringLiteral("Rule does not contain a variable."), Abort::Batch);
    if (variables.size() > 1)
        throw SqlError(161, 15, QStringLiteral("Rule contains more than one variable."), Abort::Batch);
    ColumnDef probe;
    probe.name = QStringLiteral("value");
    probe.type = TypeSpec::parse(QStringLiteral("sql_variant"));
    refuseColumnNames(ruleCondition(createText, probe));
}

namespace {

// Reports whether a type cannot take a rule: text, ntext, image and timestamp. Only the column
// path of sp_bindrule uses it.
bool cannotTakeRule(const TypeSpec& type)
{
    return type.typeId == TI::Text || type.typeId == TI::NText || type.typeId == TI::Image || type.typeId == TI::Timestamp;
}

// What a binding procedure's @objname names: a table's column, or a user data type.
struct BindTarget {
    // Valid only when @objname named a user table's column.
    ObjectInfo table;
    ColumnDef column;
    // xusertype of the named user type; 0 on the column path.
    qint64 userType = 0;
    // Ids of the rule and default bound to the user type, read from systypes; 0 when none is
    // bound.
    qint64 typeRule = 0;
    qint64 typeDefault = 0;
    // The column's syscolumns.domain, meaning the id of its bound rule, or 0.
    qint64 columnRule = 0;
    bool isColumn() const { return table.valid(); }
};

// @objname of a binding procedure: "table.column" (owner and database allowed before them) or a
// user type's name; throws 15148 when it names neither, 4185 for a system type.
BindTarget findBindTarget(sqlite3* db, const QString& schema, const QString& objname)
{
    // A name of two or more parts is read as table then column. For example, "dbo.Orders.Price"
    // and "Orders.Price" both give table Orders and column Price. A one-part name is looked up as
    // a user type.
    BindTarget target;
    const QStringList parts = splitName(objname);
    // The same 15148 error is built for every not-found case.
    const auto missing = [&]() {
        return SqlError(15148, 16, QStringLiteral("The data type or table column '%1' does not exist or you do not have permission.").arg(objname));
    };
    if (parts.size() >= 2) {
        target.table = findObject(db, schema, parts[parts.size() - 2]);
        // Only objects with xtype "U" qualify; a view or procedure name gives 15148.
        if (!target.table.valid() || target.table.xtype != QLatin1String("U"))
            throw missing();
        bool found = false;
        // Columns are matched case-insensitively. If several match, the last one seen is kept.
        for (const ColumnDef& c : tableColumns(db, schema, target.table.id))
            if (compareCaseInsensitive(c.name, parts.last()) == 0) {
                target.column = c;
                found = true;
            }
        if (!found)
            throw missing();
        // The column's rule is read straight from syscolumns.domain for the unbind checks.
        target.columnRule = queryValue(db, QStringLiteral("SELECT domain FROM %1.syscolumns WHERE id = ?1 AND colid = ?2").arg(quoteId(schema)),
                                       {target.table.id, target.column.colid}).toLongLong();
    } else {
        // The type name is matched case-insensitively through the TSQL_CI collation.
        Statement s(db, QStringLiteral("SELECT xusertype, domain, tdefault FROM %1.systypes WHERE name = ?1 COLLATE TSQL_CI").arg(quoteId(schema)));
        s.bind(1, objname);
        if (!s.step())
            throw missing();
        // An xusertype of 256 or less marks a system type, which cannot be bound to.
        if (s.integer(0) <= 256)
            throw SqlError(4185, 16, QStringLiteral("This action cannot be performed on a system type."));
        target.userType = s.integer(0);
        target.typeRule = s.integer(1);
        target.typeDefault = s.integer(2);
    }
    return target;
}

} // namespace

void EngineSession::changeCatalog(const std::function<void()>& work)
{
    // sqlite3_get_autocommit is nonzero only when no transaction is open, so only then does this
    // method own the transaction.
    const bool own = sqlite3_get_autocommit(m_db) != 0;
    if (own) {
        execSql(m_db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        execSql(m_db, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    }
    try {
        work();
        if (own) {
            execSql(m_db, QStringLiteral("COMMIT"));
            execSql(m_db, QStringLiteral("PRAGMA foreign_keys = ON"));
        }
    } catch (...) {
        if (own) {
            // Uses plain sqlite3_exec with results ignored, so a failing ROLLBACK cannot replace
            // the exception being rethrown.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        }
        throw;
    }
    // Reached only when work() and the commit succeeded, so failed changes never count.
    ++m_schemaChanges;
}

// Rebuilds a table's rule checks from the catalogue. It drops every trigger on the table carrying
// RuleCheckPrefix, then adds one BEFORE INSERT and one BEFORE UPDATE trigger for each column whose
// domain is nonzero.
void EngineSession::refreshRuleChecks(const QString& schema, qint64 objectId, const QString& tableName)
{
    const QString q = quoteId(schema);
    QStringList stale;
    {
        // substr compares the prefix exactly; LIKE would treat the underscores in the prefix as
        // wildcards.
        Statement s(m_db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 AND substr(name, 1, %2) = ?2")
                              .arg(q).arg(qstrlen(RuleCheckPrefix)));
        s.bind(1, tableName).bind(2, QString::fromLatin1(RuleCheckPrefix));
        while (s.step())
            stale.append(s.text(0));
    }
    // Names are gathered first and dropped only after the reading statement's scope has closed it.
    for (const QString& name : stale)
        execSql(m_db, QStringLiteral("DROP TRIGGER %1.%2").arg(q, quoteId(name)));
    QHash<int, qint64> rules;
    {
        Statement s(m_db, QStringLiteral("SELECT colid, domain FROM %1.syscolumns WHERE id = ?1 AND domain <> 0").arg(q));
        s.bind(1, objectId);
        while (s.step())
            rules.insert(int(s.integer(0)), s.integer(1));
    }
    // With no rule left on any column, the table ends with no check triggers; this is how
    // unbinding the last rule clears them.
    if (rules.isEmpty())
        return;
    for (const ColumnDef& c : tableColumns(m_db, schema, objectId)) {
        if (!rules.contains(c.colid))
            continue;
        // A rule's text may span several syscomments rows, joined in colid order.
        const QString text = queryValue(m_db, QStringLiteral("SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments WHERE id = ?1 ORDER BY colid)").arg(q),
                                        {rules.value(c.colid)}).toString();
        const QString condition = ruleCondition(text, c);
        // the failure names the column by ids; the message is written when the error is reported
        const QString raise = quoteLiteral(QChar(1) + QStringLiteral("513|16|1|0|rule %1 %2 %3").arg(schema).arg(objectId).arg(c.colid));
        // Trigger names follow prefix, objectId, colid, then _i or _u, for example
        // tsql_rule_1234_2_i.
        const QString name = QString::fromLatin1(RuleCheckPrefix) + QStringLiteral("%1_%2").arg(objectId).arg(c.colid);
        // The trigger aborts only when NOT (condition) is true. A condition that evaluates to NULL
        // makes the WHEN false, so the row passes.
        execSql(m_db, QStringLiteral("CREATE TRIGGER %1.%2 BEFORE INSERT ON %3 WHEN NOT (%4) BEGIN SELECT RAISE(ABORT, %5); END")
                          .arg(q, quoteId(name + QStringLiteral("_i")), quoteId(tableName), condition, raise));
        // UPDATE OF fires only when this column appears in the SET list, so updating other columns
        // skips the check.
        execSql(m_db, QStringLiteral("CREATE TRIGGER %1.%2 BEFORE UPDATE OF %3 ON %4 WHEN NOT (%5) BEGIN SELECT RAISE(ABORT, %6); END")
                          .arg(q, quoteId(name + QStringLiteral("_u")), quoteId(c.name), quoteId(tableName), condition, raise));
    }
}

// Turns the raised rule text into error 513 naming database, table and column. Any text that is
// not exactly four space-separated words starting with "rule" is returned unchanged.
SqlError EngineSession::ruleConflict(const SqlError& raised)
{
    const QStringList parts = raised.text.split(u' ');
    if (parts.size() != 4 || parts[0] != QLatin1String("rule"))
        return raised;
    const QString schema = parts[1];
    const QString q = quoteId(schema);
    const QString table = queryValue(m_db, QStringLiteral("SELECT name FROM %1.sysobjects WHERE id = ?1").arg(q), {parts[2].toLongLong()}).toString();
    const QString column = queryValue(m_db, QStringLiteral("SELECT name FROM %1.syscolumns WHERE id = ?1 AND colid = ?2").arg(q),
                                      {parts[2].toLongLong(), parts[3].toLongLong()}).toString();
    // The database id is the schema name after its first character, so "d5" gives dbid 5. When no
    // row is found, the session's current database is named.
    QString database = queryValue(m_db, QStringLiteral("SELECT name FROM d1.sysdatabases WHERE dbid = ?1"), {schema.mid(1).toLongLong()}).toString();
    if (database.isEmpty())
        database = m_database;
    return SqlError(513, 16, QStringLiteral("A column insert or update conflicts with a rule imposed by a previous CREATE RULE statement. The statement was "
                                            "terminated. The conflict occurred in database '%1', table '%2', column '%3'.").arg(database, table, column),
                    Abort::Statement, 1);
}

// Resolves a type name through resolveUserType with an empty column and nullGiven set, keeping
// only the resolved type.
TypeSpec EngineSession::userType(const QString& name)
{
    ColumnSpec spec;
    spec.typeName = name;
    spec.nullGiven = true;
    return resolveUserType(ColumnDef(), spec, m_database).type;
}

// For user-typed columns (xusertype > 256) with colid at or above fromColid, domain is set to the
// type's rule, or 0. cdefault keeps a nonzero value, or any value when colstat bit 1 is set;
// otherwise it takes the type's default.
void EngineSession::inheritTypeBindings(const QString& schema, qint64 objectId, int fromColid)
{
    const QString q = quoteId(schema);
    Statement s(m_db, QStringLiteral("UPDATE %1.syscolumns SET "
                                     "domain = coalesce((SELECT t.domain FROM %1.systypes t WHERE t.xusertype = syscolumns.xusertype), 0), "
                                     "cdefault = CASE WHEN cdefault <> 0 OR colstat & 1 THEN cdefault ELSE "
                                     "coalesce((SELECT t.tdefault FROM %1.systypes t WHERE t.xusertype = syscolumns.xusertype), 0) END "
                                     "WHERE id = ?1 AND colid >= ?2 AND xusertype > 256").arg(q));
    s.bind(1, objectId).bind(2, fromColid);
    s.run();
}

void EngineSession::refuseBoundDrop(const QString& schema, const ObjectInfo& object)
{
    const QString q = quoteId(schema);
    // A default whose parent is nonzero belongs to a table as a constraint; DROP DEFAULT refuses
    // it with 3717.
    const bool rule = object.xtype == QLatin1String("R");
    if (!rule && object.parent != 0)
        throw SqlError(3717, 16, QStringLiteral("Cannot drop a default constraint by DROP DEFAULT statement. Use ALTER TABLE to drop a constraint default."));
    const QString sqlText = rule ? QStringLiteral("SELECT 1 FROM %1.syscolumns WHERE domain = ?1 UNION ALL SELECT 1 FROM %1.systypes WHERE domain = ?1")
                                 : QStringLiteral("SELECT 1 FROM %1.syscolumns WHERE cdefault = ?1 UNION ALL SELECT 1 FROM %1.systypes WHERE tdefault = ?1");
    // Any row from either column binding or type binding makes queryValue valid, and the drop is
    // refused with 3716.
    if (queryValue(m_db, sqlText.arg(q), {object.id}).isValid())
        throw SqlError(3716, 16, QStringLiteral("The %1 '%2' cannot be dropped because it is bound to one or more column.")
                                     .arg(rule ? QStringLiteral("rule") : QStringLiteral("default"), object.name),
                       Abort::Statement, rule ? 1 : 3);
}

// Returns false for any other procedure name, so the caller can go on to other handlers.
bool EngineSession::callBindingProcedure(const QString& name, QList<QPair<QString, QVariant>>& args, sql::ResultSink& sink)
{
    const bool bindRule = name == QLatin1String("sp_bindrule");
    const bool bindDefault = name == QLatin1String("sp_bindefault");
    const bool unbindRule = name == QLatin1String("sp_unbindrule");
    const bool unbindDefault = name == QLatin1String("sp_unbindefault");
    if (!bindRule && !bindDefault && !unbindRule && !unbindDefault)
        return false;
    const bool forRule = bindRule || unbindRule;
    const bool binding = bindRule || bindDefault;
    const ProcedureArguments a(args);
    // sp_bindrule and sp_bindefault take the bound object first and @objname second. The unbind
    // procedures take @objname first.
    const QString objname = binding ? a.text(1, "objname") : a.text(0, "objname");
    const QString future = binding ? a.text(2, "futureonly") : a.text(1, "futureonly");
    // The optional argument must equal "futureonly" in any letter case. Any other non-empty value
    // gives the usage error: 15106 for rule procedures, 15100 for default procedures.
    if (!future.isEmpty() && future.compare(QLatin1String("futureonly"), Qt::CaseInsensitive) != 0) {
        if (forRule)
            throw SqlError(15106, 16, binding ? QStringLiteral("Usage: sp_bindrule rulename, objectname [, 'futureonly']")
                                              : QStringLiteral("Usage: sp_unbindrule objectname [, 'futureonly']"));
        throw SqlError(15100, 16, binding ? QStringLiteral("Usage: sp_bindefault defaultname, objectname [, 'futureonly']")
                                          : QStringLiteral("Usage: sp_unbindefault objectname [, 'futureonly']"));
    }
    const bool futureOnly = !future.isEmpty();
    const QString schema = schemaForDatabase(m_database);
    const QString q = quoteId(schema);

    ObjectInfo bound;
    if (binding) {
        const QString boundName = a.text(0, forRule ? "rulename" : "defname");
        // Only the last part of the name is looked up. It must be a rule (R) or default (D) with
        // parent 0, which excludes DEFAULT constraints.
        bound = findObject(m_db, schema, splitName(boundName).value(splitName(boundName).size() - 1));
        if (!bound.valid() || bound.xtype != (forRule ? QLatin1String("R") : QLatin1String("D")) || bound.parent != 0)
            throw forRule ? SqlError(15017, 16, QStringLiteral("The rule '%1' does not exist.").arg(boundName))
                          : SqlError(15016, 16, QStringLiteral("The default '%1' does not exist.").arg(boundName));
    }

    const BindTarget target = findBindTarget(m_db, schema, objname);

    // tables whose columns change, to rebuild (defaults) or to check anew (rules)
    QList<QPair<qint64, QString>> touched;
    // columns holding `current` (and, when binding, columns with nothing bound) take `next`
    auto retarget = [&](const QString& field, qint64 current, qint64 next) {
        // When binding, ?4 is 0, so columns with nothing bound also take the new object. When
        // unbinding, ?4 equals current, so only holders of the old one change. For example, rule 7
        // replaced by 9 moves domains 7 and 0 to 9, while unbinding 7 moves only domain 7 to 0.
        const qint64 unbound = next != 0 ? 0 : current;
        {
            // Tables are collected before the UPDATE, because afterwards the matched values have
            // already changed.
            Statement s(m_db, QStringLiteral("SELECT DISTINCT o.id, o.name FROM %1.syscolumns c JOIN %1.sysobjects o ON o.id = c.id AND o.xtype = 'U ' "
                                             "WHERE c.xusertype = ?1 AND c.%2 IN (?2, ?4)").arg(q, field));
            s.bind(1, target.userType).bind(2, current).bind(4, unbound);
            while (s.step())
                touched.append({s.integer(0), s.text(1)});
        }
        Statement u(m_db, QStringLiteral("UPDATE %1.syscolumns SET %2 = ?3 WHERE xusertype = ?1 AND %2 IN (?2, ?4) "
                                         "AND id IN (SELECT id FROM %1.sysobjects WHERE xtype = 'U ')").arg(q, field));
        u.bind(1, target.userType).bind(2, current).bind(3, next).bind(4, unbound);
        u.run();
    };
    // Rules are rechecked by rebuilding triggers; defaults require rebuilding each touched table.
    auto apply = [&]() {
        for (const auto& t : touched) {
            if (forRule)
                refreshRuleChecks(schema, t.first, t.second);
            else
                rebuildTable(schema, t.first, t.second, {});
        }
    };
    // Also records the column's table for apply(), so every column change is followed by a trigger
    // or table rebuild.
    auto setColumn = [&](const QString& field, qint64 value) {
        Statement u(m_db, QStringLiteral("UPDATE %1.syscolumns SET %2 = ?1 WHERE id = ?2 AND colid = ?3").arg(q, field));
        u.bind(1, value).bind(2, target.table.id).bind(3, target.column.colid);
        u.run();
        touched.append({target.table.id, target.table.name});
    };
    auto setType = [&](const QString& field, qint64 value) {
        Statement u(m_db, QStringLiteral("UPDATE %1.systypes SET %2 = ?1 WHERE xusertype = ?2").arg(q, field));
        u.bind(1, value).bind(2, target.userType);
        u.run();
    };

    if (target.isColumn()) {
        const TypeSpec& type = target.column.type;
        if (bindRule && cannotTakeRule(type))
            throw SqlError(15107, 16, QStringLiteral("Cannot bind a rule to a computed column, or to a column of the following data types: text, ntext, image, timestamp."));
        if (bindDefault) {
            if (type.typeId == TI::Timestamp)
                throw SqlError(15101, 16, QStringLiteral("Cannot bind a default to a column of data type timestamp."));
            if (target.column.identity)
                throw SqlError(15102, 16, QStringLiteral("Cannot bind a default to an identity column."));
        }
        // True when the column's default object has a parent, meaning it came from a DEFAULT
        // constraint rather than sp_bindefault.
        const bool constraintDefault = target.column.defaultId && findObject(m_db, schema, target.column.defaultId).parent != 0;
        if (bindDefault && constraintDefault)
            throw SqlError(15103, 16, QStringLiteral("Cannot bind a default to a column created with or altered to have a default value."));
        if (unbindRule && target.columnRule == 0)
            throw SqlError(15238, 16, QStringLiteral("Column '%1' has no rule.").arg(objname));
        if (unbindDefault && target.column.defaultId == 0)
            throw SqlError(15236, 16, QStringLiteral("Column '%1' has no default.").arg(objname));
        if (unbindDefault && constraintDefault)
            throw SqlError(15049, 11, QStringLiteral("Cannot unbind from '%1'. Use ALTER TABLE DROP CONSTRAINT.").arg(objname));
        // The catalogue row and the trigger or table rebuild share one changeCatalog, so a failure
        // in either rolls back both.
        changeCatalog([&]() {
            setColumn(forRule ? QStringLiteral("domain") : QStringLiteral("cdefault"), binding ? bound.id : 0);
            apply();
        });
        if (bindRule)
            reportInfo(sink, 15514, QStringLiteral("Rule bound to table column."), 10, 1, 1);
        else if (bindDefault)
            reportInfo(sink, 15511, QStringLiteral("Default bound to column."), 10, 1, 1);
        else if (unbindRule)
            reportInfo(sink, 15522, QStringLiteral("Rule unbound from table column."), 10, 1, 1);
        else
            reportInfo(sink, 15519, QStringLiteral("Default unbound from table column."), 10, 1, 1);
        return true;
    }

    const QString columnField = forRule ? QStringLiteral("domain") : QStringLiteral("cdefault");
    // Binding is allowed when the type has nothing bound, but unbinding is not: that case raises
    // 15239 or 15237.
    const qint64 current = forRule ? target.typeRule : target.typeDefault;
    if (!binding && current == 0)
        throw forRule ? SqlError(15239, 16, QStringLiteral("User data type '%1' has no rule.").arg(objname))
                      : SqlError(15237, 16, QStringLiteral("User data type '%1' has no default.").arg(objname));
    changeCatalog([&]() {
        setType(forRule ? QStringLiteral("domain") : QStringLiteral("tdefault"), binding ? bound.id : 0);
        // columns that follow the type (those with its former rule or default, or none) follow it again
        if (!futureOnly)
            retarget(columnField, current, binding ? bound.id : 0);
        apply();
    });
    // Only retarget fills touched on this path, so with futureonly the second message never
    // appears.
    const bool columnsChanged = !touched.isEmpty();
    if (bindRule) {
        reportInfo(sink, 15515, QStringLiteral("Rule bound to data type."), 10, 1, 1);
        if (columnsChanged)
            reportInfo(sink, 15516, QStringLiteral("The new rule has been bound to column(s) of the specified user data type."), 10, 1, 1);
    } else if (bindDefault) {
        reportInfo(sink, 15512, QStringLiteral("Default bound to data type."), 10, 1, 1);
        if (columnsChanged)
            reportInfo(sink, 15513, QStringLiteral("The new default has been bound to columns(s) of the specified user data type."), 10, 1, 1);
    } else if (unbindRule) {
        reportInfo(sink, 15523, QStringLiteral("Rule unbound from data type."), 10, 1, 1);
        if (columnsChanged)
            reportInfo(sink, 15524, QStringLiteral("Columns of the specified user data type had their rules unbound."), 10, 1, 1);
    } else {
        reportInfo(sink, 15520, QStringLiteral("Default unbound from data type."), 10, 1, 1);
        if (columnsChanged)
            reportInfo(sink, 15521, QStringLiteral("Columns of the specified user data type had their defaults unbound."), 10, 1, 1);
    }
    return true;
}

} // namespace tessaly::sandbox
