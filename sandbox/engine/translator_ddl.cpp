// CREATE, DROP and ALTER of tables, views, indexes, databases and procedures: columns and constraints.
#include "sandbox/engine/translator.h"
#include "sandbox/engine/translator_support.h"

#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

using namespace translation;

// ---------------------------------------------------------------- DDL

Expr Translator::computedColumn(const QString& text, const QList<ColumnDef>& columns)
{
    // Tokenizes the computed text afresh and reads it with a separate Translator that has no
    // context. Its only column scope is the given columns under an empty qualifier, so bare names
    // in the expression resolve against the table being defined.
    const QList<Token> tokens = tokenize(text);
    Translator t(tokens, text, nullptr);
    t.m_columnScopes.append({{QString(), columns}});
    t.m_typedColumns = true;
    Expr e = t.expression();
    // The text must be exactly one expression; a token left over is reported as a syntax error at
    // that token.
    if (!t.atEnd())
        t.syntaxError(t.peek());
    // The expression's hinted type wins; otherwise the type of a column it refers to, if any.
    TypeSpec type = e.hint.type.valid() ? e.hint.type : e.columnType;
    // For example, "(a + b)" with a Number hint and no dot becomes int, while "(a * 1.5)" becomes
    // float because the text contains a dot.
    if (!type.valid()) // arithmetic of integers; anything else untyped is a float
        type = TypeSpec::parse(text.contains(u'.') || e.hint.kind != Hint::Number ? QStringLiteral("float") : QStringLiteral("int"));
    e.hint.type = type;
    return e;
}

// Reads one column of CREATE TABLE, ALTER TABLE ADD or ALTER COLUMN: its name, then either AS and
// an expression or a data type; constraints after it are left for columnConstraints.
ColumnSpec Translator::columnDefinition()
{
    ColumnSpec c;
    c.def.name = name();
    if (acceptWord("AS")) {
        // a computed column: typed and translated once the table's columns are known
        const int start = m_pos;
        Translator check(m_tokens, m_text, nullptr);
        check.setPosition(m_pos);
        check.expression();
        m_pos = check.position();
        // The text is kept wrapped in parentheses; for example, "total AS price * qty" keeps
        // "(price * qty)".
        c.def.computedText = u'(' + textBetween(start, m_pos) + u')';
        // sql_variant stands as the column's declared type while only the computed text is known.
        c.def.type = TypeSpec::parse(QStringLiteral("sql_variant"));
        return c;
    }
    // dataType may also record the type name as written into typeName.
    c.def.type = dataType(&c.typeName);
    c.def.userType = 0;
    return c;
}

