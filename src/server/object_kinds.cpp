#include "server/object_kinds.h"

#include "platform/dmo/query_results.h"

namespace tessaly {

namespace {

struct KindImage {
    int kind;
    int image;
};

// Every kind with an image of its own; every other kind shows image 1.
constexpr KindImage kindImages[] = {
    {-12, 1}, {-11, 1}, {-10, 48}, {3, 0},   {4, 1},   {5, 2},   {9, 30},  {10, 30}, {11, 20}, {12, 20},
    {18, 7},  {19, 7},  {20, 8},   {21, 8},  {22, 3},  {23, 3},  {24, 4},  {25, 4},  {26, 5},  {27, 5},
    {28, 6},  {29, 6},  {30, 6},   {31, 6},  {32, 9},  {33, 9},  {34, 10}, {35, 10}, {36, 11}, {37, 11},
    {38, 16}, {39, 36}, {40, 34},  {41, 35}, {42, 12}, {43, 12}, {44, 27}, {45, 27}, {46, 28}, {47, 17},
    {48, 18}, {50, 19}, {52, 19},  {54, 33}, {55, 32}, {56, 31}, {57, 31}, {58, 17}, {59, 18}, {60, 33},
    {84, 0},  {85, 14}, {86, 15},  {88, 26}, {89, 26}, {90, 29}, {91, 29}, {92, 21}, {93, 22}, {94, 22},
    {95, 23}, {96, 23}, {98, 24}, {99, 25}, {101, 37}, {102, 37},
};

struct KindType {
    int kind;
    int libraryType;
    const char16_t* name;
};

constexpr KindType kindTypes[] = {
    {5, 135168, u"Database"},
    {19, 8192, u"User"},
    {21, 225280, u"Role"},
    {25, 8, u"Table"},
    {27, 4, u"View"},
    {29, 16, u"Stored Procedure"},
    {33, 128, u"Rule"},
    {102, 4096, u"User Defined Function"},
};

const KindType* findKindType(int kind)
{
    for (const auto& entry : kindTypes)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

} // namespace

int ObjectKindImageIndex(int kind)
{
    for (const auto& entry : kindImages)
        if (entry.kind == kind)
            return entry.image;
    return 1;
}

int ObjectKindLibraryType(int kind)
{
    const KindType* entry = findKindType(kind);
    return entry ? entry->libraryType : UnknownLibraryType;
}

QString ObjectKindName(int kind)
{
    const KindType* entry = findKindType(kind);
    return entry ? QString::fromUtf16(entry->name) : QStringLiteral("Unknown");
}

void TSQLServerObjectType::SetKind(int kind)
{
    m_kind = kind;
    m_libraryType = ObjectKindLibraryType(kind);
    m_name = ObjectKindName(kind);
}

void TSQLServerObjectType::SetVersion(int version)
{
    m_version = version;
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
