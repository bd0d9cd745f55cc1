#pragma once

#include <cstdint>
#include <QColor>

#include "foundation/font.h"
#include "foundation/zan_object.h"

namespace tessaly {

// Colours as the program's files keep them (foundation/font.h): 0x00BBGGRR, or a system colour
// with the high bit set (0x800000nn, nn the system colour index). Converted only for display.
namespace KeywordColor {
constexpr std::int32_t SystemBit = Colors::SystemFlag;
constexpr std::int32_t Window = Colors::Window;         // clWindow
constexpr std::int32_t WindowText = Colors::WindowText; // clWindowText
constexpr std::int32_t None = -1;                       // no background

constexpr std::int32_t FromRgb(int r, int g, int b) { return std::int32_t((b << 16) | (g << 8) | r); }
QColor ToQColor(std::int32_t color);
std::int32_t FromQColor(const QColor& color);
} // namespace KeywordColor

// The display attribute of one keyword category.
class TPMKeywordAttribute : public TZanObject {
public:
    TPMKeywordAttribute();
    QString ClassName() const override { return QStringLiteral("TPMKeywordAttribute"); }

    // The defaults: whole words, bold, context 1, the I-beam cursor, window background, black text,
    // transparent; not modified.
    void Clear() override;
    // Copies the values into another attribute, whose modified flag stays false.
    void AssignTo(TPersistent& dest) const override;

    // Bit 0 match case, bit 1 whole words only.
    std::uint8_t Options() const { return m_options; }
    void SetOptions(std::uint8_t value);
    // Bit 0 bold, 1 italic, 2 underline, 3 strikeout.
    std::uint8_t Style() const { return m_style; }
    void SetStyle(std::uint8_t value);
    std::int16_t ContextNumber() const { return m_contextNumber; }
    void SetContextNumber(std::int16_t value);
    std::int16_t Cursor() const { return m_cursor; }
    void SetCursor(std::int16_t value);
    std::int32_t Background() const { return m_background; }
    void SetBackground(std::int32_t value);
    std::int32_t Foreground() const { return m_foreground; }
    void SetForeground(std::int32_t value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    // What the editor gets: -1 when transparent, else the background.
    std::int32_t EditorBackground() const { return m_transparent ? KeywordColor::None : m_background; }

    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }

private:
    std::uint8_t m_options = 2;
    std::uint8_t m_style = 1;
    std::int16_t m_contextNumber = 1;
    std::int16_t m_cursor = -4;
    std::int32_t m_background = KeywordColor::Window;
    std::int32_t m_foreground = 0;
    bool m_transparent = true;
    bool m_modified = false;
};

} // namespace tessaly
