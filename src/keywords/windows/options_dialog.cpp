/*
 * Builds the options dialog: a general page of connection and other settings, an editor page
 * (TfrmPmOptions) that previews its changes in a sample SQL editor, and a restricted keywords
 * editor for highlighting colours. Execute calls PrepareShow, which snapshots the live options and
 * keyword set into copies and fills the controls, and then runs the modal loop. Editor-page and
 * keyword edits go to the live objects as they are made, while general-page values reach m_options
 * only through WriteControls on OK. On Cancel, the live objects are restored from the snapshots
 * only when the editor page or the keyword set reports a modification. RunOptionsDialog keeps one
 * dialog per main window and reuses it.
 */
#include "keywords/windows/options_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "foundation/widgets/font_conversion.h"
#include "foundation/widgets/sql_editor_options_target.h"
#include "keywords/keyword_highlighting.h"
#include "keywords/sql_editor_keywords.h"
#include "keywords/windows/keywords_form.h"
#include "keywords/windows/keywords_params_form.h"
#include "platform/editor/sql_editor.h"
#include "shell/main_window.h"
#include "shell/tab_sheet_mdi_child.h"

namespace tessaly {

namespace {

// The provider edit falls back to this value whenever it would be empty: when filling from the
// options, when editing finishes, and when the reset button is pressed.
const QString DefaultProvider = QStringLiteral("SQLOLEDB.1");
// The options keep their time-outs in 16 bits.
constexpr int TimeoutLimit = 32767;

const char* const SampleText =
    "-- Stored Procedure\n"
    "CREATE PROCEDURE CustOrderHist @CustomerID nchar(5)\n"
    "AS\n"
    "SELECT ProductName, Total = SUM(Quantity)\n"
    "FROM Products P, OrdersDetails OD, Orders O, Customers C\n"
    "WHERE C.CustomerID = @CustomerID\n"
    "AND C.CustomerID = O.CustomerID AND O.OrderID = OD.OrderID AND OD.ProductID = P.ProductID\n"
    "GROUP BY ProductName\n";

// Besides painting, this stores the raw TColor in a dynamic property, so SwatchColor reads back
// the exact stored value rather than a round trip through QColor.
void Paint(QFrame* swatch, TColor color)
{
    PaintColorSwatch(swatch, ToQColor(color));
    swatch->setProperty("color", QVariant::fromValue<qint64>(color));
}

// A swatch that was never painted has no such property, and toLongLong on the invalid variant
// gives 0.
TColor SwatchColor(const QFrame* swatch)
{
    return TColor(swatch->property("color").toLongLong());
}

} // namespace

// This finds the first case-insensitive occurrence of Provider and collects the characters after
// it up to the next semicolon or the end, dropping every '=' on the way. For example, "Provider =
// Foo.2;User=x" gives "Foo.2" after trimming. If Provider is absent, the result is an empty
// string.
QString ProviderFromConnectionString(const QString& connectionString)
{
    const qsizetype at = connectionString.indexOf(QStringLiteral("Provider"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    QString value;
    // Adding 8 skips the eight letters of Provider itself. An '=' is skipped anywhere in the
    // value, not only the first one.
    for (qsizetype i = at + 8; i < connectionString.size() && connectionString.at(i) != QLatin1Char(';'); ++i)
        if (connectionString.at(i) != QLatin1Char('='))
            value += connectionString.at(i);
    return value.trimmed();
}

// ---- TfrmPmOptions ----

TfrmPmOptions::TfrmPmOptions(QWidget* owner, QWidget* host)
    : TStickForm(owner, host)
{
    setObjectName(QStringLiteral("PlusMemoOptions"));
    auto* layout = new QHBoxLayout(this);
    auto* sample = new QGroupBox(QStringLiteral("Sample"), this);
    auto* sampleLayout = new QVBoxLayout(sample);
    DemoMemo = new editor::SqlEditor(sample);
    DemoMemo->setObjectName(QStringLiteral("DemoMemo"));
    DemoMemo->setPlainText(QString::fromLatin1(SampleText));
    sampleLayout->addWidget(DemoMemo);
    // The preview target refers to DemoMemo. The destructor unhooks it from the live options when
    // they still point at it.
    m_target = std::make_unique<SqlEditorOptionsTarget>(*DemoMemo);
    layout->addWidget(sample, 1);

    auto* side = new QVBoxLayout;
    cbShowGutter = new QCheckBox(QStringLiteral("Show Gutter"), this);
    cbLineNumbers = new QCheckBox(QStringLiteral("Line Numbers"), this);
    auto* image = new QGroupBox(QStringLiteral("Image"), this);
    image->setToolTip(QStringLiteral("Change background image"));
    auto* imageLayout = new QVBoxLayout(image);
    rbEmpty = new QRadioButton(QStringLiteral("Empty"), image);
    rbDefault = new QRadioButton(QStringLiteral("Default"), image);
    rbCustom = new QRadioButton(QStringLiteral("Custom"), image);
    // Button ids 0, 1 and 2 stand for empty, default and custom, the same values that
    // BackImageIndex stores and ImageChosen receives.
    auto* group = new QButtonGroup(image);
    int id = 0;
    for (QRadioButton* button : {rbEmpty, rbDefault, rbCustom}) {
        imageLayout->addWidget(button);
        group->addButton(button, id++);
    }
    auto* picture = new QPushButton(QStringLiteral("..."), image);
    picture->setToolTip(QStringLiteral("Click to select custom image"));
    imageLayout->addWidget(picture);
    auto* fontButton = new QPushButton(QStringLiteral("&Font"), this);
    fontButton->setToolTip(QStringLiteral("Font"));
    fontButton->setStatusTip(QStringLiteral("Change editor's font"));
    auto* background = new QPushButton(QStringLiteral("Background"), this);
    background->setToolTip(QStringLiteral("Background Color"));
    background->setStatusTip(QStringLiteral("Change editor's background color"));
    for (QWidget* w : std::initializer_list<QWidget*>{cbShowGutter, cbLineNumbers, image, fontButton, background})
        side->addWidget(w);
    side->addStretch();
    layout->addLayout(side);

    // The enabled state of Line Numbers follows the gutter box even while loading, which is why it
    // is set before the m_loading check.
    connect(cbShowGutter, &QCheckBox::toggled, this, [this](bool on) {
        cbLineNumbers->setEnabled(on);
        if (m_loading || !m_options)
            return;
        m_modified = true;
        m_options->SetShowGutter(on);
        DemoMemo->SetGutterVisible(on);
    });
    connect(cbLineNumbers, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading || !m_options)
            return;
        m_modified = true;
        m_options->SetLineNumbers(on);
        DemoMemo->SetLineNumbersVisible(on);
    });
    connect(group, &QButtonGroup::idClicked, this, &TfrmPmOptions::ImageChosen);
    // The background colour button is usable only with no image, and the picture button only with
    // a custom image.
    connect(rbEmpty, &QRadioButton::toggled, background, &QWidget::setEnabled);
    connect(rbCustom, &QRadioButton::toggled, picture, &QWidget::setEnabled);
    // The filter does not stop a typed file name, hence the extension check. A chosen bitmap
    // stores index 2 directly and checks Custom through setChecked, which does not emit idClicked,
    // so ImageChosen is not run.
    connect(picture, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), m_options ? m_options->BackImageFile() : QString(),
                                                          QStringLiteral("Bitmaps (*.bmp)"));
        if (file.isEmpty() || !m_options)
            return;
        if (!file.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive)) {
            ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Can display bitmaps files (*.bmp) only."));
            return;
        }
        m_modified = true;
        m_options->SetBackImageFile(file);
        m_options->SetBackImageIndex(2);
        DemoMemo->SetBackgroundPicture(QPixmap(file));
        rbCustom->setChecked(true);
    });
    // Font and background colour change only the preview. WriteControls copies them from DemoMemo
    // into the options when OK is pressed.
    connect(fontButton, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, DemoMemo->font(), this);
        if (ok) {
            m_modified = true;
            DemoMemo->SetEditorFont(font);
        }
    });
    connect(background, &QPushButton::clicked, this, [this] {
        if (const auto color = PickColor(DemoMemo->palette().color(QPalette::Base))) {
            m_modified = true;
            DemoMemo->SetColors(QColor(), *color);
        }
    });
}

