/*
 * Builds the category attribute editor and the colour helpers that other forms share.
 * TfrmKeywordsParams stays disabled until SetAttribute binds an attribute. LoadControls then sets
 * every check box and both swatches with m_loading raised, so the toggled handlers skip the writes
 * those programmatic changes would otherwise cause. After loading, each check box toggle flips one
 * bit of the attribute's options or style through its setter and emits AttributeChanged. The two
 * colour buttons go through PickColor, which uses the replaceable picker held in a function-local
 * static, or the platform colour dialog when none is installed.
 */
#include "keywords/windows/keywords_params_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "keywords/keyword_attribute.h"

namespace tessaly {

namespace {

// The static is built on first use and serves every caller. An empty function here means no
// replacement picker is installed.
ColorPicker& Picker()
{
    static ColorPicker picker;
    return picker;
}

// Attribute colours are stored as 32-bit integers, so KeywordColor converts them to a QColor
// before the swatch is painted.
void Paint(QFrame* swatch, std::int32_t color)
{
    PaintColorSwatch(swatch, KeywordColor::ToQColor(color));
}

} // namespace

// The frame has a fixed size of 40 by 20. autoFillBackground is what makes the Window colour set
// by PaintColorSwatch visible.
QFrame* MakeColorSwatch(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setFixedSize(40, 20);
    frame->setAutoFillBackground(true);
    return frame;
}

// This works on a copy of the palette and sets it back, because the change only takes effect
// through setPalette.
void PaintColorSwatch(QFrame* swatch, const QColor& color)
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, color);
    swatch->setPalette(palette);
}

// Passing an empty function restores the platform dialog, since PickColor tests the stored
// function first.
void SetColorPicker(ColorPicker picker)
{
    Picker() = std::move(picker);
}

