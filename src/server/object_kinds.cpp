/*
 * Holds one table of object kinds and answers per-kind lookups from it. ObjectKindTable builds the
 * table on first use. ObjectKindInfoOf scans it and falls back to a default row, and the image,
 * library-type and name queries each read one field of that row. TSQLServerObjectType copies a
 * kind's library type and name when SetKind is called. It also keeps the version-dependent column
 * type codes that its Is…Type tests compare against.
 */
#include "server/object_kinds.h"

#include "platform/dmo/query_results.h"
#include "server/sql_server.h"

namespace tessaly {

namespace {

using namespace KindFlag;
using S = TSQLServer;

// One row per kind, ascending. Kinds that only have an image of their own take the defaults.
std::vector<ObjectKindInfo> BuildTable()
{
    // Makes a row for a kind that needs only its own image, with every other field at the struct
    // defaults; for example, image(10, 30) gives kind 10, image 30, library type 16384 and name
    // "Unknown".
    const auto image = [](int kind, int img) { ObjectKindInfo row; row.kind = kind; row.image = img; return row; };
    // Rows are positional aggregates in field order: kind, image, library type, name, explorer
    // title, folder caption, flags, list call, create kind, delete noun, in-use text. Trailing
    // fields left out take their defaults, as in {-10, 48}.
    std::vector<ObjectKindInfo> rows = {
        {-12, 1, 16384, u"Unknown", u"Security Explorer", u"", ServerLevel},
        {-11, 1, 16384, u"Unknown", u"Management Explorer", u"", ServerLevel},
        {-10, 48},
        {3, 0, 16384, u"Unknown", u"Server Explorer", u"", ServerLevel | Relistable},
        {4, 1, 16384, u"Unknown", u"Databases Explorer", u"", ServerLevel | Relistable | CanCreate},
        {5, 2, 135168, u"Database", u"Database Explorer", u"", Relistable | HasProperties | CanDelete | CanDetach,
         nullptr, 0, u"database", u"The database is currently in use."},
        {9, 30, 16384, u"Unknown", u"Logins Explorer", u"", ServerLevel},
        image(10, 30), image(11, 20), image(12, 20),
        {18, 7, 16384, u"Unknown", u"Users Explorer", u"Users", ObjectFolder | Relistable, &S::GetUsersList},
        {19, 7, 8192, u"User", u"User Explorer", u"", CanDelete, nullptr, 0, u"user"},
        {20, 8, 16384, u"Unknown", u"Roles Explorer", u"Roles", ObjectFolder | Relistable, &S::GetDatabaseRolesList},
        {21, 8, 225280, u"Role", u"Role Explorer", u"", CanDelete, nullptr, 0, u"role"},
        image(22, 3), image(23, 3),
        {24, 4, 16384, u"Unknown", u"Tables Explorer", u"Tables", ObjectFolder | Relistable, &S::GetTablesList},
        {25, 4, 8, u"Table", u"Table", u"", CanDelete, nullptr, 0, u"table", u"The table is currently in use."},
        {26, 5, 16384, u"Unknown", u"Views Explorer", u"Views", ObjectFolder | Relistable | CanCreate, &S::GetViewsList, 27},
        {27, 5, 4, u"View", u"View Explorer", u"", HasProperties | CanDelete, nullptr, 0, u"view",
         u"The view is currently in use."},
        {28, 6, 16384, u"Unknown", u"Stored Procs Explorer", u"Stored Procedures", ObjectFolder | Relistable | CanCreate,
         &S::GetStoredProceduresList, 29},
        {29, 6, 16, u"Stored Procedure", u"Stored Procedure Explorer", u"", HasProperties | CanDelete, nullptr, 0,
         u"stored procedure", u"The stored procedure is currently in use."},
        image(30, 6), image(31, 6),
        {32, 9, 16384, u"Unknown", u"Rules Explorer", u"Rules", ObjectFolder | Relistable | CanCreate, &S::GetRulesList},
        {33, 9, 128, u"Rule", u"Rule Explorer", u"", HasProperties | CanDelete, nullptr, 0, u"rule"},
        {34, 10, 16384, u"Unknown", u"Defaults Explorer", u"Defaults", ObjectFolder | Relistable, &S::GetDefaultsList},
        {35, 10, 16384, u"Unknown", u"Default Explorer", u"", CanDelete, nullptr, 0, u"default"},
        {36, 11, 16384, u"Unknown", u"User-Defined Data Types Explorer", u"User Defined Data Types",
         ObjectFolder | Relistable, &S::GetUserDefinedDataTypesList},
        {37, 11, 16384, u"Unknown", u"User-Defined Data Type Explorer", u"", CanDelete, nullptr, 0,
         u"user defined data type"},
        {38, 16, 16384, u"Unknown", u"Job Server Explorer", u"", ServerLevel},
        image(39, 36), image(40, 34), image(41, 35), image(42, 12), image(43, 12),
        {44, 27, 16384, u"Unknown", u"Server Logs Explorer", u"", ServerLevel | Relistable},
        {45, 27, 16384, u"Unknown", u"Server Log Explorer", u"", ServerLevel},
        image(46, 28), image(47, 17), image(48, 18),
        {50, 19, 16384, u"Unknown", u"Jobs Explorer", u"", ServerLevel},
        image(52, 19), image(54, 33), image(55, 32),
        {56, 31, 16384, u"Unknown", u"Server Roles Explorer", u"", ServerLevel},
        image(57, 31), image(58, 17), image(59, 18), image(60, 33), image(84, 0), image(85, 14), image(86, 15),
        image(88, 26), image(89, 26), image(90, 29), image(91, 29), image(92, 21),
        {93, 22, 16384, u"Unknown", u"Processes Explorer", u"", ServerLevel},
        image(94, 22), image(95, 23), image(96, 23),
        {98, 24, 16384, u"Unknown", u"Locks Explorer", u"", ServerLevel},
        image(99, 25),
        {101, 37, 16384, u"Unknown", u"UDFs Explorer", u"User Defined Functions",
         ObjectFolder | Relistable | CanCreate | Since2000, &S::GetUserDefinedFunctionsList, 102},
        {102, 37, 4096, u"User Defined Function", u"UDF Expolrer", u"", HasProperties | CanDelete | Since2000, nullptr,
         0, u"user defined function", u"The function is currently in use."},
    };
    return rows;
}

} // namespace

const std::vector<ObjectKindInfo>& ObjectKindTable()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe; the returned reference stays valid for the program's life.
    static const std::vector<ObjectKindInfo> table = BuildTable();
    return table;
}

