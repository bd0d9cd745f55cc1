// Reading BACKUP, RESTORE, ALTER DATABASE and the DBCC commands on database files.
#include <QSet>

#include "sandbox/engine/maintenance_statement.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Matches only tokens of kind Identifier, compared without regard to case, so a string or variable
// spelled like the word never matches.
bool isWordToken(const Token& t, const char* upper)
{
    return t.kind == Token::Identifier && t.text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

// Reads one maintenance statement from the translator's current position into a
// MaintenanceCommand. It moves that shared position forward as it reads, so the statement's
// clauses must be read in the order written. Problems are reported through the translator's
// syntaxError.
class MaintenanceParser {
public:
    explicit MaintenanceParser(Translator& t) : m_t(t) {}

    Plan parse()
    {
        // Parsing fills the command through references, and the plan only receives it once every
        // clause has been read.
        auto cmd = std::make_shared<MaintenanceCommand>();
        Plan plan;
        plan.kind = Plan::Maintenance;
        // The line is taken before any token is consumed, so the plan points at the statement's
        // first word.
        plan.line = m_t.peek().line;
        if (word("BACKUP"))
            backup(*cmd);
        else if (word("RESTORE"))
            restore(*cmd);
        else if (word("ALTER")) {
            expect("DATABASE");
            alterDatabase(*cmd);
        } else {
            // Every statement that is not BACKUP, RESTORE or ALTER must start with DBCC; anything
            // else fails here as a syntax error.
            expect("DBCC");
            dbcc(*cmd);
        }
        plan.maintenance = cmd;
        return plan;
    }

private:
    // Consumes the token only when it matches, so failed tries can be chained with else-if without
    // losing the position.
    bool word(const char* upper)
    {
        if (!isWordToken(m_t.peek(), upper))
            return false;
        m_t.setPosition(m_t.position() + 1);
        return true;
    }
    void expect(const char* upper)
    {
        if (!word(upper))
            m_t.syntaxError(m_t.peek());
    }
    // A name or a variable, as an expression giving the name.
    QString nameValue()
    {
        // Variables and string literals stay as expressions and are evaluated when the command
        // runs. A bare name is turned into a quoted literal, so either form ends up as SQL that
        // yields the name. For example, BACKUP DATABASE pubs stores quoteLiteral("pubs").
        if (m_t.peek().kind == Token::Variable || m_t.peek().kind == Token::String || m_t.peek().kind == Token::NString)
            return m_t.expression().sql;
        return quoteLiteral(m_t.name());
    }
    // An option word: keywords (FILE, DEFAULT …) count as words here.
    QString upperName()
    {
        const Token& t = m_t.peek();
        // Plain identifiers are consumed directly. Other name tokens (keywords such as FILE or
        // DEFAULT) go through m_t.name(), and anything that is not a name is a syntax error.
        if (t.kind == Token::Identifier) {
            m_t.setPosition(m_t.position() + 1);
            return t.text.toUpper();
        }
        if (!t.isName())
            m_t.syntaxError(t);
        return m_t.name().toUpper();
    }
    // True at end of input, at a semicolon, or at a token that starts the next statement, since
    // statements need not end with semicolons.
    bool statementEnds() const { return m_t.atEnd() || m_t.peek().isOp(";") || m_t.isStatementStart(m_t.peek()); }

    void devices(MaintenanceCommand& cmd)
    {
        // Example: TO DISK = 'a.bak', mydev gives ("DISK", "'a.bak'") and ("DEVICE", the quoted
        // name mydev); a device name without DISK or TAPE is recorded under the kind "DEVICE".
        do {
            if (isWordToken(m_t.peek(), "DISK") || isWordToken(m_t.peek(), "TAPE")) {
                const QString kind = m_t.peek().text.toUpper();
                m_t.setPosition(m_t.position() + 1);
                m_t.expectOp("=");
                cmd.devices.append({kind, m_t.expression().sql});
            } else {
                cmd.devices.append({QStringLiteral("DEVICE"), nameValue()});
            }
        } while (m_t.acceptOp(","));
    }

    void withOptions(MaintenanceCommand& cmd)
    {
        if (!m_t.acceptWord("WITH"))
            return;
        // Example: WITH INIT, NAME = 'x' gives ("INIT", "") and ("NAME", "'x'"). MOVE pairs go to
        // moves instead of options.
        do {
            const QString option = upperName();
            if (option == QLatin1String("MOVE")) {
                const QString logical = m_t.expression().sql;
                expect("TO");
                cmd.moves.append({logical, m_t.expression().sql});
                // Inside a do-while, continue still runs the acceptOp(",") test, so more options
                // after a MOVE are read.
                continue;
            }
            QString value;
            if (m_t.acceptOp("="))
                value = m_t.expression().sql;
            cmd.options.append({option, value});
        } while (m_t.acceptOp(","));
    }

    void backup(MaintenanceCommand& cmd)
    {
        cmd.kind = MaintenanceCommand::Backup;
        // LOG and TRANSACTION both mark a log backup. Without either, the word DATABASE is
        // required.
        if (word("LOG") || word("TRANSACTION"))
            cmd.log = true;
        else
            expect("DATABASE");
        cmd.database = nameValue();
        // A database backup must name its devices with TO; a log backup may leave them out and go
        // straight to WITH.
        if (m_t.acceptWord("TO"))
            devices(cmd);
        else if (!cmd.log)
            m_t.syntaxError(m_t.peek());
        withOptions(cmd);
    }

    void restore(MaintenanceCommand& cmd)
    {
        // The HEADERONLY, FILELISTONLY and VERIFYONLY forms read only backup devices, so they take
        // no database name and require FROM.
        if (word("HEADERONLY"))
            cmd.kind = MaintenanceCommand::RestoreHeaderOnly;
        else if (word("FILELISTONLY"))
            cmd.kind = MaintenanceCommand::RestoreFileListOnly;
        else if (word("VERIFYONLY"))
            cmd.kind = MaintenanceCommand::RestoreVerifyOnly;
        else {
            cmd.kind = MaintenanceCommand::Restore;
            if (word("LOG"))
                cmd.log = true;
            else
                expect("DATABASE");
            cmd.database = nameValue();
        }
        if (m_t.acceptWord("FROM"))
            devices(cmd);
        else if (cmd.kind != MaintenanceCommand::Restore)
            m_t.syntaxError(m_t.peek());
        withOptions(cmd);
    }

    // ( NAME = x, FILENAME = 'p', SIZE = 10MB, MAXSIZE = UNLIMITED, FILEGROWTH = 10% )
    QHash<QString, QString> fileClause()
    {
        // Only these keys are accepted, and each may appear at most once in a clause.
        static const QSet<QString> keys = {"NAME", "NEWNAME", "FILENAME", "SIZE", "MAXSIZE", "FILEGROWTH"};
        QHash<QString, QString> file;
        m_t.expectOp("(");
        do {
            const QString key = upperName();
            // upperName has already consumed the key, so the error is raised at the token after
            // it.
            if (!keys.contains(key) || file.contains(key))
                m_t.syntaxError(m_t.peek());
            m_t.expectOp("=");
            const Token& v = m_t.peek();
            if (v.kind != Token::String && v.kind != Token::NString && v.kind != Token::Number && !v.isName())
                m_t.syntaxError(v);
            // The value is a single token; a size unit or % written after it is appended with no
            // space. For example, SIZE = 10 MB stores "10MB" and FILEGROWTH = 10 % stores "10%".
            QString value = v.text;
            m_t.setPosition(m_t.position() + 1);
            const Token& unit = m_t.peek();
            if (unit.kind == Token::Identifier
                && QStringList{"KB", "MB", "GB", "TB"}.contains(unit.text.toUpper())) {
                value += unit.text.toUpper();
                m_t.setPosition(m_t.position() + 1);
            } else if (m_t.acceptOp("%")) {
                value += u'%';
            }
            file.insert(key, value);
        } while (m_t.acceptOp(","));
        m_t.expectOp(")");
        // NAME is checked after the closing parenthesis because the keys may come in any order.
        if (!file.contains(QStringLiteral("NAME")))
            m_t.syntaxError(m_t.peek());
        return file;
    }

    void alterDatabase(MaintenanceCommand& cmd)
    {
        cmd.kind = MaintenanceCommand::AlterDatabase;
        cmd.database = nameValue();
        // ADD FILEGROUP takes a single name and no file clauses, so it returns before the file
        // list is read.
        if (word("ADD")) {
            if (word("LOG")) {
                expect("FILE");
                cmd.action = QStringLiteral("ADD LOG FILE");
            } else if (word("FILEGROUP")) {
                cmd.action = QStringLiteral("ADD FILEGROUP");
                cmd.target = m_t.name();
                return;
            } else {
                expect("FILE");
                cmd.action = QStringLiteral("ADD FILE");
            }
            // Several parenthesised file clauses may follow, separated by commas; each becomes one
            // entry in files.
            do {
                cmd.files.append(fileClause());
            } while (m_t.acceptOp(","));
            // Only ADD FILE may name a target filegroup with TO FILEGROUP; ADD LOG FILE may not.
            if (cmd.action == QLatin1String("ADD FILE") && m_t.acceptWord("TO")) {
                expect("FILEGROUP");
                cmd.target = m_t.name();
            }
            return;
        }
        if (word("REMOVE")) {
            if (word("FILEGROUP"))
                cmd.action = QStringLiteral("REMOVE FILEGROUP");
            else {
                expect("FILE");
                cmd.action = QStringLiteral("REMOVE FILE");
            }
            cmd.target = m_t.name();
            return;
        }
        if (word("MODIFY")) {
            if (word("FILE")) {
                cmd.action = QStringLiteral("MODIFY FILE");
                cmd.files.append(fileClause());
            } else if (word("NAME")) {
                cmd.action = QStringLiteral("MODIFY NAME");
                m_t.expectOp("=");
                cmd.target = m_t.name();
            } else {
                expect("FILEGROUP");
                cmd.action = QStringLiteral("MODIFY FILEGROUP");
                cmd.target = m_t.name();
                // MODIFY FILEGROUP takes either NAME = new name, stored as a ("NAME", name)
                // option, or a single property word stored with an empty value.
                if (word("NAME")) {
                    m_t.expectOp("=");
                    cmd.options.append({QStringLiteral("NAME"), m_t.name()});
                } else {
                    cmd.options.append({upperName(), QString()});
                }
            }
            return;
        }
        if (m_t.acceptWord("COLLATE")) {
            cmd.action = QStringLiteral("COLLATE");
            cmd.target = m_t.name();
            return;
        }
        if (!m_t.acceptWord("SET"))
            m_t.syntaxError(m_t.peek());
        cmd.action = QStringLiteral("SET");
        // Example: SET RECOVERY SIMPLE, AUTO_CLOSE ON gives ("RECOVERY", "SIMPLE") and
        // ("AUTO_CLOSE", "ON"). SET SINGLE_USER WITH ROLLBACK IMMEDIATE gives ("SINGLE_USER", "").
        do {
            const QString option = upperName();
            QString value;
            if (!m_t.peek().isOp(",") && !m_t.peek().isWord("WITH") && !statementEnds())
                value = m_t.peek().isWord("ON") ? QStringLiteral("ON") : upperName();
            if (value == QLatin1String("ON") && m_t.peek().isWord("ON"))
                m_t.setPosition(m_t.position() + 1);
            cmd.options.append({option, value});
        } while (m_t.acceptOp(","));
        // The termination clause is checked for syntax only; neither it nor the ROLLBACK AFTER
        // expression is stored in the command.
        if (m_t.acceptWord("WITH")) {
            // termination: ROLLBACK IMMEDIATE | ROLLBACK AFTER n [SECONDS] | NO_WAIT
            if (word("ROLLBACK")) {
                if (word("AFTER")) {
                    m_t.expression();
                    word("SECONDS");
                } else {
                    expect("IMMEDIATE");
                }
            } else {
                expect("NO_WAIT");
            }
        }
    }

    void dbcc(MaintenanceCommand& cmd)
    {
        cmd.kind = MaintenanceCommand::Dbcc;
        cmd.command = upperName();
        if (m_t.acceptOp("(")) {
            if (!m_t.peek().isOp(")")) {
                do {
                    const Token& a = m_t.peek();
                    // A bare name not followed by "(" or "." is stored as a quoted literal;
                    // anything else is read as an expression. For example, SHRINKFILE(datafile,
                    // 10) stores quoteLiteral("datafile") and "10".
                    if (a.isName() && !m_t.peek(1).isOp("(") && !m_t.peek(1).isOp("."))
                        cmd.arguments.append(quoteLiteral(m_t.name()));
                    else
                        cmd.arguments.append(m_t.expression().sql);
                } while (m_t.acceptOp(","));
            }
            m_t.expectOp(")");
        }
        if (m_t.acceptWord("WITH")) {
            do {
                // DBCC options are single words with no values, for example WITH NO_INFOMSGS.
                cmd.options.append({upperName(), QString()});
            } while (m_t.acceptOp(","));
        }
    }

    Translator& m_t;
};

} // namespace

bool isMaintenanceDbcc(const QString& command)
{
    // The match ignores case: "checkdb" is accepted as CHECKDB.
    static const QSet<QString> commands = {"SHRINKDATABASE", "SHRINKFILE", "CHECKDB", "DBREINDEX"};
    return commands.contains(command.toUpper());
}

Plan maintenanceStatement(Translator& t)
{
    // A new parser is built for each statement; it holds no state beyond the translator reference.
    return MaintenanceParser(t).parse();
}

} // namespace tessaly::sandbox
