#pragma once

#include <atomic>
#include <memory>
#include <vector>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include "foundation/zan_object.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "sqltext/field_type.h"
#include "sqltext/sql_command_clause.h"

namespace tessaly {

// One entry of a sort: the field's name and 1 ascending or 2 descending.
struct TSortField {
    QString Name;
    int Direction = 1;
};

// The rows of one table or view as the data window shows them: the connection, the query whose
// text is built from the table name, the filter clauses and the sort, and the worker jobs that
// open, refresh and count it. Every name in the text is bracket-quoted and every non-text filter
// value travels as a positional parameter.
class TTableData : public QObject {
    Q_OBJECT
public:
    enum JobMode { ModeOpen = 0, ModeRefresh = 1, ModeCount = 2 };

    explicit TTableData(ado::SessionFactory factory = {}, QObject* parent = nullptr);
    ~TTableData() override;

    ado::Connection& Connection() { return m_connection; }
    ado::Recordset& Query() { return m_query; }
    const ado::Recordset& Query() const { return m_query; }
    TZanError& Error() { return m_error; }

    QString TableName;
    QList<TSortField> SortFields;
    bool MultiColumnSort = false;
    std::vector<std::unique_ptr<TSQLCommandClause>> Clauses;

    // The query's text, one entry a line: the SELECT, then the filter lines and the sort line
    // when `full`.
    void BuildSQL(bool full = true);
    QStringList SqlLines() const { return m_lines; }

    // The field's type code in the open query (identity columns as auto-increment).
    TFieldType FieldType(int field) const;
    int FieldIndex(const QString& name) const { return m_query.FieldIndex(name); }

    // Adds or updates the sort on a field, or fails with "Cannot order by the filed '…'".
    bool AddSort(int field, int direction);
    // The clause on a field, by name without regard to case, or none.
    TSQLCommandClause* ClauseFor(const QString& fieldName) const;
    // Creates or updates the clause on a field.
    TSQLCommandClause& SetClause(const QString& fieldName, TFieldType type, const QString& op, const QVariant& value);
    void ClearFilterAndSort();

    // --- worker jobs, one at a time ---
    bool Busy() const { return m_busy; }
    int Mode() const { return m_mode; }
    bool Succeeded() const { return m_succeeded; }
    // Starts a job on a worker; JobDone arrives, queued, when it ended.
    void StartJob(int mode);
    // Waits for a running job to end (closing the window, tests).
    void WaitForJob();
    int LastCount() const { return m_lastCount; }
    // The rows of the job that opens the query, growing while they are read (RowsStarted told it).
    std::shared_ptr<ado::RowCache> ArrivingRows() const;
    QList<ado::Field> ArrivingFields() const;

signals:
    // The opening job's columns are known and its rows are arriving (queued).
    void RowsStarted();
    void JobDone();
    void RecordCountShown(const QString& text);

private:
    friend class TDataQueryThread;
    void OnThreadDone();

    ado::Connection m_connection;
    ado::Recordset m_query;
    TZanError m_error;
    QStringList m_lines;
    QSet<QString> m_identityFields;
    bool m_busy = false;
    int m_mode = ModeOpen;
    bool m_succeeded = false;
    int m_lastCount = -1;
    QThread* m_thread = nullptr;
    mutable QMutex m_arrivingLock;
    std::shared_ptr<ado::RowCache> m_arrivingRows;
    QList<ado::Field> m_arrivingFields;
};

// Opens, refreshes or counts the table data's query on its own thread; the data does not touch the
// query until Done arrives (queued).
class TDataQueryThread : public QThread {
    Q_OBJECT
public:
    TDataQueryThread(TTableData& data, int mode);

signals:
    void Done();
    void CountRead(const QString& text);

protected:
    void run() override;

private:
    TTableData& m_data;
    int m_mode;
};

} // namespace tessaly
