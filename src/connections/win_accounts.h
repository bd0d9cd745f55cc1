// Groups and user accounts offered when a login is made for integrated security, and the local
// computer's own, read from the operating system's account database.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {

class TWinGroup : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TWinGroup"); }
    QString Name;
    QString Comment;
    void Clear() override;
    void AssignTo(TPersistent& dest) const override;
};

class TWinUserAccount : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TWinUserAccount"); }
    QString Name;
    QString Password;
    std::uint32_t PasswordAge = 0;
    std::uint32_t Privilege = 0;
    QString HomeDir;
    QString Comment;
    std::uint32_t Flags = 0;
    QString ScriptPath;
    void Clear() override;
    void AssignTo(TPersistent& dest) const override;
};

using TWinGroupList = std::vector<std::unique_ptr<TWinGroup>>;
using TWinUserAccountList = std::vector<std::unique_ptr<TWinUserAccount>>;

// The local computer's groups and accounts. Here the operating system's group and password
// databases stand in for the network-management calls; every load starts from empty lists.
class TZanNetwork : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TZanNetwork"); }
    TWinUserAccountList LocalUsers;
    TWinGroupList LocalGroups;

    bool LoadLocalGroups();
    bool LoadLocalUsers();
};

} // namespace tessaly