// Loops over column-level clauses in any order and any number. NULL, NOT NULL, IDENTITY and
// ROWGUIDCOL change the column itself; DEFAULT, keys, references and CHECK become ConstraintSpecs
// naming this column. The loop stops at the first token that starts none of them and leaves that
// token for the caller.
void Translator::columnConstraints(ColumnSpec& column, QList<ConstraintSpec>& constraints)
{
    for (;;) {
        // A collation name is read and dropped.
        if (acceptWord("COLLATE")) {
            name();
            continue;
        }
        if (acceptWord("IDENTITY")) {
            column.def.identity = true;
            // The seed and increment are optional as a pair, and each may carry a leading minus:
            // IDENTITY(-1, -1) gives seed -1 and increment -1. Without parentheses both keep the
            // ColumnDef values they already had.
            if (acceptOp("(")) {
                auto signedNumber = [&]() {
                    const bool negative = acceptOp("-");
                    if (peek().kind != Token::Number)
                        syntaxError(peek());
                    // The number is taken from the token text and the sign is applied afterwards.
                    const qlonglong v = peek().text.toLongLong();
                    ++m_pos;
                    return negative ? -v : v;
                };
                column.def.seed = signedNumber();
                expectOp(",");
                column.def.increment = signedNumber();
                expectOp(")");
            }
            skipNotForReplication();
            // An identity column is made NOT NULL without setting nullGiven; a NULL or NOT NULL
            // read later in the loop still overwrites nullable.
            column.def.nullable = false;
            continue;
        }
        if (acceptWord("ROWGUIDCOL")) {
            column.def.rowGuid = true;
            continue;
        }
        if (acceptWord("NULL")) {
            column.def.nullable = true;
            column.nullGiven = true;
            continue;
        }
        // Both tokens are checked so that a NOT starting some other phrase is not consumed.
        if (peek().isWord("NOT") && peek(1).isWord("NULL")) {
            m_pos += 2;
            column.def.nullable = false;
            column.nullGiven = true;
            continue;
        }
        // A fresh ConstraintSpec is built on each pass, so a CONSTRAINT name applies only to the
        // clause that follows it.
        ConstraintSpec con;
        if (acceptWord("CONSTRAINT"))
            con.name = name();
        if (acceptWord("DEFAULT")) {
            const int start = m_pos;
            // The context is cleared while the default expression is read, so names in it are not
            // bound; only its source text is kept, and the saved context is put back afterwards.
            TranslateContext* saved = m_ctx;
            m_ctx = nullptr;
            expression();
            m_ctx = saved;
            con.kind = ConstraintSpec::Default;
            con.text = textBetween(start, m_pos);
            con.forColumn = column.def.name;
            constraints.append(con);
            continue;
        }
        // clusteredGiven records that CLUSTERED or NONCLUSTERED was written, so an unspecified
        // choice can be told apart from NONCLUSTERED.
        if (peek().isWord("PRIMARY") || peek().isWord("UNIQUE")) {
            con.kind = peek().isWord("PRIMARY") ? ConstraintSpec::PrimaryKey : ConstraintSpec::Unique;
            ++m_pos;
            if (con.kind == ConstraintSpec::PrimaryKey)
                expectWord("KEY");
            if (acceptWord("CLUSTERED")) {
                con.clustered = true;
                con.clusteredGiven = true;
            } else if (acceptWord("NONCLUSTERED")) {
                con.clusteredGiven = true;
            }
            con.columns = QStringList{column.def.name};
            // In WITH FILLFACTOR = n the word FILLFACTOR is optional. The token after = is
            // converted with toInt, which gives 0 for text that is not a number.
            if (acceptWord("WITH")) {
                acceptWord("FILLFACTOR");
                expectOp("=");
                con.fillFactor = peek().text.toInt();
                ++m_pos;
            }
            // An ON filegroup name is read and dropped.
            if (acceptWord("ON"))
                name();
            constraints.append(con);
            continue;
        }
        // Both FOREIGN KEY REFERENCES and a bare REFERENCES make a one-column foreign key; the
        // referenced column list is optional.
        if (peek().isWord("FOREIGN") || peek().isWord("REFERENCES")) {
            if (acceptWord("FOREIGN"))
                expectWord("KEY");
            expectWord("REFERENCES");
            con.kind = ConstraintSpec::ForeignKey;
            con.columns = QStringList{column.def.name};
            con.refTable = multipartName();
            if (peek().isOp("("))
                con.refColumns = columnList();
            // Any number of ON DELETE and ON UPDATE actions may follow. CASCADE sets the matching
            // flag and NO ACTION clears it; a repeated action overwrites the earlier one.
            while (acceptWord("ON")) {
                const bool del = acceptWord("DELETE");
                if (!del)
                    expectWord("UPDATE");
                bool cascade = false;
                if (acceptWord("CASCADE"))
                    cascade = true;
                else {
                    expectWord("NO");
                    // ACTION is matched as a name, case-insensitively, rather than through isWord.
                    if (!peek().isName() || peek().text.compare(QLatin1String("ACTION"), Qt::CaseInsensitive) != 0)
                        syntaxError(peek());
                    ++m_pos;
                }
                (del ? con.deleteCascade : con.updateCascade) = cascade;
            }
            skipNotForReplication();
            constraints.append(con);
            continue;
        }
        if (acceptWord("CHECK")) {
            skipNotForReplication();
            con.text = checkCondition();
            con.kind = ConstraintSpec::Check;
            con.forColumn = column.def.name;
            constraints.append(con);
            continue;
        }
        // A CONSTRAINT name with no recognised clause after it is a syntax error; otherwise the
        // loop ends normally.
        if (!con.name.isEmpty())
            syntaxError(peek());
        return;
    }
}

// The words NOT FOR REPLICATION, when they come next.
void Translator::skipNotForReplication()
{
    // Both tokens are checked so that NOT NULL is left to the caller.
    if (peek().isWord("NOT") && peek(1).isWord("FOR")) {
        m_pos += 2;
        expectWord("REPLICATION");
    }
}

// A CHECK constraint's "(condition)", kept as its text; names in it are not bound here.
QString Translator::checkCondition()
{
    // Returns the condition with its parentheses; for example, CHECK (qty > 0) gives "(qty > 0)".
    // The context is cleared while it is read, just as for DEFAULT.
    expectOp("(");
    const int start = m_pos;
    TranslateContext* saved = m_ctx;
    m_ctx = nullptr;
    expression();
    m_ctx = saved;
    const QString text = u'(' + textBetween(start, m_pos) + u')';
    expectOp(")");
    return text;
}

