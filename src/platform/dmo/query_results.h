#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "platform/sql/collected_result.h"

namespace tessaly::dmo {

// Column data-type codes of query results (the ODBC type codes).
namespace ColumnTypeCode {
constexpr int Char = 1;
constexpr int Numeric = 2;
constexpr int Decimal = 3;
constexpr int Integer = 4;
constexpr int SmallInt = 5;
constexpr int Float = 6;
constexpr int Real = 7;
constexpr int Double = 8;
constexpr int DateTime = 11;  // the second date-time code, beside 93
constexpr int VarChar = 12;
constexpr int Timestamp = 93;
constexpr int LongVarChar = -1;
constexpr int Binary = -2;
constexpr int VarBinary = -3;
constexpr int LongVarBinary = -4;
constexpr int BigInt = -5;
constexpr int TinyInt = -6;
constexpr int Bit = -7;
constexpr int WChar = -8;
constexpr int WVarChar = -9;
constexpr int WLongVarChar = -10;
constexpr int Guid = -11;
constexpr int Unknown = 0;
} // namespace ColumnTypeCode

// The column data-type code of a server type id: binary kinds -2 and -4, datetime 93,
// smalldatetime 11, text -1, ntext -10, …
int ColumnTypeOf(int typeId);

// A value as the object model shows it in text: NULL empty, bit 1/0, binary 0x…, dates
// "yyyy-MM-dd hh:mm:ss.zzz", exact numbers with their scale.
QString ValueText(const QVariant& value);

// The result sets of one execution. Row and column numbers are 1-based; the current result set is
// the first until CurrentResultSet changes it.
class QueryResults {
public:
    QueryResults() = default;
    explicit QueryResults(const sql::CollectedResult& result);

    int ResultSets() const { return int(m_sets.size()); }
    int CurrentResultSet() const { return m_current + 1; }
    void SetCurrentResultSet(int index); // 1-based; throws dmo::Error when out of range

    int Rows() const;
    int Columns() const;
    QString ColumnName(int column) const;
    int ColumnType(int column) const;
    int ColumnMaxLength(int column) const;
    const sql::ColumnInfo& ColumnInfo(int column) const;

    QVariant GetColumnValue(int row, int column) const;
    QString GetColumnString(int row, int column) const;
    qint64 GetColumnLong(int row, int column) const;

    // The texts of the server's messages of the execution, one per line.
    QString Messages() const { return m_messages; }

private:
    const sql::ResultSet* current() const;
    QList<sql::ResultSet> m_sets;
    int m_current = 0;
    QString m_messages;
};

// The texts of every message of a result joined by CR LF.
QString MessagesText(const sql::CollectedResult& result);

} // namespace tessaly::dmo
