/*
 * Copies groups and user accounts between objects of the same kind, and fills TZanNetwork's lists
 * from the operating system's group and password databases. Each load first clears the error state
 * and the target list. It then walks the database with the set, get and end entry calls, keeping
 * the first entry of each name.
 */
#include "connections/win_accounts.h"

#include <grp.h>
#include <pwd.h>

#include <QSet>

namespace tessaly {

void TWinGroup::Clear()
{
    TZanObject::Clear();
    Name.clear();
    Comment.clear();
}

void TWinGroup::AssignTo(TPersistent& dest) const
{
    TZanObject::AssignTo(dest);
    // A destination of another type throws EAssignToError after the base class has already copied
    // its part.
    auto* other = dynamic_cast<TWinGroup*>(&dest);
    if (!other)
        throw EAssignToError("Cannot assign TWinGroup");
    other->Name = Name;
    other->Comment = Comment;
}

void TWinUserAccount::Clear()
{
    TZanObject::Clear();
    Name.clear();
    Password.clear();
    HomeDir.clear();
    Comment.clear();
    ScriptPath.clear();
    PasswordAge = Privilege = Flags = 0;
}

void TWinUserAccount::AssignTo(TPersistent& dest) const
{
    TZanObject::AssignTo(dest);
    auto* other = dynamic_cast<TWinUserAccount*>(&dest);
    if (!other)
        throw EAssignToError("Cannot assign TWinUserAccount");
    other->Name = Name;
    other->Password = Password;
    other->PasswordAge = PasswordAge;
    other->Privilege = Privilege;
    other->HomeDir = HomeDir;
    other->Comment = Comment;
    other->Flags = Flags;
    other->ScriptPath = ScriptPath;
}

bool TZanNetwork::LoadLocalGroups()
{
    Clear();
    LocalGroups.clear();
    QSet<QString> seen; // a name listed by several sources appears once
    // getgrent walks a process-wide cursor: setgrent rewinds it and endgrent releases it, so no
    // other walk of the same database may run in between.
    setgrent();
    while (const group* g = getgrent()) {
        const QString name = QString::fromLocal8Bit(g->gr_name);
        // Empty names and repeated names are skipped. A name found through two sources is kept
        // once, with its first entry.
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        auto entry = std::make_unique<TWinGroup>();
        entry->Name = name;
        LocalGroups.push_back(std::move(entry));
    }
    endgrent();
    return true;
}

bool TZanNetwork::LoadLocalUsers()
{
    Clear();
    LocalUsers.clear();
    QSet<QString> seen;
    setpwent();
    while (const passwd* p = getpwent()) {
        const QString name = QString::fromLocal8Bit(p->pw_name);
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        auto entry = std::make_unique<TWinUserAccount>();
        entry->Name = name;
        entry->HomeDir = QString::fromLocal8Bit(p->pw_dir);
        // Only the text before the first comma of the GECOS field is kept, so "Ann Lee,Room 4,,"
        // gives "Ann Lee".
        entry->Comment = QString::fromLocal8Bit(p->pw_gecos).section(u',', 0, 0);
        // uid 0 maps to 2 and every other uid maps to 1. Password, age, flags and script path stay
        // empty or zero.
        entry->Privilege = p->pw_uid == 0 ? 2 : 1; // administrator or user
        LocalUsers.push_back(std::move(entry));
    }
    endpwent();
    // Always returns true; an empty database leaves the list empty.
    return true;
}

} // namespace tessaly
