/*
 * Gives each parameterized server test a fresh instance in a temporary folder and a way to open
 * sessions on it through the transport the test is instantiated with. SetUp creates the directory
 * before the instance, and TearDown releases them in the reverse order. openSession builds one set
 * of login options and hands it either to the embedded connector or to the TDS helper. run and
 * errorNumbers collect and filter what a batch sends back.
 */
#include "sandbox_fixture.h"

#include <QStandardPaths>

#include "sandbox/engine/instance.h"
#include "tests/sandbox/tds/tds_transport_support.h"

namespace tessaly::sandbox::test {

const QString SandboxFixture::SaPassword = QStringLiteral("Sandbox-test-1");

QList<Transport> allTransports()
{
    // transportValues copies this list, so this order is the order of the instantiated test cases.
    return {Transport::InProcess, Transport::Tds};
}

std::vector<Transport> transportValues()
{
    const QList<Transport> all = allTransports();
    return std::vector<Transport>(all.begin(), all.end());
}

std::string transportName(Transport transport)
{
    switch (transport) {
    case Transport::InProcess:
        return "InProcess";
    case Transport::Tds:
        return "Tds";
    }
    // Reached only for a value outside the enumerators.
    return "Unknown";
}

void SandboxFixture::SetUp()
{
    // Redirects QStandardPaths to test locations so the run does not use the user's real
    // directories.
    QStandardPaths::setTestModeEnabled(true);
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    // the instance is created with a known sa password before any transport opens it
    m_instance = Instance::shared(folder(), SaPassword);
}

InstanceImpl& SandboxFixture::instance() const
{
    return m_instance->impl();
}

void SandboxFixture::TearDown()
{
    // The instance goes first because it lives inside the temporary directory, which deletes its
    // contents when reset.
    m_instance.reset();
    m_dir.reset();
}

std::unique_ptr<sql::Session> SandboxFixture::connect(const QString& login, const QString& password, const QString& database)
{
    return openSession(transport(), folder(), login, password, database);
}

std::unique_ptr<sql::Session> openSession(Transport transport, const QString& folder, const QString& login,
                                          const QString& password, const QString& database)
{
    sql::ConnectOptions options;
    options.login = login;
    options.password = password;
    // An empty login selects integrated security; the password is still passed through unchanged.
    options.integrated = login.isEmpty();
    options.database = database;
    switch (transport) {
    case Transport::InProcess:
        options.server = QStringLiteral("sandbox:") + folder;
        return sql::connect(options);
    case Transport::Tds:
        return tds::testing::openSandboxOverTds(folder, options);
    }
    // Reached only for a value outside the enumerators, and the caller then gets a null session.
    return nullptr;
}

sql::CollectedResult run(sql::Session& s, const QString& batch)
{
    sql::CollectedResult r;
    s.execute(batch, r);
    return r;
}

QList<int> errorNumbers(const sql::CollectedResult& r)
{
    QList<int> numbers;
    for (const sql::ServerMessage& m : r.messages)
        if (m.severity > 10)
            numbers.append(m.number);
    return numbers;
}

} // namespace tessaly::sandbox::test
