#pragma once

#include <memory>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fake_session.h"
#include "../../support/freetds_tool.h"
#include "sandbox/tds/tds_listener.h"

namespace tessaly::sandbox::tds::testing {

using test_support::ToolRun;
using test_support::runFreeTdsTool;

// A listener over the fake server on a free loopback port, and FreeTDS's command-line tools
// pointed at it with a configuration of their own (never the system's).
class ListenerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a FreeTDS tool with the test's environment; `input` goes to its standard input.
    ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                    const QString& tdsVersion = QStringLiteral("7.4"));
    // tsql against the listener as "sa", fed `script`.
    ToolRun tsql(const QString& script, const QString& password = {}, const QString& tdsVersion = QStringLiteral("7.4"));

    std::shared_ptr<FakeServer> server;
    std::unique_ptr<TdsListener> listener;
    QTemporaryDir dir;
};

} // namespace tessaly::sandbox::tds::testing