TfrmPmOptions::~TfrmPmOptions()
{
    // The live options must not keep the preview that goes with this form.
    if (m_options && m_options->Memo() == m_target.get())
        m_options->SetMemo(nullptr);
}

MemoOptionsTarget* TfrmPmOptions::PreviewTarget() const
{
    return m_target.get();
}

// Each rebinding clears the modified flag, so CancelChanges sees only edits made after the last
// SetOptions, which FillControls calls.
void TfrmPmOptions::SetOptions(TPlusMemoOptions* options)
{
    m_options = options;
    m_modified = false;
    LoadControls();
}

void TfrmPmOptions::LoadControls()
{
    if (!m_options)
        return;
    // With m_loading raised, the handlers neither mark the page modified nor touch the live
    // options or the preview.
    m_loading = true;
    cbShowGutter->setChecked(m_options->ShowGutter());
    cbLineNumbers->setChecked(m_options->LineNumbers());
    cbLineNumbers->setEnabled(m_options->ShowGutter());
    (m_options->BackImageIndex() == 0 ? rbEmpty : m_options->BackImageIndex() == 1 ? rbDefault : rbCustom)->setChecked(true);
    m_loading = false;
}

// This runs on a click on one of the image buttons. Example: clicking Custom when no file exists
// stores 1 and shows the built-in picture, and LoadControls then moves the check back to Default.
void TfrmPmOptions::ImageChosen(int index)
{
    if (!m_options || m_loading)
        return;
    m_modified = true;
    if (index == 2 && !QFileInfo::exists(m_options->BackImageFile()))
        index = 1; // a missing picture file falls back to the built-in picture
    m_options->SetBackImageIndex(std::uint8_t(index));
    DemoMemo->SetBackgroundPicture(index == 0   ? QPixmap()
                                   : index == 1 ? editor::SqlEditor::BuiltInPicture()
                                                : QPixmap(m_options->BackImageFile()));
    LoadControls();
}

