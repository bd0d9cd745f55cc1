// The model of the server properties dialog: authentication mode, audit level and default language.
#pragma once

#include <functional>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"
#include "server/sql_server.h"

namespace tessaly {

class TServerPropertiesModel {
public:
    explicit TServerPropertiesModel(TSQLServer* session);

    // -1 when no button of the group is chosen.
    int Mode() const { return m_mode; }
    int AuditLevel() const { return m_audit; }
    QStringList Languages;
    QString Language() const { return m_language; }

    // Reads the server: a mode of 0 is switched to mixed at once; an unknown mode says so and leaves
    // the authentication group without a choice.
    bool Load();
    void SetMode(int mode);
    void SetAuditLevel(int level);
    void SetLanguage(const QString& alias);

    bool SecurityChanged() const { return m_securityChanged; }
    bool LanguageChanged() const { return m_languageChanged; }
    bool IsModified() const { return m_securityChanged || m_languageChanged; }
    bool CanApply() const;
    // Writes what changed; the restart notice comes only when the security changed.
    bool Apply();

    TZanError& Error() { return m_error; }
    std::function<void()> RefreshManager;

private:
    TSQLServer* m_session;
    int m_mode = -1;
    int m_audit = -1;
    QString m_language;
    bool m_securityChanged = false;
    bool m_languageChanged = false;
    TZanError m_error;
};

} // namespace tessaly
