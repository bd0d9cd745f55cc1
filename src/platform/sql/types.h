#pragma once

#include <string_view>

#include <QMetaType>
#include <QString>

namespace tessaly::sql {

// SQL Server type ids (systypes.xtype), as column metadata carries them on every transport.
namespace TypeId {
constexpr int Image = 34;
constexpr int Text = 35;
constexpr int UniqueIdentifier = 36;
constexpr int TinyInt = 48;
constexpr int SmallInt = 52;
constexpr int Int = 56;
constexpr int SmallDateTime = 58;
constexpr int Real = 59;
constexpr int Money = 60;
constexpr int DateTime = 61;
constexpr int Float = 62;
constexpr int SqlVariant = 98;
constexpr int NText = 99;
constexpr int Bit = 104;
constexpr int Decimal = 106;
constexpr int Numeric = 108;
constexpr int SmallMoney = 122;
constexpr int BigInt = 127;
constexpr int VarBinary = 165;
constexpr int VarChar = 167;
constexpr int Binary = 173;
constexpr int Char = 175;
constexpr int Timestamp = 189;
constexpr int NVarChar = 231;
constexpr int NChar = 239;
} // namespace TypeId

// The SQL Server 2000 name of a type id ("varchar", "int", …); empty for an unknown id.
QString typeName(int typeId);

// An exact decimal value: `unscaled` × 10^-scale, up to 38 digits. decimal, numeric, money and
// smallmoney travel as this type (money with scale 4), never through a double.
class Decimal {
public:
    Decimal() = default;
    Decimal(__int128 unscaled, int scale) : m_unscaled(unscaled), m_scale(scale) {}

    // Parses "-12.3400", "5", ".5"; returns false on anything else or more than 38 digits.
    static bool parse(const QString& text, Decimal* out);
    // The same from ASCII digits (a stored value read straight from the store).
    static bool parseAscii(std::string_view text, Decimal* out);
    static Decimal fromString(const QString& text); // 0 when text does not parse

    __int128 unscaled() const { return m_unscaled; }
    int scale() const { return m_scale; }

    // Canonical text with exactly `scale` digits after the point ("-12.3400", "0.50", "7").
    QString toString() const;
    double toDouble() const;
    // The same value at another scale, rounding half away from zero when digits are dropped.
    Decimal rescaled(int scale) const;

    friend bool operator==(const Decimal& a, const Decimal& b);
    friend bool operator<(const Decimal& a, const Decimal& b);

private:
    __int128 m_unscaled = 0;
    int m_scale = 0;
};

} // namespace tessaly::sql

Q_DECLARE_METATYPE(tessaly::sql::Decimal)
