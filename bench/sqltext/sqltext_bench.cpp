// Tokenises and splits a generated script of about 20 MB and prints the throughput in MB/s
// (megabytes of script text, counted as UTF-8 bytes, per second).
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "sqltext/memory_text_source.h"
#include "sqltext/sql_cmd_extractor.h"
#include "sqltext/sql_cmd_parser.h"

using namespace tessaly;

namespace {

constexpr qsizetype kScriptBytes = 20 * 1000 * 1000;

// A script made of numbered copies of a realistic batch group: a procedure with comments, strings
// holding "GO" and "--", bracketed names, a multi-line comment holding a terminator line.
const QString& Script()
{
    static const QString script = [] {
        const QString group = QStringLiteral(
            "-- Orders, part %1\r\n"
            "IF OBJECT_ID('dbo.usp_Orders%1') IS NOT NULL\r\n"
            "    DROP PROCEDURE dbo.usp_Orders%1\r\n"
            "GO\r\n"
            "/* The procedure lists the orders of one customer.\r\n"
            "go\r\n"
            "   (that terminator is inside the comment) */\r\n"
            "CREATE PROCEDURE dbo.usp_Orders%1\r\n"
            "    @CustomerID nchar(5), @From datetime = NULL\r\n"
            "AS\r\n"
            "BEGIN\r\n"
            "    SET NOCOUNT ON\r\n"
            "    PRINT 'GO -- not a terminator, not a comment'\r\n"
            "    SELECT o.OrderID, o.OrderDate, [Order Details].Quantity * [Order Details].UnitPrice AS Total,\r\n"
            "           N'it''s' AS Note -- trailing comment\r\n"
            "    FROM dbo.Orders o JOIN [Order Details] ON [Order Details].OrderID = o.OrderID\r\n"
            "    WHERE o.CustomerID = @CustomerID AND (@From IS NULL OR o.OrderDate >= @From)\r\n"
            "END\r\n"
            "Go\r\n"
            "EXEC dbo.usp_Orders%1 N'ALFKI'\r\n"
            "GO\r\n"
            "\r\n");
        QString text;
        text.reserve(kScriptBytes + group.size() + 64);
        for (int i = 0; text.size() < kScriptBytes; ++i)
            text += group.arg(i);
        return text;
    }();
    return script;
}

void SetThroughput(benchmark::State& state, qsizetype bytes)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
    state.counters["MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_Tokenise(benchmark::State& state)
{
    MemoryTextSource source(Script());
    source.SetSelection(0, source.CharCount());
    TSQLCmdParser parser;
    parser.Memo = &source;
    qsizetype tokens = 0;
    for (auto _ : state) {
        if (!parser.Parse())
            state.SkipWithError("Parse failed");
        tokens = parser.Tokens.size();
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["tokens"] = double(tokens);
    SetThroughput(state, Script().size());
}

void BM_SplitScript(benchmark::State& state)
{
    qsizetype batches = 0;
    for (auto _ : state) {
        const QStringList result = TSQLCmdExtractor::SplitScript(Script());
        batches = result.size();
        benchmark::DoNotOptimize(batches);
    }
    state.counters["batches"] = double(batches);
    SetThroughput(state, Script().size());
}

void BM_SplitLinesThenBatches(benchmark::State& state)
{
    TSQLCmdExtractor extractor;
    qsizetype batches = 0;
    for (auto _ : state) {
        extractor.SplitLines(Script());
        const QStringList result = TSQLCmdExtractor::SplitBatches(extractor.Lines);
        batches = result.size();
        benchmark::DoNotOptimize(batches);
    }
    state.counters["batches"] = double(batches);
    SetThroughput(state, Script().size());
}

} // namespace

BENCHMARK(BM_Tokenise)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SplitScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SplitLinesThenBatches)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
