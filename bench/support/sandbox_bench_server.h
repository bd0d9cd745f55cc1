#pragma once

// What the TDS benches share: a sandbox server process on a free loopback port, and the rows they
// load into it (id, name, amount, a date-time and a ratio).

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/sql/session.h"
#include "platform/sql/types.h"

namespace tessaly::bench {

class GeneratedRows : public sql::BulkRowSource {
public:
    explicit GeneratedRows(qint64 count) : m_count(count) {}
    bool next(QList<QVariant>& row) override
    {
        if (m_next == m_count)
            return false;
        const qint64 i = m_next++;
        row = {int(i), QStringLiteral("customer %1").arg(i), QVariant::fromValue(sql::Decimal(__int128(i) * 37 + 5, 2)),
               QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i), double(i) / 7.0};
        return true;
    }

private:
    qint64 m_count;
    qint64 m_next = 0;
};

// The table the generated rows go into.
inline QString GeneratedRowsTable()
{
    return QStringLiteral("CREATE TABLE dbo.bench (id int NOT NULL, name nvarchar(40) NULL, "
                          "amount decimal(12,2) NULL, at datetime NULL, ratio float NULL)");
}

// A sandbox server process on a free loopback port, stopped when this goes.
struct SandboxServer {
    QTemporaryDir folder;
    QProcess process;
    QString server;

    bool start(const QString& program, const QString& password)
    {
        QFile file(folder.filePath(QStringLiteral("sa.txt")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(password.toUtf8());
        file.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("--data"), folder.filePath(QStringLiteral("instance")),
                                QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--sa-password-file"),
                                file.fileName()});
        int port = 0;
        while (port == 0 && process.waitForReadyRead(60000))
            port = process.readLine().trimmed().toInt();
        server = QStringLiteral("127.0.0.1:%1").arg(port);
        return port != 0;
    }
    ~SandboxServer()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace tessaly::bench
