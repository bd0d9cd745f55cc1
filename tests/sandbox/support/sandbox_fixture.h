#pragma once

#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <QString>
#include <QTemporaryDir>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"

namespace tessaly::sandbox {
class Instance;
class InstanceImpl;
}

namespace tessaly::sandbox::test {

// The ways a test reaches the sandbox. Every server test runs once per transport.
// To add a transport: add its value here and to allTransports(), name it in transportName(), and
// open its sessions in openSession() (it receives the instance folder and the login options; a
// transport that needs a listener starts it there and keeps it alive with the session).
enum class Transport {
    InProcess, // sql::connect("sandbox:DIR"), the embedded engine
    Tds,       // a TDS listener on a free loopback port in front of the instance, through FreeTDS
};

QList<Transport> allTransports();
std::vector<Transport> transportValues(); // for ::testing::ValuesIn
std::string transportName(Transport transport);

// A logged-in session on the instance in `folder` through `transport`. An empty login uses
// integrated security where the transport offers it.
std::unique_ptr<sql::Session> openSession(Transport transport, const QString& folder, const QString& login,
                                          const QString& password, const QString& database = QString());

// A fresh sandbox instance in a temporary folder, with a known "sa" password, reachable through the
// transport the test is instantiated with.
class SandboxFixture : public ::testing::TestWithParam<Transport> {
public:
    static const QString SaPassword;

protected:
    void SetUp() override;
    void TearDown() override;

    // A new logged-in session: "sa" by default; an empty login uses integrated security where the
    // transport offers it.
    std::unique_ptr<sql::Session> connect(const QString& login = QStringLiteral("sa"), const QString& password = SaPassword,
                                          const QString& database = QString());
    QString folder() const { return m_dir->path() + QStringLiteral("/instance"); }
    Transport transport() const { return GetParam(); }
    // The instance behind every transport, to wait on what its sessions do.
    InstanceImpl& instance() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<Instance> m_instance; // kept open for the whole test, as a server is
};

// Runs `batch` and collects everything it sent back.
sql::CollectedResult run(sql::Session& s, const QString& batch);
// The numbers of the errors (severity above 10) among a batch's messages, in order.
QList<int> errorNumbers(const sql::CollectedResult& r);

// Names test instances "InProcess" etc.
struct TransportNamer {
    std::string operator()(const ::testing::TestParamInfo<Transport>& info) const { return transportName(info.param); }
};

} // namespace tessaly::sandbox::test
