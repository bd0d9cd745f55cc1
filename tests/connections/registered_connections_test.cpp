/*
 * Covers the connection model without storage: TRegisteredConnection's derived values (version
 * text, trimmed server name, short name, Windows authentication, last-connected text) and its
 * copying. It also covers TRegisteredConnections keeping one bound list view row per item, and
 * FreeTdsServersIn listing server sections from FreeTDS configuration text.
 */
#include <gtest/gtest.h>

#include "connections/freetds_servers.h"
#include "foundation/server_version.h"
#include "connections/registered_connections.h"

using namespace tessaly;

namespace {
// Builds a connection with no password, so an empty login means Windows authentication.
std::unique_ptr<TRegisteredConnection> connection(const QString& server, const QString& login, int version = 16,
                                                  double last = 0)
{
    auto c = std::make_unique<TRegisteredConnection>();
    c->SetServerName(server);
    c->SetLoginName(login);
    c->SetServerVersion(std::int16_t(version));
    c->SetLastConnected(last);
    return c;
}
} // namespace

TEST(RegisteredConnection, DerivedValues)
{
    const struct {
        int code;
        const char* text;
    } versions[] = {{0, "Unknown"}, {1, "6.0 Pre-release"}, {2, "6.0"}, {4, "6.5"}, {8, "7.0"}, {16, "2000"}, {32, "Unknown"}, {-1, "Unknown"}};
    for (const auto& v : versions)
        EXPECT_EQ(VersionText(v.code), QString::fromUtf8(v.text)) << v.code;

    // Surrounding blanks are trimmed from the server name; the short name is the part after the
    // backslash, or the whole name when there is none.
    auto c = connection(QStringLiteral("  host\\INST  "), QString());
    EXPECT_EQ(c->ServerName(), QStringLiteral("host\\INST"));
    EXPECT_EQ(c->ServerShortName(), QStringLiteral("INST"));
    // Windows authentication holds only while both login and password are empty.
    EXPECT_TRUE(c->UsesWindowsAuthentication());
    c->SetPassword(QStringLiteral("pw"));
    EXPECT_FALSE(c->UsesWindowsAuthentication());
    EXPECT_EQ(connection(QStringLiteral("plain"), QStringLiteral("sa"))->ServerShortName(), QStringLiteral("plain"));

    c->SetDateTimeFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A last-connected of 0 gives empty text.
    EXPECT_TRUE(c->LastConnectedText().isEmpty());
    c->SetLastConnected(DaysFromDateTime(QDateTime(QDate(2003, 5, 17), QTime(14, 30, 0))));
    EXPECT_EQ(c->LastConnectedText(), QStringLiteral("2003-05-17 14:30:00"));
    // Day numbers count so that noon on 1 January 1900 is 2.5.
    EXPECT_DOUBLE_EQ(DaysFromDateTime(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);

    TRegisteredConnection copy;
    copy.Assign(*c);
    EXPECT_EQ(copy.ServerName(), c->ServerName());
    EXPECT_EQ(copy.Password(), QStringLiteral("pw"));
    EXPECT_DOUBLE_EQ(copy.LastConnected(), c->LastConnected());
}

TEST(RegisteredConnections, ListViewStaysInStep)
{
    TRegisteredConnections list;
    // Without a list view, AddItem fails and sets this message instead of adding.
    EXPECT_FALSE(list.AddItem(*connection(QStringLiteral("x"), QString())));
    EXPECT_EQ(list.ErrorMessage(), QStringLiteral("Unassigned list view"));

    ConnectionsMemoryListView view;
    list.SetListView(&view);
    auto* first = list.Add(connection(QStringLiteral("alpha"), QStringLiteral("sa"), 8));
    auto* second = list.Add(connection(QStringLiteral("beta\\one"), QString(), 32));
    ASSERT_EQ(view.Count(), 2);
    // The newest row becomes the selected one.
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.rows[0].caption, QStringLiteral("alpha"));
    // The sub-items are the version text and the last-connected text, which is empty here because
    // last is 0.
    EXPECT_EQ(view.rows[0].subItems, (QStringList{QStringLiteral("7.0"), QString()}));
    EXPECT_EQ(view.rows[1].subItems[0], QStringLiteral("Unknown"));
    EXPECT_EQ(list.IndexOfItem(second), 1);
    // Out-of-range indexes on either side give nullptr.
    EXPECT_EQ(list.Items(2), nullptr);
    EXPECT_EQ(list.Items(-1), nullptr);

    // Exists trims blanks and ignores case in server and login; a blank login matches an empty
    // one, and an empty login does not match "sa".
    EXPECT_TRUE(list.Exists(QStringLiteral("  ALPHA "), QStringLiteral("SA")));
    EXPECT_FALSE(list.Exists(QStringLiteral("alpha"), QString()));
    EXPECT_TRUE(list.Exists(QStringLiteral("Beta\\One"), QStringLiteral("  ")));

    first->SetServerName(QStringLiteral("gamma"));
    // UpdateItem rewrites the row bound to that connection.
    list.UpdateItem(*first);
    EXPECT_EQ(view.rows[0].caption, QStringLiteral("gamma"));

    EXPECT_TRUE(list.Delete(first));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(view.Count(), 1);
    // Each row's data holds its connection pointer.
    EXPECT_EQ(view.rows[0].data, second);

    // A connection whose list item went away is still removed, with a message.
    view.rows.clear();
    EXPECT_TRUE(list.Delete(second));
    EXPECT_EQ(list.ErrorMessage(), QStringLiteral("Cannot find list view item: beta\\one"));
    EXPECT_EQ(list.Count(), 0);
}

TEST(FreeTdsServers, SectionNamesButGlobal)
{
    const QString conf = QStringLiteral(
        "; a comment [not a server]\n"
        "[global]\n  tds version = 7.3\n"
        "[ Prod ]\n  host = p\n"
        "#[commented]\n"
        "[prod]\n  host = duplicate in other case\n"
        "[unclosed\n"
        "[]\n"
        "  [reports]  \n");
    // Only bracketed names at the start of a trimmed line count. Lines starting with ";" or "#",
    // the global section, and unclosed or empty brackets are skipped, and each name is trimmed. A
    // second spelling differing only in case is dropped and the first kept.
    EXPECT_EQ(FreeTdsServersIn(conf), (QStringList{QStringLiteral("Prod"), QStringLiteral("reports")}));
    EXPECT_TRUE(FreeTdsServersIn(QString()).isEmpty());
}