// ---- TfrmOptions ----

TfrmOptions::TfrmOptions(TOptions& options, TPMKeywords& keywords, QWidget* parent)
    : QDialog(parent)
    , m_options(options)
    , m_keywords(keywords)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    resize(620, 420);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);

    // "&General"
    auto* general = new QWidget(PageControl);
    auto* generalLayout = new QVBoxLayout(general);
    auto* connection = new QGroupBox(QStringLiteral("Connection"), general);
    auto* form = new QFormLayout(connection);
    Provider = new QLineEdit(connection);
    Provider->setText(DefaultProvider);
    seConnTimeout = new QSpinBox(connection);
    seCmdTimeout = new QSpinBox(connection);
    // Both boxes share a range of 0 to 32767 once made positive, so WriteControls can narrow their
    // values to 16 bits without wrapping.
    for (QSpinBox* box : {seConnTimeout, seCmdTimeout}) {
        // Negative values may be typed: leaving the box takes their absolute value.
        box->setRange(-TimeoutLimit, TimeoutLimit);
        box->setSuffix(QStringLiteral(" seconds"));
        connect(box, &QSpinBox::editingFinished, this, [this, box] { TimeoutEditingFinished(box); });
        // Values set while FillControls runs are not counted as connection changes. The provider
        // edit uses textEdited, which setText never emits, so only typing marks it.
        connect(box, &QSpinBox::valueChanged, this, [this] {
            if (!m_filling)
                ConnectionSettingsChanged = true;
        });
    }
    form->addRow(QStringLiteral("Provider"), Provider);
    form->addRow(QStringLiteral("Connection Timeout"), seConnTimeout);
    form->addRow(QStringLiteral("Command Timeout"), seCmdTimeout);
    btnDataLinks = new QToolButton(connection);
    btnDataLinks->setText(QStringLiteral("Data Link Properties"));
    btnDataLinks->setToolTip(QStringLiteral("Select provider and test connection"));
    // There is no data-link service to choose a provider with here.
    btnDataLinks->setEnabled(false);
    btnResetProvider = new QToolButton(connection);
    btnResetProvider->setText(QStringLiteral("Reset Default Provider"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDataLinks);
    buttons->addWidget(btnResetProvider);
    buttons->addStretch();
    form->addRow(buttons);
    generalLayout->addWidget(connection);
    connect(Provider, &QLineEdit::textEdited, this, [this] { ConnectionSettingsChanged = true; });
    connect(Provider, &QLineEdit::editingFinished, this, &TfrmOptions::ProviderEditingFinished);
    connect(btnResetProvider, &QToolButton::clicked, this, [this] {
        Provider->setText(DefaultProvider);
        ConnectionSettingsChanged = true;
    });

    auto* other = new QGroupBox(QStringLiteral("Other"), general);
    auto* otherLayout = new QGridLayout(other);
    cbAlwaysShowTime = new QCheckBox(QStringLiteral("Always show time in date/time field"), other);
    cbSaveConns = new QCheckBox(QStringLiteral("Save connections"), other);
    cbSqlAssistant = new QCheckBox(QStringLiteral("SQL assistant"), other);
    cbImplicitTrans = new QCheckBox(QStringLiteral("Implicit transaction"), other);
    cbHighlightObjects = new QCheckBox(QStringLiteral("Highlight server objects"), other);
    cbPrintLineNumbers = new QCheckBox(QStringLiteral("Print Line Numbers"), other);
    cbPrintPlainText = new QCheckBox(QStringLiteral("Print Plain Text"), other);
    int row = 0;
    for (QCheckBox* box : {cbAlwaysShowTime, cbSaveConns, cbSqlAssistant, cbImplicitTrans, cbHighlightObjects,
                           cbPrintLineNumbers, cbPrintPlainText})
        otherLayout->addWidget(box, row++, 0);
    auto* bands = new QGroupBox(other);
    auto* bandsLayout = new QGridLayout(bands);
    cbShowGridBands = new QCheckBox(QStringLiteral("Show grid bands"), bands);
    bandsLayout->addWidget(cbShowGridBands, 0, 0, 1, 3);
    GrindBandColor1 = MakeColorSwatch(bands);
    GrindBandColor2 = MakeColorSwatch(bands);
    int bandRow = 1;
    // Each chooser captures its own swatch, so both rows share ChooseBandColor.
    for (auto [swatch, caption] : {std::pair{GrindBandColor1, "Primary Color"}, std::pair{GrindBandColor2, "Secondary Color"}}) {
        auto* choose = new QToolButton(bands);
        choose->setText(QStringLiteral("..."));
        choose->setToolTip(QStringLiteral("Select Color"));
        connect(choose, &QToolButton::clicked, this, [this, swatch = swatch] { ChooseBandColor(swatch); });
        bandsLayout->addWidget(new QLabel(QString::fromLatin1(caption), bands), bandRow, 0);
        bandsLayout->addWidget(swatch, bandRow, 1);
        bandsLayout->addWidget(choose, bandRow++, 2);
    }
    // The bands box sits in the second column and spans every row used by the check boxes.
    otherLayout->addWidget(bands, 0, 1, row, 1);
    generalLayout->addWidget(other);
    generalLayout->addStretch();
    PageControl->addTab(general, QStringLiteral("&General"));

    // "&Editor" and "Colo&r"
    auto* editorPage = new QWidget(PageControl);
    auto* editorLayout = new QVBoxLayout(editorPage);
    PmOptions = new TfrmPmOptions(this, editorPage);
    editorLayout->addWidget(PmOptions);
    PageControl->addTab(editorPage, QStringLiteral("&Editor"));
    auto* colorPage = new QWidget(PageControl);
    auto* colorLayout = new QVBoxLayout(colorPage);
    KeywordsEditor = new TfrmKeyWords(this, colorPage);
    KeywordsEditor->Restrict();
    colorLayout->addWidget(KeywordsEditor);
    PageControl->addTab(colorPage, QStringLiteral("Colo&r"));

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    box->button(QDialogButtonBox::Help)->setToolTip(QStringLiteral("Help"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmOptions::PageChanged);

    // The live options are given the preview target for as long as the dialog exists; the
    // destructor sets it back to null.
    m_options.SetEditor(PmOptions->PreviewTarget());
    KeywordsEditor->SetKeywords(&m_keywords);
    // No sample names here: at construction the highlight box is still unchecked.
    ApplyKeywordsToPreview(false);
    // Only AcceptChanges uses this check. When the parent is not a TfrmMain, it reports no windows
    // open, so no restart notice appears.
    ConnectionWindowsOpen = [this] {
        // Consoles and table data windows hold connections made with the old settings.
        auto* main = qobject_cast<TfrmMain*>(parentWidget());
        if (!main)
            return false;
        for (TTabSheetMDIChild* child : main->Children())
            if (child->objectName() == QLatin1String("frmQuery") || child->objectName() == QLatin1String("frmData"))
                return true;
        return false;
    };
}

TfrmOptions::~TfrmOptions()
{
    // The embedded keywords editor must not save the set: that is the main window's business.
    KeywordsEditor->SetKeywords(nullptr);
    m_options.SetEditor(nullptr);
}

void TfrmOptions::FillControls()
{
    // m_filling keeps the spin boxes' valueChanged from flagging connection changes during the
    // fill.
    m_filling = true;
    PmOptions->DemoMemo->SetEditorFont(ToQFont(m_options.Font));
    PmOptions->DemoMemo->SetColors(ToQColor(m_options.Font.Color), ToQColor(m_options.MemoColor));
    // Binding the editor page reloads its controls and clears its modified flag before Apply is
    // called on the restored or current editor options.
    PmOptions->SetOptions(&m_options.EditorOptions());
    m_options.EditorOptions().Apply();
    // A blank stored provider shows the default, so the edit is never empty after filling.
    Provider->setText(m_options.Provider.trimmed().isEmpty() ? DefaultProvider : m_options.Provider);
    seConnTimeout->setValue(m_options.ConnectionTimeout);
    seCmdTimeout->setValue(m_options.CommandTimeout);
    cbAlwaysShowTime->setChecked(m_options.AlwaysShowTime());
    cbSaveConns->setChecked(m_options.SaveConnections);
    cbSqlAssistant->setChecked(m_options.SQLAssistant);
    cbImplicitTrans->setChecked(m_options.ImplicitTransaction);
    cbShowGridBands->setChecked(m_options.ShowGridBands);
    Paint(GrindBandColor1, m_options.GridBandsColor1);
    Paint(GrindBandColor2, m_options.GridBandsColor2);
    cbHighlightObjects->setChecked(m_options.HighlightServerObjects);
    cbPrintLineNumbers->setChecked(m_options.EditorOptions().PrintLineNumbers());
    cbPrintPlainText->setChecked(m_options.EditorOptions().PrintPlainText());
    m_filling = false;
}

void TfrmOptions::WriteControls()
{
    // The editing-finished handlers run first so that a blank provider becomes the default and
    // negative timeouts become positive even when focus never left the edit.
    ProviderEditingFinished();
    TimeoutEditingFinished(seConnTimeout);
    TimeoutEditingFinished(seCmdTimeout);
    m_options.Provider = Provider->text();
    m_options.ConnectionTimeout = std::int16_t(seConnTimeout->value());
    m_options.CommandTimeout = std::int16_t(seCmdTimeout->value());
    m_options.SetAlwaysShowTime(cbAlwaysShowTime->isChecked());
    m_options.SaveConnections = cbSaveConns->isChecked();
    m_options.SQLAssistant = cbSqlAssistant->isChecked();
    m_options.ImplicitTransaction = cbImplicitTrans->isChecked();
    m_options.ShowGridBands = cbShowGridBands->isChecked();
    m_options.GridBandsColor1 = SwatchColor(GrindBandColor1);
    m_options.GridBandsColor2 = SwatchColor(GrindBandColor2);
    m_options.HighlightServerObjects = cbHighlightObjects->isChecked();
    m_options.EditorOptions().SetPrintLineNumbers(cbPrintLineNumbers->isChecked());
    m_options.EditorOptions().SetPrintPlainText(cbPrintPlainText->isChecked());
    // The font colour is kept from the stored options; only the font itself is taken from the
    // preview.
    m_options.Font = FromQFont(PmOptions->DemoMemo->font(), m_options.Font.Color);
    m_options.MemoColor = FromQColor(PmOptions->DemoMemo->palette().color(QPalette::Base));
}

// The snapshots are taken before filling, so a later cancel returns to the state at opening.
// ConnectionSettingsChanged is cleared both before and after filling, so nothing done while
// filling counts as a user change.
void TfrmOptions::PrepareShow()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ConnectionSettingsChanged = false;
    m_options.AssignTo(m_optionsCopy);
    m_keywords.AssignTo(m_keywordsCopy);
    // The copy of the set takes the live set's modified state as its own.
    FillControls();
    // Rebinding refills the category list from the live set.
    KeywordsEditor->SetKeywords(&m_keywords);
    ApplyKeywordsToPreview(true);
    PageControl->setCurrentIndex(0);
    m_previousPage = 0;
    ConnectionSettingsChanged = false;
    QApplication::restoreOverrideCursor();
}

