// The script format's shared pieces, and the scripts of modules, types, users, roles and databases.
#include "platform/dmo/script_text.h"

#include <QRegularExpression>

#include "platform/dmo/quoting.h"
#include "platform/dmo/script_flags.h"

namespace tessaly::dmo::script_text {

namespace {

// Fixed database roles and public keep their place in every database.
bool isFixedRole(int uid)
{
    // scriptRole writes nothing at all for these, not even memberships; scriptMemberships
    // separately drops role 0.
    return uid == 0 || (uid >= 16384 && uid <= 16393);
}

// Pages are 8 KB and whole megabytes are written in MB: 128 pages gives 1024 KB, written as 1MB,
// while 100 pages gives 800KB.
QString sizeText(qint64 pages)
{
    const qint64 kilobytes = pages * 8;
    if (kilobytes % 1024 == 0)
        return QStringLiteral("%1MB").arg(kilobytes / 1024);
    return QStringLiteral("%1KB").arg(kilobytes);
}

QString fileSpecification(const CatalogueFile& file)
{
    QString text = QStringLiteral("(NAME = %1, FILENAME = %2, SIZE = %3")
                       .arg(QuoteString(file.name), QuoteString(file.filename), sizeText(file.size));
    // A negative maxsize means no limit.
    text += file.maxsize < 0 ? QStringLiteral(", MAXSIZE = UNLIMITED")
                             : QStringLiteral(", MAXSIZE = %1").arg(sizeText(file.maxsize));
    // With status bit 0x100000 set, growth is written as a percentage (10 becomes 10%); otherwise
    // it is a page count passed through sizeText.
    text += (file.status & 0x100000) ? QStringLiteral(", FILEGROWTH = %1%").arg(file.growth)
                                     : QStringLiteral(", FILEGROWTH = %1").arg(sizeText(file.growth));
    return text + QLatin1Char(')');
}

bool isLogFile(const CatalogueFile& file)
{
    // A file goes under LOG ON when it has status bit 0x40 or belongs to no filegroup (groupid 0).
    return (file.status & 0x40) || file.groupid == 0;
}

QString memberAbsent(const QString& member, const QString& role)
{
    return QStringLiteral("NOT EXISTS (SELECT * FROM dbo.sysmembers WHERE memberuid = USER_ID(%1) AND groupuid = "
                          "USER_ID(%2))")
        .arg(QuoteString(member), QuoteString(role));
}

void scriptMemberships(const ScriptCatalogue& catalogue, const CatalogueUser& member, Batches& out)
{
    // Role 0 and roles the catalogue cannot find are skipped; each other membership is its own
    // batch, guarded by a sysmembers lookup.
    for (int roleId : catalogue.RolesOf(member.uid)) {
        const CatalogueUser* role = catalogue.User(roleId);
        if (!role || roleId == 0)
            continue;
        out.add(memberAbsent(member.name, role->name),
                QStringLiteral("EXEC sp_addrolemember %1, %2").arg(QuoteString(role->name), QuoteString(member.name)));
    }
}

// A line that a client running the script would take for the end of a batch: GO, with a count
// or a comment after it.
const QRegularExpression& terminatorLine()
{
    // This matches "GO", "  go 5" and "GO -- end" but not "GOTO", because of \b, and not "go on",
    // since only a count or a comment may follow; it is compiled once.
    static const QRegularExpression line(QStringLiteral("^\\s*go\\b(\\s+\\d+)?\\s*(--.*)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return line;
}

bool hasTerminatorLine(const QString& text)
{
    // Carriage returns are removed before matching, so CRLF text is checked the same way as LF
    // text.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (terminatorLine().match(QString(line).remove(QLatin1Char('\r'))).hasMatch())
            return true;
    return false;
}

// EXEC (N'…') of a statement. A line of the statement that reads as a batch end is split inside
// the literal ("G' + N'O") so that no client cuts the script there: text kept in the catalogue
// cannot end a batch early and run what follows it.
QString execText(const QString& statement)
{
    // Quoting comes first, so lines are tested as they will appear inside the literal, and the
    // first line starts with the literal's opening and cannot match. On a matching line only
    // whitespace comes before GO, so the first g is its G, and "  go" becomes "  g' + N'o".
    QStringList lines = QuoteString(statement).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (!terminatorLine().match(QString(line).remove(QLatin1Char('\r'))).hasMatch())
            continue;
        const qsizetype g = line.indexOf(QRegularExpression(QStringLiteral("[gG]")));
        line.insert(g + 1, QStringLiteral("' + N'"));
    }
    return QStringLiteral("EXEC (") + lines.join(QLatin1Char('\n')) + QLatin1Char(')');
}

} // namespace

void Batches::add(const QString& absentTest, const QString& statement)
{
    // The IF line is written only when a test is given and IncludeIfNotExists is set; an empty
    // test always means an unguarded batch.
    if (!absentTest.isEmpty() && (m_flags & ScriptFlag::IncludeIfNotExists))
        m_text += QStringLiteral("IF ") + absentTest + QLatin1Char('\n');
    // Any statement containing a terminator line is wrapped, guarded or not, so the GO written
    // after it is the only batch end.
    const QString safe = hasTerminatorLine(statement) ? execText(statement) : statement;
    m_text += safe;
    if (!safe.endsWith(QLatin1Char('\n')))
        m_text += QLatin1Char('\n');
    m_text += QStringLiteral("GO\n");
}

void Batches::addModule(const QString& absentTest, const QString& moduleText)
{
    // A module's CREATE must open its batch, so it cannot sit directly under IF; wrapping it in
    // EXEC turns it into one statement that the IF can guard. Without a test the text stays as it
    // stands, and add still wraps it if it holds a terminator line.
    if (!absentTest.isEmpty() && (m_flags & ScriptFlag::IncludeIfNotExists))
        add(absentTest, execText(moduleText));
    else
        add(QString(), moduleText);
}

void Batches::note(const QString& comment)
{
    m_text += QStringLiteral("-- ") + comment + QLatin1Char('\n');
}

QString objectName(const ScriptCatalogue& catalogue, const CatalogueObject& object, qint64 flags)
{
    // The owner is looked up from the object's own uid, so a table and its constraint are each
    // qualified by their own owner.
    if (flags & ScriptFlag::OwnerQualify)
        return QuoteQualified(catalogue.OwnerName(object.uid), object.name);
    return QuoteName(object.name);
}

QString objectAbsent(const QString& writtenName)
{
    return QStringLiteral("OBJECT_ID(%1) IS NULL").arg(QuoteString(writtenName));
}

QString typeText(const ScriptCatalogue& catalogue, int xusertype, int length, int precision, int scale)
{
    // An unknown type falls back to sql_variant. An xusertype above 256 is written by its quoted
    // name. System types are lower-cased and sized: nchar and nvarchar lengths are halved (40
    // gives nvarchar(20)), decimal and numeric take precision and scale, and float shows its
    // precision unless it is 0 or 53.
    const CatalogueType* type = catalogue.Type(xusertype);
    if (!type)
        return QStringLiteral("sql_variant");
    if (xusertype > 256)
        return QuoteName(type->name);
    const QString name = type->name.toLower();
    if (name == QLatin1String("char") || name == QLatin1String("varchar") || name == QLatin1String("binary")
        || name == QLatin1String("varbinary"))
        return QStringLiteral("%1(%2)").arg(name).arg(length);
    if (name == QLatin1String("nchar") || name == QLatin1String("nvarchar"))
        return QStringLiteral("%1(%2)").arg(name).arg(length / 2);
    if (name == QLatin1String("decimal") || name == QLatin1String("numeric"))
        return QStringLiteral("%1(%2, %3)").arg(name).arg(precision).arg(scale);
    if (name == QLatin1String("float") && precision > 0 && precision != 53)
        return QStringLiteral("float(%1)").arg(precision);
    return name;
}

QString unwrapDoubleParentheses(const QString& expression)
{
    // "((…))" whose outer pair encloses the whole text and whose second pair does too
    auto enclosesAll = [](const QString& text) {
        // Text shorter than two characters, or not starting with ( and ending with ), is rejected
        // at once.
        if (text.size() < 2 || text.front() != QLatin1Char('(') || text.back() != QLatin1Char(')'))
            return false;
        int depth = 0;
        QChar quote;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Inside '…' or […] nothing counts; a doubled '' inside a string leaves the string and
            // re-enters it, so the state stays right.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('['))
                quote = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            else if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && --depth == 0 && i + 1 < text.size())
                return false;
        }
        return depth == 0;
    };
    // Both layers must enclose the text: "((0))" becomes "(0)", while "(0)" and "((a)+(b))" stay
    // unchanged.
    if (enclosesAll(expression) && enclosesAll(expression.mid(1, expression.size() - 2)))
        return expression.mid(1, expression.size() - 2);
    return expression;
}

