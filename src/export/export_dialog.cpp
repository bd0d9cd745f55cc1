/*
 * Builds the export dialog and runs an export from it. The radio buttons and edits choose the
 * format, delimiter, recordset name and target, and UpdateControls keeps the controls consistent
 * with each other. Apply then builds the matching exporter, connects it to a progress bar, a
 * clipboard collector and an event pump that live on its stack, and calls Export. One dialog is
 * kept in g_instance: ShowExportDialog sets its source before exec, and done clears the source
 * again. CancelExport reaches the exporter through m_exporter, which holds one only while Apply is
 * running.
 */
#include "export/export_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "export/dataset_exporter.h"
#include "export/export_text.h"
#include "export/string_grid_exporter.h"
#include "foundation/message_box.h"
#include "shell/main_window.h"
#include "shell/progress_form.h"

namespace tessaly {

namespace {

// The progress window's bar: its maximum is the record count, and it moves in small steps only,
// so that a long export does not spend its time repainting.
class BarProgress : public TExportProgress {
public:
    // The stepped callback receives the running count after every record.
    BarProgress(QProgressBar* bar, std::function<void(int)> stepped) : m_bar(bar), m_stepped(std::move(stepped)) {}
    void SetMaximum(int records) override
    {
        m_count = 0;
        m_shown = 0;
        // The bar is repainted at most about 400 times. For example, 10000 records give a stride
        // of 25, while fewer than 800 records give a stride of 1.
        m_stride = std::max(1, records / 400);
        // A count of zero still gives a range of 0 to 1, since a 0 to 0 range makes a QProgressBar
        // show its busy indicator.
        m_bar->setRange(0, std::max(records, 1));
        m_bar->setValue(0);
    }
    void Step() override
    {
        ++m_count;
        // The bar moves once a full stride has passed since the last value shown, and also on the
        // record equal to the maximum, so the bar ends full. With a stride of 25 and 60 records it
        // shows 25, 50 and then 60.
        if (m_count - m_shown >= m_stride || m_count == m_bar->maximum()) {
            m_shown = m_count;
            m_bar->setValue(m_count);
        }
        // The callback runs on every record, not only when the bar moves; the dialog turns it into
        // RecordExported.
        m_stepped(m_count);
    }

private:
    QProgressBar* m_bar;
    std::function<void(int)> m_stepped;
    int m_count = 0;
    int m_shown = 0;
    int m_stride = 1;
};

// The lines of a clipboard export, put on the clipboard as plain text at the end.
class ClipboardLines : public TExportClipboard {
public:
    void Clear() override { m_lines.clear(); }
    void AppendLine(const QString& line) override { m_lines << line; }
    // The lines are joined with CRLF, with none after the last line, and replace whatever text the
    // clipboard held.
    void CopyAll() override { QGuiApplication::clipboard()->setText(m_lines.join(QStringLiteral("\r\n"))); }

private:
    QStringList m_lines;
};

// Lets the window's events run now and then (a repaint, the Cancel button).
class EventPump : public TMessagePump {
public:
    EventPump() { m_since.start(); }
    void ProcessMessages() override
    {
        // Events are processed at most once every 25 ms; calls in between return at once, so
        // calling this on every record costs little.
        if (m_since.elapsed() < 25)
            return;
        // This is where a click on Cancel, or a close of the progress window, reaches CancelExport
        // during an export.
        QCoreApplication::processEvents();
        m_since.restart();
    }

private:
    QElapsedTimer m_since;
};

// QPointer becomes null when the dialog is deleted, so Instance then builds a new one.
QPointer<TfrmExportData> g_instance;

} // namespace

TfrmExportData::TfrmExportData(QWidget* parent) : TfrmZanDialog(parent)
{
    setObjectName(QStringLiteral("frmExportData"));
    setWindowTitle(QStringLiteral("Export Data"));

    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    auto* formatLayout = new QGridLayout(format);
    m_rbTab = new QRadioButton(QStringLiteral("&TAB delimited"), format);
    m_rbComma = new QRadioButton(QStringLiteral("&Comma separated"), format);
    m_rbOther = new QRadioButton(QStringLiteral("&Other delimited character"), format);
    m_delimChar = new QLineEdit(format);
    m_delimChar->setObjectName(QStringLiteral("DelimChar"));
    // The trimmed text is used whole as the delimiter, so it may be up to five characters long,
    // not just one.
    m_delimChar->setMaxLength(5);
    m_rbHtml = new QRadioButton(QStringLiteral("&HTML"), format);
    m_rbXml = new QRadioButton(QStringLiteral("&XML"), format);
    m_lblRecordset = new QLabel(QStringLiteral("&Recordset Name :"), format);
    m_recordsetName = new QLineEdit(format);
    m_recordsetName->setObjectName(QStringLiteral("RecordsetName"));
    m_recordsetName->setMaxLength(50);
    m_lblRecordset->setBuddy(m_recordsetName);
    formatLayout->addWidget(m_rbTab, 0, 0);
    formatLayout->addWidget(m_rbComma, 1, 0);
    formatLayout->addWidget(m_rbOther, 2, 0);
    formatLayout->addWidget(m_delimChar, 2, 1);
    formatLayout->addWidget(m_rbHtml, 3, 0);
    formatLayout->addWidget(m_rbXml, 4, 0);
    auto* recordset = new QHBoxLayout;
    recordset->addWidget(m_lblRecordset);
    recordset->addWidget(m_recordsetName);
    formatLayout->addLayout(recordset, 4, 1);

    auto* target = new QGroupBox(QStringLiteral("Export To"), this);
    auto* targetLayout = new QGridLayout(target);
    m_rbClipboard = new QRadioButton(QStringLiteral("C&lipboard"), target);
    m_rbFile = new QRadioButton(QStringLiteral("&File"), target);
    m_fileName = new QLineEdit(target);
    m_fileName->setObjectName(QStringLiteral("FileName"));
    m_fileName->setMinimumWidth(320);
    m_btnSelectFile = new QToolButton(target);
    m_btnSelectFile->setText(QStringLiteral("..."));
    m_btnSelectFile->setToolTip(QStringLiteral("Select File"));
    m_btnSelectFile->setStatusTip(QStringLiteral("Select output file"));
    targetLayout->addWidget(m_rbClipboard, 0, 0);
    targetLayout->addWidget(m_rbFile, 1, 0);
    targetLayout->addWidget(m_fileName, 1, 1);
    targetLayout->addWidget(m_btnSelectFile, 1, 2);

    Body()->addWidget(format);
    Body()->addWidget(target);

    // One handler serves every radio button. It acts only for the button that was just turned on,
    // so each switch of a group is handled once.
    for (QRadioButton* rb : {m_rbTab, m_rbComma, m_rbOther, m_rbHtml, m_rbXml, m_rbClipboard, m_rbFile})
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (!on)
                return;
            // Choosing the clipboard checks Tab, because only delimited text can go to the
            // clipboard. That fires this same handler for Tab before this call goes on.
            if (rb == m_rbClipboard)
                m_rbTab->setChecked(true);
            UpdateControls();
            // Focus moves to the recordset name only when a format button selects XML, not when
            // the target changes.
            if (rb != m_rbClipboard && rb != m_rbFile && m_rbXml->isChecked() && m_recordsetName->isEnabled())
                m_recordsetName->setFocus();
        });
    for (QLineEdit* edit : {m_delimChar, m_recordsetName, m_fileName}) {
        connect(edit, &QLineEdit::textChanged, this, &TfrmExportData::UpdateControls);
        // Leading and trailing blanks are trimmed when editing ends; setting the text fires
        // textChanged and so runs UpdateControls again.
        connect(edit, &QLineEdit::editingFinished, this, [edit] {
            if (edit->text() != edit->text().trimmed())
                edit->setText(edit->text().trimmed());
        });
    }
    connect(m_btnSelectFile, &QToolButton::clicked, this, &TfrmExportData::SelectFile);
    // filterIndex counts from 1 and picks entry filterIndex - 1 of the ";;"-separated list as the
    // initially selected filter; an index out of range selects an empty filter.
    ChooseFile = [this](const QString& folder, const QString& filters, int filterIndex) {
        const QStringList entries = filters.split(QStringLiteral(";;"));
        QString selected = entries.value(filterIndex - 1);
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export To File"), folder, filters, &selected);
    };
}

