// Objects of the same name and different owners stay apart, on a server that allows them (the
// sandbox does not): a canned catalogue answers the engine's two reads.
#include <gtest/gtest.h>

#include "platform/dmo/connection.h"
#include "platform/dmo/script_generator.h"
#include "platform/sql/session.h"

using namespace tessaly;

namespace {

using Rows = QList<QList<QVariant>>;

// Answers the catalogue reads with fixed result sets and counts the batches.
class CannedCatalogue : public sql::Session {
public:
    int batches = 0;

    void open(const sql::ConnectOptions&) override {}
    void close() override {}
    bool isOpen() const override { return true; }
    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override
    {
        ++batches;
        if (batch.startsWith(QLatin1String("USE ")))
            return sql::Outcome::Completed;
        const bool objects = batch.contains(QLatin1String("FROM dbo.sysobjects o WHERE o.type IN"));
        const QList<Rows> sets = objects ? QList<Rows>{
            // sysobjects: id, name, uid, type, parent, status, info, shipped, cascades
            {{10, "Orders", 1, "U ", 0, 0, 0, 0, 0, 0}, {20, "Orders", 5, "U ", 0, 0, 0, 0, 0, 0},
             {30, "PK_Orders", 5, "PK", 20, 0, 0, 0, 0, 0}},
            {{1, "dbo", 0, 0, "sa"}, {5, "bob", 0, 0, "bob"}}, // sysusers
            {},                                                 // sysmembers
            {{56, "int", 56, 4, 10, 0, 1, 0, 0}, {167, "varchar", 167, 8000, 0, 0, 1, 0, 0}}, // systypes
            {},                                                 // sysforeignkeys
            {},                                                 // sysfiles
        } : QList<Rows>{
            // syscolumns
            {{10, 1, "id", 56, 56, 4, 10, 0, 0, 0, 0, 0, 0, QVariant(), QVariant()},
             {20, 1, "code", 167, 167, 12, 0, 0, 1, 0, 0, 0, 0, QVariant(), QVariant()}},
            {},                                  // syscomments
            {{20, 1, "PK_Orders", 2066, 0}},     // sysindexes
            {{20, 1, 1}},                        // sysindexkeys
        };
        for (const Rows& rows : sets) {
            QList<sql::ColumnInfo> columns;
            for (int c = 0; c < 15; ++c)
                columns.append(sql::ColumnInfo{QStringLiteral("c%1").arg(c), sql::TypeId::NVarChar, 256, 0, 0, true});
            sink.columns(columns);
            for (const auto& row : rows)
                sink.row(row);
            sink.endResultSet();
        }
        return sql::Outcome::Completed;
    }
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>&, sql::ResultSink& sink) override
    {
        return execute(statement, sink);
    }
    sql::Outcome callProcedure(const QString&, const QList<sql::Parameter>&, sql::ResultSink&) override
    {
        return sql::Outcome::Completed;
    }
    void cancel() override {}
    qint64 bulkInsert(const QString&, sql::BulkRowSource&, const sql::BulkOptions&) override { return 0; }
    QString currentDatabase() const override { return QStringLiteral("Shop"); }
    int processId() const override { return 51; }
    QString loginName() const override { return QStringLiteral("sa"); }
    QString serverName() const override { return QStringLiteral("canned"); }
    void setQueryTimeout(int) override {}
};

TEST(ScriptOwners, SameNameDifferentOwnersStayDistinct)
{
    auto session = std::make_unique<CannedCatalogue>();
    CannedCatalogue* canned = session.get();
    auto connection = std::make_shared<dmo::Connection>(std::move(session));
    dmo::Scripter scripter(dmo::DatabaseContext{connection, QStringLiteral("Shop")});
    scripter.LoadAll();
    EXPECT_EQ(canned->batches, 2);

    const QList<dmo::ScriptTarget> tables = scripter.Objects(dmo::ScriptObjectType::Table);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].owner, QStringLiteral("bob"));
    EXPECT_EQ(tables[1].owner, QStringLiteral("dbo"));

    using namespace dmo::ScriptFlag;
    const QString bobs = scripter.Script({dmo::ScriptObjectType::Table, QStringLiteral("bob"), QStringLiteral("Orders")},
                                         WindowDefault);
    EXPECT_EQ(bobs.toStdString(), "IF OBJECT_ID(N'[bob].[Orders]') IS NULL\nCREATE TABLE [bob].[Orders] (\n"
                                  "    [code] varchar(12) NULL,\n"
                                  "    CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([code])\n)\nGO\n");
    // no owner given: dbo's
    EXPECT_TRUE(scripter.Script({dmo::ScriptObjectType::Table, QString(), QStringLiteral("Orders")}, WindowDefault)
                    .contains(QStringLiteral("CREATE TABLE [dbo].[Orders] (\n    [id] int NOT NULL\n)")));
    dmo::ScriptRequest request;
    request.objects = tables;
    const QString both = dmo::GenerateScript(scripter, request);
    EXPECT_TRUE(both.contains(QStringLiteral("[bob].[Orders]")) && both.contains(QStringLiteral("[dbo].[Orders]")));
    EXPECT_EQ(canned->batches, 2); // scripting reads nothing more
}

} // namespace
