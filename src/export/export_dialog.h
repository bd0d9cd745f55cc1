#pragma once

#include <functional>
#include <memory>
#include <QPointer>

#include "export/object_exporter.h"
#include "shell/manager_window.h"
#include "shell/progress_form.h"
#include "shell/zan_dialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace tessaly {

namespace ado {
class Recordset;
}
class TStringGridSource;

// The export dialog: a recordset or a string grid written as delimited text (to a file or, tab
// delimited, to the clipboard), HTML or XML, with a progress window that can cancel. One instance
// serves the whole program.
class TfrmExportData : public TfrmZanDialog {
    Q_OBJECT
public:
    explicit TfrmExportData(QWidget* parent = nullptr);
    ~TfrmExportData() override;

    // The dialog of the program, created on first use.
    static TfrmExportData* Instance();

    void SetExportSource(ado::Recordset* dataset);
    void SetExportSource(const TStringGridSource* grid);
    bool HasSource() const { return m_dataset || m_grid; }

    bool CanApply() const override;
    // OK always exports: there is no change to keep, only work to do.
    bool IsModified() const override { return true; }
    bool Apply() override;
    // A file name is valid with a name part in an existing folder that the text names.
    static bool IsValidFileName(const QString& text);
    // A recordset name is valid when it is a valid XML element name.
    static bool IsValidRecordsetName(const QString& text);

    // Asks for the output file, starting in `folder` with `filter` chosen; tests replace it.
    std::function<QString(const QString& folder, const QString& filters, int filterIndex)> ChooseFile;

    QRadioButton* rbTab() const { return m_rbTab; }
    QRadioButton* rbComma() const { return m_rbComma; }
    QRadioButton* rbOther() const { return m_rbOther; }
    QRadioButton* rbHtml() const { return m_rbHtml; }
    QRadioButton* rbXml() const { return m_rbXml; }
    QRadioButton* rbClipboard() const { return m_rbClipboard; }
    QRadioButton* rbFile() const { return m_rbFile; }
    QLineEdit* DelimChar() const { return m_delimChar; }
    QLineEdit* RecordsetName() const { return m_recordsetName; }
    QLineEdit* FileName() const { return m_fileName; }
    QToolButton* btnSelectFile() const { return m_btnSelectFile; }
    TfrmProgress* Progress() const { return m_progress; }
    // The exporter of the run in progress, else none.
    TObjectExporter* RunningExporter() const { return m_exporter.get(); }

signals:
    // Each record written, after the progress window moved (tests and screenshots wait on it).
    void RecordExported(int count);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void UpdateControls();
    void SelectFile();
    void CancelExport();
    std::unique_ptr<TObjectExporter> NewExporter() const;
    TExportFormat ChosenFormat() const;

    ado::Recordset* m_dataset = nullptr;
    const TStringGridSource* m_grid = nullptr;
    std::unique_ptr<TObjectExporter> m_exporter;
    QPointer<TfrmProgress> m_progress;
    QRadioButton* m_rbTab = nullptr;
    QRadioButton* m_rbComma = nullptr;
    QRadioButton* m_rbOther = nullptr;
    QRadioButton* m_rbHtml = nullptr;
    QRadioButton* m_rbXml = nullptr;
    QRadioButton* m_rbClipboard = nullptr;
    QRadioButton* m_rbFile = nullptr;
    QLineEdit* m_delimChar = nullptr;
    QLabel* m_lblRecordset = nullptr;
    QLineEdit* m_recordsetName = nullptr;
    QLineEdit* m_fileName = nullptr;
    QToolButton* m_btnSelectFile = nullptr;
};

// Shows the export dialog for a window's recordset or result grid.
void ShowExportDialog(ado::Recordset* dataset);
void ShowExportDialog(const TStringGridSource* grid);

} // namespace tessaly