TfrmExportData::~TfrmExportData() = default;

TfrmExportData* TfrmExportData::Instance()
{
    // Created on first use with the main window as its parent.
    if (!g_instance)
        g_instance = new TfrmExportData(TfrmMain::Instance());
    return g_instance;
}

void TfrmExportData::SetExportSource(ado::Recordset* dataset)
{
    // Setting one source clears the other, so HasSource and NewExporter see only one source.
    m_grid = nullptr;
    m_dataset = dataset;
    UpdateControls();
}

void TfrmExportData::SetExportSource(const TStringGridSource* grid)
{
    m_dataset = nullptr;
    m_grid = grid;
    UpdateControls();
}

void TfrmExportData::showEvent(QShowEvent* event)
{
    TfrmZanDialog::showEvent(event);
    // Each time the dialog is shown, it resets to TAB delimited, clipboard and blank edits;
    // earlier choices are not kept.
    m_rbTab->setChecked(true);
    m_rbClipboard->setChecked(true);
    m_delimChar->clear();
    m_recordsetName->clear();
    m_fileName->clear();
    UpdateControls();
    m_rbTab->setFocus();
}

void TfrmExportData::done(int result)
{
    // The source pointers are dropped once the dialog closes, so the reused dialog keeps no
    // pointer to a recordset or grid that may be freed later.
    TfrmZanDialog::done(result);
    m_dataset = nullptr;
    m_grid = nullptr;
}

