#pragma once

#include <QStringList>

#include "foundation/zan_object.h"

namespace tessaly {

// The kind, database, owner and name of the object a CREATE or ALTER text makes.
class TSQLServerObjInfo : public TZanObject {
public:
    // Object-kind codes of the objects a text can create.
    static constexpr int KindView = 27;
    static constexpr int KindProcedure = 29;
    static constexpr int KindRule = 33;
    static constexpr int KindFunction = 102;
    static constexpr int KindTrigger = -10;
    static constexpr int KindUnknown = -1;

    TSQLServerObjInfo();

    QString ClassName() const override { return QStringLiteral("TSQLServerObjInfo"); }
    // Empties the name fields and the parts; the kind is kept.
    void Clear() override;

    // The name parts keep their brackets ("[dbo]"); removing them is the caller's business.
    QString Database;
    QString Owner;
    QString Name;
    int Kind = KindUnknown;
    // The name parts in the order read.
    QStringList Parts;

    // Sets the kind and empties the name fields.
    void SetKind(int code);
    // "View", "Procedure", "Rule", "Function", "Trigger", or "Unknown".
    QString KindText() const;
    static QString KindText(int code);
    // One part is the name; two are owner and name; three database, owner and name; any other
    // number assigns nothing.
    void FillFromParts();
};

} // namespace tessaly
