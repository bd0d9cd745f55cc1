/*
 * Builds the database's data types from catalogue facts and answers questions about them. System
 * types take their traits from a fixed table looked up by name, case-insensitively. For a name not
 * in the table, only AllowNulls is set and the other traits keep the values they had. A
 * user-defined type copies identity, variability, id, precision and scales from its base system
 * type when filled, and answers length, text and system-type questions through that base.
 * TZanDataTypes owns the types in insertion order and finds them by a linear, trimmed,
 * case-insensitive search.
 */
#include "server/zan_data_types.h"

#include <array>
#include <QStringList>

namespace tessaly {

namespace {

// What the server knows about each of its system types beside systypes: whether a column of it
// takes a length, is exact numeric, may be an identity, may hold NULL, and its largest length.
struct SystemTypeFacts {
    const char* name;
    bool takesLength;
    bool numeric;
    bool identity;
    bool nulls;
    // Copied into VariableLength; set for the var-prefixed types, the long text and image types,
    // and sql_variant.
    bool variable;
    // Becomes MaxLength, which MaximumLength returns and DefaultLength falls back to.
    int maxLength;
};

// Only decimal and numeric are marked numeric, and neither takes a length; their size comes from
// precision and scale instead.
constexpr std::array<SystemTypeFacts, 25> kSystemTypes{{
    {"bigint", false, false, true, true, false, 8},
    {"binary", true, false, false, true, false, 8000},
    {"bit", false, false, false, true, false, 1},
    {"char", true, false, false, true, false, 8000},
    {"datetime", false, false, false, true, false, 8},
    {"decimal", false, true, true, true, false, 17},
    {"float", false, false, false, true, false, 8},
    {"image", false, false, false, true, true, 16},
    {"int", false, false, true, true, false, 4},
    {"money", false, false, false, true, false, 8},
    {"nchar", true, false, false, true, false, 4000},
    {"ntext", false, false, false, true, true, 16},
    {"numeric", false, true, true, true, false, 17},
    {"nvarchar", true, false, false, true, true, 4000},
    {"real", false, false, false, true, false, 4},
    {"smalldatetime", false, false, false, true, false, 4},
    {"smallint", false, false, true, true, false, 2},
    {"smallmoney", false, false, false, true, false, 4},
    {"sql_variant", false, false, false, true, true, 8016},
    {"text", false, false, false, true, true, 16},
    {"timestamp", false, false, false, false, false, 8},
    {"tinyint", false, false, true, true, false, 1},
    {"uniqueidentifier", false, false, false, true, false, 16},
    {"varbinary", true, false, false, true, true, 8000},
    {"varchar", true, false, false, true, true, 8000},
}};

// The largest precision of decimal and numeric, and so also their largest scale.
constexpr std::int16_t kMaxNumericPrecision = 38;

// Returns the first entry whose name matches, or nullptr for a name the table lacks, such as a
// user type's name.
const SystemTypeFacts* factsOf(const QString& name)
{
    for (const auto& facts : kSystemTypes)
        if (name.compare(QLatin1String(facts.name), Qt::CaseInsensitive) == 0)
            return &facts;
    return nullptr;
}

} // namespace

void TZanDataType::Clear()
{
    TZanObject::Clear();
    AllowIdentity = false;
    // After Clear, AllowNulls is false even though the field starts as true.
    AllowNulls = false;
    VariableLength = false;
    Name.clear();
    TypeId = 0;
    Precision = Scale = MaxScale = 0;
}

bool TZanDataType::TakesLength() const
{
    const TZanSystemDataType* base = SystemType();
    // A user-defined type with no base has no system type, so it neither takes a length nor counts
    // as numeric.
    return base && base->LengthFlag;
}

bool TZanDataType::IsNumeric() const
{
    const TZanSystemDataType* base = SystemType();
    return base && base->Numeric;
}

void TZanSystemDataType::Clear()
{
    TZanDataType::Clear();
    LengthFlag = Numeric = false;
    LibraryText.clear();
    MaxLength = 0;
}

bool TZanSystemDataType::IsTextType() const
{
    // Numeric types, binary and varbinary are never text, while ntext, text and uniqueidentifier
    // always are. Any other type counts as text exactly when it takes a length, which in the table
    // leaves char, nchar, nvarchar and varchar.
    if (Numeric || Name.compare(QLatin1String("binary"), Qt::CaseInsensitive) == 0
        || Name.compare(QLatin1String("varbinary"), Qt::CaseInsensitive) == 0)
        return false;
    static const QStringList textNames{QStringLiteral("ntext"), QStringLiteral("text"), QStringLiteral("uniqueidentifier")};
    if (textNames.contains(Name, Qt::CaseInsensitive))
        return true;
    return LengthFlag;
}

bool TZanSystemDataType::SetValues(const QString& name, std::int32_t typeId, std::int16_t precision, std::int16_t scale)
{
    Error().Clear();
    const QString trimmed = name.trimmed();
    // An empty or blank name is rejected before any field changes, so a failed call leaves the
    // type as it was.
    if (trimmed.isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot set system data type values. %s."),
                                                   {QStringLiteral("Unassigned source")}));
        return false;
    }
    Name = trimmed;
    LibraryText = trimmed;
    TypeId = typeId;
    // For an unknown name, only AllowNulls is set here; the other traits keep their current
    // values.
    if (const SystemTypeFacts* facts = factsOf(trimmed)) {
        LengthFlag = facts->takesLength;
        Numeric = facts->numeric;
        AllowIdentity = facts->identity;
        AllowNulls = facts->nulls;
        VariableLength = facts->variable;
        MaxLength = facts->maxLength;
    } else {
        AllowNulls = true;
    }
    // Numeric types ignore the given xprec and xscale and get precision 38, scale 0 and largest
    // scale 38.
    if (Numeric) {
        Precision = kMaxNumericPrecision;
        Scale = 0;
        MaxScale = kMaxNumericPrecision;
    } else {
        Precision = precision;
        Scale = scale;
        // For other types the largest scale equals the starting scale, so it cannot be widened.
        MaxScale = scale;
    }
    return true;
}