// Reads one table-level constraint, with an optional CONSTRAINT name. It returns a PRIMARY KEY or
// UNIQUE over a column list, a FOREIGN KEY, a CHECK, or a DEFAULT … FOR column.
ConstraintSpec Translator::tableConstraint()
{
    ConstraintSpec con;
    if (acceptWord("CONSTRAINT"))
        con.name = name();
    if (peek().isWord("PRIMARY") || peek().isWord("UNIQUE")) {
        con.kind = peek().isWord("PRIMARY") ? ConstraintSpec::PrimaryKey : ConstraintSpec::Unique;
        ++m_pos;
        if (con.kind == ConstraintSpec::PrimaryKey)
            expectWord("KEY");
        if (acceptWord("CLUSTERED")) {
            con.clustered = true;
            con.clusteredGiven = true;
        } else if (acceptWord("NONCLUSTERED")) {
            con.clusteredGiven = true;
        }
        // ASC or DESC may follow each key column; the direction is read and dropped.
        con.columns = columnList(true);
        if (acceptWord("WITH")) {
            acceptWord("FILLFACTOR");
            expectOp("=");
            con.fillFactor = peek().text.toInt();
            ++m_pos;
        }
        if (acceptWord("ON"))
            name();
        return con;
    }
    // Unlike the column-level form, a table-level foreign key needs FOREIGN KEY and its own list
    // of columns before REFERENCES.
    if (acceptWord("FOREIGN")) {
        expectWord("KEY");
        con.kind = ConstraintSpec::ForeignKey;
        con.columns = columnList();
        expectWord("REFERENCES");
        con.refTable = multipartName();
        if (peek().isOp("("))
            con.refColumns = columnList();
        while (acceptWord("ON")) {
            const bool del = acceptWord("DELETE");
            if (!del)
                expectWord("UPDATE");
            bool cascade = false;
            if (acceptWord("CASCADE"))
                cascade = true;
            else {
                // After NO, the next token is stepped over without being checked.
                expectWord("NO");
                ++m_pos;
            }
            (del ? con.deleteCascade : con.updateCascade) = cascade;
        }
        skipNotForReplication();
        return con;
    }
    if (acceptWord("CHECK")) {
        skipNotForReplication();
        con.text = checkCondition();
        con.kind = ConstraintSpec::Check;
        return con;
    }
    // Only this form of DEFAULT names its column, through FOR; the default's text is kept unbound,
    // as in columnConstraints.
    if (acceptWord("DEFAULT")) {
        const int start = m_pos;
        TranslateContext* saved = m_ctx;
        m_ctx = nullptr;
        expression();
        m_ctx = saved;
        con.kind = ConstraintSpec::Default;
        con.text = textBetween(start, m_pos);
        expectWord("FOR");
        con.forColumn = name();
        return con;
    }
    // No constraint keyword followed, so the current token is reported.
    syntaxError(peek());
}

// Reads the comma-separated elements between a table's parentheses, or after ALTER TABLE ADD. Each
// element is either a table constraint or a column with its column-level constraints, and every
// constraint lands in spec.constraints.
void Translator::tableElements(TableSpec& spec, bool alter)
{
    do {
        // A leading DEFAULT is read as a table constraint only when alter is set; a leading
        // CONSTRAINT is always sent here.
        if (peek().isWord("CONSTRAINT") || peek().isWord("PRIMARY") || peek().isWord("UNIQUE") || peek().isWord("FOREIGN")
            || peek().isWord("CHECK") || (alter && peek().isWord("DEFAULT"))) {
            spec.constraints.append(tableConstraint());
            continue;
        }
        ColumnSpec c = columnDefinition();
        columnConstraints(c, spec.constraints);
        spec.columns.append(c);
    } while (acceptOp(","));
}

