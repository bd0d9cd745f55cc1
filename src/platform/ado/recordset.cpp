/*
 * Implements a client-side recordset over Connection: Open runs SQL, caches the first result set's
 * rows and gives each row a bookmark, and navigation moves an index with BOF and EOF flags. Edit
 * or Append copies a row into m_buffer, SetFieldValue marks fields modified, and Post or Cancel
 * returns to Browse. Post and Delete write through batches that find the row by key columns, read
 * once from the system catalogue by loadKeyInfo, or by every comparable column, and change it only
 * when exactly one row matches. The cache, bookmarks and index are changed only after the server
 * accepted the change.
 */
#include "platform/ado/recordset.h"

#include "platform/ado/sql_scan.h"
#include "platform/sql/collected_result.h"
#include "platform/sql/types.h"
#include "platform/dmo/quoting.h"

namespace tessaly::ado {

namespace {

// Reads the first result set of a statement into a row cache; the rest is counted only.
class FirstResultSink : public sql::ResultSink {
public:
    // Only the first column list creates the cache; later result sets find `rows` set and
    // `reading` false, so their rows are skipped.
    void columns(const QList<sql::ColumnInfo>& columns) override
    {
        if (!rows) {
            fields = FieldsOf(columns);
            rows = std::make_shared<RowCache>();
            reading = true;
            // `started` hands the cache to the caller as soon as it exists, before Run returns.
            if (started)
                started(rows, fields);
        }
    }
    void row(const QList<QVariant>& values) override
    {
        if (reading)
            rows->append(values);
    }
    void endResultSet() override
    {
        if (reading)
            rows->setComplete();
        reading = false;
    }
    void rowCount(qint64 count) override
    {
        // A row count also ends the first result set, and the last count of the batch is what
        // stays in lastCount.
        if (reading)
            endResultSet();
        lastCount = count;
    }
    void message(const sql::ServerMessage&) override {}

