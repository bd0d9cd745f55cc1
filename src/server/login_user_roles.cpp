/*
 * Keeps one login's user and role names in one database: role names are trimmed and matched
 * without regard to letter case through one linear search, and Clear and AssignTo extend the base
 * object's reset and copy.
 */
#include "server/login_user_roles.h"

namespace tessaly {

namespace {

// Linear scan that returns the first case-insensitive match, or -1 when there is none or the list
// is empty.
int indexOfRole(const QStringList& roles, const QString& name)
{
    for (int i = 0; i < roles.size(); ++i)
        if (roles[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

int TLoginUserRoles::AddRole(const QString& name)
{
    const QString role = name.trimmed();
    if (role.isEmpty())
        return -1;
    const int existing = indexOfRole(Roles, role);
    if (existing >= 0)
        return existing;
    Roles.append(role);
    return int(Roles.size()) - 1;
}

int TLoginUserRoles::RemoveRole(const QString& name)
{
    const QString role = name.trimmed();
    if (role.isEmpty())
        return -1;
    const int index = indexOfRole(Roles, role);
    if (index >= 0)
        Roles.removeAt(index);
    return index;
}

bool TLoginUserRoles::HasRole(const QString& name) const
{
    return indexOfRole(Roles, name.trimmed()) >= 0;
}

void TLoginUserRoles::Clear()
{
    TZanObject::Clear();
    m_loginName.clear();
    DatabaseName.clear();
    UserName.clear();
    // A cleared record holds just the "public" role, so AddRole("Public") afterwards returns 0
    // instead of appending.
    Roles = {QStringLiteral("public")};
}

void TLoginUserRoles::AssignTo(TPersistent& dest) const
{
    TZanObject::AssignTo(dest);
    auto* other = dynamic_cast<TLoginUserRoles*>(&dest);
    if (!other)
        throw EAssignToError("Cannot assign TLoginUserRoles");
    other->SetLoginName(m_loginName);
    other->DatabaseName = DatabaseName;
    other->UserName = UserName;
    other->Roles = Roles;
}

} // namespace tessaly
