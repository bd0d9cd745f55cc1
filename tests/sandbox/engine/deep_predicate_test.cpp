// Machine-made WHERE clauses, deep and long, answered as an independent evaluator (deep_predicates.py,
// run here over the same rows) answers them: nothing refused for depth, every row kept that should be.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "sandbox/engine/instance.h"
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

struct PredicateShape {
    int depth;
    int minLength;
    int seed;
};

struct GeneratedCase {
    QString setup;
    QString predicate;
    QList<qint64> ids;
    qint64 rejected = 0;
};

GeneratedCase generate(const PredicateShape& shape)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(TESSALY_DEEP_PREDICATES), QString::number(shape.depth),
                                             QString::number(shape.minLength), QString::number(shape.seed)});
    python.waitForFinished(-1);
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    GeneratedCase c;
    c.setup = json.value(QStringLiteral("setup")).toString();
    c.predicate = json.value(QStringLiteral("predicate")).toString();
    for (const QJsonValue& id : json.value(QStringLiteral("ids")).toArray())
        c.ids.append(id.toInteger());
    c.rejected = json.value(QStringLiteral("rejected")).toInteger();
    return c;
}

using Param = std::tuple<Transport, PredicateShape>;

class DeepPredicates : public ::testing::TestWithParam<Param> {};

TEST_P(DeepPredicates, AreAnsweredAsAnIndependentEvaluatorAnswers)
{
    const auto& [transport, shape] = GetParam();
    const GeneratedCase c = generate(shape);
    ASSERT_FALSE(c.predicate.isEmpty()) << "the generator gave nothing";
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/instance");
    Instance::shared(folder, SandboxFixture::SaPassword);
    auto session = openSession(transport, folder, QStringLiteral("sa"), SandboxFixture::SaPassword);
    ASSERT_TRUE(session);
    const auto setup = run(*session, c.setup);
    ASSERT_TRUE(errorNumbers(setup).isEmpty());
    const auto ids = [&](const QString& statement) {
        const auto result = run(*session, statement);
        QList<qint64> found;
        EXPECT_TRUE(errorNumbers(result).isEmpty())
            << result.messages.value(0).text.toStdString() << "\n" << c.predicate.left(400).toStdString();
        if (result.resultSets.size() == 1)
            for (const auto& row : result.resultSets[0].rows)
                found.append(row[0].toLongLong());
        return found;
    };
    EXPECT_EQ(ids(QStringLiteral("SELECT id FROM D WHERE %1 ORDER BY id").arg(c.predicate)), c.ids);
    // NOT over an unknown stays unknown: the rows it rejects are those it is false for
    EXPECT_EQ(ids(QStringLiteral("SELECT COUNT(*) FROM D WHERE NOT (%1)").arg(c.predicate)), QList<qint64>{c.rejected});
    // the same columns through a join's aliases, and as the condition of an UPDATE
    QString qualified = c.predicate;
    qualified.replace(QRegularExpression(QStringLiteral("\\b([idsn])\\b")), QStringLiteral("a.\\1"));
    EXPECT_EQ(ids(QStringLiteral("SELECT a.id FROM D a JOIN D b ON b.id = a.id WHERE %1 ORDER BY a.id").arg(qualified)), c.ids);
    run(*session, QStringLiteral("UPDATE D SET n = 99 WHERE %1").arg(c.predicate));
    EXPECT_EQ(ids(QStringLiteral("SELECT id FROM D WHERE n = 99 ORDER BY id")), c.ids);
}

// Deeper than the reader goes: refused with the server's error, and the session carries on.
class NestingLimitTest : public SandboxFixture {};

TEST_P(NestingLimitTest, BeyondTheLimitIsRefusedWith191)
{
    auto session = connect();
    const QString deep = QString(450, u'(') + QStringLiteral("1 = 1") + QString(450, u')');
    const auto refused = run(*session, QStringLiteral("SELECT 1 WHERE %1").arg(deep));
    EXPECT_EQ(errorNumbers(refused), QList<int>{191});
    const auto after = run(*session, QStringLiteral("SELECT 2"));
    ASSERT_EQ(after.resultSets.size(), 1);
    EXPECT_EQ(after.resultSets[0].rows[0][0].toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Transports, NestingLimitTest, ::testing::ValuesIn(transportValues()), TransportNamer());

INSTANTIATE_TEST_SUITE_P(Shapes, DeepPredicates,
                         ::testing::Combine(::testing::ValuesIn(transportValues()),
                                            ::testing::Values(PredicateShape{10, 0, 1}, PredicateShape{50, 0, 2}, PredicateShape{100, 0, 3},
                                                              PredicateShape{250, 0, 4}, PredicateShape{8, 5000, 5})),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             const PredicateShape& s = std::get<1>(info.param);
                             return transportName(std::get<0>(info.param)) + "_depth" + std::to_string(s.depth) + "_length"
                                 + std::to_string(s.minLength);
                         });

} // namespace
} // namespace tessaly::sandbox::test
