#pragma once

#include <memory>
#include <QDialog>
#include <QStringList>

#include "foundation/options/options.h"
#include "keywords/pm_keywords.h"
#include "shell/stick_form.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace tessaly {

class TfrmKeyWords;
class TfrmMain;
class SqlEditorOptionsTarget;
namespace editor {
class SqlEditor;
}

// The provider named by a connection string: the text after the first "Provider", every "="
// skipped, up to the next ";", trimmed ("Provider = MSDASQL ;x" gives "MSDASQL").
QString ProviderFromConnectionString(const QString& connectionString);

// The editor options with a live preview: gutter, line numbers, background picture, font and
// colour. It edits the options bound by SetOptions in place.
class TfrmPmOptions : public TStickForm {
    Q_OBJECT
public:
    explicit TfrmPmOptions(QWidget* owner = nullptr, QWidget* host = nullptr);
    ~TfrmPmOptions() override;

    // Binds the live editor options, clears Modified and loads the controls.
    void SetOptions(TPlusMemoOptions* options);
    TPlusMemoOptions* EditorOptions() const { return m_options; }
    bool Modified() const { return m_modified; }
    editor::SqlEditor* DemoMemo = nullptr;
    MemoOptionsTarget* PreviewTarget() const;

    QCheckBox* cbShowGutter = nullptr;
    QCheckBox* cbLineNumbers = nullptr;
    QRadioButton* rbEmpty = nullptr;
    QRadioButton* rbDefault = nullptr;
    QRadioButton* rbCustom = nullptr;

private:
    void ImageChosen(int index);
    void LoadControls();

    TPlusMemoOptions* m_options = nullptr;
    std::unique_ptr<SqlEditorOptionsTarget> m_target;
    bool m_modified = false;
    bool m_loading = false;
};

// The options dialog: connection and general options, the editor options with a preview, and the
// colours of the keyword categories. It edits the main window's live options and keyword set:
// OK keeps what was edited, Cancel restores the state of the show and binds its embedded editors
// to the restored objects again.
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    TfrmOptions(TOptions& options, TPMKeywords& keywords, QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Takes copies, fills the controls and shows the dialog modally; true after OK.
    bool Execute();
    // What Execute does around the modal loop, apart for tests.
    void PrepareShow();
    void AcceptChanges();
    void CancelChanges();

    // The "&General" controls' leaving rules.
    void ProviderEditingFinished();
    void TimeoutEditingFinished(QSpinBox* box);

    bool ConnectionSettingsChanged = false;
    // Whether a query console or table data window is open (connection settings apply to new
    // ones only); the main window's children unless replaced.
    std::function<bool()> ConnectionWindowsOpen;

    QTabWidget* PageControl = nullptr;
    QLineEdit* Provider = nullptr;
    QSpinBox* seConnTimeout = nullptr;
    QSpinBox* seCmdTimeout = nullptr;
    QToolButton* btnDataLinks = nullptr;
    QToolButton* btnResetProvider = nullptr;
    QCheckBox* cbAlwaysShowTime = nullptr;
    QCheckBox* cbSaveConns = nullptr;
    QCheckBox* cbSqlAssistant = nullptr;
    QCheckBox* cbImplicitTrans = nullptr;
    QCheckBox* cbShowGridBands = nullptr;
    QCheckBox* cbHighlightObjects = nullptr;
    QCheckBox* cbPrintLineNumbers = nullptr;
    QCheckBox* cbPrintPlainText = nullptr;
    QFrame* GrindBandColor1 = nullptr;
    QFrame* GrindBandColor2 = nullptr;
    TfrmPmOptions* PmOptions = nullptr;
    TfrmKeyWords* KeywordsEditor = nullptr;
    const QStringList SampleObjectNames{QStringLiteral("Products"), QStringLiteral("OrdersDetails"),
                                        QStringLiteral("Orders"), QStringLiteral("Customers")};

    TOptions& Options() { return m_options; }
    TPMKeywords& Keywords() { return m_keywords; }

private:
    void FillControls();
    void WriteControls();
    void ApplyKeywordsToPreview(bool withSampleNames);
    void PageChanged(int page);
    void ChooseBandColor(QFrame* swatch);

    TOptions& m_options;
    TPMKeywords& m_keywords;
    TOptions m_optionsCopy;
    TPMKeywords m_keywordsCopy;
    int m_previousPage = 0;
    bool m_filling = false;
};

// Shows the main window's options dialog (made once, kept for the run) and applies the options to
// the open windows after OK.
void RunOptionsDialog(TfrmMain& main);

} // namespace tessaly
