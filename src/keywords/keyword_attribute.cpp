/*
 * Converts stored colour values to and from QColor, and holds one category's display values. Each
 * setter raises the modified flag only when the stored value actually changes, and copying through
 * AssignTo carries the values but leaves the copy unmodified.
 */
#include "keywords/keyword_attribute.h"

#include <QGuiApplication>
#include <QPalette>

namespace tessaly {

namespace KeywordColor {

QColor ToQColor(std::int32_t color)
{
    // None (-1) has every bit set, the system bit included, so it is excluded here; it then takes
    // the RGB path below and comes out as 255, 255, 255.
    if (color != None && (color & SystemBit) == SystemBit) {
        // The system colours the keyword files use, mapped onto the desktop's palette.
        const QPalette palette = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
        switch (color & 0xFF) {
        case 5: return palette.color(QPalette::Base);            // window
        case 8: return palette.color(QPalette::Text);            // window text
        case 13: return palette.color(QPalette::Highlight);      // highlight
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);         // button face
        case 18: return palette.color(QPalette::ButtonText);
        default: return palette.color(QPalette::Window);
        }
    }
    // The low byte is red: 0x00800000 gives red 0, green 0, blue 128.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::int32_t FromQColor(const QColor& color)
{
    return FromRgb(color.red(), color.green(), color.blue());
}

} // namespace KeywordColor

TPMKeywordAttribute::TPMKeywordAttribute() = default;

void TPMKeywordAttribute::Clear()
{
    TZanObject::Clear();
    m_options = 2;
    m_style = 1;
    m_contextNumber = 1;
    m_cursor = -4;
    m_background = KeywordColor::Window;
    m_foreground = 0;
    m_transparent = true;
    m_modified = false;
}

void TPMKeywordAttribute::AssignTo(TPersistent& dest) const
{
    auto* other = dynamic_cast<TPMKeywordAttribute*>(&dest);
    if (!other)
        throw EAssignToError("TPMKeywordAttribute.AssignTo Error: wrong destination type");
    other->m_options = m_options;
    other->m_style = m_style;
    other->m_contextNumber = m_contextNumber;
    other->m_cursor = m_cursor;
    other->m_background = m_background;
    other->m_foreground = m_foreground;
    other->m_transparent = m_transparent;
    other->m_modified = false;
}

namespace {
// Comparing first means that setting the current value again leaves the modified flag as it was.
template <typename T>
void change(T& field, T value, bool& modified)
{
    if (field != value) {
        field = value;
        modified = true;
    }
}
} // namespace

// Out-of-range bits are dropped: SetOptions(6) stores 2, and SetStyle(17) stores 1.
void TPMKeywordAttribute::SetOptions(std::uint8_t value) { change(m_options, std::uint8_t(value & 3), m_modified); }
void TPMKeywordAttribute::SetStyle(std::uint8_t value) { change(m_style, std::uint8_t(value & 15), m_modified); }
void TPMKeywordAttribute::SetContextNumber(std::int16_t value) { change(m_contextNumber, value, m_modified); }
void TPMKeywordAttribute::SetCursor(std::int16_t value) { change(m_cursor, value, m_modified); }
void TPMKeywordAttribute::SetBackground(std::int32_t value) { change(m_background, value, m_modified); }
void TPMKeywordAttribute::SetForeground(std::int32_t value) { change(m_foreground, value, m_modified); }
void TPMKeywordAttribute::SetTransparent(bool value) { change(m_transparent, value, m_modified); }

} // namespace tessaly