void TZanUserDefinedDataType::Clear()
{
    TZanDataType::Clear();
    LibraryText.clear();
    Length = 0;
    BaseType = nullptr;
}

QString TZanUserDefinedDataType::DisplayText() const
{
    // Shows "name(base)", with an empty base part when BaseType is null.
    return FormatMessage(QStringLiteral("%s(%s)"), {Name, BaseType ? BaseType->Name : QString()});
}

bool TZanUserDefinedDataType::SetValues(const QString& name, const TZanSystemDataType* base, int length, bool allowNulls)
{
    Error().Clear();
    const QString format = QStringLiteral("Cannot set user defined data type values. %s.");
    // The name is checked before the base; on either failure no field is set.
    if (name.trimmed().isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Unassigned user data type")}));
        return false;
    }
    if (!base) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Unassigned base data type")}));
        return false;
    }
    Name = name.trimmed();
    LibraryText = Name;
    BaseType = base;
    // The length is stored as given, and DefaultLength uses it only when it is positive.
    Length = length;
    AllowNulls = allowNulls;
    // These traits are copied once, so later changes to the base are not seen here. MaximumLength,
    // IsTextType and SystemType do ask the base each time.
    AllowIdentity = base->AllowIdentity;
    VariableLength = base->VariableLength;
    TypeId = base->TypeId;
    Precision = base->Precision;
    Scale = base->Scale;
    MaxScale = base->MaxScale;
    return true;
}

TZanDataType* TZanDataTypes::Add(std::unique_ptr<TZanDataType> type)
{
    m_types.push_back(std::move(type));
    // The returned pointer stays valid until Clear, because the vector holds heap objects that do
    // not move when it grows.
    return m_types.back().get();
}

TZanDataType* TZanDataTypes::FindByDisplayText(const QString& text) const
{
    // System types match on their name, while user types match on "name(base)".
    const QString wanted = text.trimmed();
    for (const auto& type : m_types)
        if (type->DisplayText().compare(wanted, Qt::CaseInsensitive) == 0)
            return type.get();
    return nullptr;
}

TZanDataType* TZanDataTypes::FindByName(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (const auto& type : m_types)
        if (type->Name.compare(wanted, Qt::CaseInsensitive) == 0)
            return type.get();
    return nullptr;
}

bool IsUnindexableType(const QString& name)
{
    static const QStringList names{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("ntext"),
                                   QStringLiteral("timestamp")};
    // Trimmed and case-insensitive, so " Text " counts as unindexable.
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

} // namespace tessaly
