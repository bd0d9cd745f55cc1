#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {

class TZanSystemDataType;

// A data type of a database as the designers offer it: a system type or a user-defined type.
class TZanDataType : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TZanDataType"); }
    void Clear() override;

    bool AllowIdentity = false;
    bool AllowNulls = true;
    bool VariableLength = false;
    QString Name;
    std::int32_t TypeId = 0;   // systypes.xtype
    std::int16_t Precision = 0;
    std::int16_t Scale = 0;    // the scale a column of the type starts with
    std::int16_t MaxScale = 0; // the largest scale a column of the type may have

    virtual QString DisplayText() const { return Name; }
    virtual int MaximumLength() const = 0;
    // Values of a text type are written between quotes.
    virtual bool IsTextType() const = 0;
    // The system type underneath: the type itself, or a user type's base; none when unknown.
    virtual const TZanSystemDataType* SystemType() const = 0;
    virtual bool IsUserDefined() const { return false; }

    bool TakesLength() const;
    bool IsNumeric() const;
};

class TZanSystemDataType : public TZanDataType {
public:
    QString ClassName() const override { return QStringLiteral("TZanSystemDataType"); }
    void Clear() override;

    bool LengthFlag = false;
    bool Numeric = false;
    QString LibraryText;
    int MaxLength = 0;

    int MaximumLength() const override { return MaxLength; }
    bool IsTextType() const override;
    const TZanSystemDataType* SystemType() const override { return this; }

    // Fills the type from the facts the server keeps about its system types: name, xtype, xprec and
    // xscale; a numeric type takes the server's maximum precision instead.
    bool SetValues(const QString& name, std::int32_t typeId, std::int16_t precision, std::int16_t scale);
};

class TZanUserDefinedDataType : public TZanDataType {
public:
    QString ClassName() const override { return QStringLiteral("TZanUserDefinedDataType"); }
    void Clear() override;

    QString LibraryText;
    int Length = 0;
    const TZanSystemDataType* BaseType = nullptr; // not owned

    QString DisplayText() const override;
    int MaximumLength() const override { return BaseType ? BaseType->MaximumLength() : 0; }
    bool IsTextType() const override { return BaseType && BaseType->IsTextType(); }
    const TZanSystemDataType* SystemType() const override { return BaseType; }
    bool IsUserDefined() const override { return true; }

    bool SetValues(const QString& name, const TZanSystemDataType* base, int length, bool allowNulls);
};

// The data types of one database, owned.
class TZanDataTypes : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TZanDataTypes"); }
    void Clear() override { m_types.clear(); }

    int Count() const { return int(m_types.size()); }
    TZanDataType* Item(int index) const { return m_types.at(std::size_t(index)).get(); }
    TZanDataType* Add(std::unique_ptr<TZanDataType> type);
    // Trimmed, case-insensitive; the first match or none.
    TZanDataType* FindByDisplayText(const QString& text) const;
    TZanDataType* FindByName(const QString& name) const;

private:
    std::vector<std::unique_ptr<TZanDataType>> m_types;
};

// A type that cannot be indexed: text, image, ntext, timestamp.
bool IsUnindexableType(const QString& name);

} // namespace tessaly
