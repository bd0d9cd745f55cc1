/*
 * Implements the server session base and its 7.0 and 2000 variants: user-name lookup, the
 * object-name reader for editor text, connecting and disconnecting the library's server object,
 * running SQL in a named database and finding databases. Most operations clear the error record
 * first and report failure through SetError with a formatted message and a false or null result.
 * State passes between them through members: Connect sets the connected flag that ExecuteSQL
 * checks, and FindDatabase sets the current database. Each variant's public constructor makes its
 * own server object through CreateServerObject.
 */
#include "server/sql_server.h"

#include <pwd.h>
#include <unistd.h>

#include "sqltext/text_source.h"

namespace tessaly {

const QStringList& FixedServerRoleNames()
{
    // Built once on first call. Index i matches role flag bit 1 << i, from sysadmin at 0 through
    // bulkadmin at 7.
    static const QStringList names{QStringLiteral("sysadmin"),     QStringLiteral("serveradmin"),
                                   QStringLiteral("setupadmin"),   QStringLiteral("securityadmin"),
                                   QStringLiteral("processadmin"), QStringLiteral("dbcreator"),
                                   QStringLiteral("diskadmin"),    QStringLiteral("bulkadmin")};
    return names;
}

TSQLServer::TSQLServer(int versionCode, dmo::SessionFactory factory)
    : TZanObject(std::make_unique<TSQLServerError>()), m_versionCode(versionCode), m_factory(std::move(factory))
{
    ReadWindowsUserName();
    // The default reader ignores its text argument and asks the extractor, which reads the editor
    // bound through SetEditor. A kind text of "View" with the name "[v]" gives the description
    // "view 'v'".
    m_nameReader = [this](const TextSource&, TEditorObjectInfo& info, QString& error) {
        if (!Extractor.Extract()) {
            error = Extractor.ErrorMessage();
            return false;
        }
        const TSQLServerObjInfo& found = Extractor.ObjInfo;
        info.Kind = found.Kind;
        info.Database = found.Database;
        info.Owner = found.Owner;
        info.Name = found.Name;
        info.Description = found.KindText().toLower() + QStringLiteral(" '") + StripBrackets(found.Name) + QLatin1Char('\'');
        return true;
    };
}

void TSQLServer::SetEditor(TextSource* editor)
{
    m_editor = editor;
    // The reader works through the extractor, so it must point at the same editor as the session.
    Extractor.Editor = editor;
}

TSQLServer::~TSQLServer()
{
    if (m_server) {
        // Errors are swallowed because an exception leaving a destructor would terminate the
        // program.
        try {
            m_server->DisConnect();
        } catch (...) {
        }
    }
}

bool TSQLServer::ReadWindowsUserName()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r fills the caller's 4096-byte buffer. A nonzero return or a null result falls
    // through to the USER variable, and either source is cut to 256 characters.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) {
        WindowsUserName = QString::fromLocal8Bit(found->pw_name).left(256);
        return true;
    }
    const QString fromEnvironment = qEnvironmentVariable("USER");
    if (!fromEnvironment.isEmpty()) {
        WindowsUserName = fromEnvironment.left(256);
        return true;
    }
    SetError(ErrorCode::Failure, QStringLiteral("SQL Server: cannot get Windows user name"));
    return false;
}

bool TSQLServer::MakeServerObject(const QString& failureFormat)
{
    try {
        // If the constructor throws, m_server is left as it was, which is empty when this runs
        // from a session constructor.
        m_server = std::make_unique<dmo::SQLServer>(m_factory);
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(failureFormat, {CurrentExceptionMessage()}));
        return false;
    }
}

void TSQLServer::TakeConnection(const QString& server, const QString& login, const QString& password, bool integrated)
{
    ServerName = server;
    LoginName = login;
    Password = password;
    IntegratedSecurity = integrated;
}

QString TSQLServer::InstanceName() const
{
    const qsizetype slash = ServerName.indexOf(QLatin1Char('\\'));
    // HOST\INST gives INST, and a name with no backslash is returned whole.
    return slash < 0 ? ServerName : ServerName.mid(slash + 1);
}

QString TSQLServer::StripBrackets(const QString& name)
{
    QString stripped = name;
    // Every bracket is removed, not just the outer pair, so "[dbo].[v]" becomes "dbo.v".
    stripped.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return stripped;
}

void TSQLServer::CopyList(const TNameList* from, TNameList* to)
{
    // Copying a list onto itself is skipped because it would append to the list being walked.
    // Names are appended to whatever `to` already holds.
    if (!from || !to || from == to)
        return;
    for (const auto& entry : *from)
        to->AddName(entry.name, entry.kind);
}

TSQLVariable* TSQLServer::FindVariable(const QString& name) const
{
    // Only ObjectList entries that are TSQLVariable are compared, and the first case-insensitive
    // match wins.
    for (const auto& object : ObjectList)
        if (auto* variable = dynamic_cast<TSQLVariable*>(object.get()))
            if (variable->Name().compare(name, Qt::CaseInsensitive) == 0)
                return variable;
    return nullptr;
}

bool TSQLServer::PassesFilter(bool systemObject) const
{
    switch (SystemObjectFilter) {
    case SystemFilter::SystemOnly: return systemObject;
    case SystemFilter::UserOnly: return !systemObject;
    // Any filter value other than SystemOnly or UserOnly, including All, lets every object
    // through.
    default: return true;
    }
}

