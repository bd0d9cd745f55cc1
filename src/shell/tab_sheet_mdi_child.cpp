/*
 * Implements a main window shown as a child of a tabbed MDI frame, with its own status bar holding
 * an icon panel and a state panel. The title, the modified flag and the processing state feed
 * RecomputeCaptions and UpdateStatePanel. These push the captions, with "*" added when modified,
 * to the window, its MDI sub-window and the frame's tab. Closing runs CloseQuery, which asks
 * through AskQuestion whether to save changes. The frame learns of the child through AddChild on
 * creation and through ChildDestroyed on destruction.
 */
#include "shell/tab_sheet_mdi_child.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>

#include "shell/kind_icons.h"
#include "shell/shell_support.h"
#include "shell/tab_sheet_mdi_parent.h"

namespace tessaly {

namespace {
// The state icons of the status bar: the window's own icon (0), modified (1), processing (2), and
// object kinds for the rest.
QIcon StateIcon(int index)
{
    // Index 6, and any index not listed, shows the Server kind icon.
    switch (index) {
    case 1: return CommandIcon(QStringLiteral("modified"));
    case 2: return CommandIcon(QStringLiteral("processing"));
    case 3: return KindIcon(ObjectKind::Table);
    case 4: return KindIcon(ObjectKind::View);
    case 5: return KindIcon(ObjectKind::UserDefinedFunction);
    case 7: return KindIcon(ObjectKind::Trigger);
    default: return KindIcon(ObjectKind::Server);
    }
}
} // namespace

TTabSheetMDIChild::TTabSheetMDIChild(TTabSheetMDIParent* frame, const QString& caption)
    : QMainWindow(nullptr)
    , m_frame(frame)
{
    m_iconPanel = new QLabel(this);
    m_iconPanel->setFixedWidth(25);
    m_statePanel = new QLabel(this);
    m_statePanel->setMinimumWidth(50);
    statusBar()->addWidget(m_iconPanel);
    statusBar()->addWidget(m_statePanel, 1);
    if (m_frame)
        m_frame->statusBar()->clearMessage();

    // The number is the frame's tab count plus one at creation.
    const int number = m_frame ? m_frame->ChildCount() + 1 : 1;
    // An empty caption becomes "Window". With two tabs already open, the caption "Query" gives
    // "Query 3".
    m_title = (caption.isEmpty() ? QStringLiteral("Window") : caption) + QLatin1Char(' ') + QString::number(number);
    m_windowCaption = m_title;
    m_tabCaption = m_title;
    setWindowTitle(m_title);
    SetIconIndex(0);
    UpdateStatePanel();
    // Without a frame the child gets no sub-window and stays a window of its own.
    if (m_frame)
        m_subWindow = m_frame->AddChild(this, m_title);
}

TTabSheetMDIChild::~TTabSheetMDIChild()
{
    if (m_recentFilesMenu)
        m_recentFilesMenu->clear();
    if (m_frame)
        m_frame->ChildDestroyed(this);
    if (m_subWindow && m_subWindow->widget() == this) {
        // Deleted directly rather than through its sub-window: take the empty frame with it.
        m_subWindow->setWidget(nullptr);
        m_subWindow->deleteLater();
    }
}

// Has nothing to save, so it clears the error record and reports success. CloseQuery calls it on a
// Yes answer.
bool TTabSheetMDIChild::SaveChanges()
{
    Error().Clear();
    return true;
}

void TTabSheetMDIChild::SetModified(bool value)
{
    m_modified = value;
    RecomputeCaptions();
}

void TTabSheetMDIChild::SetTitle(const QString& text)
{
    // Surrounding spaces are dropped, and the captions are recomputed even when the title is
    // unchanged.
    const QString trimmed = text.trimmed();
    if (trimmed != m_title)
        m_title = trimmed;
    RecomputeCaptions();
}

void TTabSheetMDIChild::RecomputeCaptions()
{
    // The window and tab captions come from GetWindowCaption and GetTabCaption. The "*" mark is
    // added only to what is shown, never to the stored captions.
    m_windowCaption = GetWindowCaption();
    m_tabCaption = GetTabCaption();
    const QString mark = m_modified ? QStringLiteral("*") : QString();
    setWindowTitle(m_windowCaption + mark);
    if (m_subWindow)
        m_subWindow->setWindowTitle(m_windowCaption + mark);
    if (m_frame)
        m_frame->SetTabCaption(this, m_tabCaption + mark);
    UpdateStatePanel();
}

QStatusBar* TTabSheetMDIChild::ChildStatusBar() const
{
    return const_cast<TTabSheetMDIChild*>(this)->statusBar();
}

void TTabSheetMDIChild::SetStatusText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(trimmed);
}

