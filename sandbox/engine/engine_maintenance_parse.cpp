// Reading BACKUP, RESTORE, ALTER DATABASE and the DBCC commands on database files.
#include <QSet>

#include "sandbox/engine/engine_maintenance.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

bool isWordToken(const Token& t, const char* upper)
{
    return t.kind == Token::Identifier && t.text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

class MaintenanceParser {
public:
    explicit MaintenanceParser(Translator& t) : m_t(t) {}

    Plan parse()
    {
        auto spec = std::make_shared<MaintenanceSpec>();
        Plan plan;
        plan.kind = Plan::Maintenance;
        plan.line = m_t.peek().line;
        if (word("BACKUP"))
            backup(*spec);
        else if (word("RESTORE"))
            restore(*spec);
        else if (word("ALTER")) {
            expect("DATABASE");
            alterDatabase(*spec);
        } else {
            expect("DBCC");
            dbcc(*spec);
        }
        plan.maintenance = spec;
        return plan;
    }

private:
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
        if (m_t.peek().kind == Token::Variable || m_t.peek().kind == Token::String || m_t.peek().kind == Token::NString)
            return m_t.expression().sql;
        return quoteLiteral(m_t.name());
    }
    // An option word: keywords (FILE, DEFAULT …) count as words here.
    QString upperName()
    {
        const Token& t = m_t.peek();
        if (t.kind == Token::Identifier) {
            m_t.setPosition(m_t.position() + 1);
            return t.text.toUpper();
        }
        if (!t.isName())
            m_t.syntaxError(t);
        return m_t.name().toUpper();
    }
    bool statementEnds() const { return m_t.atEnd() || m_t.peek().isOp(";") || m_t.isStatementStart(m_t.peek()); }

    void devices(MaintenanceSpec& spec)
    {
        do {
            if (isWordToken(m_t.peek(), "DISK") || isWordToken(m_t.peek(), "TAPE")) {
                const QString kind = m_t.peek().text.toUpper();
                m_t.setPosition(m_t.position() + 1);
                m_t.expectOp("=");
                spec.devices.append({kind, m_t.expression().sql});
            } else {
                spec.devices.append({QStringLiteral("DEVICE"), nameValue()});
            }
        } while (m_t.acceptOp(","));
    }

    void withOptions(MaintenanceSpec& spec)
    {
        if (!m_t.acceptWord("WITH"))
            return;
        do {
            const QString option = upperName();
            if (option == QLatin1String("MOVE")) {
                const QString logical = m_t.expression().sql;
                expect("TO");
                spec.moves.append({logical, m_t.expression().sql});
                continue;
            }
            QString value;
            if (m_t.acceptOp("="))
                value = m_t.expression().sql;
            spec.options.append({option, value});
        } while (m_t.acceptOp(","));
    }

    void backup(MaintenanceSpec& spec)
    {
        spec.kind = MaintenanceSpec::Backup;
        if (word("LOG") || word("TRANSACTION"))
            spec.log = true;
        else
            expect("DATABASE");
        spec.database = nameValue();
        if (m_t.acceptWord("TO"))
            devices(spec);
        else if (!spec.log)
            m_t.syntaxError(m_t.peek());
        withOptions(spec);
    }

    void restore(MaintenanceSpec& spec)
    {
        if (word("HEADERONLY"))
            spec.kind = MaintenanceSpec::RestoreHeaderOnly;
        else if (word("FILELISTONLY"))
            spec.kind = MaintenanceSpec::RestoreFileListOnly;
        else if (word("VERIFYONLY"))
            spec.kind = MaintenanceSpec::RestoreVerifyOnly;
        else {
            spec.kind = MaintenanceSpec::Restore;
            if (word("LOG"))
                spec.log = true;
            else
                expect("DATABASE");
            spec.database = nameValue();
        }
        if (m_t.acceptWord("FROM"))
            devices(spec);
        else if (spec.kind != MaintenanceSpec::Restore)
            m_t.syntaxError(m_t.peek());
        withOptions(spec);
    }

    // ( NAME = x, FILENAME = 'p', SIZE = 10MB, MAXSIZE = UNLIMITED, FILEGROWTH = 10% )
    QHash<QString, QString> fileSpec()
    {
        static const QSet<QString> keys = {"NAME", "NEWNAME", "FILENAME", "SIZE", "MAXSIZE", "FILEGROWTH"};
        QHash<QString, QString> file;
        m_t.expectOp("(");
        do {
            const QString key = upperName();
            if (!keys.contains(key) || file.contains(key))
                m_t.syntaxError(m_t.peek());
            m_t.expectOp("=");
            const Token& v = m_t.peek();
            if (v.kind != Token::String && v.kind != Token::NString && v.kind != Token::Number && !v.isName())
                m_t.syntaxError(v);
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
        if (!file.contains(QStringLiteral("NAME")))
            m_t.syntaxError(m_t.peek());
        return file;
    }

    void alterDatabase(MaintenanceSpec& spec)
    {
        spec.kind = MaintenanceSpec::AlterDatabase;
        spec.database = nameValue();
        if (word("ADD")) {
            if (word("LOG")) {
                expect("FILE");
                spec.action = QStringLiteral("ADD LOG FILE");
            } else if (word("FILEGROUP")) {
                spec.action = QStringLiteral("ADD FILEGROUP");
                spec.target = m_t.name();
                return;
            } else {
                expect("FILE");
                spec.action = QStringLiteral("ADD FILE");
            }
            do {
                spec.files.append(fileSpec());
            } while (m_t.acceptOp(","));
            if (spec.action == QLatin1String("ADD FILE") && m_t.acceptWord("TO")) {
                expect("FILEGROUP");
                spec.target = m_t.name();
            }
            return;
        }
        if (word("REMOVE")) {
            if (word("FILEGROUP"))
                spec.action = QStringLiteral("REMOVE FILEGROUP");
            else {
                expect("FILE");
                spec.action = QStringLiteral("REMOVE FILE");
            }
            spec.target = m_t.name();
            return;
        }
        if (word("MODIFY")) {
            if (word("FILE")) {
                spec.action = QStringLiteral("MODIFY FILE");
                spec.files.append(fileSpec());
            } else if (word("NAME")) {
                spec.action = QStringLiteral("MODIFY NAME");
                m_t.expectOp("=");
                spec.target = m_t.name();
            } else {
                expect("FILEGROUP");
                spec.action = QStringLiteral("MODIFY FILEGROUP");
                spec.target = m_t.name();
                if (word("NAME")) {
                    m_t.expectOp("=");
                    spec.options.append({QStringLiteral("NAME"), m_t.name()});
                } else {
                    spec.options.append({upperName(), QString()});
                }
            }
            return;
        }
        if (m_t.acceptWord("COLLATE")) {
            spec.action = QStringLiteral("COLLATE");
            spec.target = m_t.name();
            return;
        }
        if (!m_t.acceptWord("SET"))
            m_t.syntaxError(m_t.peek());
        spec.action = QStringLiteral("SET");
        do {
            const QString option = upperName();
            QString value;
            if (!m_t.peek().isOp(",") && !m_t.peek().isWord("WITH") && !statementEnds())
                value = m_t.peek().isWord("ON") ? QStringLiteral("ON") : upperName();
            if (value == QLatin1String("ON") && m_t.peek().isWord("ON"))
                m_t.setPosition(m_t.position() + 1);
            spec.options.append({option, value});
        } while (m_t.acceptOp(","));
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

    void dbcc(MaintenanceSpec& spec)
    {
        spec.kind = MaintenanceSpec::Dbcc;
        spec.command = upperName();
        if (m_t.acceptOp("(")) {
            if (!m_t.peek().isOp(")")) {
                do {
                    const Token& a = m_t.peek();
                    if (a.isName() && !m_t.peek(1).isOp("(") && !m_t.peek(1).isOp("."))
                        spec.arguments.append(quoteLiteral(m_t.name()));
                    else
                        spec.arguments.append(m_t.expression().sql);
                } while (m_t.acceptOp(","));
            }
            m_t.expectOp(")");
        }
        if (m_t.acceptWord("WITH")) {
            do {
                spec.options.append({upperName(), QString()});
            } while (m_t.acceptOp(","));
        }
    }

    Translator& m_t;
};

} // namespace

bool isMaintenanceDbcc(const QString& command)
{
    static const QSet<QString> commands = {"SHRINKDATABASE", "SHRINKFILE", "CHECKDB", "DBREINDEX"};
    return commands.contains(command.toUpper());
}

Plan maintenanceStatement(Translator& t)
{
    return MaintenanceParser(t).parse();
}

} // namespace tessaly::sandbox
