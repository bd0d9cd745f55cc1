/*
 * Reads and writes a server's authentication mode, audit level and default language through the
 * session. Load fetches the values, may switch a mode of 0 to mixed on the server at once, and
 * clears both change flags. The setters record edits and raise the matching flag. Apply writes
 * only the flagged groups, language before security, and then asks the manager to refresh. Mode
 * and audit hold -1 when the server's value is out of range, which keeps CanApply false until a
 * valid choice is set.
 */
#include "security/server_properties_model.h"

#include "foundation/message_box.h"

namespace tessaly {

TServerPropertiesModel::TServerPropertiesModel(TSQLServer* session) : m_session(session) {}

bool TServerPropertiesModel::Load()
{
    m_error.Clear();
    if (!m_session || !m_session->Connected())
        return false;
    int mode = SecurityMode::Unknown;
    int audit = 0;
    if (!m_session->GetIntegratedSecurity(mode, audit)) {
        m_error.SetError(ErrorCode::Failure, m_session->ErrorMessage());
        return false;
    }
    if (mode == 0) {
        if (!m_session->UpdateIntegratedSecurity(SecurityMode::Mixed, audit)) {
            m_error.SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot set server nixed security. %s."),
                                                               {ReasonWithoutStop(m_session->ErrorMessage())}));
            m_error.Show();
        } else {
            mode = SecurityMode::Mixed;
        }
    }
    m_mode = mode == SecurityMode::Mixed || mode == SecurityMode::WindowsOnly ? mode : -1;
    if (mode == SecurityMode::Unknown)
        ShowMessageBox(MessageBoxKind::Information,
                       QStringLiteral("Unknown security mode has been detected on server: ") + m_session->ServerName + QStringLiteral("\r\n"));
    // Audit levels 0 to 3 are kept; anything else, for example 5, becomes -1 and blocks CanApply
    // until SetAuditLevel picks a level.
    m_audit = audit >= 0 && audit <= 3 ? audit : -1;

    Languages.clear();
    if (m_session->GetLanguagesList()) {
        Languages = m_session->NameList.Names();
        Languages.sort(Qt::CaseInsensitive);
        const auto current = m_session->GetLanguage(m_session->GetServerLanguage());
        m_language = current ? current->Alias : QString();
    } else {
        m_session->Error().Show();
    }
    // Both flags are cleared after loading, so the values just read count as unchanged, including
    // a mode already switched to mixed above.
    m_securityChanged = m_languageChanged = false;
    return true;
}

void TServerPropertiesModel::SetMode(int mode)
{
    m_mode = mode;
    m_securityChanged = true;
}

void TServerPropertiesModel::SetAuditLevel(int level)
{
    m_audit = level;
    m_securityChanged = true;
}

void TServerPropertiesModel::SetLanguage(const QString& alias)
{
    m_language = alias;
    m_languageChanged = true;
}

bool TServerPropertiesModel::CanApply() const
{
    return m_session && IsModified() && m_mode >= 0 && m_audit >= 0;
}

bool TServerPropertiesModel::Apply()
{
    m_error.Clear();
    if (m_languageChanged) {
        const auto language = m_session->GetLanguageByAlias(m_language);
        // An alias with no matching language fails before any server call, with its own message,
        // and the flag stays set so a later Apply tries again.
        if (!language || !m_session->SetServerLanguage(*language)) {
            m_error.SetError(ErrorCode::Failure, language ? m_session->ErrorMessage()
                                                          : FormatMessage(QStringLiteral("Cannot update SQL Server properties. %s."),
                                                                          {QStringLiteral("Cannot find language '") + m_language + u'\''}));
            return false;
        }
        // Cleared only on success, so if the security write below fails, a retry does not write
        // the language a second time.
        m_languageChanged = false;
    }
    if (m_securityChanged) {
        if (!m_session->UpdateIntegratedSecurity(m_mode, m_audit)) {
            m_error.SetError(ErrorCode::Failure, m_session->ErrorMessage());
            return false;
        }
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Restart the SQL server in order for the security changes to take effect."));
        m_securityChanged = false;
    }
    if (RefreshManager)
        RefreshManager();
    return true;
}

} // namespace tessaly
