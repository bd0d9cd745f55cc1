/*
 * Runs the CLI command layer against a fake server in place of a real connection. Each test gives
 * the fake canned replies keyed by SQL text, and the fake keeps every batch it receives in its
 * batches list. The tests then check two things: the text the command writes to a QTextStream, and
 * the exact batches that reached the server. runScript is tested for batch splitting, result
 * layout and failure handling, parseServerArguments and runExec for argument checks, and
 * listObjects for the catalog query each object kind sends.
 */
#include <gtest/gtest.h>

#include <optional>
#include <QTextStream>

#include "server_fixture.h"
#include "app/cli/server_commands.h"


using namespace tessaly;
using namespace tessaly::test_support;

namespace {

TEST(CliExec, PrintsResultSetsAndMessagesInOrderAndStopsAtAFailingBatch)
{
    auto fake = std::make_shared<FakeServer>();
    FakeReply people;
    // One text column and one int column, with the second row holding a null age, so the expected
    // output covers padding and NULL rendering.
    people.columns << textColumn(QStringLiteral("name")) << intColumn(QStringLiteral("age"));
    people.rows << QList<QVariant>{QStringLiteral("Ann"), 31} << QList<QVariant>{QStringLiteral("Bartholomew"), QVariant()};
    // A non-error message attached to the result set; the expected output prints it after the row
    // count.
    people.messages << sql::ServerMessage{0, 0, 1, 2, {}, {}, QStringLiteral("listed")};
    fake->on(QStringLiteral("SELECT name, age"), people);
    fake->on(QStringLiteral("SELECT broken"), errorReply(208, QStringLiteral("Invalid object name 'broken'.")));
    FakeSession session(fake);
    session.open({});

    // The separators are written as both "go" and "GO" with CRLF line ends, so splitting must
    // ignore case and strip the carriage returns from each batch.
    const QString script = QStringLiteral("SELECT name, age FROM people\r\ngo\r\nSELECT broken\r\nGO\r\nPRINT 'after'\r\n");
    QString text;
    QTextStream out(&text);
    // With the fourth argument false, the run stops at the failing second batch and returns 1;
    // PRINT 'after' is never sent.
    EXPECT_EQ(cli::runScript(session, script, QStringLiteral("GO"), false, out), 1);
    // Each column is as wide as its longest cell: "Bartholomew" makes name 11 wide, and "NULL"
    // makes age 4 wide. The last column is not padded, and a blank line comes before the row
    // count.
    EXPECT_EQ(text, QStringLiteral("name        age\n"
                                   "----------- ----\n"
                                   "Ann         31\n"
                                   "Bartholomew NULL\n"
                                   "\n"
                                   "(2 rows affected)\n"
                                   "listed\n"
                                   "Msg 208, Level 16, State 1, Line 1\n"
                                   "Invalid object name 'broken'.\n"));
    EXPECT_EQ(fake->batches, (QStringList{QStringLiteral("SELECT name, age FROM people"), QStringLiteral("SELECT broken")}));

    fake->batches.clear();
    text.clear();
    // With the fourth argument true, the run goes on past the error and sends all three batches,
    // but it still returns 1.
    EXPECT_EQ(cli::runScript(session, script, QStringLiteral("GO"), true, out), 1);
    EXPECT_EQ(fake->batches.size(), 3);
    EXPECT_EQ(fake->batches.last(), QStringLiteral("PRINT 'after'"));

    fake->batches.clear();
    // The separator is a parameter; "run" splits this script into two batches, and a script with
    // no failure returns 0.
    EXPECT_EQ(cli::runScript(session, QStringLiteral("PRINT 1\nrun\nPRINT 2"), QStringLiteral("run"), false, out), 0);
    EXPECT_EQ(fake->batches, (QStringList{QStringLiteral("PRINT 1"), QStringLiteral("PRINT 2")}));
}

TEST(CliExec, ServerArguments)
{
    struct Case {
        QStringList args;
        bool ok;
        bool integrated;
        QStringList rest;
    };
    // Each case gives the arguments, whether parsing succeeds, whether the login is integrated,
    // and the arguments left over for the caller. A sandbox: server counts as integrated. A
    // password given on the command line, a missing -S value, and -E combined with
    // --password-stdin are all refused.
    const QList<Case> cases{
        {{"-S", "sandbox:/tmp/x", "-Q", "SELECT 1"}, true, true, {"-Q", "SELECT 1"}},
        {{"-S", "srv", "-U", "bob", "--password-stdin", "-d", "Shop"}, true, false, {}},
        {{"-S", "srv", "-U", "bob", "-E"}, true, true, {}},
        {{"-S", "srv", "-U", "bob", "-P", "secret"}, false, false, {}},
        {{"-S", "srv", "--password=secret"}, false, false, {}},
        {{"-U", "bob"}, false, false, {}},
        {{"-S"}, false, false, {}},
        {{"-S", "srv", "-E", "--password-stdin"}, false, false, {}},
    };
    for (const auto& c : cases) {
        cli::ServerArguments server;
        QStringList rest;
        QString error;
        EXPECT_EQ(cli::parseServerArguments(c.args, server, rest, error), c.ok) << c.args.join(' ').toStdString();
        if (c.ok) {
            EXPECT_EQ(server.integrated, c.integrated) << c.args.join(' ').toStdString();
            EXPECT_EQ(rest, c.rest);
        } else {
            EXPECT_FALSE(error.isEmpty());
            // A refusal message must not echo the password from the rejected arguments.
            EXPECT_FALSE(error.contains(QStringLiteral("secret")));
        }
    }
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // Giving both -Q and -i, or neither, is a usage error with exit code 2.
    EXPECT_EQ(cli::runExec({"-S", "srv", "-Q", "x", "-i", "y"}, out, err), 2);
    EXPECT_EQ(cli::runExec({"-S", "srv"}, out, err), 2);
}

TEST(CliObjects, EachKindUsesItsListOperation)
{
    // Each object kind is paired with a fragment of the catalog query it must send.
    const QList<QPair<QString, QString>> kinds{
        {QStringLiteral("tables"), QStringLiteral("o.type IN ('U','S')")},
        {QStringLiteral("views"), QStringLiteral("o.type = 'V'")},
        {QStringLiteral("procedures"), QStringLiteral("o.type = 'P'")},
        {QStringLiteral("functions"), QStringLiteral("o.type IN ('FN','IF','TF')")},
        {QStringLiteral("rules"), QStringLiteral("o.type = 'R'")},
        {QStringLiteral("defaults"), QStringLiteral("o.type = 'D'")},
        {QStringLiteral("types"), QStringLiteral("t.xusertype > 256")},
        {QStringLiteral("users"), QStringLiteral("u.issqlrole = 0")},
        {QStringLiteral("roles"), QStringLiteral("u.issqlrole = 1")},
    };
    for (const auto& [kind, key] : kinds) {
        ConnectedSession<> s;
        EXPECT_TRUE(cli::listObjects(s.session, kind, QStringLiteral("Shop"))) << kind.toStdString();
        // Exactly one batch containing the kind's filter must be sent, so a kind that shares or
        // repeats a query fails here.
        EXPECT_EQ(s.fake->sent(key).size(), 1) << kind.toStdString();
    }
    ConnectedSession<> s;
    // An unknown database makes listObjects return false, and the reason goes into the session's
    // ErrorMessage.
    EXPECT_FALSE(cli::listObjects(s.session, QStringLiteral("tables"), QStringLiteral("Nope")));
    EXPECT_EQ(s.session.ErrorMessage(), QStringLiteral("Cannot get tables list. Cannot find database 'Nope'"));
}

} // namespace
