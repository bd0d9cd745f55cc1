/*
 * Keeps a target row count over a result set whose rows may still be arriving, and shows the
 * lesser of that target and the rows already cached. Each request sets the target and calls
 * Follow, and RowsArrived calls Follow again, so a page that is not full yet fills in as rows
 * come.
 */
#include "query/query_data_pager.h"

#include <limits>

namespace tessaly {

TQueryDataPager::TQueryDataPager(TResultSetHandle data, QObject* parent)
    : QObject(parent), m_data(std::move(data))
{
    m_model.SetRows(m_data->Rows, m_data->Fields);
    m_model.SetVisibleRows(0);
}

void TQueryDataPager::LoadFirstPage()
{
    m_target = PageSize;
    Follow();
}

void TQueryDataPager::FetchNextPage()
{
    if (!CanFetchNextPage())
        return;
    // The next page counts from what is shown: with 100 rows shown, the target becomes 200.
    m_target = m_model.VisibleRows() + PageSize;
    Follow();
}

void TQueryDataPager::FetchAll()
{
    if (!CanFetchAll())
        return;
    // The largest size as the target: Follow shows every cached row until the set ends or Stop
    // lowers the target.
    m_target = std::numeric_limits<qsizetype>::max();
    Follow();
}

void TQueryDataPager::Stop()
{
    // Setting the target to the rows shown makes Loading false, so rows that arrive later are not
    // shown.
    m_target = m_model.VisibleRows();
    emit Changed();
}

void TQueryDataPager::RowsArrived()
{
    Follow();
}

void TQueryDataPager::Follow()
{
    const qsizetype available = m_data->Rows->count();
    const qsizetype shown = std::min(available, m_target);
    // The visible count only grows. A target below it, as after Stop, hides nothing.
    if (shown > m_model.VisibleRows())
        m_model.SetVisibleRows(shown);
    emit Changed();
}

bool TQueryDataPager::Loading() const
{
    return m_model.VisibleRows() < m_target && !Complete();
}

bool TQueryDataPager::CanFetchNextPage() const
{
    return !Loading() && (m_model.VisibleRows() < m_data->Rows->count() || !Complete());
}

QString TQueryDataPager::StatusText() const
{
    return QStringLiteral("%1 : %2").arg(m_model.VisibleRows()).arg(m_data->Rows->count());
}

} // namespace tessaly
