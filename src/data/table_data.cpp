/*
 * Holds one table's query, its filter clauses and its sort fields, builds the SELECT text from
 * them and runs opening, refreshing and counting on a worker thread. BuildSQL must run before a
 * job that opens the query. StartJob waits for any earlier thread; TDataQueryThread then works
 * directly on this object's query, connection, identity set and error and reports through a queued
 * Done, after which OnThreadDone clears the busy flag and emits JobDone. Rows arriving while the
 * query opens are handed over under m_arrivingLock and announced with a queued RowsStarted.
 */
#include "data/table_data.h"

#include "data/field_types.h"
#include <QLocale>
#include <QDateTime>

#include "platform/dmo/quoting.h"
#include "platform/sql/collected_result.h"

namespace tessaly {

namespace {

// A clause's value as the parameter of its field's type.
QVariant ParameterValue(const TSQLCommandClause& clause)
{
    // Integers and floats that do not parse keep the clause's original value instead of failing.
    const QString text = clause.Value.toString().trimmed();
    if (clause.FieldType == ftBoolean)
        return QVariant(clause.Value.toInt() != 0);
    if (IsSearchIntegerClass(clause.FieldType)) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        return ok ? QVariant(value) : clause.Value;
    }
    if (IsFloatClass(clause.FieldType)) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? QVariant(value) : clause.Value;
    }
    if (IsDateClass(clause.FieldType)) {
        QDateTime when = ParseDateTime(text);
        if (when.isValid()) {
            // The parsed time is labelled UTC without shifting its clock fields; a date that does
            // not parse falls through to the original value.
            when.setTimeSpec(Qt::UTC);
            return when;
        }
    }
    return clause.Value;
}

} // namespace

TTableData::TTableData(ado::SessionFactory factory, QObject* parent)
    : QObject(parent), m_connection(std::move(factory)), m_query(m_connection)
{
    // The lock and the queued call let this callback run on another thread; RowsStarted then runs
    // on this object's thread, and readers fetch the data through ArrivingRows and ArrivingFields.
    m_query.OnRowsStarted = [this](std::shared_ptr<ado::RowCache> rows, const QList<ado::Field>& fields) {
        {
            QMutexLocker lock(&m_arrivingLock);
            m_arrivingRows = std::move(rows);
            m_arrivingFields = fields;
        }
        QMetaObject::invokeMethod(this, &TTableData::RowsStarted, Qt::QueuedConnection);
    };
}

std::shared_ptr<ado::RowCache> TTableData::ArrivingRows() const
{
    QMutexLocker lock(&m_arrivingLock);
    return m_arrivingRows;
}

QList<ado::Field> TTableData::ArrivingFields() const
{
    QMutexLocker lock(&m_arrivingLock);
    return m_arrivingFields;
}

TTableData::~TTableData()
{
    // The worker uses the query and the connection, so it must end before they are closed.
    WaitForJob();
    m_query.Close();
    m_connection.Close();
}

