#include "listener_fixture.h"

namespace tessaly::sandbox::tds::testing {
namespace {

class FreeTdsTools : public ListenerFixture {};

TEST_F(FreeTdsTools, TsqlShowsTwoResultSetsAndThePrint)
{
    for (const QString& version : {QStringLiteral("7.1"), QStringLiteral("7.2"), QStringLiteral("7.4")}) {
        const ToolRun run = tsql(QStringLiteral("two results\ngo\nexit\n"), {}, version);
        SCOPED_TRACE(version.toStdString() + "\n" + run.out.toStdString() + run.err.toStdString());
        if (qEnvironmentVariableIsSet("TDS_TEST_VERBOSE")) printf("%s\n---\n%s\n", qPrintable(run.out), qPrintable(run.err));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.contains(QStringLiteral("1\tone")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("2\tNULL")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("zwei \u00fc")));
        EXPECT_TRUE(run.err.contains(QStringLiteral("between the sets")) || run.out.contains(QStringLiteral("between the sets")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("(2 rows affected)")));
        EXPECT_TRUE(run.out.contains(QStringLiteral("(1 row affected)")));
        // The PRINT comes between the two result sets.
        EXPECT_LT(run.out.indexOf(QStringLiteral("2\tNULL")), run.out.indexOf(QStringLiteral("zwei")));
    }
}

} // namespace
} // namespace tessaly::sandbox::tds::testing
