// The statement reader: T-SQL tokens to a plan of SQLite SQL, and what it asks of the session while it reads.
#pragma once

#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/lexer.h"
#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

struct UpdatableView;
struct MaintenanceCommand;
struct GrantStatement;

// What a translated expression is known to be, when the translator can tell.
struct Hint {
    enum Kind { Unknown, Number, String, Null, Typed };
    Kind kind = Unknown;
    TypeSpec type; // for Typed (and literals)
    int literalDigits = 0; // an integer constant: counts as numeric(digits, 0) next to decimals
};

// How loosely the operator at the top of an expression's SQLite text binds, loosest first (SQLite's
// own order): an operand is parenthesised only when it binds more loosely than its place needs.
enum class Binding { Or, And, Not, Equality, Relational, Bitwise, Additive, Multiplicative, Concat, Unary, Atom };

struct Expr {
    Expr() = default;
    Expr(QString sql, Hint hint, TypeSpec columnType = TypeSpec())
        : sql(std::move(sql)), hint(std::move(hint)), columnType(std::move(columnType)) {}
    Expr(QString sql, Hint hint, Binding binding) : sql(std::move(sql)), hint(std::move(hint)), binding(binding) {}
    QString sql;
    Hint hint;
    TypeSpec columnType; // a plain column reference: the column's declared type
    Binding binding = Binding::Atom;
    int nesting = 0; // parentheses open at once in `sql`, at most
};

// A table as a statement sees it.
struct TableTarget {
    QString sqlName;     // "d5"."Orders" or temp."#t"
    QString schema;      // "d5" / "temp"
    QString name;        // Orders
    QString database;    // T-SQL database name
    qint64 objectId = 0; // 0 for temporary tables
    bool temporary = false;
    bool view = false;
    QList<ColumnDef> columns;
};

// A constraint of CREATE/ALTER TABLE.
struct ConstraintSpec {
    enum Kind { PrimaryKey, Unique, ForeignKey, Check, Default };
    Kind kind = Check;
    QString name;
    QStringList columns;
    bool clustered = false;
    bool clusteredGiven = false;
    QStringList refTable;
    QStringList refColumns;
    bool deleteCascade = false;
    bool updateCascade = false;
    QString text; // CHECK or DEFAULT expression as written
    QString forColumn;
    int fillFactor = 0; // WITH FILLFACTOR of a key, 0 when not given
};

struct ColumnSpec {
    ColumnDef def;
    bool nullGiven = false;
    QString typeName; // as written, for user types
};

struct TableSpec {
    QList<ColumnSpec> columns;
    QList<ConstraintSpec> constraints;
};

// One translated statement, ready for the executor.
struct Plan {
    enum Kind {
        Select, Insert, Update, Delete, Truncate,
        Declare, SetVariable, SetOption, Print, RaisError, Use,
        BeginTran, CommitTran, RollbackTran, SaveTran,
        CreateTable, DropTable, AlterTable, CreateView, DropView, CreateIndex, DropIndex,
        CreateDatabase, DropDatabase, Execute, ExecuteString, Return, Break, Continue, Kill,
        Checkpoint, Reconfigure, Dbcc, WaitFor, Nothing, CreateProcedure, DropProcedure, Grant,
        Maintenance,
        DeclareCursor, OpenCursor, FetchCursor, CloseCursor, DeallocateCursor, DeclareTable,
        UpdateStatistics,
    };
    Kind kind = Nothing;
    int line = 1;
    QString sql;

    // Select
    QStringList assignVariables; // SELECT @a = …
    QStringList intoName;        // SELECT … INTO
    QStringList columnNames;     // per select item, when no * is used
    QList<Hint> columnHints;
    bool hasStar = false;

    // Insert / Update / Delete / Truncate / indexes / alter
    TableTarget target;
    TableTarget throughView; // UPDATE of a view: the view, while `target` is its base table
    bool generatesIdentity = false;
    bool explicitIdentity = false;
    QString identityColumn;
    QList<QPair<QString, QString>> setVariables; // UPDATE … SET @v = expr (name, sql)
    // the statement under SET ROWCOUNT: as `sql`, changing at most :rowcount_limit rows
    QString limitedSql;
    QStringList updatedColumns; // UPDATE … SET: the columns given values