bool TfrmExportData::IsValidFileName(const QString& text)
{
    // Separators are normalised first, so "C:\out\a.csv" becomes "C:/out/a.csv" and "C:/out" must
    // be an existing folder. "a.csv" (no slash) and "/data/" (nothing after the slash) fail, and
    // "/a.csv" checks "/".
    const QString name = QDir::fromNativeSeparators(text.trimmed());
    const qsizetype slash = name.lastIndexOf(u'/');
    if (name.isEmpty() || slash < 0 || slash == name.size() - 1)
        return false;
    const QString folder = slash == 0 ? QStringLiteral("/") : name.left(slash);
    return QFileInfo(folder).isDir();
}

bool TfrmExportData::IsValidRecordsetName(const QString& text)
{
    return IsXmlElementName(text.trimmed());
}

bool TfrmExportData::CanApply() const
{
    if (!HasSource())
        return false;
    // A clipboard export needs no file name and no other check, because the clipboard choice
    // forces TAB delimited.
    if (m_rbClipboard->isChecked())
        return true;
    if (!IsValidFileName(m_fileName->text()))
        return false;
    // With a valid file name, Other still needs a non-blank delimiter and XML needs a valid
    // recordset name; Tab, Comma and HTML need nothing more.
    if (m_rbOther->isChecked())
        return !m_delimChar->text().trimmed().isEmpty();
    if (m_rbXml->isChecked())
        return IsValidRecordsetName(m_recordsetName->text());
    return true;
}

void TfrmExportData::UpdateControls()
{
    const bool toFile = m_rbFile->isChecked();
    // The HTML and XML buttons, the file name and the browse button are enabled only when File is
    // the target.
    for (QWidget* w : {static_cast<QWidget*>(m_rbHtml), static_cast<QWidget*>(m_rbXml), static_cast<QWidget*>(m_fileName),
                       static_cast<QWidget*>(m_btnSelectFile)})
        w->setEnabled(toFile);
    // Hidden edits keep their text and are checked again if their option is chosen later.
    m_delimChar->setVisible(m_rbOther->isChecked());
    m_lblRecordset->setVisible(m_rbXml->isChecked());
    m_recordsetName->setVisible(m_rbXml->isChecked());
    UpdateOkButton();
}

void TfrmExportData::SelectFile()
{
    TfrmMain* main = TfrmMain::Instance();
    const QString folder = main ? main->AppOptions().WorkingDir : QString();
    // The filter index counts from 1 in the order of the filter string: Comma gives CSV (1), HTML
    // gives 3, XML gives 4, and Tab or Other give Text (2).
    const int index = m_rbComma->isChecked() ? 1 : m_rbHtml->isChecked() ? 3 : m_rbXml->isChecked() ? 4 : 2;
    const QString chosen = ChooseFile(
        folder, QStringLiteral("CSV Files (*.csv);;Text Files (*.txt);;HTML Files (*.html);;XML Files (*.xml)"), index);
    // A cancelled file dialog leaves both the file name and the working folder unchanged.
    if (chosen.isEmpty())
        return;
    m_fileName->setText(chosen);
    if (main)
        main->AppOptions().WorkingDir = QFileInfo(chosen).absolutePath();
}

TExportFormat TfrmExportData::ChosenFormat() const
{
    // A checked HTML or XML button counts only when File is the target; otherwise the export is
    // delimited.
    if (m_rbFile->isChecked() && m_rbHtml->isChecked())
        return TExportFormat::Html;
    if (m_rbFile->isChecked() && m_rbXml->isChecked())
        return TExportFormat::Xml;
    return TExportFormat::Delimited;
}