std::optional<QColor> PickColor(const QColor& current)
{
    if (Picker())
        return Picker()(current);
    // The dialog returns an invalid colour when it is cancelled, and that is reported as nullopt.
    const QColor chosen = QColorDialog::getColor(current);
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

TfrmKeywordsParams::TfrmKeywordsParams(QWidget* owner, QWidget* host)
    : TStickForm(owner, host)
{
    setObjectName(QStringLiteral("KeywordsParams"));
    auto* layout = new QVBoxLayout(this);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    cbMatchCase = new QCheckBox(QStringLiteral("Match Case"), options);
    cbWholeWords = new QCheckBox(QStringLiteral("Whole Words Only"), options);
    cbTransparent = new QCheckBox(QStringLiteral("Transparent"), options);
    cbContextOnly = new QCheckBox(QStringLiteral("Context Only"), options);
    // Context Only is created and laid out but hidden, and none of its signals is connected.
    cbContextOnly->hide();
    for (QCheckBox* box : {cbMatchCase, cbWholeWords, cbTransparent, cbContextOnly})
        optionsLayout->addWidget(box);
    auto* font = new QGroupBox(QStringLiteral("Font"), this);
    auto* fontLayout = new QVBoxLayout(font);
    cbBold = new QCheckBox(QStringLiteral("Bold"), font);
    cbItalic = new QCheckBox(QStringLiteral("Italic"), font);
    cbUnderline = new QCheckBox(QStringLiteral("Underline"), font);
    cbStrikeout = new QCheckBox(QStringLiteral("Strikeout"), font);
    for (QCheckBox* box : {cbBold, cbItalic, cbUnderline, cbStrikeout})
        fontLayout->addWidget(box);
    auto* color = new QGroupBox(QStringLiteral("Color"), this);
    auto* colorLayout = new QGridLayout(color);
    Background = MakeColorSwatch(color);
    Foreground = MakeColorSwatch(color);
    auto* backButton = new QToolButton(color);
    backButton->setText(QStringLiteral("..."));
    backButton->setToolTip(QStringLiteral("Select Color"));
    backButton->setStatusTip(QStringLiteral("Select background color"));
    auto* foreButton = new QToolButton(color);
    foreButton->setText(QStringLiteral("..."));
    foreButton->setToolTip(QStringLiteral("Select Color"));
    foreButton->setStatusTip(QStringLiteral("Select foreground color"));
    colorLayout->addWidget(new QLabel(QStringLiteral("Background"), color), 0, 0);
    colorLayout->addWidget(Background, 0, 1);
    colorLayout->addWidget(backButton, 0, 2);
    colorLayout->addWidget(new QLabel(QStringLiteral("Foreground"), color), 1, 0);
    colorLayout->addWidget(Foreground, 1, 1);
    colorLayout->addWidget(foreButton, 1, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(options);
    row->addWidget(font);
    layout->addLayout(row);
    layout->addWidget(color);
    layout->addStretch();

    connect(backButton, &QToolButton::clicked, this, &TfrmKeywordsParams::ChooseBackground);
    connect(foreButton, &QToolButton::clicked, this, &TfrmKeywordsParams::ChooseForeground);
    // The lambdas pass the bit number: option bit 0 is match case and bit 1 is whole words,
    // matching the masks 1 and 2 that LoadControls reads.
    connect(cbMatchCase, &QCheckBox::toggled, this, [this](bool on) { OptionBit(0, on); });
    connect(cbWholeWords, &QCheckBox::toggled, this, [this](bool on) { OptionBit(1, on); });
    connect(cbTransparent, &QCheckBox::toggled, this, [this](bool on) {
        if (m_attribute && !m_loading) {
            m_attribute->SetTransparent(on);
            emit AttributeChanged();
        }
    });
    // Style bits 0 to 3 are bold, italic, underline and strikeout, in the same order as the masks
    // 1, 2, 4 and 8 in LoadControls.
    connect(cbBold, &QCheckBox::toggled, this, [this](bool on) { StyleBit(0, on); });
    connect(cbItalic, &QCheckBox::toggled, this, [this](bool on) { StyleBit(1, on); });
    connect(cbUnderline, &QCheckBox::toggled, this, [this](bool on) { StyleBit(2, on); });
    connect(cbStrikeout, &QCheckBox::toggled, this, [this](bool on) { StyleBit(3, on); });
    // The form stays disabled until SetAttribute receives a non-null attribute.
    setEnabled(false);
}

void TfrmKeywordsParams::SetAttribute(TPMKeywordAttribute* attribute)
{
    m_attribute = attribute;
    setEnabled(attribute != nullptr);
    // A null attribute only disables the form; LoadControls is not run, so the controls keep
    // showing the previous attribute's values.
    if (attribute && !LoadControls())
        m_error.Show();
}

bool TfrmKeywordsParams::AttributeModified() const
{
    return m_attribute && m_attribute->Modified();
}

bool TfrmKeywordsParams::LoadControls()
{
    m_error.Clear();
    if (!m_attribute) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot load controls: unassigned keyword attributes"));
        return false;
    }
    // While m_loading is set, the toggled handlers return early, so filling the boxes never writes
    // back to the attribute or emits AttributeChanged.
    m_loading = true;
    cbMatchCase->setChecked(m_attribute->Options() & 1);
    cbWholeWords->setChecked(m_attribute->Options() & 2);
    cbTransparent->setChecked(m_attribute->Transparent());
    cbBold->setChecked(m_attribute->Style() & 1);
    cbItalic->setChecked(m_attribute->Style() & 2);
    cbUnderline->setChecked(m_attribute->Style() & 4);
    cbStrikeout->setChecked(m_attribute->Style() & 8);
    PaintSwatches();
    m_loading = false;
    return true;
}

void TfrmKeywordsParams::PaintSwatches()
{
    if (!m_attribute)
        return;
    Paint(Background, m_attribute->Background());
    Paint(Foreground, m_attribute->Foreground());
}

void TfrmKeywordsParams::OptionBit(int bit, bool on)
{
    if (!m_attribute || m_loading)
        return;
    // Example: bit 1 gives mask 2. Turning the bit on with options 1 yields 3, and turning it off
    // yields 1 & ~2, which is 1.
    const std::uint8_t mask = std::uint8_t(1u << bit);
    m_attribute->SetOptions(on ? (m_attribute->Options() | mask) : (m_attribute->Options() & ~mask));
    emit AttributeChanged();
}

void TfrmKeywordsParams::StyleBit(int bit, bool on)
{
    if (!m_attribute || m_loading)
        return;
    const std::uint8_t mask = std::uint8_t(1u << bit);
    m_attribute->SetStyle(on ? (m_attribute->Style() | mask) : (m_attribute->Style() & ~mask));
    emit AttributeChanged();
}

void TfrmKeywordsParams::ChooseBackground()
{
    if (!m_attribute)
        return;
    const QColor current = KeywordColor::ToQColor(m_attribute->Background());
    // Cancelling leaves the attribute and both swatches untouched and emits nothing. Any accepted
    // choice repaints and emits AttributeChanged, even when the colour equals the current one.
    if (const auto color = PickColor(current)) {
        // The same colour again keeps the stored value (a system colour stays one).
        if (*color != current)
            m_attribute->SetBackground(KeywordColor::FromQColor(*color));
        PaintSwatches();
        emit AttributeChanged();
    }
}

void TfrmKeywordsParams::ChooseForeground()
{
    if (!m_attribute)
        return;
    const QColor current = KeywordColor::ToQColor(m_attribute->Foreground());
    if (const auto color = PickColor(current)) {
        // The same colour again keeps the stored value (a system colour stays one).
        if (*color != current)
            m_attribute->SetForeground(KeywordColor::FromQColor(*color));
        PaintSwatches();
        emit AttributeChanged();
    }
}

} // namespace tessaly