    // Declare: name, type, initial value sql (may be empty)
    struct Variable {
        QString name;
        TypeSpec type;
        QString init;
    };
    QList<Variable> variables;

    // SetVariable / Print / Return: sql holds the expression. SetOption: option + value.
    QString option;
    QString value;
    QStringList values;

    // RaisError: message expression, severity, state, arguments (as SQL expressions); `sql` unused.
    QStringList arguments;
    bool withLog = false;
    bool setError = false;

    // DDL
    QStringList objectName;
    QList<QStringList> objectNames; // DROP TABLE a, b
    std::shared_ptr<TableSpec> table;
    QString alterAction; // ADD, DROP COLUMN, DROP CONSTRAINT, ALTER COLUMN, NOCHECK, CHECK
    QStringList alterNames;
    bool unique = false;
    bool clustered = false;
    QStringList indexColumns;
    int indexStatus = 0; // sysindexes status bits of CREATE INDEX's WITH options
    int fillFactor = 0;
    QString text; // object text for syscomments (view)
    QStringList viewColumns;

    // CREATE DATABASE files: (NAME, FILENAME, SIZE, MAXSIZE, FILEGROWTH, log?) as written
    QList<QStringList> files;

    // Execute
    QString procedure;
    QString returnVariable;
    struct Argument {
        QString name;   // @param or empty
        QString sql;    // value expression
        QString outputVariable;
        bool isDefault = false;
    };
    QList<Argument> procArguments;

    // Maintenance: BACKUP, RESTORE, ALTER DATABASE, DBCC on database files
    std::shared_ptr<const MaintenanceCommand> maintenance;

    // Grant: GRANT, DENY or REVOKE
    std::shared_ptr<const GrantStatement> grant;
};

// A GROUP BY expression of a statement WITH ROLLUP or CUBE.
struct GroupColumn {
    QStringList parts; // a plain column reference; empty for any other expression
    QString sql;
};

// One grouping set being read: which GROUP BY expressions it rolls up (their values read as NULL).
struct GroupingSet {
    QList<GroupColumn> columns;
    QList<bool> rolledUp;
    int scope = 0; // the column scope of the SELECT the set rewrites
};

// A user-defined function as a statement calls it.
struct FunctionRef {
    QString database;           // T-SQL database name
    QString name;               // as the catalogue keeps it
    QString kind;               // "FN" scalar, "IF" inline table, "TF" multi-statement table
    TypeSpec returnType;        // FN
    QList<TypeSpec> parameterTypes;
    QStringList parameterDefaults; // as written; empty when the parameter has none
    bool deferred = false;      // in a stored expression: looked up when it runs
};

// What the translator needs from the executing session.
class TranslateContext {
public:
    virtual ~TranslateContext() = default;
    // Resolves a table or view named in a statement; throws 208 when it does not exist.
    virtual TableTarget resolveTable(const QStringList& parts, bool withColumns) = 0;
    // A placeholder for a variable's value ("?3"); throws 137 when it is not declared.
    virtual QString variable(const QString& name) = 0;
    virtual TypeSpec variableType(const QString& name) const { (void)name; return TypeSpec(); }
    // The base type of a user data type of the current database; invalid when there is none.
    virtual TypeSpec userType(const QString& name) { (void)name; return TypeSpec(); }
    virtual QString systemVariable(const QString& name) = 0;
    // Binds a literal and returns its placeholder.
    virtual QString literal(const QVariant& value) = 0;
    // The database a new view or object is created in, when table references must stay unqualified.
    virtual QString unqualifiedSchema() const = 0;
    // The base table a data change through `view` reaches (see updatable_view.h); null when data
    // cannot change through views here. Throws the server's error for a view that is not updatable.
    virtual std::shared_ptr<const UpdatableView> updatableView(const TableTarget& view) { (void)view; return nullptr; }
    // UPDATE(column) and COLUMNS_UPDATED() of the trigger running; empty outside a trigger.
    virtual QString triggerColumnUpdated(const QString& column) { (void)column; return QString(); }
    virtual QString triggerColumnsUpdated() { return QString(); }
    // Whether an INSTEAD OF trigger takes the place of this kind of data change on the view.
    virtual bool viewHasInsteadOfTrigger(const TableTarget& view, int planKind) { (void)view; (void)planKind; return false; }
    // WHERE CURRENT OF a cursor: the condition on `table` that picks the cursor's current row.
    virtual QString currentOfCursor(const QString& name, bool global, const QStringList& table)
    {
        (void)global;
        (void)table;
        throw SqlError(16916, 16, QStringLiteral("A cursor with the name '%1' does not exist.").arg(name));
    }
    // A user-defined function named by two or more parts (or one, in FROM); throws 208 when there is none.
    virtual FunctionRef resolveFunction(const QStringList& parts);
    // A table-valued function called in FROM: the table source's SQL and the columns it returns.
    virtual QString tableFunction(const FunctionRef& function, const QList<Expr>& arguments, QList<ColumnDef>* columns);
};

