/*
 * Shows one result set in the console's result tabs: a read-only grid over the pager's model, a
 * toolbar and context menu with the paging commands, and Copy and Export. The pager's Changed
 * signal drives everything the window shows. It sizes the columns once, when the first rows are
 * shown, updates which actions are enabled, and sends "shown : rows" as status panel 3. The
 * current cell goes out as panel 4. Actions never call the pager directly: each trigger goes
 * through the guarded pointer, so a destroyed pager leaves the commands doing nothing.
 */
#include "query/query_data_window.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include "export/export_dialog.h"
#include "export/model_grid_source.h"
#include "foundation/message_box.h"

namespace tessaly {

TfrmQueryData::TfrmQueryData(TQueryDataPager* pager, const grid::GridBanding& banding, QWidget* owner, QWidget* hostControl)
    : TStickForm(owner, hostControl), m_pager(pager)
{
    setObjectName(QStringLiteral("frmQueryData"));
    setWindowTitle(QStringLiteral("SQL-DMO Query Data"));
    // The hint holds "tooltip|status tip". The text before the first '|' becomes the tooltip and
    // the text after the last '|' becomes the status tip. For "Stop|Stop data loading" that gives
    // "Stop" and "Stop data loading". A hint without '|' uses the whole text for both.
    auto action = [this](const QString& name, const QString& caption, const QString& hint) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        return a;
    };
    m_actFetchNextPage = action(QStringLiteral("actFetchNextPage"), QStringLiteral("Fetch Next Page"),
                                QStringLiteral("Fetch Next Page|Fetch next data page"));
    m_actFetchAllRecords = action(QStringLiteral("actFetchAllRecords"), QStringLiteral("Fetch All Records"),
                                  QStringLiteral("Fetch All Records|Fetch all records"));
    m_actStopLoading = action(QStringLiteral("actStopLoading"), QStringLiteral("Stop"), QStringLiteral("Stop|Stop data loading"));
    m_actExportData = action(QStringLiteral("actExportData"), QStringLiteral("Export &Data ..."), QStringLiteral("Export Data|Export data"));
    m_actCopyToClipboard = action(QStringLiteral("actCopyToClipboard"), QStringLiteral("Copy"),
                                  QStringLiteral("Copy|Copy selection to clipboard"));

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addAction(m_actFetchNextPage);
    m_toolBar->addAction(m_actFetchAllRecords);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_actStopLoading);

    m_grid = new grid::ReadOnlyGrid(this);
    m_grid->setObjectName(QStringLiteral("DataGrid"));
    // The grid shows the pager's model itself. Rows appear as the pager raises the model's visible
    // count; the grid does not copy them.
    m_grid->setModel(pager->Model());
    grid::ApplyBanding(m_grid, banding);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_grid);

    auto* menu = new QMenu(this);
    menu->addAction(m_actFetchNextPage);
    menu->addAction(m_actFetchAllRecords);
    menu->addSeparator();
    menu->addAction(m_actStopLoading);
    menu->addSeparator();
    menu->addAction(m_actCopyToClipboard);
    menu->addAction(m_actExportData);
    // The enabled states are worked out again right before the menu pops up, so they match the
    // pager's state at that moment and not at the last Changed signal.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
        UpdateActions();
        menu->popup(m_grid->viewport()->mapToGlobal(at));
    });

    // m_pager is a QPointer: it becomes null once the pager is destroyed, and these triggers then
    // do nothing.
    connect(m_actFetchNextPage, &QAction::triggered, this, [this] { if (m_pager) m_pager->FetchNextPage(); });
    connect(m_actFetchAllRecords, &QAction::triggered, this, [this] { if (m_pager) m_pager->FetchAll(); });
    connect(m_actStopLoading, &QAction::triggered, this, [this] { if (m_pager) m_pager->Stop(); });
    // Copy goes straight to the grid and works on the grid's selection, not on the pager.
    connect(m_actCopyToClipboard, &QAction::triggered, m_grid, &grid::ReadOnlyGrid::CopyToClipboard);
    connect(m_actExportData, &QAction::triggered, this, &TfrmQueryData::ExportData);
    connect(pager, &TQueryDataPager::Changed, this, [this] {
        // The columns are sized from the first rows only. Later Changed signals leave widths the
        // user may have changed alone.
        if (!m_autoSized && m_pager && m_pager->ShownRows() > 0) {
            m_autoSized = true; // sized once by the first page, then left to the user
            m_grid->resizeColumnsToContents();
        }
        UpdateActions();
        if (m_pager)
            emit StatusText(3, m_pager->StatusText());
    });
    // Panel 4 counts from 1: the cell in the first column of the third row reads "Col: 1, Row: 3".
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            emit StatusText(4, QStringLiteral("Col: %1, Row: %2").arg(current.column() + 1).arg(current.row() + 1));
    });
    // A pager that already shows rows when the window is built might not send Changed again, so
    // the columns are sized here.
    if (pager->ShownRows() > 0) {
        m_autoSized = true;
        m_grid->resizeColumnsToContents();
    }
    UpdateActions();
}

void TfrmQueryData::ExportData()
{
    // the rows the grid shows, as it shows them
    const TModelGridSource grid(m_grid->model());
    ShowExportDialog(&grid);
}

void TfrmQueryData::UpdateActions()
{
    // Without a pager the four paging and copy commands are disabled. Export is not among them and
    // keeps its state.
    if (!m_pager) {
        for (QAction* a : {m_actFetchNextPage, m_actFetchAllRecords, m_actStopLoading, m_actCopyToClipboard})
            a->setEnabled(false);
        return;
    }
    m_actFetchNextPage->setEnabled(m_pager->CanFetchNextPage());
    m_actFetchAllRecords->setEnabled(m_pager->CanFetchAll());
    m_actStopLoading->setEnabled(m_pager->CanStop());
    m_actCopyToClipboard->setEnabled(m_pager->CanCopy());
    // The toolbar is hidden when neither another page nor Stop is possible, for example when the
    // set is complete and every row is shown.
    m_toolBar->setVisible(m_actFetchNextPage->isEnabled() || m_actStopLoading->isEnabled());
}

} // namespace tessaly
