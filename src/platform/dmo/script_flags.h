#pragma once

#include <QtGlobal>

namespace tessaly::dmo {

// The options of a Script call, summed. The values are the object model's own.
namespace ScriptFlag {
constexpr qint64 PrimaryObject = 4;        // the object's own creation text
constexpr qint64 ClusteredIndexes = 8;     // a table's clustered indexes (other than its keys)
constexpr qint64 Triggers = 16;            // a table's triggers, after the table
constexpr qint64 Bindings = 128;           // rules and defaults bound to a table's columns or to a type
constexpr qint64 NoDRI = 512;              // no declared constraints at all
constexpr qint64 IncludeIfNotExists = 4096; // each batch runs only when its object does not exist yet
constexpr qint64 NonClusteredIndexes = 8192; // a table's non-clustered indexes (other than its keys)
constexpr qint64 DRIIndexes = 65536;       // primary and unique keys
constexpr qint64 OwnerQualify = 262144;    // names written as [owner].[name]
// Declared constraints of one sort. When none of these is given every sort is written (unless NoDRI).
constexpr qint64 DRIChecks = 16777216;
constexpr qint64 DRIDefaults = 33554432;
constexpr qint64 DRIForeignKeys = 134217728;
constexpr qint64 DRIAllConstraints = DRIChecks | DRIDefaults | DRIForeignKeys;

// The script window's choice: creation text, clustered and non-clustered indexes, key indexes,
// bindings, existence tests and owner-qualified names.
constexpr qint64 WindowDefault = PrimaryObject | ClusteredIndexes | Bindings | IncludeIfNotExists
    | NonClusteredIndexes | DRIIndexes | OwnerQualify;
static_assert(WindowDefault == 340108);

// Whether a sort of declared constraint (DRIChecks, DRIDefaults, DRIForeignKeys) is written.
constexpr bool writesConstraint(qint64 flags, qint64 sort)
{
    if (flags & NoDRI)
        return false;
    return (flags & DRIAllConstraints) == 0 || (flags & sort) != 0;
}
} // namespace ScriptFlag

// The kinds of object a script is made for, by the object model's type codes.
enum class ScriptObjectType {
    UserDefinedDatatype = 1,
    View = 4,
    Table = 8,
    StoredProcedure = 16,
    Default = 64,
    Rule = 128,
    Trigger = 256,
    UserDefinedFunction = 4096,
    User = 8192,
    Database = 135168,
    Role = 225280,
};

} // namespace tessaly::dmo