void TTableData::BuildSQL(bool full)
{
    // Closing first means the SQL and parameters are never changed while the query is open.
    m_query.Close();
    m_query.Parameters.clear();
    const QString table = dmo::QuoteName(TableName);
    m_query.BaseTable = table;
    // With full false the text is only "SELECT * FROM" and the quoted table, with no filter or
    // ordering.
    m_lines = {QStringLiteral("SELECT * FROM ") + table};
    if (full) {
        bool first = true;
        for (const auto& clause : Clauses) {
            QString text = clause->ClauseText();
            if (text.isEmpty())
                continue;
            if (clause->HasParam()) {
                // The clause names its parameter; the query binds it by position.
                text.chop(clause->ParamName().size() + 1);
                text += u'?';
                m_query.Parameters << ParameterValue(*clause);
            }
            // The first kept clause gets WHERE and the rest AND; an empty clause that was skipped
            // does not use up the WHERE.
            m_lines << (first ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + text;
            first = false;
        }
        if (!SortFields.isEmpty()) {
            QStringList entries;
            for (const TSortField& sort : SortFields)
                entries << dmo::QuoteName(sort.Name) + (sort.Direction == 2 ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
            m_lines << QStringLiteral("ORDER BY ") + entries.join(u',');
        }
    }
    m_query.SQL = m_lines.join(QStringLiteral("\r\n"));
}

TFieldType TTableData::FieldType(int field) const
{
    const auto& fields = m_query.Fields();
    if (field < 0 || field >= fields.size())
        return ftUnknown;
    // Identity names are stored in lower case, so the lookup lowercases too; an index out of range
    // gives ftUnknown.
    return FieldTypeOf(fields[field], m_identityFields.contains(fields[field].FieldName.toLower()));
}

bool TTableData::AddSort(int field, int direction)
{
    m_error.Clear();
    // value returns an empty Field for a bad index, whose type is ftUnknown, so the sortable check
    // rejects it.
    const QString name = m_query.Fields().value(field).FieldName;
    if (!IsSortableType(FieldType(field))) {
        m_error.SetError(ErrorCode::Notice, QStringLiteral("Cannot order by the filed '") + name + u'\'');
        return false;
    }
    // Without multi-column sort the new field replaces any earlier order.
    if (!MultiColumnSort)
        SortFields.clear();
    // A field already listed keeps its place and only changes direction; names match without
    // regard to case.
    for (TSortField& sort : SortFields)
        if (sort.Name.compare(name, Qt::CaseInsensitive) == 0) {
            sort.Direction = direction;
            return true;
        }
    SortFields.append({name, direction});
    return true;
}

TSQLCommandClause* TTableData::ClauseFor(const QString& fieldName) const
{
    for (const auto& clause : Clauses)
        if (clause->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return clause.get();
    return nullptr;
}

TSQLCommandClause& TTableData::SetClause(const QString& fieldName, TFieldType type, const QString& op, const QVariant& value)
{
    TSQLCommandClause* clause = ClauseFor(fieldName);
    // A clause is created once per field name; later calls overwrite the operator and value but
    // keep the first type.
    if (!clause) {
        Clauses.push_back(std::make_unique<TSQLCommandClause>());
        clause = Clauses.back().get();
        clause->FieldName = fieldName;
        clause->FieldType = type;
    }
    clause->Operator = op;
    clause->Value = value;
    return *clause;
}

void TTableData::ClearFilterAndSort()
{
    SortFields.clear();
    Clauses.clear();
}

void TTableData::StartJob(int mode)
{
    // Only one job runs at a time; a new one blocks until the previous thread ends.
    WaitForJob();
    m_error.Clear();
    m_busy = true;
    m_mode = mode;
    auto* thread = new TDataQueryThread(*this, mode);
    m_thread = thread;
    connect(thread, &TDataQueryThread::CountRead, this, &TTableData::RecordCountShown, Qt::QueuedConnection);
    connect(thread, &TDataQueryThread::Done, this, &TTableData::OnThreadDone, Qt::QueuedConnection);
    // The thread deletes itself once finished; m_thread is cleared in OnThreadDone.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TTableData::WaitForJob()
{
    if (m_thread)
        m_thread->wait();
}

void TTableData::OnThreadDone()
{
    // Done is emitted just before run returns, so this wait is short and makes sure the thread has
    // ended before the pointer is dropped.
    if (m_thread)
        m_thread->wait();
    m_thread = nullptr;
    m_busy = false;
    emit JobDone();
}

TDataQueryThread::TDataQueryThread(TTableData& data, int mode)
    : m_data(data), m_mode(mode)
{
}

void TDataQueryThread::run()
{
    // An empty count first clears any earlier count text.
    emit CountRead(QString());
    bool ok = true;
    TZanError error;
    try {
        ado::Recordset& query = m_data.m_query;
        if (m_mode == TTableData::ModeOpen || m_mode == TTableData::ModeRefresh) {
            query.Open();
            // Identity columns: skipped when a copied record is pasted, never sent on insert.
            sql::CollectedResult identity;
            // Rows of syscolumns whose colstat has bit 1 set are taken as the identity columns of
            // the base table.
            m_data.m_connection.Run(QStringLiteral("SELECT c.name FROM syscolumns c WHERE c.id = OBJECT_ID(?) "
                                                   "AND (c.colstat & 1) <> 0"),
                                    {query.BaseTable}, identity);
            m_data.m_identityFields.clear();
            for (const auto& row : identity.resultSets.value(0).rows)
                m_data.m_identityFields.insert(row.value(0).toString().toLower());
        } else if (query.Active()) {
            m_data.m_lastCount = query.RecordCount();
            emit CountRead(QStringLiteral("Records: ") + QString::number(query.RecordCount()));
        }
    } catch (...) {
        ok = false;
        const QString message = ReasonWithoutStop(CurrentExceptionMessage());
        QString text;
        if (m_mode == TTableData::ModeOpen)
            text = QStringLiteral("Cannot open '%1'. %2.").arg(m_data.TableName, message);
        else if (m_mode == TTableData::ModeRefresh)
            text = QStringLiteral("Cannot refresh: %1. %2").arg(m_data.TableName, message);
        else
            text = QStringLiteral("Cannot open: %1. %2").arg(m_data.TableName, message);
        m_data.m_error.SetError(ErrorCode::Failure, text);
    }
    m_data.m_succeeded = ok;
    emit Done();
}

} // namespace tessaly