void TTabSheetMDIChild::SetProcessing(bool on)
{
    m_processing = on;
    // Turning on without text shows "Processing ...". Turning off drops the text, so a later run
    // shows the default again unless new text is set first.
    if (on && m_processingText.isEmpty())
        m_processingText = QStringLiteral("Processing ...");
    if (!on)
        m_processingText.clear();
    UpdateStatePanel();
    // The text must be seen while the work it announces blocks the window.
    m_statePanel->repaint();
}

void TTabSheetMDIChild::SetProcessingText(const QString& text)
{
    // Blank text turns processing off; any other text turns it on and shows that text.
    m_processingText = text.trimmed();
    SetProcessing(!m_processingText.isEmpty());
}

void TTabSheetMDIChild::SetIconIndex(int index)
{
    m_iconIndex = index;
    // The panel shows the state icon at 16 by 16 pixels.
    m_iconPanel->setPixmap(StateIcon(index).pixmap(16, 16));
}

void TTabSheetMDIChild::SetTabImage(int index)
{
    const QIcon icon = ImageListIcon(index);
    setWindowIcon(icon);
    if (m_frame)
        m_frame->SetTabIcon(this, icon);
}

void TTabSheetMDIChild::UpdateStatePanel()
{
    // Processing wins over modified. The processing text is escaped because the label renders the
    // img tag as rich text.
    if (m_processing) {
        m_statePanel->setText(QStringLiteral("<img src=':/shell/icons/processing.svg' width=16 height=16> ")
                              + m_processingText.toHtmlEscaped());
    } else if (m_modified) {
        m_statePanel->setText(QStringLiteral("<img src=':/shell/icons/modified.svg' width=16 height=16> Modified ..."));
    } else {
        m_statePanel->clear();
    }
}

void TTabSheetMDIChild::SetRecentFiles(const QStringList* list)
{
    m_recentFiles = list;
    RebuildRecentFilesMenu();
}

void TTabSheetMDIChild::RebuildRecentFilesMenu()
{
    if (!m_recentFilesMenu)
        return;
    // Every rebuild starts from an empty menu, so a new list replaces the old one.
    m_recentFilesMenu->clear();
    if (m_recentFiles) {
        for (int i = 0; i < m_recentFiles->size(); ++i) {
            const QString& name = m_recentFiles->at(i);
            QAction* item = m_recentFilesMenu->addAction(name);
            item->setStatusTip(QStringLiteral("Open this file"));
            // Each action keeps its list index, and its trigger calls OpenRecentFile with that
            // same index.
            item->setData(i);
            const int image = GetFileImageIndex(name);
            if (image >= 0)
                item->setIcon(ImageListIcon(image));
            connect(item, &QAction::triggered, this, [this, i] { OpenRecentFile(i); });
        }
    }
    // An empty or missing list leaves the menu disabled.
    m_recentFilesMenu->setEnabled(!m_recentFilesMenu->isEmpty());
}

bool TTabSheetMDIChild::CloseQuery()
{
    // m_canClose starts true, so an unmodified window closes without being asked.
    m_canClose = true;
    if (!IsModified())
        return true;
    // The frame brings this child forward before the question is asked.
    if (m_frame)
        m_frame->ActivateChild(this);
    m_lastSaveAnswer = AskQuestion(GetSaveQuestion(),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    switch (m_lastSaveAnswer) {
    case QMessageBox::Yes:
        if (!SaveChanges()) {
            m_canClose = false;
            Error().Show();
        }
        break;
    case QMessageBox::No:
        // No discards the changes: the modified flag is cleared without saving, so later checks
        // see no changes.
        m_modified = false;
        break;
    // Cancel, or any other answer, keeps the window open.
    default:
        m_canClose = false;
        break;
    }
    return m_canClose;
}

void TTabSheetMDIChild::closeEvent(QCloseEvent* event)
{
    // With m_queried set, the question counts as already answered. The flag is then reset, so the
    // next close event asks again.
    const bool allowed = m_queried ? true : CloseQuery();
    m_queried = false;
    if (allowed)
        event->accept();
    else
        event->ignore();
}

void TTabSheetMDIChild::changeEvent(QEvent* event)
{
    // Becoming the active window clears any leftover status message.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SetStatusText(QString());
    QMainWindow::changeEvent(event);
}

} // namespace tessaly