bool TSQLServer::IsReady()
{
    // Clearing first means a true result carries no error left by an earlier call.
    Clear();
    if (ServerName.trimmed().isEmpty()) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned server name"));
        return false;
    }
    // With integrated security the login name may stay empty.
    if (!IntegratedSecurity && LoginName.trimmed().isEmpty()) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned login name"));
        return false;
    }
    if (!m_server) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned server object"));
        return false;
    }
    return true;
}

bool TSQLServer::Connect()
{
    if (!IsReady())
        return false;
    bool ok = false;
    try {
        m_server->EnableBcp = EnableBulkCopy;
        m_server->LoginSecure = IntegratedSecurity;
        m_server->LoginTimeout = LoginTimeout;
        m_server->Connect(ServerName, LoginName, Password);
        // The query timeout and the connected flag are set only after Connect returns. If it
        // throws, neither is set and the message names the server and login.
        m_server->SetQueryTimeout(60);
        m_connected = true;
        // LoginName is replaced by the login that the server object reports after connecting.
        LoginName = m_server->Login();
        ok = true;
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot connect to the server: '%s'. Login Name: '%s'.\r\n%s."),
                               {ServerName, LoginName, ReasonWithoutStop(CurrentExceptionMessage())}));
    }
    EnableBulkCopy = true;
    return ok;
}

bool TSQLServer::Disconnect()
{
    Clear();
    try {
        // With no server object this returns true without changing the connected flag or role
        // flags.
        if (m_server) {
            m_server->DisConnect();
            // The server object and current database are dropped only after DisConnect returns. If
            // it throws, both stay and the error record holds the reason.
            m_server.reset();
            m_currentDatabase.reset();
            m_connected = false;
            RoleFlags = 0;
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot disconnect from the server: %s\r\nUser Name: %s\r\n%s"),
                                                   {ServerName, LoginName, CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLServer::ExecuteSQL(const QString& database, const QString& command)
{
    Clear();
    // Messages is emptied on each call so it never carries text from an earlier batch.
    Messages.clear();
    const QString name = database.trimmed();
    const QString text = command.trimmed();
    const QString format = QStringLiteral("Cannot execute SQL command: %s");
    if (name.isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("empty database name")}));
        return false;
    }
    if (text.isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Empty SQL command.")}));
        return false;
    }
    if (!m_connected || !m_server) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Server is not connected.")}));
        return false;
    }
    // FindDatabase clears the error record itself, so on failure its message is wrapped in this
    // call's format.
    const auto found = FindDatabase(name);
    if (!found) {
        SetError(ErrorCode::Failure, FormatMessage(format, {ErrorMessage()}));
        return false;
    }
    try {
        found->ExecuteWithResultsAndMessages(text, &Messages);
        return true;
    } catch (const std::exception&) {
        // A standard exception's text becomes both the error and Messages. Any other exception
        // gives only "Unknown error" and does not set Messages.
        SetError(ErrorCode::Failure, CurrentExceptionMessage());
        Messages = ErrorMessage();
        return false;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Unknown error")}));
        return false;
    }
}

std::shared_ptr<dmo::Database> TSQLServer::FindDatabase(const QString& name)
{
    Clear();
    const QString wanted = name.trimmed();
    // The current database is reset before the search, so a failed find leaves none.
    m_currentDatabase.reset();
    try {
        if (!m_server)
            throw dmo::Error(QStringLiteral("Server is not connected"));
        auto& databases = m_server->Databases();
        databases.Refresh(true);
        // Items are numbered from 1 through Count. Names are compared trimmed and ignoring case,
        // so " Sales " matches "sales".
        for (int i = 1; i <= databases.Count(); ++i) {
            auto database = databases.Item(i);
            if (database->Name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
                m_currentDatabase = database;
                return database;
            }
        }
        // Reached only when the walk finds no matching name.
        SetError(ErrorCode::Failure, QStringLiteral("Cannot find database '") + wanted + QLatin1Char('\''));
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot find database: '%s'. %s"), {wanted, CurrentExceptionMessage()}));
    }
    return nullptr;
}

QString TSQLServer::EditorText() const
{
    // With no bound editor the text is empty.
    if (!m_editor)
        return {};
    QStringList lines;
    for (int i = 0; i < m_editor->LineCount(); ++i)
        lines << m_editor->LineText(i);
    return lines.join(QStringLiteral("\r\n"));
}

// --- variants ---

TSQLServer7::TSQLServer7(dmo::SessionFactory factory) : TSQLServer(8, std::move(factory))
{
    ObjectType().SetVersion(VersionCode());
    CreateParameters();
    // A virtual call in a constructor runs the override of the class being built, so this public
    // constructor makes the 7.0 object. The protected constructor skips the call so TSQLServer2000
    // can make its own object.
    CreateServerObject();
}

TSQLServer7::TSQLServer7(int versionCode, dmo::SessionFactory factory) : TSQLServer(versionCode, std::move(factory))
{
    ObjectType().SetVersion(VersionCode());
    CreateParameters();
}

bool TSQLServer7::CreateServerObject()
{
    return MakeServerObject(QStringLiteral("Cannot create SQL Server 7.0 object. %s"));
}

TSQLServer2000::TSQLServer2000(dmo::SessionFactory factory) : TSQLServer7(16, std::move(factory))
{
    // This runs after TSQLServer7's protected constructor, so only the 2000 object is made.
    CreateServerObject();
}

bool TSQLServer2000::CreateServerObject()
{
    return MakeServerObject(QStringLiteral("Cannot create SQL Server 2000 object. %s"));
}

} // namespace tessaly
