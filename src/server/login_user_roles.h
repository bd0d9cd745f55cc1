// The access of one login to one database: its user there and the user's database roles.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"

namespace tessaly {

class TLoginUserRoles : public TZanObject {
public:
    TLoginUserRoles() { Clear(); }
    QString ClassName() const override { return QStringLiteral("TLoginUserRoles"); }

    QString LoginName() const { return m_loginName; }
    void SetLoginName(const QString& name) { m_loginName = name.trimmed(); }
    QString DatabaseName;
    QString UserName;
    // Always starts with "public".
    QStringList Roles;

    // The role's index: an existing one (case-insensitive) or the appended one; -1 for a blank name.
    int AddRole(const QString& name);
    // The removed role's former index; -1 when blank or absent.
    int RemoveRole(const QString& name);
    bool HasRole(const QString& name) const;
    void Clear() override;
    void AssignTo(TPersistent& dest) const override;

private:
    QString m_loginName;
};

} // namespace tessaly