const ObjectKindInfo& ObjectKindInfoOf(int kind)
{
    // A default-constructed row (kind 0, image 1, library type 16384, name "Unknown", no flags, no
    // list call) is shared by every kind not in the table; kind 0 has no row of its own, so it
    // also gets this one.
    static const ObjectKindInfo unknown;
    // Each lookup scans the table from the start, so HasKindFlag and the other per-kind queries
    // each cost one pass.
    for (const ObjectKindInfo& row : ObjectKindTable())
        if (row.kind == kind)
            return row;
    return unknown;
}

int ObjectKindImageIndex(int kind)
{
    return ObjectKindInfoOf(kind).image;
}

int ObjectKindLibraryType(int kind)
{
    return ObjectKindInfoOf(kind).libraryType;
}

QString ObjectKindName(int kind)
{
    // The table holds null-terminated UTF-16 literals, which fromUtf16 reads directly.
    return QString::fromUtf16(ObjectKindInfoOf(kind).name);
}

void TSQLServerObjectType::SetKind(int kind)
{
    m_kind = kind;
    // Library type and name are copied when SetKind runs; they are not looked up again when read.
    m_libraryType = ObjectKindLibraryType(kind);
    m_name = ObjectKindName(kind);
}

void TSQLServerObjectType::SetVersion(int version)
{
    m_version = version;
    // Only versions 8 and 16 get column type codes; for example, SetVersion(7) zeroes all six,
    // after which each Is…Type test returns false.
    if (version == 8 || version == 16) {
        BinaryType1 = dmo::ColumnTypeCode::LongVarBinary;
        BinaryType2 = dmo::ColumnTypeCode::Binary;
        DateType1 = dmo::ColumnTypeCode::Timestamp;
        DateType2 = dmo::ColumnTypeCode::DateTime;
        TextType1 = dmo::ColumnTypeCode::LongVarChar;
        TextType2 = dmo::ColumnTypeCode::WLongVarChar;
    } else {
        BinaryType1 = BinaryType2 = DateType1 = DateType2 = TextType1 = TextType2 = 0;
    }
}

bool TSQLServerObjectType::IsDateType(int columnType) const
{
    // The zero check keeps column type 0 from matching once SetVersion has zeroed the codes.
    return DateType1 != 0 && (columnType == DateType1 || columnType == DateType2);
}

bool TSQLServerObjectType::IsBinaryType(int columnType) const
{
    return BinaryType1 != 0 && (columnType == BinaryType1 || columnType == BinaryType2);
}

bool TSQLServerObjectType::IsTextType(int columnType) const
{
    return TextType1 != 0 && (columnType == TextType1 || columnType == TextType2);
}

} // namespace tessaly