void scriptModule(const ScriptCatalogue& catalogue, const CatalogueObject& module, Batches& out)
{
    // The test always uses the owner-qualified name whatever the flags, so OBJECT_ID looks under
    // the module's own owner.
    out.addModule(objectAbsent(objectName(catalogue, module, out.flags() | ScriptFlag::OwnerQualify)),
                  catalogue.Text(module.id));
}

void scriptType(const ScriptCatalogue& catalogue, const CatalogueType& type, Batches& out)
{
    const qint64 flags = out.flags();
    if (flags & ScriptFlag::PrimaryObject) {
        // The base is written from the type's xtype, so a type built on varchar reads, for
        // example, varchar(10).
        const QString base = typeText(catalogue, type.xtype, type.length, type.precision, type.scale);
        out.add(QStringLiteral("NOT EXISTS (SELECT * FROM dbo.systypes WHERE name = %1)").arg(QuoteString(type.name)),
                QStringLiteral("EXEC sp_addtype %1, %2, %3")
                    .arg(QuoteString(type.name), QuoteString(base),
                         QuoteString(type.allowNulls ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"))));
    }
    // Without Bindings the type's rule and default stay unbound; with it, each one is its own
    // unguarded batch.
    if (!(flags & ScriptFlag::Bindings))
        return;
    // a type is named bare: a name with dots would read as a table's column
    if (const CatalogueObject* rule = catalogue.Object(type.ruleId))
        out.add(QString(), QStringLiteral("EXEC sp_bindrule %1, %2")
                               .arg(QuoteString(objectName(catalogue, *rule, flags)), QuoteString(type.name)));
    if (const CatalogueObject* bound = catalogue.Object(type.defaultId))
        out.add(QString(), QStringLiteral("EXEC sp_bindefault %1, %2")
                               .arg(QuoteString(objectName(catalogue, *bound, flags)), QuoteString(type.name)));
}

void scriptUser(const ScriptCatalogue& catalogue, const CatalogueUser& user, Batches& out)
{
    if (out.flags() & ScriptFlag::PrimaryObject) {
        // A user without a login is only noted, and its memberships are not written either.
        if (user.login.isEmpty()) {
            out.note(QStringLiteral("The user %1 has no login on this server; it is not scripted.")
                         .arg(QuoteName(user.name)));
            return;
        }
        out.add(QStringLiteral("NOT EXISTS (SELECT * FROM dbo.sysusers WHERE name = %1)").arg(QuoteString(user.name)),
                QStringLiteral("EXEC sp_grantdbaccess %1, %2").arg(QuoteString(user.login), QuoteString(user.name)));
    }
    // Memberships are written even when PrimaryObject is off.
    scriptMemberships(catalogue, user, out);
}

void scriptRole(const ScriptCatalogue& catalogue, const CatalogueUser& role, Batches& out)
{
    if (isFixedRole(role.uid))
        return;
    if (out.flags() & ScriptFlag::PrimaryObject) {
        // An application role is only noted, and its memberships are not written.
        if (role.isAppRole) {
            out.note(QStringLiteral("The application role %1 needs its password; it is not scripted.")
                         .arg(QuoteName(role.name)));
            return;
        }
        out.add(QStringLiteral("NOT EXISTS (SELECT * FROM dbo.sysusers WHERE name = %1)").arg(QuoteString(role.name)),
                QStringLiteral("EXEC sp_addrole %1").arg(QuoteString(role.name)));
    }
    scriptMemberships(catalogue, role, out);
}

void scriptDatabase(const ScriptCatalogue& catalogue, Batches& out)
{
    const QString name = catalogue.DatabaseName();
    QString statement = QStringLiteral("CREATE DATABASE ") + QuoteName(name);
    QStringList data;
    QStringList log;
    // group starts at -1 so the first data file always opens a heading. Later files add a heading
    // only when their groupid differs from the previous data file's, so the files of a group must
    // be next to each other to share one heading.
    int group = -1;
    for (const CatalogueFile& file : catalogue.Files()) {
        if (isLogFile(file)) {
            log << fileSpecification(file);
            continue;
        }
        QString entry;
        if (file.groupid != group) {
            // Group 1 is written as PRIMARY, and any other group by its name.
            entry = file.groupid == 1 ? QStringLiteral("PRIMARY\n")
                                      : QStringLiteral("FILEGROUP %1\n").arg(QuoteName(file.groupName));
            group = file.groupid;
        }
        data << entry + fileSpecification(file);
    }
    // With no data files the ON clause is left out; with no log files, LOG ON is left out.
    if (!data.isEmpty())
        statement += QStringLiteral("\nON ") + data.join(QStringLiteral(",\n"));
    if (!log.isEmpty())
        statement += QStringLiteral("\nLOG ON ") + log.join(QStringLiteral(",\n"));
    // The test looks the name up in master's sysdatabases, since the database itself may not exist
    // yet.
    out.add(QStringLiteral("NOT EXISTS (SELECT * FROM master.dbo.sysdatabases WHERE name = %1)").arg(QuoteString(name)),
            statement);
}

} // namespace tessaly::dmo::script_text
