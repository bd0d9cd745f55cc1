#include <gtest/gtest.h>

#include "platform/sql/tds/dblib_context.h"

namespace {
// db-lib is initialised once per process, as a session does on first use.
class DblibEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tessaly::sql::tds::ensureDblib(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DblibEnvironment);
} // namespace