std::unique_ptr<TObjectExporter> TfrmExportData::NewExporter() const
{
    switch (ChosenFormat()) {
    case TExportFormat::Html:
        // A recordset source gets the data-set class of the format, otherwise the string-grid
        // class.
        if (m_dataset)
            return std::make_unique<THtmlDataSet>();
        return std::make_unique<THtmlStringGrid>();
    case TExportFormat::Xml:
        if (m_dataset)
            return std::make_unique<TXmlDataSet>();
        return std::make_unique<TXmlStringGrid>();
    case TExportFormat::Delimited: break;
    }
    if (m_dataset)
        return std::make_unique<TDataSetExporter>();
    return std::make_unique<TStringGridExporter>();
}

void TfrmExportData::CancelExport()
{
    // the progress window may outlive the run: a late Cancel finds no exporter
    if (m_exporter)
        m_exporter->Cancelled = true;
}

bool TfrmExportData::Apply()
{
    Error().Clear();
    // When CanApply fails, nothing starts: the cursor is unchanged and no progress window is
    // shown.
    if (!CanApply())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool toClipboard = m_rbClipboard->isChecked();
    // The progress window is created once and reused; both its Cancel signal and its closing
    // (rejected) request a cancel.
    if (!m_progress) {
        m_progress = new TfrmProgress(this);
        connect(m_progress, &TfrmProgress::CancelRequested, this, &TfrmExportData::CancelExport);
        connect(m_progress, &QDialog::rejected, this, &TfrmExportData::CancelExport);
    }
    m_progress->setWindowTitle(QStringLiteral("Exporting ..."));
    m_progress->SetLabel(toClipboard ? QStringLiteral("Copy To Clipboard") : m_fileName->text().trimmed());
    m_progress->SetCancelVisible(true);
    m_progress->ProgressBar()->setValue(0);
    m_progress->show();

    m_exporter = NewExporter();
    // The delimiter is a comma, the trimmed Other text, or otherwise a tab; a clipboard export
    // always gets a tab, because choosing the clipboard checks Tab.
    if (ChosenFormat() == TExportFormat::Delimited)
        m_exporter->Delimiter = m_rbComma->isChecked() ? QStringLiteral(",")
            : m_rbOther->isChecked()                   ? m_delimChar->text().trimmed()
                                                       : QStringLiteral("\t");
    if (ChosenFormat() == TExportFormat::Xml)
        m_exporter->RecordsetName = m_recordsetName->text().trimmed();
    // The static_cast follows NewExporter: a recordset source always yields TDataSetExporter or a
    // subclass of it, and a grid source yields the grid exporters.
    if (m_dataset)
        static_cast<TDataSetExporter&>(*m_exporter).SetSource(m_dataset);
    else
        static_cast<TStringGridExporter&>(*m_exporter).SetSource(m_grid);
    // The three helpers live only for this call, and the exporter points to them; the exporter is
    // destroyed below, before they go out of scope.
    BarProgress progress(m_progress->ProgressBar(), [this](int count) { emit RecordExported(count); });
    ClipboardLines clipboard;
    EventPump pump;
    m_exporter->ProgressBar = &progress;
    m_exporter->RichEdit = &clipboard;
    m_exporter->Pump = &pump;
    m_exporter->ToClipboard = toClipboard;
    if (toClipboard)
        QGuiApplication::clipboard()->clear();
    else
        m_exporter->SetFileName(m_fileName->text());

    // Export runs synchronously; only the EventPump lets the progress window and Cancel respond
    // while it runs.
    const bool ok = m_exporter->Export();
    SetModified(false);
    m_progress->hide();
    // Pending events run once after the progress window is hidden, before the result is read and
    // the message is shown.
    QCoreApplication::processEvents();
    // Count is read before reset, because the exporter is destroyed two lines below.
    const int count = m_exporter->Count;
    if (!ok)
        Error().SetError(m_exporter->ErrorCode(), m_exporter->ErrorMessage());
    // After reset, RunningExporter returns null and a late Cancel finds nothing to cancel.
    m_exporter.reset();
    QApplication::restoreOverrideCursor();
    if (ok)
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("%1 record(s) have been exported.").arg(count));
    return ok;
}

void ShowExportDialog(ado::Recordset* dataset)
{
    TfrmExportData* dialog = TfrmExportData::Instance();
    // The source is set before the modal exec, and done clears it when the dialog closes.
    dialog->SetExportSource(dataset);
    dialog->exec();
}

void ShowExportDialog(const TStringGridSource* grid)
{
    TfrmExportData* dialog = TfrmExportData::Instance();
    dialog->SetExportSource(grid);
    dialog->exec();
}

} // namespace tessaly