// Parses T-SQL statements from tokens and translates them to SQLite SQL. Without a context it only
// checks syntax (the whole batch is checked before anything runs).
class Translator {
public:
    Translator(const QList<Token>& tokens, const QString& text, TranslateContext* context);

    int position() const { return m_pos; }
    void setPosition(int pos) { m_pos = pos; }
    // The statement at hand ends before token `end` (the batch reader found it): readers that must
    // look ahead before they translate (UPDATE … SET … FROM) scan for what they need instead of
    // reading the statement twice.
    void limitStatement(int end) { m_statementEnd = end; }
    const Token& peek(int ahead = 0) const;
    bool atEnd() const;

    // One statement from the current position (control-of-flow words excluded).
    Plan statement();
    // An expression, parenthesised unless it is a single term, so that any text can take it as an operand.
    Expr expression();
    // A complete SELECT (with UNION/ORDER BY) from the current position.
    Plan select(bool topLevel);
    TypeSpec dataType(QString* typeNameOut = nullptr);
    TypeSpec castTargetType();

    bool isStatementStart(const Token& t) const;
    [[noreturn]] void syntaxError(const Token& at) const;
    void expectWord(const char* word);
    void expectOp(const char* op);
    bool acceptWord(const char* word);
    bool acceptOp(const char* op);
    void skipWithTableHints();
    QString name(); // an identifier (quoted or not)
    QStringList multipartName();

    QString textBetween(int fromToken, int toToken) const;
    // A computed column's expression (the whole text) over its table's columns: its SQLite form and
    // the column's type.
    static Expr computedColumn(const QString& text, const QList<ColumnDef>& columns);

private:
    // An expression where nothing more binds to it: a condition, an argument, a CASE arm, a list item.
    Expr flatExpression();
    Expr orExpr();
    Expr logicalChain(const char* word);
    Expr chainTail(const Expr& first, const char* word);
    Expr andExpr();
    Expr notExpr();
    Expr predicate();
    Expr predicateTail(Expr left);
    Expr quantifiedComparison(const Expr& left, const QString& op);
    Expr additive();
    Expr additiveTail(Expr left);
    Expr multiplicative();
    Expr multiplicativeTail(Expr left);
    Expr unary();
    Expr unaryOperator();
    Expr negativeInteger();
    Expr primary();
    Expr group();
    Expr lifted(Expr e);
    std::optional<Expr> valueWord(const Token& t);
    Expr functionCall(const QString& name);
    Expr userFunctionCall(const QStringList& parts); // after the name, at "("
    QList<Expr> userFunctionArguments(const FunctionRef& function, const QStringList& written);
    QString tableFunctionSource(const QStringList& parts);
    Expr caseExpr();
    QString subquery(); // after "(" … consumes ")"
    QString fromClause();
    QString tableSource();
    QString tableReference(const QStringList& parts);
    // The select list of one SELECT, where it sits in the SQL selectCore() returns.
    struct SelectItems {
        qsizetype begin = 0;
        qsizetype end = 0;
        QList<Expr> exprs;
        QStringList aliases; // quoted
        bool plain = true;   // no * and no variable assignment
    };
    QString selectCore(Plan& plan, QString* limit, bool topLevel, bool first, SelectItems* itemsOut = nullptr);
    // GROUP BY … WITH ROLLUP or CUBE (see translator_grouping.cpp): the SELECT read again for each
    // grouping set, the sets joined by UNION ALL under a SELECT that drops the sort keys.
    QString groupingSets(Plan& plan, int selectStart, const QList<GroupColumn>& groups, const SelectItems& items);
    QString groupingLevelGroupBy();
    std::optional<Expr> groupingSubstitute(const QStringList& parts, const TypeSpec& type, const QString& sql = QString()) const;
    Expr groupingFunction();
    bool groupingFollows() const;
    static bool isAggregate(const QString& upperName);
    QString unionExactColumns(QString sql, const QList<QPair<qsizetype, SelectItems>>& branches, Plan& plan);
    QString orderForm(const Expr& e, const SelectItems& items) const;

