/*
 * Holds the kind code and the dotted-name parts of one object, and spreads the parts over
 * database, owner and name according to how many there are.
 */
#include "sqltext/sql_server_obj_info.h"

namespace tessaly {

TSQLServerObjInfo::TSQLServerObjInfo()
{
    Clear();
    // Clear keeps the kind, so the constructor sets it itself.
    Kind = KindUnknown;
}

void TSQLServerObjInfo::Clear()
{
    TZanObject::Clear();
    Database.clear();
    Owner.clear();
    Name.clear();
    Parts.clear();
}

void TSQLServerObjInfo::SetKind(int code)
{
    Kind = code;
    Database.clear();
    Owner.clear();
    Name.clear();
}

QString TSQLServerObjInfo::KindText() const
{
    return KindText(Kind);
}

QString TSQLServerObjInfo::KindText(int code)
{
    switch (code) {
    case KindView:
        return QStringLiteral("View");
    case KindProcedure:
        return QStringLiteral("Procedure");
    case KindRule:
        return QStringLiteral("Rule");
    case KindFunction:
        return QStringLiteral("Function");
    case KindTrigger:
        return QStringLiteral("Trigger");
    default:
        return QStringLiteral("Unknown");
    }
}

void TSQLServerObjInfo::FillFromParts()
{
    // Example: the parts "[db]", "[dbo]", "[v]" fill all three fields; with four parts the fields
    // keep whatever they held.
    switch (Parts.size()) {
    case 1:
        Name = Parts[0];
        break;
    case 2:
        Owner = Parts[0];
        Name = Parts[1];
        break;
    case 3:
        Database = Parts[0];
        Owner = Parts[1];
        Name = Parts[2];
        break;
    default:
        break;
    }
}

} // namespace tessaly
