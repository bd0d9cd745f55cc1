#pragma once

#include <QObject>

#include "platform/ado/row_cache_model.h"
#include "query/result_set_data.h"

namespace tessaly {

// What a result window shows of its result set: pages of 100 rows, or every row with a way to stop,
// over the rows that have arrived so far. The set may still be arriving; a page that is not full
// yet fills as rows come (RowsArrived), and "Fetch All" follows the set until its end or Stop.
class TQueryDataPager : public QObject {
    Q_OBJECT
public:
    static constexpr int PageSize = 100;

    explicit TQueryDataPager(TResultSetHandle data, QObject* parent = nullptr);

    ado::RowCacheModel* Model() { return &m_model; }
    const TResultSetHandle& Data() const { return m_data; }

    void LoadFirstPage();
    void FetchNextPage();
    void FetchAll();
    void Stop();
    // The row cache grew or its set ended.
    void RowsArrived();

    // Rows shown, rows arrived, whether the set is complete.
    int ShownRows() const { return int(m_model.VisibleRows()); }
    int Rows() const { return int(m_data->Rows->count()); }
    bool Complete() const { return m_data->Rows->isComplete(); }
    // Waiting for rows toward the page or the end.
    bool Loading() const;

    bool CanFetchNextPage() const;
    bool CanFetchAll() const { return CanFetchNextPage(); }
    bool CanStop() const { return Loading(); }
    bool CanCopy() const { return !Loading(); }

    // "shown : rows", as the status bar shows it.
    QString StatusText() const;

signals:
    void Changed();

private:
    void Follow();

    TResultSetHandle m_data;
    ado::RowCacheModel m_model;
    qsizetype m_target = 0;
};

} // namespace tessaly
