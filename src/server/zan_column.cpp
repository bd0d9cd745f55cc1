/*
 * Keeps the values of one column being designed together with the change flags that decide what an
 * alteration sends. Each setter returns early when the value is unchanged; otherwise it stores the
 * value and calls Touch, which raises Modified and, for the storage setters, StructureChanged.
 * Load fills every value from the server and lowers every flag, New included. MarkSaved lowers the
 * flags again and makes the current name the original, so later renames are measured against the
 * name the server now holds.
 */
#include "server/zan_column.h"

namespace tessaly {

void TZanColumn::Touch(bool structure)
{
    Modified = true;
    if (structure)
        StructureChanged = true;
}

void TZanColumn::SetName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // The trimmed name is compared case-insensitively, so renaming "Id" to "ID" changes nothing
    // and raises no flag.
    if (trimmed.compare(m_name, Qt::CaseInsensitive) == 0)
        return;
    m_name = trimmed;
    // A new column never gets NameChanged. Renaming a loaded column back to its OriginalName, in
    // any case, lowers the flag again.
    NameChanged = !New && m_name.compare(OriginalName, Qt::CaseInsensitive) != 0;
    Touch();
}

int TZanColumn::DefaultLength(const TZanDataType& type)
{
    // Exact numeric types (decimal and numeric) return 9 before anything else, even a user-defined
    // type that carries its own length.
    if (type.IsNumeric())
        return 9;
    const TZanSystemDataType* base = type.SystemType();
    // A user-defined type's own length wins only when positive. Otherwise the lookup falls through
    // to its base system type's name.
    if (type.IsUserDefined()) {
        const auto& user = static_cast<const TZanUserDefinedDataType&>(type);
        if (user.Length > 0)
            return user.Length;
    }
    // With no known system type, the type's own name is matched instead.
    const QString name = base ? base->Name.toLower() : type.Name.toLower();
    if (name == QLatin1String("binary") || name == QLatin1String("varbinary") || name == QLatin1String("nvarchar")
        || name == QLatin1String("varchar"))
        return 50;
    if (name == QLatin1String("bit"))
        return 1;
    if (name == QLatin1String("char"))
        return 10;
    if (name == QLatin1String("decimal"))
        return 9;
    if (name == QLatin1String("nchar"))
        return 45;
    if (name == QLatin1String("sql_variant"))
        return 0;
    // Any other type starts at its largest length; for example, int gives 4 from the system-type
    // table.
    return type.MaximumLength();
}

void TZanColumn::SetDataType(const TZanDataType* type)
{
    if (type == m_dataType)
        return;
    m_dataType = type;
    if (type) {
        // The column takes the type's nulls, precision, scale and starting length, replacing what
        // the user had set.
        m_allowNulls = type->AllowNulls;
        m_precision = type->Precision;
        m_scale = type->Scale;
        m_length = DefaultLength(*type);
        if (!type->AllowIdentity)
            m_identity = false;
        // Identity goes when the type forbids it or the column now allows NULL. Because the table
        // allows NULL for int, choosing int turns identity off.
        if (m_allowNulls)
            m_identity = false;
    }
    // Clearing the type to null still counts as a structure change.
    Touch(true);
}

void TZanColumn::SetLength(int length)
{
    if (length == m_length)
        return;
    m_length = length;
    Touch(true);
}

void TZanColumn::SetAllowNulls(bool value)
{
    if (value == m_allowNulls)
        return;
    m_allowNulls = value;
    // Setting the value to false does not bring identity back.
    if (value)
        m_identity = false;
    Touch(true);
}

void TZanColumn::SetDefault(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_default)
        return;
    m_default = trimmed;
    // A default change raises DefaultChanged and Modified but not StructureChanged.
    DefaultChanged = true;
    Touch();
}

void TZanColumn::SetPrecision(std::int16_t value)
{
    if (value == m_precision)
        return;
    m_precision = value;
    Touch(true);
}

void TZanColumn::SetScale(std::int16_t value)
{
    if (value == m_scale)
        return;
    m_scale = value;
    Touch(true);
}

void TZanColumn::SetIdentity(bool value)
{
    if (value == m_identity)
        return;
    m_identity = value;
    // Identity, seed, increment, row-GUID, description and key membership raise only Modified.
    Touch();
}

void TZanColumn::SetIdentitySeed(int value)
{
    if (value == m_identitySeed)
        return;
    m_identitySeed = value;
    Touch();
}

void TZanColumn::SetIdentityIncrement(int value)
{
    if (value == m_identityIncrement)
        return;
    m_identityIncrement = value;
    Touch();
}

void TZanColumn::SetRowGuid(bool value)
{
    if (value == m_rowGuid)
        return;
    m_rowGuid = value;
    Touch();
}

void TZanColumn::SetDescription(const QString& text)
{
    if (text == m_description)
        return;
    m_description = text;
    Touch();
}

void TZanColumn::SetInPrimaryKey(bool value)
{
    if (value == m_inPrimaryKey)
        return;
    m_inPrimaryKey = value;
    Touch();
}

void TZanColumn::Load(const QString& name, const TZanDataType* type, int length, bool nulls, const QString& defaultText,
                      std::int16_t precision, std::int16_t scale, bool identity, int seed, int increment, bool rowGuid)
{
    m_name = name.trimmed();
    OriginalName = m_name;
    m_dataType = type;
    m_length = length;
    m_allowNulls = nulls;
    m_default = defaultText.trimmed();
    m_precision = precision;
    m_scale = scale;
    m_identity = identity;
    m_identitySeed = seed;
    m_identityIncrement = increment;
    m_rowGuid = rowGuid;
    // A loaded column is not new, so later renames can raise NameChanged.
    New = Modified = NameChanged = StructureChanged = DefaultChanged = false;
}

void TZanColumn::MarkSaved()
{
    // The saved name becomes the reference for the next NameChanged check.
    OriginalName = m_name;
    New = Modified = NameChanged = StructureChanged = DefaultChanged = false;
}

} // namespace tessaly
