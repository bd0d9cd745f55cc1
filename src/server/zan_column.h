#pragma once

#include <cstdint>
#include <QString>

#include "foundation/zan_object.h"
#include "server/zan_data_types.h"

namespace tessaly {

// One column of a table being designed, with what changed since it was loaded or created.
// Setters change a field only when the value differs and then raise Modified; a new name also raises
// NameChanged; what changes the column's storage (type, length, nulls, precision, scale) also raises
// StructureChanged.
class TZanColumn : public TZanObject {
public:
    TZanColumn() = default;
    QString ClassName() const override { return QStringLiteral("TZanColumn"); }

    QString Name() const { return m_name; }
    const TZanDataType* DataType() const { return m_dataType; }
    int Length() const { return m_length; }
    bool AllowNulls() const { return m_allowNulls; }
    QString Default() const { return m_default; }
    std::int16_t Precision() const { return m_precision; }
    std::int16_t Scale() const { return m_scale; }
    bool Identity() const { return m_identity; }
    int IdentitySeed() const { return m_identitySeed; }
    int IdentityIncrement() const { return m_identityIncrement; }
    bool RowGuid() const { return m_rowGuid; }
    QString Description() const { return m_description; }
    bool InPrimaryKey() const { return m_inPrimaryKey; }

    void SetName(const QString& name);
    // Applies the type's defaults: nulls, precision and scale, and a default length.
    void SetDataType(const TZanDataType* type);
    void SetLength(int length);
    // Allowing NULL ends the column's identity.
    void SetAllowNulls(bool value);
    // Compared exactly: a change of letter case is a change of the value.
    void SetDefault(const QString& text);
    void SetPrecision(std::int16_t value);
    void SetScale(std::int16_t value);
    void SetIdentity(bool value);
    void SetIdentitySeed(int value);
    void SetIdentityIncrement(int value);
    void SetRowGuid(bool value);
    void SetDescription(const QString& text);
    void SetInPrimaryKey(bool value);

    // The column as loaded from the server, before any change: fields set without raising a flag.
    void Load(const QString& name, const TZanDataType* type, int length, bool nulls, const QString& defaultText,
              std::int16_t precision, std::int16_t scale, bool identity, int seed, int increment, bool rowGuid);

    bool TakesLength() const { return m_dataType && m_dataType->TakesLength(); }
    bool IsNumeric() const { return m_dataType && m_dataType->IsNumeric(); }
    bool IsTextType() const { return m_dataType && m_dataType->IsTextType(); }
    QString TypeName() const { return m_dataType ? m_dataType->Name : QString(); }

    // The default length a column of the type starts with.
    static int DefaultLength(const TZanDataType& type);

    bool New = true;
    bool Modified = false;
    bool NameChanged = false;
    bool StructureChanged = false;
    // The default changed since the column was loaded (the defaults step of an alteration replaces
    // only these).
    bool DefaultChanged = false;
    // The name the column has on the server (kept across renames until the table is reloaded).
    QString OriginalName;

    // After a successful create or alter.
    void MarkSaved();

private:
    void Touch(bool structure = false);

    QString m_name;
    const TZanDataType* m_dataType = nullptr;
    int m_length = 0;
    bool m_allowNulls = true;
    QString m_default;
    std::int16_t m_precision = 0;
    std::int16_t m_scale = 0;
    bool m_identity = false;
    int m_identitySeed = 1;
    int m_identityIncrement = 1;
    bool m_rowGuid = false;
    QString m_description;
    bool m_inPrimaryKey = false;
};

} // namespace tessaly