// Returns true only on OK, after the controls have been written back. On cancel, the live objects
// are restored from the snapshots only where they report a modification.
bool TfrmOptions::Execute()
{
    PrepareShow();
    const bool ok = exec() == QDialog::Accepted;
    if (ok)
        AcceptChanges();
    else
        CancelChanges();
    return ok;
}

void TfrmOptions::AcceptChanges()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Pending attribute edits from the colour page are pushed to the preview, without sample
    // names, before the controls are written.
    if (KeywordsEditor->Params()->AttributeModified())
        ApplyKeywordsToPreview(false);
    WriteControls();
    QApplication::restoreOverrideCursor();
    // The notice needs both a changed connection setting and at least one open query or data
    // window.
    if (ConnectionSettingsChanged && ConnectionWindowsOpen && ConnectionWindowsOpen())
        ShowMessageBox(MessageBoxKind::Information,
                       QStringLiteral("You have to restart all query console and table windows before connection settings will take effect."));
}

void TfrmOptions::CancelChanges()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The whole options object is restored only when the editor page reports a change.
    // General-page edits never reached m_options before OK, so they need no restore.
    if (PmOptions->Modified()) {
        m_optionsCopy.AssignTo(m_options);
        // The restored editor options are a new state of the same object: bind the page to it again.
        PmOptions->SetOptions(&m_options.EditorOptions());
        m_options.EditorOptions().Apply();
        FillControls();
    }
    if (m_keywords.IsModified()) {
        m_keywordsCopy.AssignTo(m_keywords);
        // Restoring replaced every category: the editor and its attribute form hold none of the
        // old ones any more and show the restored set.
        KeywordsEditor->SetKeywords(&m_keywords);
        ApplyKeywordsToPreview(false);
    }
    QApplication::restoreOverrideCursor();
}

