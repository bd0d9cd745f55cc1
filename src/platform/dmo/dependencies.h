#pragma once

#include <QList>
#include <QString>

#include "platform/dmo/schema_objects.h"

namespace tessaly::dmo {

// One object in a dependency list: the library's object-type code (8 user table, 4 view, 16
// procedure, 4096 function, …), its name and owner, and how far it lies from the object asked
// about (1 for a direct dependency, 2 for one through another object, …).
struct Dependency {
    int Type = 0;
    QString Name;
    QString Owner;
    int Sequence = 0;
};

enum class DependencyDirection {
    Parents,  // the objects the object uses
    Children, // the objects that use the object
};

// The library's object-type code of a sysobjects type ("U" → 8, "V" → 4, …); 0 for any other.
int LibraryTypeOfTypeCode(const QString& typeCode);

// Walks sysdepends from the object with id `objectId`, nearest first and each object once, in two
// queries whatever the number of objects. Throws dmo::Error on a server failure.
QList<Dependency> EnumDependencies(const DatabaseContext& context, int objectId, DependencyDirection direction);

} // namespace tessaly::dmo
