#include <gtest/gtest.h>

#include "sandbox/tds/login_throttle.h"

namespace tessaly::sandbox::tds {
namespace {

using namespace std::chrono;

TEST(LoginFailureThrottle, DelaysGrowPerAddressAndASuccessOrAQuietMinuteClearsThem)
{
    LoginFailureThrottle throttle(milliseconds(1600));
    const auto t0 = LoginFailureThrottle::Clock::now();
    const QString a = QStringLiteral("10.0.0.1");
    // three free failures, then a sixteenth of the ceiling doubling up to it
    const QList<int> expected = {0, 0, 0, 100, 200, 400, 800, 1600, 1600, 1600};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(throttle.failed(a, t0 + milliseconds(i)).count(), expected[i]) << "failure " << i + 1;
    EXPECT_EQ(throttle.failed(QStringLiteral("10.0.0.2"), t0).count(), 0); // another address is not slowed
    throttle.succeeded(a);
    EXPECT_EQ(throttle.failed(a, t0 + seconds(1)).count(), 0);
    for (int i = 0; i < 5; ++i)
        throttle.failed(a, t0 + seconds(1));
    EXPECT_EQ(throttle.failed(a, t0 + minutes(3)).count(), 0); // forgotten after a quiet minute

    LoginFailureThrottle never(milliseconds(0));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(never.failed(a, t0).count(), 0);
}

TEST(LoginFailureThrottle, ASpreadAttackCannotGrowItsTableWithoutBound)
{
    LoginFailureThrottle throttle(milliseconds(100));
    const auto t0 = LoginFailureThrottle::Clock::now();
    for (int i = 0; i < 100000; ++i)
        throttle.failed(QString::number(i), t0 + seconds(i / 2000));
    EXPECT_LE(throttle.trackedAddresses(), 65536);
}

} // namespace
} // namespace tessaly::sandbox::tds