// Dispatches on the word after CREATE. start is CREATE's token index, used where a plan keeps the
// statement's own text or position.
Plan Translator::createStatement()
{
    Plan plan;
    plan.line = peek().line;
    const int start = m_pos;
    expectWord("CREATE");
    if (acceptWord("TABLE")) {
        plan.kind = Plan::CreateTable;
        plan.objectName = multipartName();
        plan.table = std::make_shared<TableSpec>();
        expectOp("(");
        tableElements(*plan.table, false);
        expectOp(")");
        // The ON and TEXTIMAGE_ON filegroup names are read and dropped.
        if (acceptWord("ON"))
            name();
        if (peek().isName() && peek().text.compare(QLatin1String("TEXTIMAGE_ON"), Qt::CaseInsensitive) == 0) {
            ++m_pos;
            name();
        }
        return plan;
    }
    if (acceptWord("VIEW")) {
        plan.kind = Plan::CreateView;
        plan.objectName = multipartName();
        // An optional list of names for the view's columns.
        if (peek().isOp("("))
            plan.viewColumns = columnList();
        // View options after WITH are read as names and dropped.
        if (acceptWord("WITH")) {
            do {
                name();
            } while (acceptOp(","));
        }
        expectWord("AS");
        // The body SELECT is read with no context, so it is checked for syntax only and nothing in
        // it is bound now.
        TranslateContext* saved = m_ctx;
        m_ctx = nullptr;
        const int bodyStart = m_pos;
        select(false);
        m_ctx = saved;
        if (peek().isWord("WITH")) {
            ++m_pos;
            expectWord("CHECK");
            expectWord("OPTION");
        }
        // The text runs from CREATE to the end of the view. plan.value holds the token index where
        // the body's SELECT starts, as a decimal string.
        plan.text = textBetween(start, m_pos);
        plan.value = QString::number(bodyStart);
        return plan;
    }
    // UNIQUE, CLUSTERED and NONCLUSTERED may come in any order and may repeat before INDEX.
    if (peek().isWord("UNIQUE") || peek().isWord("CLUSTERED") || peek().isWord("NONCLUSTERED") || peek().isWord("INDEX")) {
        plan.kind = Plan::CreateIndex;
        for (;;) {
            if (acceptWord("UNIQUE"))
                plan.unique = true;
            else if (acceptWord("CLUSTERED"))
                plan.clustered = true;
            else if (acceptWord("NONCLUSTERED"))
                ;
            else
                break;
        }
        expectWord("INDEX");
        // The index name is carried in plan.option.
        plan.option = name();
        expectWord("ON");
        plan.objectName = multipartName();
        plan.indexColumns = columnList(true);
        if (acceptWord("WITH")) {
            // FILLFACTOR is a reserved word, the other options are plain names.
            do {
                // The option name is upper-cased for comparison. FILLFACTOR is let through even
                // though it is not a name token.
                const QString option = peek().text.toUpper();
                if (!peek().isName() && option != QLatin1String("FILLFACTOR"))
                    syntaxError(peek());
                ++m_pos;
                QString value;
                // A value after = is optional.
                if (acceptOp("=")) {
                    value = peek().text;
                    ++m_pos;
                }
                // FILLFACTOR's value becomes plan.fillFactor; each of the three named options ORs
                // its own bit into indexStatus. Any other name is accepted and ignored together
                // with its value.
                if (option == QLatin1String("FILLFACTOR"))
                    plan.fillFactor = value.toInt();
                else if (option == QLatin1String("IGNORE_DUP_KEY"))
                    plan.indexStatus |= 0x1;
                else if (option == QLatin1String("PAD_INDEX"))
                    plan.indexStatus |= 0x100;
                else if (option == QLatin1String("STATISTICS_NORECOMPUTE"))
                    plan.indexStatus |= 0x1000000;
            } while (acceptOp(","));
        }
        if (acceptWord("ON"))
            name();
        return plan;
    }
    // The database name is a single part.
    if (acceptWord("DATABASE")) {
        plan.kind = Plan::CreateDatabase;
        plan.objectName = QStringList{name()};
        // Each parenthesised file spec becomes a six-entry list. The first five entries are NAME,
        // FILENAME, SIZE, MAXSIZE and FILEGROWTH, in the order of keys, empty when not given; the
        // sixth is "log" or "data". A leading PRIMARY and a FILEGROUP name are skipped.
        auto fileSpecs = [&](bool log) {
            do {
                if (peek().isWord("PRIMARY"))
                    ++m_pos;
                if (peek().isName() && peek().text.compare(QLatin1String("FILEGROUP"), Qt::CaseInsensitive) == 0) {
                    ++m_pos;
                    name();
                }
                expectOp("(");
                QStringList file{QString(), QString(), QString(), QString(), QString(), log ? "log" : "data"};
                do {
                    if (!peek().isName())
                        syntaxError(peek());
                    const QString key = peek().text.toUpper();
                    ++m_pos;
                    expectOp("=");
                    QString value;
                    // A value may be a string, a Unicode string, a name or a number; any other
                    // token is a syntax error.
                    if (peek().kind == Token::String || peek().kind == Token::NString || peek().isName())
                        value = peek().text;
                    else if (peek().kind == Token::Number)
                        value = peek().text;
                    else
                        syntaxError(peek());
                    ++m_pos;
                    // A unit or a percent sign is glued onto the value: SIZE = 10 mb gives "10MB"
                    // and FILEGROWTH = 10 % gives "10%".
                    if (peek().kind == Token::Identifier && (peek().text.compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0
                                                             || peek().text.compare(QLatin1String("KB"), Qt::CaseInsensitive) == 0
                                                             || peek().text.compare(QLatin1String("GB"), Qt::CaseInsensitive) == 0)) {
                        value += peek().text.toUpper();
                        ++m_pos;
                    } else if (acceptOp("%")) {
                        value += u'%';
                    }
                    // A key outside these five is a syntax error. A repeated key overwrites its
                    // earlier value.
                    static const QStringList keys = {"NAME", "FILENAME", "SIZE", "MAXSIZE", "FILEGROWTH"};
                    const qsizetype k = keys.indexOf(key);
                    if (k < 0)
                        syntaxError(m_tokens[m_pos - 2]);
                    file[k] = value;
                } while (acceptOp(","));
                expectOp(")");
                plan.files.append(file);
            } while (acceptOp(","));
        };
        // Data files come after ON, and log files after LOG ON.
        if (acceptWord("ON"))
            fileSpecs(false);
        if (peek().isName() && peek().text.compare(QLatin1String("LOG"), Qt::CaseInsensitive) == 0) {
            ++m_pos;
            expectWord("ON");
            fileSpecs(true);
        }
        if (acceptWord("COLLATE"))
            name();
        // The word after FOR is kept upper-cased in plan.option.
        if (acceptWord("FOR")) {
            if (!peek().isName())
                syntaxError(peek());
            plan.option = peek().text.toUpper();
            ++m_pos;
        }
        return plan;
    }
    // The token is taken before any accept call so that its text is the module kind word, such as
    // PROC or TRIGGER.
    const Token moduleKind = peek();
    if (acceptWord("PROCEDURE") || acceptWord("PROC") || acceptWord("TRIGGER") || acceptWord("FUNCTION")
        || acceptWord("RULE") || acceptWord("DEFAULT")) {
        plan.kind = Plan::CreateProcedure;
        plan.option = moduleKind.text.toUpper();
        plan.value = QString::number(start);
        plan.objectName = multipartName();
        // The module keeps the whole remaining text from CREATE onward, and all remaining tokens
        // are consumed, so the module takes the rest of the batch.
        plan.text = m_text.mid(m_tokens[start].offset);
        while (!atEnd())
            ++m_pos;
        return plan;
    }
    syntaxError(peek());
}

