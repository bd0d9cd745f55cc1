#pragma once

#include <functional>
#include <optional>
#include <QColor>

#include "foundation/zan_object.h"
#include "shell/stick_form.h"

class QCheckBox;
class QFrame;
class QToolButton;

namespace tessaly {

class TPMKeywordAttribute;

// Asks the user for a colour, starting at `current`; none when cancelled. The platform's colour
// dialog unless replaced (tests).
using ColorPicker = std::function<std::optional<QColor>(const QColor& current)>;
void SetColorPicker(ColorPicker picker);
std::optional<QColor> PickColor(const QColor& current);
// A sunken colour swatch, and painting it.
QFrame* MakeColorSwatch(QWidget* parent);
void PaintColorSwatch(QFrame* swatch, const QColor& color);

// Edits the display attribute of one keyword category: matching options, transparency, font style
// and colours. Every change goes through the attribute's setters, so it is marked modified only by
// a real change.
class TfrmKeywordsParams : public TStickForm {
    Q_OBJECT
public:
    explicit TfrmKeywordsParams(QWidget* owner = nullptr, QWidget* host = nullptr);

    // Shows an attribute (none empties the binding); a failure to load is shown.
    void SetAttribute(TPMKeywordAttribute* attribute);
    TPMKeywordAttribute* Attribute() const { return m_attribute; }
    bool AttributeModified() const;
    // Loads the controls from the attribute; false with the reason in Error().
    bool LoadControls();
    TZanError& Error() { return m_error; }

    void ChooseBackground();
    void ChooseForeground();

    QCheckBox* cbMatchCase = nullptr;
    QCheckBox* cbWholeWords = nullptr;
    QCheckBox* cbTransparent = nullptr;
    QCheckBox* cbContextOnly = nullptr;
    QCheckBox* cbBold = nullptr;
    QCheckBox* cbItalic = nullptr;
    QCheckBox* cbUnderline = nullptr;
    QCheckBox* cbStrikeout = nullptr;
    QFrame* Background = nullptr;
    QFrame* Foreground = nullptr;

signals:
    // The attribute changed through one of the controls.
    void AttributeChanged();

private:
    void PaintSwatches();
    void OptionBit(int bit, bool on);
    void StyleBit(int bit, bool on);

    TPMKeywordAttribute* m_attribute = nullptr;
    TZanError m_error;
    bool m_loading = false;
};

} // namespace tessaly
