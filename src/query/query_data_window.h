#pragma once

#include <QPointer>

#include "platform/grid/banding.h"
#include "platform/grid/read_only_grid.h"
#include "query/query_data_pager.h"
#include "shell/stick_form.h"

class QAction;
class QToolBar;

namespace tessaly {

// The window of one result set in the console's result tabs: the read-only grid over the set's
// pages, "Fetch Next Page", "Fetch All Records" and "Stop", Copy and Export.
class TfrmQueryData : public TStickForm {
    Q_OBJECT
public:
    TfrmQueryData(TQueryDataPager* pager, const grid::GridBanding& banding, QWidget* owner = nullptr,
                  QWidget* hostControl = nullptr);

    TQueryDataPager* Pager() const { return m_pager; }
    grid::ReadOnlyGrid* DataGrid() const { return m_grid; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QAction* actFetchNextPage() const { return m_actFetchNextPage; }
    QAction* actFetchAllRecords() const { return m_actFetchAllRecords; }
    QAction* actStopLoading() const { return m_actStopLoading; }

    void UpdateActions();
    // The export dialog on the rows the grid shows.
    void ExportData();

signals:
    // "shown : rows" after every change, and "Col: %d, Row: %d" when a cell is selected.
    void StatusText(int panel, const QString& text);

private:
    QPointer<TQueryDataPager> m_pager;
    grid::ReadOnlyGrid* m_grid = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_actFetchNextPage = nullptr;
    QAction* m_actFetchAllRecords = nullptr;
    QAction* m_actStopLoading = nullptr;
    QAction* m_actExportData = nullptr;
    QAction* m_actCopyToClipboard = nullptr;
    bool m_autoSized = false;
};

} // namespace tessaly