void TfrmOptions::ProviderEditingFinished()
{
    const QString text = Provider->text().trimmed();
    Provider->setText(text.isEmpty() ? DefaultProvider : text);
}

// Example: -30 becomes 30, while zero and positive values are left as they are.
void TfrmOptions::TimeoutEditingFinished(QSpinBox* box)
{
    if (box->value() < 0)
        box->setValue(-box->value());
}

// Sample object names are passed only when asked for and when server-object highlighting is
// checked; the highlight flag itself is passed in either case. A failure is shown to the user, not
// returned.
void TfrmOptions::ApplyKeywordsToPreview(bool withSampleNames)
{
    SqlEditorKeywords target(*PmOptions->DemoMemo);
    TZanError error;
    const bool highlight = cbHighlightObjects->isChecked();
    if (!KeywordHighlighting::Apply(m_keywords, target, withSampleNames && highlight ? &SampleObjectNames : nullptr,
                                    highlight, error))
        error.Show();
}

void TfrmOptions::PageChanged(int page)
{
    // The page indices follow the order in which the tabs are added: 0 general, 1 editor, 2
    // colour.
    const int colorPage = 2;
    const int editorPage = 1;
    // Leaving the colour page with a modified attribute, or entering the editor page, reapplies
    // highlighting with sample names. Entering the colour page with no selection selects the first
    // category, if there is one.
    if (m_previousPage == colorPage && KeywordsEditor->Params()->AttributeModified())
        ApplyKeywordsToPreview(true);
    if (page == colorPage && !KeywordsEditor->SelectedCategory() && KeywordsEditor->lvCat->count() > 0)
        KeywordsEditor->SelectCategory(0);
    if (page == editorPage)
        ApplyKeywordsToPreview(true);
    m_previousPage = page;
}

void TfrmOptions::ChooseBandColor(QFrame* swatch)
{
    // The swatch's stored value is the starting colour, and cancelling leaves the swatch as it
    // was.
    if (const auto color = PickColor(ToQColor(SwatchColor(swatch))))
        Paint(swatch, FromQColor(*color));
}

void RunOptionsDialog(TfrmMain& main)
{
    // The search covers only the main window's direct children, so the dialog is built once and
    // reused for later calls. ApplyOptions runs only after OK.
    auto* dialog = main.findChild<TfrmOptions*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new TfrmOptions(main.AppOptions(), main.Keywords(), &main);
    if (dialog->Execute())
        main.ApplyOptions();
}

} // namespace tessaly
