// Runs every T-SQL script under scripts/ on each transport and compares results, row counts and
// messages with the expectations written in the script. Each script gets a fresh instance and
// one "sa" session. TESSALY_RECORD=1 rewrites the scripts with the actual output (for review).
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "sandbox/engine/instance.h"
#include "sandbox/support/sandbox_fixture.h"
#include "sandbox/support/script_runner.h"

namespace tessaly::sandbox::test {
namespace {

using Param = std::tuple<Transport, std::string>;

// Not a SandboxFixture: each run makes its own instance in a temporary folder, for one (transport,
// script file) pair.
class ScriptTest : public ::testing::TestWithParam<Param> {};

TEST_P(ScriptTest, MatchesExpectedOutput)
{
    const auto& [transport, file] = GetParam();
    // Qt test mode sends QStandardPaths locations to test folders, away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QFile f(QStringLiteral(TESSALY_ENGINE_SCRIPTS) + u'/' + QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/instance");
    // Creates the instance in the temporary folder with the fixture's sa password before any
    // session opens it.
    Instance::shared(folder, SandboxFixture::SaPassword);
    auto session = openSession(transport, folder, QStringLiteral("sa"), SandboxFixture::SaPassword);
    ASSERT_TRUE(session);
    QString recorded;
    // The lambda lets a script log in as other logins on the same transport and folder; runScript
    // returns differences as text, empty when all match, and fills `recorded` with the actual
    // output.
    const QString report = runScript(*session, text, &recorded, [&](const QString& login, const QString& password) {
        return openSession(transport, folder, login, password);
    });
    // In record mode the script file is overwritten with `recorded` and nothing is compared.
    if (qEnvironmentVariableIntValue("TESSALY_RECORD") == 1) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(recorded.toUtf8());
        return;
    }
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
}

// Lists the *.sql files of the scripts folder sorted by name, one test per file and transport.
std::vector<std::string> scriptNames()
{
    std::vector<std::string> names;
    for (const QString& f : QDir(QStringLiteral(TESSALY_ENGINE_SCRIPTS)).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        names.push_back(f.toStdString());
    return names;
}

std::vector<Transport> transports()
{
    const QList<Transport> all = allTransports();
    return std::vector<Transport>(all.begin(), all.end());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTest, ::testing::Combine(::testing::ValuesIn(transports()), ::testing::ValuesIn(scriptNames())),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             // gtest names allow only letters, digits and underscores, so every
                             // other character becomes '_': "a-b.sql" becomes "a_b_sql".
                             std::string name = transportName(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace tessaly::sandbox::test
