#pragma once

#include <memory>
#include <QStringList>

#include "platform/dmo/connection.h"
#include "platform/dmo/script_generator.h"
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::test {

// The batches of a script: the text between lines that hold only GO.
QStringList splitBatches(const QString& script);

// Runs every batch in `database`; the errors of the failing batches (empty when none failed).
QString runBatches(dmo::Connection& connection, const QString& database, const QString& script);

// Every object of every kind a database script can hold, the database itself left out.
dmo::ScriptRequest everyObject(const dmo::Scripter& scripter, qint64 flags = dmo::ScriptFlag::WindowDefault);

// The whole script of a database's objects, read afresh.
QString scriptOfDatabase(const dmo::ConnectionPtr& connection, const QString& database);

// A fixture with a dmo connection as sa on the sandbox of the transport under test.
class ScriptSandbox : public sandbox::test::SandboxFixture {
protected:
    void SetUp() override;

    // Runs a batch in a database and fails the test on an error.
    void exec(const QString& database, const QString& batch);
    // The rows of a query in a database, each row's values joined by " | ".
    QStringList rows(const QString& database, const QString& query);

    dmo::ConnectionPtr connection;
};

} // namespace tessaly::test
