/*
 * Chooses a session variant for a version code under one of three window rules and builds it. It
 * also opens a connected session for a registered connection. NewServerSession only constructs the
 * session. CreateConnectedSession calls it with the factory rule and drops a session whose
 * construction already left an error. It then copies the request's credentials and options onto
 * the session and connects, turning each failure into one "Cannot create server object" message.
 */
#include "server/session_factory.h"

#include <QStringList>

#include "foundation/server_version.h"

namespace tessaly {

std::unique_ptr<TSQLServer> NewServerSession(SessionRule rule, int versionCode, int libraryMajor,
                                             dmo::SessionFactory factory)
{
    // None stays when no case of a rule matches, and that makes the result null.
    enum class Variant { None, V7, V2000 };
    Variant variant = Variant::None;
    switch (rule) {
    case SessionRule::Factory:
        // Under the factory rule, any library major other than 8 gives the 7.0 variant whatever
        // the version code. With major 8, code 8 gives 7.0, 16 gives 2000, and any other code,
        // such as 12, gives none.
        if (libraryMajor != 8)
            variant = Variant::V7;
        else if (versionCode == 8)
            variant = Variant::V7;
        else if (versionCode == 16)
            variant = Variant::V2000;
        break;
    case SessionRule::Designer:
        // The designer rule gives 7.0 for 8, 2000 for 16 or any higher code, and none for anything
        // else, such as 12.
        if (versionCode == 8)
            variant = Variant::V7;
        else if (versionCode > 15)
            variant = Variant::V2000;
        break;
    case SessionRule::BrowserOrEditor:
        // Every code but 8 gives the 2000 variant here, so this rule never yields null.
        variant = versionCode == 8 ? Variant::V7 : Variant::V2000;
        break;
    }
    switch (variant) {
    case Variant::V7: return std::make_unique<TSQLServer7>(std::move(factory));
    case Variant::V2000: return std::make_unique<TSQLServer2000>(std::move(factory));
    default: return nullptr;
    }
}

std::unique_ptr<TSQLServer> CreateConnectedSession(const SessionRequest& request, QString& error,
                                                   dmo::SessionFactory factory)
{
    error.clear();
    auto session = NewServerSession(SessionRule::Factory, request.versionCode, request.libraryMajor, std::move(factory));
    if (!session) {
        error = FormatMessage(QStringLiteral("Cannot create server object. %s"),
                              {QStringLiteral("unknown server version ") + VersionText(request.versionCode)});
        return nullptr;
    }
    // A variant's constructor reports a failure to make the library's server object through the
    // error record instead of throwing.
    if (session->ErrorCode() != ErrorCode::None) {
        error = FormatMessage(QStringLiteral("Cannot create server object. %s"), {session->ErrorMessage()});
        return nullptr;
    }
    session->TakeConnection(request.serverName, request.loginName, request.password, request.integratedSecurity);
    // These are set before Connect, which copies them onto the library's server object.
    session->EnableBulkCopy = request.enableBulkCopy;
    session->LoginTimeout = request.loginTimeout;
    if (!session->Connect()) {
        error = FormatMessage(QStringLiteral("Cannot create server object. %s"), {session->ErrorMessage()});
        return nullptr;
    }
    return session;
}

} // namespace tessaly