// Reads DROP with the kind of object and a comma-separated list of multipart names.
Plan Translator::dropStatement()
{
    Plan plan;
    plan.line = peek().line;
    expectWord("DROP");
    // The kind token is kept so that module drops can record which word was written.
    const Token kind = peek();
    if (acceptWord("TABLE"))
        plan.kind = Plan::DropTable;
    else if (acceptWord("VIEW"))
        plan.kind = Plan::DropView;
    else if (acceptWord("INDEX"))
        plan.kind = Plan::DropIndex;
    else if (acceptWord("DATABASE"))
        plan.kind = Plan::DropDatabase;
    else if (acceptWord("PROCEDURE") || acceptWord("PROC") || acceptWord("TRIGGER") || acceptWord("FUNCTION")
             || acceptWord("RULE") || acceptWord("DEFAULT")) {
        plan.kind = Plan::DropProcedure;
        plan.option = kind.text.toUpper();
    } else
        syntaxError(peek());
    // At least one name is required.
    do {
        plan.objectNames.append(multipartName());
    } while (acceptOp(","));
    return plan;
}

// Plans ALTER of a module or of a table. For tables, the clause after the name picks alterAction,
// and table elements or names go into plan.table or alterNames.
Plan Translator::alterStatement()
{
    Plan plan;
    plan.kind = Plan::AlterTable;
    plan.line = peek().line;
    const int start = m_pos;
    expectWord("ALTER");
    // ALTER TRIGGER, PROCEDURE and FUNCTION replace an existing module's text, read as CREATE reads it
    const bool proc = peek().isWord("PROCEDURE") || peek().isWord("PROC");
    if (proc || peek().isWord("TRIGGER") || peek().isWord("FUNCTION")) {
        // PROC is stored as PROCEDURE; TRIGGER and FUNCTION are stored as written, upper-cased.
        plan.option = proc ? QStringLiteral("PROCEDURE") : peek().text.toUpper();
        ++m_pos;
        // The plan is shaped like CREATE of a module, marked with alterAction ALTER, and keeps the
        // text from ALTER onward.
        plan.kind = Plan::CreateProcedure;
        plan.alterAction = QStringLiteral("ALTER");
        plan.value = QString::number(start);
        plan.objectName = multipartName();
        plan.text = m_text.mid(m_tokens[start].offset);
        while (!atEnd())
            ++m_pos;
        return plan;
    }
    // Other object kinds get error 40000; any other word is a syntax error.
    if (!peek().isWord("TABLE")) {
        if (peek().isWord("DATABASE") || peek().isWord("VIEW") || peek().isWord("TRIGGER"))
            throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support ALTER %1 yet.").arg(peek().text.toUpper()), Abort::Batch);
        syntaxError(peek());
    }
    ++m_pos;
    plan.objectName = multipartName();
    plan.table = std::make_shared<TableSpec>();
    if (acceptWord("WITH")) {
        // WITH CHECK checks the rows there are against what is added or enabled; WITH NOCHECK does not
        if (!acceptWord("CHECK"))
            expectWord("NOCHECK");
        // The word just read gives option "WITH CHECK" or "WITH NOCHECK".
        plan.option = QStringLiteral("WITH ") + peek(-1).text.toUpper();
    }
    // ADD accepts columns and constraints, including DEFAULT … FOR column.
    if (acceptWord("ADD")) {
        plan.alterAction = QStringLiteral("ADD");
        tableElements(*plan.table, true);
        return plan;
    }
    // The first word fixes the action: COLUMN gives DROP COLUMN, and anything else gives DROP
    // CONSTRAINT, with the word optional. Each later name may repeat its own keyword: DROP COLUMN
    // a, COLUMN b gives names a and b.
    if (acceptWord("DROP")) {
        if (acceptWord("COLUMN")) {
            plan.alterAction = QStringLiteral("DROP COLUMN");
        } else {
            acceptWord("CONSTRAINT");
            plan.alterAction = QStringLiteral("DROP CONSTRAINT");
        }
        do {
            if (plan.alterAction == QLatin1String("DROP CONSTRAINT"))
                acceptWord("CONSTRAINT");
            else
                acceptWord("COLUMN");
            plan.alterNames.append(name());
        } while (acceptOp(","));
        return plan;
    }
    // The column is read with its new type, then an optional COLLATE and nullability; nullGiven
    // records whether NULL or NOT NULL was written.
    if (acceptWord("ALTER")) {
        expectWord("COLUMN");
        plan.alterAction = QStringLiteral("ALTER COLUMN");
        ColumnSpec c = columnDefinition();
        QList<ConstraintSpec> ignored;
        if (acceptWord("COLLATE"))
            name();
        if (acceptWord("NULL")) {
            c.def.nullable = true;
            c.nullGiven = true;
        } else if (peek().isWord("NOT") && peek(1).isWord("NULL")) {
            m_pos += 2;
            c.def.nullable = false;
            c.nullGiven = true;
        }
        plan.table->columns.append(c);
        return plan;
    }
    // ENABLE or DISABLE TRIGGER followed by ALL leaves alterNames empty; otherwise the listed
    // triggers are named.
    if ((peek().isWord("ENABLE") || peek().isWord("DISABLE")) && peek(1).isWord("TRIGGER")) {
        plan.alterAction = peek().text.toUpper() + QStringLiteral(" TRIGGER");
        m_pos += 2;
        if (!acceptWord("ALL")) {
            do {
                plan.alterNames.append(name());
            } while (acceptOp(","));
        }
        return plan;
    }
    // The word CONSTRAINT is required after CHECK or NOCHECK.
    if (acceptWord("NOCHECK") || acceptWord("CHECK")) {
        plan.alterAction = peek(-1).text.toUpper(); // NOCHECK or CHECK; no names: ALL
        expectWord("CONSTRAINT");
        if (!acceptWord("ALL")) {
            do {
                plan.alterNames.append(name());
            } while (acceptOp(","));
        }
        return plan;
    }
    syntaxError(peek());
}

} // namespace tessaly::sandbox
