#pragma once

#include <QFile>
#include <QTemporaryDir>

#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"
#include "tests/query/console_fixture.h"

namespace tessaly::export_test {

inline QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A sandbox with the database "Shop" on the transport of the test, a recordset connection to it
// and a folder for the files a test writes.
class ExportFixture : public query_test::ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        connection = std::make_unique<ado::Connection>(factory());
        connection->ConnectionString = ado::BuildConnectionString(QStringLiteral("SQLOLEDB.1"), QStringLiteral("sandbox"),
                                                                  QStringLiteral("Shop"), QStringLiteral("sa"), SaPassword, false);
        connection->Open();
    }
    void TearDown() override
    {
        connection.reset();
        ConsoleFixture::TearDown();
    }

    std::unique_ptr<ado::Recordset> open(const QString& select)
    {
        auto rs = std::make_unique<ado::Recordset>(*connection);
        rs->SQL = select;
        rs->Open();
        return rs;
    }

    QString path(const QString& name) const { return files.filePath(name); }

    std::unique_ptr<ado::Connection> connection;
    QTemporaryDir files;
};

} // namespace tessaly::export_test
