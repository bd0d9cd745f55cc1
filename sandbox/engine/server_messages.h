// The server's messages as sysmessages lists them: its own, and those users add with sp_addmessage
// (kept in master), with the printf-style formatting RAISERROR and FORMATMESSAGE apply to them.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QVariant>

struct sqlite3;

namespace tessaly::sandbox {

struct ServerMessage {
    int error = 0;
    int severity = 0;
    bool withLog = false;
    QString description;
};

// The server's own messages, by number.
const QList<ServerMessage>& builtInMessages();

// User messages live in master's file beside its catalogue, under a name no T-SQL table can take.
QList<ServerMessage> userMessages(sqlite3* db, const QString& masterSchema);
std::optional<ServerMessage> findMessage(sqlite3* db, const QString& masterSchema, int number);
void saveUserMessage(sqlite3* db, const QString& masterSchema, const ServerMessage& message);
bool dropUserMessage(sqlite3* db, const QString& masterSchema, int number);

// Substitutes %d %i %u %o %x %X %s (with flags, width and precision, '*' taking them from the
// arguments, h/l size prefixes ignored) and %% in a message; a missing argument reads "(null)".
QString formatMessageText(const QString& format, const QList<QVariant>& arguments);

// FORMATMESSAGE(number, arguments…): the stored message formatted, NULL when there is none.
QVariant formatMessage(sqlite3* db, const QString& masterSchema, const QList<QVariant>& arguments);

} // namespace tessaly::sandbox
