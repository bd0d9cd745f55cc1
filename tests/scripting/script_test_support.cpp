/*
 * Splits a script into batches at GO lines and runs them one at a time on a dmo connection,
 * collecting error text instead of stopping at the first failure. It also builds a request
 * covering every scriptable object kind and turns that request into a database's whole script. The
 * ScriptSandbox fixture's exec and rows work on the connection that its SetUp opens, so SetUp must
 * run first.
 */
#include "script_test_support.h"

#include <QRegularExpression>

#include "platform/dmo/dmo_error.h"
#include "platform/dmo/query_results.h"

namespace tessaly::test {

QStringList splitBatches(const QString& script)
{
    QStringList batches;
    QStringList current;
    // Adds the gathered lines as one batch unless they are all blank, so two GO lines in a row or
    // a trailing GO give no empty batch; the lines are joined with newlines again because split
    // removed them.
    auto flush = [&] {
        if (!current.join(QString()).trimmed().isEmpty())
            batches << current.join(QLatin1Char('\n'));
        current.clear();
    };
    // as a client running the script would: GO alone, with a count or a comment after it
    static const QRegularExpression terminator(QStringLiteral("^\\s*go\\b(\\s+\\d+)?\\s*(--.*)?$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // For example "CREATE TABLE A (x int)\nGO 2 -- twice\nSELECT 1" gives two batches; the count
    // after GO is matched as part of the terminator but is not acted on here.
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        if (terminator.match(line).hasMatch())
            flush();
        else
            current << line;
    }
    // Picks up the last batch, which has no GO after it.
    flush();
    return batches;
}

QString runBatches(dmo::Connection& connection, const QString& database, const QString& script)
{
    QString errors;
    // The database is chosen once, before the loop, so every batch starts out in it.
    connection.useDatabase(database);
    for (const QString& batch : splitBatches(script)) {
        const sql::CollectedResult result = connection.run(batch);
        // A failing batch does not stop the rest; its error and at most its first 200 characters
        // are appended, so the caller can see which batch failed.
        if (result.hasErrors())
            errors += result.errorText() + QStringLiteral("\n  in: ") + batch.left(200) + QLatin1Char('\n');
    }
    return errors;
}

dmo::ScriptRequest everyObject(const dmo::Scripter& scripter, qint64 flags)
{
    using T = dmo::ScriptObjectType;
    dmo::ScriptRequest request;
    request.flags = flags;
    for (T type : {T::Role, T::User, T::Rule, T::Default, T::UserDefinedDatatype, T::Table, T::View,
                   T::StoredProcedure, T::UserDefinedFunction, T::Trigger})
        request.objects += scripter.Objects(type);
    return request;
}

QString scriptOfDatabase(const dmo::ConnectionPtr& connection, const QString& database)
{
    dmo::Scripter scripter(dmo::DatabaseContext{connection, database});
    // Loads before the request is built, because everyObject asks the scripter for its loaded
    // objects of each kind.
    scripter.LoadAll();
    return dmo::GenerateScript(scripter, everyObject(scripter));
}

void ScriptSandbox::SetUp()
{
    SandboxFixture::SetUp();
    // Runs after the base SetUp, whose connect() supplies the session that exec and rows use.
    connection = std::make_shared<dmo::Connection>(connect());
}

void ScriptSandbox::exec(const QString& database, const QString& batch)
{
    const QString errors = runBatches(*connection, database, batch);
    // ASSERT_TRUE returns only from exec, so a caller that must stop after a failed batch has to
    // check for a fatal failure itself.
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
}

QStringList ScriptSandbox::rows(const QString& database, const QString& query)
{
    const dmo::QueryResults results(connection->runIn(database, query));
    QStringList out;
    // Rows and columns are counted from 1 here; for example, two rows of (1, a) give "1 | a"
    // twice.
    for (int r = 1; r <= results.Rows(); ++r) {
        QStringList values;
        for (int c = 1; c <= results.Columns(); ++c)
            values << results.GetColumnString(r, c);
        out << values.join(QStringLiteral(" | "));
    }
    return out;
}

} // namespace tessaly::test
