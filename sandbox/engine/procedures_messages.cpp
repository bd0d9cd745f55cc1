// sp_addmessage and sp_dropmessage: users' messages in sysmessages, which RAISERROR(number, …) and
// FORMATMESSAGE read.
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/server_messages.h"

namespace tessaly::sandbox {

// Adds and removes user-defined messages numbered above 50000 through saveUserMessage and
// dropUserMessage, always in the schema of the master database, whatever the current database is.
// Both procedures check rights first (sysadmin or the serveradmin server role), then the message
// number, then the language. The language check accepts only an empty value, us_english or
// english. The master field is resolved once, when the procedure object is built.
struct EngineSession::MessageProcedures : ProcedureFamily {
    const QString master = session.schemaForDatabase(QStringLiteral("master"));

    void requireRights()
    {
        if (!session.m_sysadmin && !session.m_permissions.hasServerRole(QStringLiteral("serveradmin")))
            throw err::noPermission();
    }

    // a user message's number, refused below 50001
    int messageNumber()
    {
        // The argument is read as a 64-bit integer and cut to int before the range check.
        const int number = int(args.value(0, "msgnum").toLongLong());
        if (number <= 50000)
            throw SqlError(15040, 16, QStringLiteral("User-defined error messages must have an ID greater than 50000."));
        return number;
    }

    void requireLanguage(int index)
    {
        const QString language = args.text(index, "lang").trimmed();
        if (!language.isEmpty() && language.compare(QLatin1String("us_english"), Qt::CaseInsensitive) != 0
            && language.compare(QLatin1String("english"), Qt::CaseInsensitive) != 0)
            throw SqlError(15033, 16, QStringLiteral("'%1' is not a valid official language name.").arg(language));
    }

    // sp_addmessage @msgnum, @severity, @msgtext [, @lang [, @with_log [, @replace]]]
    int sp_addmessage()
    {
        requireRights();
        const int number = messageNumber();
        const int severity = int(args.value(1, "severity").toLongLong());
        if (severity < 1 || severity > 25)
            throw SqlError(15041, 16, QStringLiteral("User-defined error messages must have a severity level between 1 and 25."));
        // Severities 19 to 25 need sysadmin even though serveradmin passed requireRights. For
        // example, a serveradmin adding 50001 at severity 19 gets 15042.
        if (severity > 18 && !session.m_sysadmin)
            throw SqlError(15042, 16, QStringLiteral("Only members of the sysadmin role can add messages with a severity level greater than 18."));
        if (!args.given(2, "msgtext"))
            throw SqlError(15044, 16, QStringLiteral("The message text must not be NULL."));
        requireLanguage(3);
        const QString withLog = args.text(4, "with_log").trimmed();
        // Only a trimmed 'replace', in any case, turns overwriting on. Any other text leaves it
        // off, and the existence check then refuses an existing number.
        const bool replace = args.text(5, "replace").trimmed().compare(QLatin1String("replace"), Qt::CaseInsensitive) == 0;
        if (!replace && findMessage(session.m_db, master, number))
            throw SqlError(15043, 16, QStringLiteral("You must specify 'REPLACE' to overwrite an existing message."));
        const QString text = args.text(2, "msgtext");
        // Length is checked only after the existence check. An over-long text for an existing
        // number without REPLACE therefore reports 15043 first.
        if (text.size() > 255)
            throw SqlError(15045, 16, QStringLiteral("The message text is longer than 255 characters."));
        // with_log is stored as true only for the text 'true' in any case. Anything else,
        // including empty, stores false.
        saveUserMessage(session.m_db, master, {number, severity, withLog.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0, text});
        return 0;
    }

    // sp_dropmessage @msgnum [, @lang]
    int sp_dropmessage()
    {
        requireRights();
        const int number = messageNumber();
        requireLanguage(1);
        // A false result from dropUserMessage is reported as 15069 together with the number.
        if (!dropUserMessage(session.m_db, master, number))
            throw SqlError(15069, 16, QStringLiteral("The message number %1 or specified language version does not exist.").arg(number));
        return 0;
    }
};

void EngineSession::registerMessageProcedures(ProcedureRegistry& registry)
{
    registry.add({"sp_addmessage"}, &runProcedure<MessageProcedures, &MessageProcedures::sp_addmessage>);
    registry.add({"sp_dropmessage"}, &runProcedure<MessageProcedures, &MessageProcedures::sp_dropmessage>);
}

} // namespace tessaly::sandbox
