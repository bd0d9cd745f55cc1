// sysmessages' rows: the server's own messages, users' messages kept in master, and their formatting.
#include "sandbox/engine/server_messages.h"

#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Double-quoted because the name starts with '#'. The table lives in master's schema, so user
// messages are shared by every database.
const char* const UserMessagesTable = "\"#tessaly_messages\"";

void ensureTable(sqlite3* db, const QString& masterSchema)
{
    // Created on demand. error is the primary key, so each message number holds at most one row.
    execSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (error INTEGER PRIMARY KEY, severity INTEGER, dlevel INTEGER, description TEXT)")
                    .arg(quoteId(masterSchema), QLatin1String(UserMessagesTable)));
}

bool tableExists(sqlite3* db, const QString& masterSchema)
{
    // Checks master's sqlite_master for the unquoted name; a valid result means a row was found.
    return queryValue(db, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = '#tessaly_messages'").arg(quoteId(masterSchema))).isValid();
}

} // namespace

const QList<ServerMessage>& builtInMessages()
{
    // Built once and kept in ascending number order. findMessage searches this list first, so a
    // stored user message with the same number is never returned by findMessage.
    static const QList<ServerMessage> messages = {
        {102, 15, false, QStringLiteral("Incorrect syntax near '%.*ls'.")},
        {137, 15, false, QStringLiteral("Must declare the variable '%.*ls'.")},
        {156, 15, false, QStringLiteral("Incorrect syntax near the keyword '%.*ls'.")},
        {170, 15, false, QStringLiteral("Line %d: Incorrect syntax near '%.*ls'.")},
        {195, 15, false, QStringLiteral("'%.*ls' is not a recognized %S_MSG.")},
        {207, 16, false, QStringLiteral("Invalid column name '%.*ls'.")},
        {208, 16, false, QStringLiteral("Invalid object name '%.*ls'.")},
        {229, 14, false, QStringLiteral("%ls permission denied on object '%.*ls', database '%.*ls', owner '%.*ls'.")},
        {241, 16, false, QStringLiteral("Syntax error converting datetime from character string.")},
        {245, 16, false, QStringLiteral("Syntax error converting the %ls value '%.*ls' to a column of data type %ls.")},
        {262, 14, false, QStringLiteral("%ls permission denied in database '%.*ls'.")},
        {515, 16, false, QStringLiteral("Cannot insert the value NULL into column '%.*ls', table '%.*ls'; column does not allow nulls. %ls fails.")},
        {547, 16, false, QStringLiteral("%ls statement conflicted with %ls %ls constraint '%.*ls'. The conflict occurred in database '%.*ls', table '%.*ls'%ls%.*ls%ls.")},
        {911, 16, false, QStringLiteral("Could not locate entry in sysdatabases for database '%.*ls'. No entry found with that name. Make sure that the name is entered correctly.")},
        {916, 14, false, QStringLiteral("Server user '%.*ls' is not a valid user in database '%.*ls'.")},
        {1205, 13, true, QStringLiteral("Transaction (Process ID %d) was deadlocked on %.*ls resources with another process and has been chosen as the deadlock victim. Rerun the transaction.")},
        {2627, 14, false, QStringLiteral("Violation of %ls constraint '%.*ls'. Cannot insert duplicate key in object '%.*ls'.")},
        {2714, 16, false, QStringLiteral("There is already an object named '%.*ls' in the database.")},
        {2812, 16, false, QStringLiteral("Could not find stored procedure '%.*ls'.")},
        {3701, 11, false, QStringLiteral("Cannot drop the %S_MSG '%.*ls', because it does not exist in the system catalog.")},
        {5701, 10, false, QStringLiteral("Changed database context to '%.*ls'.")},
        {5703, 10, false, QStringLiteral("Changed language setting to %.*ls.")},
        {8134, 16, false, QStringLiteral("Divide by zero error encountered.")},
        {8152, 16, false, QStringLiteral("String or binary data would be truncated.")},
        {15040, 16, false, QStringLiteral("User-defined error messages must have an ID greater than 50000.")},
        {15041, 16, false, QStringLiteral("User-defined error messages must have a severity level between 1 and 25.")},
        {15043, 16, false, QStringLiteral("You must specify 'REPLACE' to overwrite an existing message.")},
        {15247, 16, false, QStringLiteral("User does not have permission to perform this action.")},
        {18054, 16, false, QStringLiteral("Error %d, severity %d, state %d was raised, but no message with that error number was found in sysmessages. If error is larger than 50000, make sure the user-defined message is added using sp_addmessage.")},
        {18456, 14, true, QStringLiteral("Login failed for user '%ls'.")},
    };
    return messages;
}

QList<ServerMessage> userMessages(sqlite3* db, const QString& masterSchema)
{
    QList<ServerMessage> out;
    // Returns an empty list when the table was never created. withLog is read from bit 128 of
    // dlevel, the same bit saveUserMessage writes.
    if (!tableExists(db, masterSchema))
        return out;
    Statement s(db, QStringLiteral("SELECT error, severity, dlevel, description FROM %1.%2 ORDER BY error").arg(quoteId(masterSchema), QLatin1String(UserMessagesTable)));
    while (s.step())
        out.append({int(s.integer(0)), int(s.integer(1)), (s.integer(2) & 128) != 0, s.text(3)});
    return out;
}

