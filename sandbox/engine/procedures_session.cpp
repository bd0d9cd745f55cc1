// Procedures about the session and its batches: sp_executesql and sp_who.
#include <sqlite3.h>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

struct EngineSession::SessionProcedures : ProcedureFamily {

    int sp_executesql()
    {
        const QString statement = args.text(0, "statement");
        const QString declarations = args.text(1, "params");
        // The caller's variables are saved and then cleared, so the dynamic batch neither sees nor
        // changes them. They are put back after the batch.
        const QHash<QString, Variable> saved = session.m_variables;
        session.m_variables.clear();
        QList<QPair<QString, QString>> outputs; // parameter, argument index
        if (!declarations.trimmed().isEmpty()) {
            const QList<Token> tokens = tokenize(declarations);
            Translator t(tokens, declarations, nullptr);
            // Tracks the positional argument for the current declaration: the first declared
            // parameter takes argument 2, the next takes 3, and so on.
            int index = 2;
            do {
                if (t.peek().kind != Token::Variable)
                    t.syntaxError(t.peek());
                const QString pname = t.peek().text;
                t.setPosition(t.position() + 1);
                const TypeSpec type = t.dataType();
                // The comma expression advances past OUT only when OUT actually matched, so any
                // other name is left for the comma check.
                bool output = t.acceptWord("OUTPUT") || (t.peek().isName() && t.peek().text.compare(QLatin1String("OUT"), Qt::CaseInsensitive) == 0 && (t.setPosition(t.position() + 1), true));
                QVariant value;
                bool found = false;
                // Named arguments are matched case-insensitively, and the loop does not stop at
                // the first match, so the last argument with that name wins.
                for (const auto& a : arguments)
                    if (a.first.compare(pname, Qt::CaseInsensitive) == 0) {
                        value = a.second;
                        found = true;
                    }
                // A positional value is used only when that slot carries no name. For "@a int, @b
                // int" called with (stmt, decl, 5, @b=7), @a gets 5 from slot 2 and @b gets 7 by
                // name. A parameter given no value keeps an invalid QVariant, which is coerced to
                // its type.
                if (!found && index < arguments.size() && arguments[index].first.isEmpty())
                    value = arguments[index].second;
                ++index;
                // Stored under the lower-cased name, with the value coerced to the declared type
                // and the session's date format.
                session.m_variables.insert(pname.toLower(), Variable{type, coerceValue(value, type, type.storesDecimalText(), session.m_dateFormat), QString()});
                if (output)
                    outputs.append({pname, QString()});
            } while (t.acceptOp(","));
            // Tokens left after the last declaration without a separating comma are a syntax
            // error.
            if (!t.atEnd())
                t.syntaxError(t.peek());
        }
        // sp_executesql is a procedure running a batch: two levels deeper, under the caller's own rights
        const ModuleOwnerScope dynamic(session, QString(), -1);
        // The module name is cleared while the batch runs and restored after it returns.
        const QString callerModule = session.m_moduleName;
        session.m_moduleName.clear();
        session.runBatch(statement, sink, call.nesting + 2);
        session.m_moduleName = callerModule;
        // Output values are copied back only into arguments passed under that parameter's name;
        // positional arguments have an empty name and never match.
        for (auto& a : arguments) {
            for (const auto& o : outputs)
                if (a.first.compare(o.first, Qt::CaseInsensitive) == 0)
                    a.second = session.m_variables.value(o.first.toLower()).value;
        }
        session.releaseTableVariables(saved);
        // Restored last, after the batch's values have been read out for the output parameters.
        session.m_variables = saved;
        return 0;
    }

    int sp_who()
    {
        QList<QList<QVariant>> rows;
        // One row per process in the instance. ecid is always 0 and blk is the fixed
        // five-character text "0    ". status and cmd are space-padded to 30 and 16; hostname is
        // padded and cut to exactly 128.
        for (const ProcessInfo& p : session.m_impl.processes())
            rows.append({p.spid, 0, p.status.leftJustified(30, u' '), p.login, p.host.leftJustified(128, u' ').left(128),
                         QStringLiteral("0    "), p.database, p.command.leftJustified(16, u' ')});
        session.emitRows(sink, {TypeSpec::parse("smallint").column(QStringLiteral("spid"), false), TypeSpec::parse("smallint").column(QStringLiteral("ecid"), false),
                        TypeSpec::parse("nchar", 30).column(QStringLiteral("status"), false), TypeSpec::parse("nchar", 128).column(QStringLiteral("loginame")),
                        TypeSpec::parse("nchar", 128).column(QStringLiteral("hostname"), false), TypeSpec::parse("char", 5).column(QStringLiteral("blk")),
                        TypeSpec::parse("nchar", 128).column(QStringLiteral("dbname")), TypeSpec::parse("nchar", 16).column(QStringLiteral("cmd"), false)},
                 rows);
        return 0;
    }
};

void EngineSession::registerSessionProcedures(ProcedureRegistry& registry)
{
    registry.add({"sp_executesql"}, &runProcedure<SessionProcedures, &SessionProcedures::sp_executesql>);
    // sp_who2 is registered under the same method, so it returns exactly the sp_who columns.
    registry.add({"sp_who", "sp_who2"}, &runProcedure<SessionProcedures, &SessionProcedures::sp_who>);
}

} // namespace tessaly::sandbox