    QList<Field> fields;
    std::shared_ptr<RowCache> rows;
    std::function<void(std::shared_ptr<RowCache>, const QList<Field>&)> started;
    bool reading = false;
    qint64 lastCount = -1;
};

bool isCharacterKind(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::WideString;
}

} // namespace

Recordset::Recordset(Connection& connection)
    : m_connection(connection)
{
}

void Recordset::requireActive() const
{
    if (m_state == State::Inactive)
        throw Error(QStringLiteral("Operation is not allowed when the object is closed."));
}

void Recordset::requireBrowse() const
{
    requireActive();
    if (m_state != State::Browse)
        throw Error(QStringLiteral("Post or cancel the current record first."));
}

void Recordset::Open()
{
    // Closing first leaves the recordset Inactive when Run or the result check throws.
    Close();
    FirstResultSink sink;
    sink.started = OnRowsStarted;
    m_connection.Run(SQL, Parameters, sink);
    m_rowsAffected = sink.lastCount;
    if (!sink.rows)
        throw Error(QStringLiteral("CommandText does not return a result set"));
    // Marked complete again in case no end of result set or row count closed it.
    sink.rows->setComplete();
    m_fields = sink.fields;
    m_rows = sink.rows;
    m_bookmarks.clear();
    const qsizetype count = m_rows->count();
    m_bookmarks.reserve(count);
    // m_nextBookmark only grows, so a bookmark is not reused by a later Open of the same object.
    for (qsizetype i = 0; i < count; ++i)
        m_bookmarks << m_nextBookmark++;
    m_state = State::Browse;
    // The key info is reset so the next Post or Delete reads it again for the new SQL.
    m_key = KeyInfo{};
    First();
}

void Recordset::Close()
{
    m_state = State::Inactive;
    m_fields.clear();
    m_rows.reset();
    m_bookmarks.clear();
    m_buffer.clear();
    m_modified.clear();
    m_index = 0;
    m_eof = m_bof = true;
}

int Recordset::FieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Recordset::RecordCount() const
{
    return m_rows ? int(m_rows->count()) : 0;
}

int Recordset::RecNo() const
{
    if (RecordCount() == 0)
        return 0;
    // One-based; the index is clamped, so RecNo is 0 only for an empty set.
    return std::clamp(m_index, 0, RecordCount() - 1) + 1;
}

void Recordset::First()
{
    m_index = 0;
    m_bof = true;
    m_eof = RecordCount() == 0;
}

void Recordset::Last()
{
    m_index = std::max(0, RecordCount() - 1);
    m_eof = true;
    m_bof = RecordCount() == 0;
}

void Recordset::Next()
{
    // Moving past the last row keeps the index there and sets EOF.
    if (m_index + 1 < RecordCount()) {
        ++m_index;
        m_bof = false;
    } else {
        m_eof = true;
    }
    if (RecordCount() > 0)
        m_bof = false;
}

void Recordset::Prior()
{
    // Moving before the first row keeps the index at 0 and sets BOF.
    if (m_index > 0) {
        --m_index;
        m_eof = false;
    } else {
        m_bof = true;
    }
    if (RecordCount() > 0)
        m_eof = false;
}

void Recordset::SetRecNo(int recNo)
{
    // Numbers outside 1..RecordCount are ignored and the position stays.
    if (recNo < 1 || recNo > RecordCount())
        return;
    m_index = recNo - 1;
    m_bof = m_eof = false;
}

Recordset::Bookmark Recordset::GetBookmark() const
{
    if (RecordCount() == 0)
        return 0;
    // value() yields 0 for an index without a bookmark, the same as for an empty set.
    return m_bookmarks.value(std::clamp(m_index, 0, RecordCount() - 1));
}

bool Recordset::GotoBookmark(Bookmark bookmark)
{
    // A linear search; bookmarks of deleted rows or of an earlier Open give false.
    const qsizetype at = m_bookmarks.indexOf(bookmark);
    if (at < 0)
        return false;
    SetRecNo(int(at) + 1);
    return true;
}

bool Recordset::Locate(const QString& fieldName, const QVariant& value, LocateOptions options)
{
    requireActive();
    const int field = FieldIndex(fieldName);
    if (field < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(fieldName));
    // char, nchar, text and ntext compare as text with the case and partial-key options; other
    // kinds compare their string forms exactly, so an int 5 matches "5". A null value matches only
    // null cells.
    const bool text = isCharacterKind(m_fields[field].Kind) || m_fields[field].Kind == FieldKind::Memo;
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = value.toString();
    for (int i = 0; i < RecordCount(); ++i) {
        const QVariant cell = m_rows->value(i, field);
        bool match = false;
        if (!value.isValid() || value.isNull())
            match = !cell.isValid() || cell.isNull();
        else if (!cell.isValid() || cell.isNull())
            match = false;
        else if (text)
            match = options.partialKey ? cell.toString().startsWith(wanted, cs)
                                       : cell.toString().compare(wanted, cs) == 0;
        else
            match = cell.toString() == wanted;
        // The first matching row wins; without a match the position is unchanged.
        if (match) {
            SetRecNo(i + 1);
            return true;
        }
    }
    return false;
}

QVariant Recordset::FieldValue(int field) const
{
    if (field < 0 || field >= m_fields.size())
        return QVariant();
    // While editing or inserting, reads come from the buffer, so values set but not posted are
    // seen.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(field);
    if (RecordCount() == 0)
        return QVariant();
    return m_rows->value(std::clamp(m_index, 0, RecordCount() - 1), field);
}

void Recordset::SetFieldValue(int field, const QVariant& value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw Error(QStringLiteral("The recordset is not in edit or insert mode."));
    if (field < 0 || field >= m_fields.size())
        throw Error(QStringLiteral("Field index %1 out of range").arg(field));
    m_buffer[field] = value;
    m_modified[field] = true;
}

void Recordset::Edit()
{
    requireBrowse();
    if (RecordCount() == 0)
        throw Error(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    // The buffer copies the current row and no field starts modified.
    m_buffer = m_rows->row(std::clamp(m_index, 0, RecordCount() - 1));
    m_modified = QList<bool>(m_fields.size(), false);
    m_state = State::Edit;
}

void Recordset::Append()
{
    requireBrowse();
    // New rows start with every value null; fields never set are left out of the INSERT.
    m_buffer = QList<QVariant>(m_fields.size());
    m_modified = QList<bool>(m_fields.size(), false);
    m_state = State::Insert;
}

void Recordset::Cancel()
{
    // The buffer is dropped; the cached row was never changed, so nothing needs restoring.
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
    m_modified.clear();
}

QString Recordset::quotedTable() const
{
    return m_key.table;
}

void Recordset::loadKeyInfo()
{
    if (m_key.loaded)
        return;
    // BaseTable, when set, takes precedence over the table found in SQL.
    const QString table = BaseTable.isEmpty() ? SingleBaseTable(SQL) : BaseTable;
    if (table.isEmpty())
        throw Error(QStringLiteral("Cannot change the data: the records do not come from one table."));
    KeyInfo info;
    info.table = table;
    // identity column and the unique indexes of the table, primary key first
    sql::CollectedResult catalogue;
    // Both "?" are bound to the table name; the first result set gives the identity column, the
    // second the unique indexes' key columns, one row per column.
    m_connection.Run(QStringLiteral(
        "SELECT c.name FROM syscolumns c WHERE c.id = OBJECT_ID(?) AND (c.colstat & 1) <> 0\r\n"
        "SELECT i.indid, CASE WHEN (i.status & 2048) <> 0 THEN 0 ELSE 1 END AS pk, c.name "
        "FROM sysindexes i JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
        "JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid "
        "WHERE i.id = OBJECT_ID(?) AND i.indid BETWEEN 1 AND 254 AND (i.status & 2) <> 0 "
        "ORDER BY 2, 1, k.keyno"), {table, table}, catalogue);
    if (catalogue.resultSets.size() >= 1 && !catalogue.resultSets[0].rows.isEmpty())
        info.identityField = FieldIndex(catalogue.resultSets[0].rows[0].value(0).toString());
    if (catalogue.resultSets.size() >= 2) {
        const auto& rows = catalogue.resultSets[1].rows;
        // Rows are grouped by index id; the first index whose columns are all in the recordset and
        // none long becomes the key, so a primary key on a column that was not selected gives way
        // to the next unique index.
        for (int i = 0; i < rows.size();) {
            const int index = rows[i].value(0).toInt();
            QList<int> fields;
            bool complete = true;
            for (; i < rows.size() && rows[i].value(0).toInt() == index; ++i) {
                const int field = FieldIndex(rows[i].value(2).toString());
                if (field < 0 || m_fields[field].IsLong())
                    complete = false;
                fields << field;
            }
            if (complete && !fields.isEmpty()) {
                info.keyFields = fields;
                break;
            }
        }
    }
    info.loaded = true;
    m_key = info;
}

QString Recordset::locator(const QList<QVariant>& original, QList<QVariant>& parameters) const
{
    // With no usable key every column that is neither long nor Unknown is compared.
    QList<int> fields = m_key.keyFields;
    if (fields.isEmpty())
        for (int i = 0; i < m_fields.size(); ++i)
            if (!m_fields[i].IsLong() && m_fields[i].Kind != FieldKind::Unknown)
                fields << i;
    QStringList terms;
    for (int field : fields) {
        const QString column = dmo::QuoteName(m_fields[field].FieldName);
        const QVariant& value = original.value(field);
        // Nulls use IS NULL because "= NULL" matches no row; only non-null values add parameters,
        // in field order.
        if (!value.isValid() || value.isNull()) {
            terms << column + QStringLiteral(" IS NULL");
        } else {
            terms << column + QStringLiteral(" = ?");
            parameters << value;
        }
    }
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

// The where clause occurs twice in the batch, so its parameters are bound twice: for an UPDATE of
// two columns keyed on one, the list is [key, v1, v2, key].
void Recordset::runChecked(const QString& change, const QString& where, const QList<QVariant>& changeParameters,
                           const QList<QVariant>& whereParameters, const QString& verb)
{
    // The change is made only when exactly one row matches; the count comes back either way.
    const QString batch = QStringLiteral("DECLARE @n int\r\nSELECT @n = COUNT(*) FROM %1%2\r\n"
                                         "IF @n = 1\r\n%3%2\r\nSELECT @n")
                              .arg(quotedTable(), where, change);
    sql::CollectedResult result;
    m_connection.Run(batch, whereParameters + changeParameters + whereParameters, result);
    // 0 means the row was changed or removed elsewhere, more than 1 that the locator is not
    // unique; in both cases the IF kept the change from running.
    const qint64 matched = result.scalar().toLongLong();
    if (matched == 0)
        throw Error(QStringLiteral("Row cannot be located for %1. Some values may have been changed since it was last read.").arg(verb));
    if (matched > 1)
        throw Error(QStringLiteral("Key column information is insufficient or incorrect. Too many rows were affected by %1.").arg(verb));
}

void Recordset::Post()
{
    requireActive();
    if (m_state == State::Browse)
        return;
    loadKeyInfo();
    QStringList columns;
    QList<QVariant> values;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_modified[i] && i != m_key.identityField && m_fields[i].Column.typeId != sql::TypeId::Timestamp) {
            columns << dmo::QuoteName(m_fields[i].FieldName);
            values << m_buffer[i];
        }
    if (m_state == State::Edit) {
        const int row = std::clamp(m_index, 0, RecordCount() - 1);
        // An edit that changed nothing sends no statement and just returns to Browse.
        if (!columns.isEmpty()) {
            QStringList assignments;
            for (const QString& column : columns)
                assignments << column + QStringLiteral(" = ?");
            QList<QVariant> whereParameters;
            // The row is found by the values last read into the cache, not by the edited buffer.
            const QString where = locator(m_rows->row(row), whereParameters);
            runChecked(QStringLiteral("UPDATE %1 SET %2").arg(quotedTable(), assignments.join(QStringLiteral(", "))), where,
                       values, whereParameters, QStringLiteral("updating"));
            // When runChecked throws, this is skipped and the recordset stays in Edit with its
            // buffer.
            m_rows->replace(row, m_buffer);
        }
    } else {
        QString statement;
        if (columns.isEmpty()) {
            statement = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable());
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quotedTable(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        sql::CollectedResult result;
        // SCOPE_IDENTITY is read back so the new row shows its generated identity; a decimal
        // result is rescaled to a whole number before it is stored as a 64-bit integer.
        m_connection.Run(statement + QStringLiteral("\r\nSELECT SCOPE_IDENTITY()"), values, result);
        if (m_key.identityField >= 0) {
            const QVariant identity = result.scalar();
            if (identity.isValid() && !identity.isNull()) {
                const QString text = identity.typeId() == qMetaTypeId<sql::Decimal>()
                    ? identity.value<sql::Decimal>().rescaled(0).toString() : identity.toString();
                m_buffer[m_key.identityField] = QVariant(text.toLongLong());
            }
        }
        // The new row goes to the end of the cache with a fresh bookmark and becomes current,
        // wherever the server would order it.
        m_rows->append(m_buffer);
        m_bookmarks << m_nextBookmark++;
        m_index = RecordCount() - 1;
        m_bof = m_eof = false;
    }
    m_state = State::Browse;
    m_buffer.clear();
    m_modified.clear();
}

void Recordset::Delete()
{
    requireBrowse();
    if (RecordCount() == 0)
        throw Error(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    loadKeyInfo();
    const int row = std::clamp(m_index, 0, RecordCount() - 1);
    QList<QVariant> parameters;
    const QString where = locator(m_rows->row(row), parameters);
    runChecked(QStringLiteral("DELETE FROM %1").arg(quotedTable()), where, {}, parameters, QStringLiteral("deleting"));
    // The bookmark is removed at the same position so both lists stay parallel; the index then
    // moves back when the last row was deleted.
    m_rows->remove(row);
    m_bookmarks.removeAt(row);
    if (m_index >= RecordCount())
        m_index = std::max(0, RecordCount() - 1);
    m_eof = RecordCount() == 0;
}

} // namespace tessaly::ado