    Plan insertStatement();
    QList<ColumnDef> insertTargets(Plan& plan, const QStringList& columns, bool hasList);
    QString insertValueRows(const QList<ColumnDef>& targets, bool hasList, const QString& identityValue);
    Plan updateStatement();
    int setListEnd(int from) const;
    QStringList aliasedTable(const QString& alias, int from, int end) const;
    Plan deleteStatement();
    Plan createStatement();
    Plan dropStatement();
    Plan alterStatement();
    Plan setStatement();
    Plan declareStatement();
    Plan executeStatement();
    Plan raiserrorStatement();
    Plan transactionStatement(Plan::Kind kind);
    void tableElements(TableSpec& spec, bool alter);
    ColumnSpec columnDefinition();
    void columnConstraints(ColumnSpec& column, QList<ConstraintSpec>& constraints);
    ConstraintSpec tableConstraint();
    void skipNotForReplication();
    QString checkCondition();
    QStringList columnList(bool allowOrder = false);
    QString castValue(const QString& sql, const TypeSpec& type);
    QString columnDefault(const ColumnDef& column);

    struct DepthGuard {
        Translator* t;
        explicit DepthGuard(Translator* t);
        ~DepthGuard() { --t->m_depth; }
    };

    const QList<Token>& m_tokens;
    const QString& m_text;
    TranslateContext* m_ctx;
    int m_pos = 0;
    int m_statementEnd = -1; // unknown
    // the tables of the SELECTs being read, by alias, to know the type of a column reference
    QList<QList<QPair<QString, QList<ColumnDef>>>> m_columnScopes;
    void pushColumnScope(const QStringList& seedTable = {});
    struct ColumnScopeGuard {
        QList<QList<QPair<QString, QList<ColumnDef>>>>& scopes;
        ~ColumnScopeGuard() { scopes.removeLast(); }
    };
    TypeSpec columnTypeOf(const QStringList& parts) const;
    int m_depth = 0;
    // grouping sets: the set being read, the scope whose select list and HAVING it rewrites, the
    // aggregates being read (their arguments keep the real values), and the last sets' columns
    // with their natural order for an ORDER BY that follows
    std::shared_ptr<const GroupingSet> m_grouping;
    int m_groupingScope = -1;
    int m_aggregateDepth = 0;
    QList<GroupColumn> m_groupedColumns;
    QString m_groupingOrder;

    // a data change through a view: names of the view's columns stand for its base table's
    std::shared_ptr<const UpdatableView> m_view;
    bool m_typedColumns = false; // every column reference carries its type (computed columns)
    bool m_viewWhere = false; // reading the view's own WHERE, written over the base table
    std::shared_ptr<const UpdatableView> viewTarget(const QStringList& target, Plan::Kind kind);
    QStringList viewColumnRef(const QStringList& parts) const;
    QString viewCondition(const QString& where);
    struct ViewGuard {
        Translator* t;
        ~ViewGuard() { t->m_view.reset(); }
    };
};

// A word of a table hint ("NOLOCK", "INDEX" …) after a table name's "(".
bool isTableHint(const Token& t);

// UPDATE STATISTICS table [index | (statistics, …)] [WITH …], from its UPDATE (statistics_statement.cpp).
Plan updateStatisticsStatement(Translator& t);
// DBCC's command, its arguments as written and its WITH options, after the DBCC.
void readDbccCommand(Translator& t, Plan& plan);

// Translates a default or check expression kept in the catalogue into SQLite's form (no variables,
// unqualified names).
QString translateSchemaExpression(const QString& text);

} // namespace tessaly::sandbox
