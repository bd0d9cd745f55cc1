#pragma once

// A generated INSERT script of a given size, in T-SQL for Tessaly and in plain SQL for the sqlite3
// shell, the same rows in both: a transaction per batch of rows.

#include <QByteArray>
#include <QString>

namespace tessaly::bench {

struct InsertScript {
    QByteArray tsql;   // CREATE TABLE, GO, then BEGIN TRANSACTION … COMMIT TRANSACTION GO per batch
    QByteArray sqlite; // the same table and rows for the sqlite3 shell
    qint64 rows = 0;
};

// Rows into dbo.bench_rows (id int primary key, name varchar(40), amount decimal(12,2),
// created datetime) until the T-SQL text holds at least `bytes` bytes.
inline InsertScript makeInsertScript(qint64 bytes, int rowsPerBatch = 1000)
{
    InsertScript script;
    script.tsql.reserve(bytes + 4096);
    script.sqlite.reserve(bytes + 4096);
    script.tsql += "CREATE TABLE dbo.bench_rows (id int NOT NULL PRIMARY KEY, name varchar(40) NOT NULL, "
                   "amount decimal(12,2) NULL, created datetime NULL)\r\nGO\r\n";
    script.sqlite += "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\n"
                     "CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, name TEXT NOT NULL, amount NUMERIC, created TEXT);\n";
    while (script.tsql.size() < bytes) {
        script.tsql += "BEGIN TRANSACTION\r\n";
        script.sqlite += "BEGIN;\n";
        for (int i = 0; i < rowsPerBatch; ++i) {
            const qint64 id = ++script.rows;
            const QByteArray values = QStringLiteral("(%1, 'customer %1', %2.%3, '20%4-%5-%6 %7:%8:%9.000')")
                                          .arg(id)
                                          .arg(id % 100000)
                                          .arg(id % 100, 2, 10, QLatin1Char('0'))
                                          .arg(10 + id % 15)
                                          .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                                          .arg(1 + id % 28, 2, 10, QLatin1Char('0'))
                                          .arg(id % 24, 2, 10, QLatin1Char('0'))
                                          .arg(id % 60, 2, 10, QLatin1Char('0'))
                                          .arg(id * 7 % 60, 2, 10, QLatin1Char('0'))
                                          .toLatin1();
            script.tsql += "INSERT INTO dbo.bench_rows (id, name, amount, created) VALUES " + values + "\r\n";
            script.sqlite += "INSERT INTO bench_rows (id, name, amount, created) VALUES " + values + ";\n";
        }
        script.tsql += "COMMIT TRANSACTION\r\nGO\r\n";
        script.sqlite += "COMMIT;\n";
    }
    return script;
}

} // namespace tessaly::bench
