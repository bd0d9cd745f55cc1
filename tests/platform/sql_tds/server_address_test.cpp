/*
 * Checks ServerAddress::parse against a table of accepted server-name forms, comparing host, port,
 * instance and the name given to dbopen. A separate list of rejected texts must each fail with a
 * non-empty error message.
 */
#include <gtest/gtest.h>

#include "platform/sql/tds/server_address.h"

using tessaly::sql::tds::ServerAddress;

TEST(ServerAddress, ParsesTheFormsUsersWrite)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* instance;
        const char* dbopen;
    };
    // A port of 0 means none was given. When both an instance and a port are given, the port wins
    // and the instance is dropped. "." and "(local)" map to 127.0.0.1. A bare IPv6 host keeps port
    // 0 but is bracketed with 1433 in its dbopen name.
    const Case cases[] = {
        {"db1", "db1", 0, "", "db1"},
        {"  db1  ", "db1", 0, "", "db1"},
        {"db1\\SALES", "db1", 0, "SALES", "db1\\SALES"},
        {"db1,1533", "db1", 1533, "", "db1:1533"},
        {"db1:1533", "db1", 1533, "", "db1:1533"},
        {"db1, 1533", "db1", 1533, "", "db1:1533"},
        {"db1\\SALES,1533", "db1", 1533, "", "db1:1533"}, // a port needs no browser look-up
        {"10.0.0.5,49172", "10.0.0.5", 49172, "", "10.0.0.5:49172"},
        {".", "127.0.0.1", 0, "", "127.0.0.1"},
        {"(local)\\DEV", "127.0.0.1", 0, "DEV", "127.0.0.1\\DEV"},
        {"[::1]:1444", "::1", 1444, "", "[::1]:1444"},
        {"[fe80::1],1444", "fe80::1", 1444, "", "[fe80::1]:1444"},
        {"::1", "::1", 0, "", "[::1]:1433"},
    };
    for (const Case& c : cases) {
        ServerAddress a;
        QString error;
        ASSERT_TRUE(ServerAddress::parse(QString::fromUtf8(c.text), &a, &error)) << c.text << ": " << error.toStdString();
        EXPECT_EQ(a.host.toStdString(), c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
        EXPECT_EQ(a.instance.toStdString(), c.instance) << c.text;
        EXPECT_EQ(a.dbopenName().toStdString(), c.dbopen) << c.text;
    }
}

TEST(ServerAddress, RefusesWhatIsNotAServerName)
{
    // Refused texts include empty or blank input, ports outside 1..65535 or not numeric, dangling
    // separators, nested or host-less instances, unbalanced brackets, spaces inside a name, and
    // characters such as ';' or '/'.
    for (const char* bad : {"", "   ", ",1433", "db1,0", "db1,65536", "db1,abc", "db1:", "db1\\", "db1\\a\\b",
                            "\\SALES", "[::1", "[::1]x", "db 1", "db1;Password=x", "a/b"}) {
        ServerAddress a;
        QString error;
        EXPECT_FALSE(ServerAddress::parse(QString::fromUtf8(bad), &a, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