std::optional<ServerMessage> findMessage(sqlite3* db, const QString& masterSchema, int number)
{
    // Built-in messages win; the table is queried only for numbers not found in the built-in list.
    for (const ServerMessage& m : builtInMessages())
        if (m.error == number)
            return m;
    if (!tableExists(db, masterSchema))
        return std::nullopt;
    Statement s(db, QStringLiteral("SELECT severity, dlevel, description FROM %1.%2 WHERE error = ?1").arg(quoteId(masterSchema), QLatin1String(UserMessagesTable)));
    s.bind(1, number);
    if (!s.step())
        return std::nullopt;
    return ServerMessage{number, int(s.integer(0)), (s.integer(1) & 128) != 0, s.text(2)};
}

void saveUserMessage(sqlite3* db, const QString& masterSchema, const ServerMessage& message)
{
    // Creates the table on first use. INSERT OR REPLACE overwrites any existing row with the same
    // number, and withLog is stored as dlevel 128 or 0.
    ensureTable(db, masterSchema);
    Statement s(db, QStringLiteral("INSERT OR REPLACE INTO %1.%2 (error, severity, dlevel, description) VALUES (?1, ?2, ?3, ?4)")
                        .arg(quoteId(masterSchema), QLatin1String(UserMessagesTable)));
    s.bindAll({message.error, message.severity, message.withLog ? 128 : 0, message.description});
    s.run();
}

bool dropUserMessage(sqlite3* db, const QString& masterSchema, int number)
{
    if (!tableExists(db, masterSchema))
        return false;
    Statement s(db, QStringLiteral("DELETE FROM %1.%2 WHERE error = ?1").arg(quoteId(masterSchema), QLatin1String(UserMessagesTable)));
    s.bind(1, number);
    s.run();
    // sqlite3_changes reports the rows changed by the latest statement on this connection, so the
    // result is true only when a row was deleted. A missing table or number gives false.
    return sqlite3_changes(db) > 0;
}

QString formatMessageText(const QString& format, const QList<QVariant>& arguments)
{
    qsizetype next = 0;
    // Past the end it returns an invalid QVariant but still advances, so every missing argument
    // uses up a slot.
    auto takeArgument = [&]() { return next < arguments.size() ? arguments[next++] : (++next, QVariant()); };
    // Missing and null arguments both print as "(null)".
    auto present = [](const QVariant& v) { return v.isValid() && !v.isNull(); };
    // a width or precision: digits, or '*' taking it from the next argument
    auto number = [&](qsizetype& j) {
        if (j < format.size() && format[j] == u'*') {
            ++j;
            return int(takeArgument().toLongLong());
        }
        // Reads digits into a number, so "12" gives 12; when there are no digits the result is 0.
        int n = 0;
        while (j < format.size() && format[j].isDigit())
            n = n * 10 + format[j++].digitValue();
        return n;
    };
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A lone '%' at the very end is copied as it is.
        if (c != u'%' || i + 1 >= format.size()) {
            text += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            text += u'%';
            i = j;
            continue;
        }
        QString flags;
        // Flags may repeat in any order; only '-' and '0' change the output below.
        while (j < format.size() && QStringLiteral("-+ 0#").contains(format[j]))
            flags += format[j++];
        const int width = number(j);
        int precision = -1;
        if (j < format.size() && format[j] == u'.') {
            ++j;
            precision = number(j);
        }
        while (j < format.size() && (format[j] == u'h' || format[j] == u'l' || format[j] == u'I'))
            ++j;
        // A spec cut off by the end of the format is copied verbatim.
        if (j >= format.size()) {
            text += format.mid(i);
            break;
        }
        const QChar type = format[j];
        // An unsupported conversion is copied verbatim and uses up no argument. "%S_MSG" stays
        // "%S_MSG", because "%S" is copied and then "_MSG" follows as plain text.
        if (!QStringLiteral("sdiuoxX").contains(type)) {
            text += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // Arguments taken by '*' are consumed first. "%.*ls" with (3, "abcdef") takes precision 3
        // and then the string, giving "abc".
        const QVariant arg = takeArgument();
        QString value;
        if (!present(arg))
            value = QStringLiteral("(null)");
        else if (type == u's')
            value = valueToText(arg);
        else if (type == u'd' || type == u'i')
            value = QString::number(arg.toLongLong());
        else if (type == u'u')
            value = QString::number(quint32(arg.toLongLong()));
        else {
            // Unsigned conversions reduce the value to 32 bits: -1 gives 4294967295 with %u and
            // ffffffff with %x, and %X of 255 gives FF.
            value = QString::number(quint32(arg.toLongLong()), type == u'o' ? 8 : 16);
            if (type == u'X')
                value = value.toUpper();
        }
        // Precision truncates strings only and is ignored for numbers.
        if (precision >= 0 && type == u's')
            value = value.left(precision);
        // Padding applies only when the width exceeds the text. '-' pads on the right with spaces;
        // otherwise padding goes on the left, with zeros if '0' is given: %05d of 42 gives
        // "00042".
        if (width > int(value.size()))
            value = flags.contains(u'-') ? value.leftJustified(width, u' ') : value.rightJustified(width, flags.contains(u'0') ? u'0' : u' ');
        text += value;
        i = j;
    }
    return text;
}

QVariant formatMessage(sqlite3* db, const QString& masterSchema, const QList<QVariant>& arguments)
{
    // The first argument is the message number and the rest are its inserts. A missing or null
    // number, or a number with no message, yields a null result.
    if (arguments.isEmpty() || arguments.first().isNull())
        return QVariant();
    const std::optional<ServerMessage> m = findMessage(db, masterSchema, int(arguments.first().toLongLong()));
    if (!m)
        return QVariant();
    // The formatted text is cut to 2047 characters.
    return formatMessageText(m->description, arguments.mid(1)).left(2047);
}

} // namespace tessaly::sandbox
