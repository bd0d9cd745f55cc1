#pragma once

#include <cstdint>
#include <QString>

namespace tessaly {

// A colour as the settings keep it: 0x00BBGGRR, or a system colour (0x80000000 | index, e.g.
// clWindow) that the widget layer resolves through the palette.
using TColor = std::int32_t;

namespace Colors {
constexpr TColor Black = 0x000000;
constexpr TColor White = 0xFFFFFF;
constexpr TColor SystemFlag = static_cast<TColor>(0x80000000u);
constexpr TColor Window = SystemFlag | 5;     // the window background
constexpr TColor WindowText = SystemFlag | 8; // the window text
} // namespace Colors

// Font style bits, with the weights the font storage sums into "Style".
namespace FontStyle {
constexpr std::uint8_t StrikeOut = 1;
constexpr std::uint8_t Underline = 2;
constexpr std::uint8_t Italic = 4;
constexpr std::uint8_t Bold = 8;
constexpr std::uint8_t All = StrikeOut | Underline | Italic | Bold;
} // namespace FontStyle

// A font as the program keeps it apart from any widget: face, size in points, style bits, colour.
struct TFont {
    QString Name = QStringLiteral("Courier New");
    std::int32_t Size = 10;
    std::uint8_t Style = 0;
    TColor Color = Colors::Black;

    friend bool operator==(const TFont&, const TFont&) = default;
};

} // namespace tessaly
