// Tokenises and splits a generated INSERT script of about 20 MB and prints the throughput in MB/s
// (megabytes of script text, counted as UTF-8 bytes, per second of processor time, which a busy
// machine does not distort as it does the clock): the best of several runs.
// There is no other program that reads T-SQL the same way, so each line compares with the rate
// a script must pass through at (100 MB/s), which is what the peer figure holds.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include <QString>
#include <QStringList>

#include "bench/support/insert_script.h"
#include "sqltext/memory_text_source.h"
#include "sqltext/sql_cmd_extractor.h"
#include "sqltext/sql_cmd_parser.h"

using namespace tessaly;

namespace {

constexpr double kGoalMBs = 100.0;
constexpr int kRuns = 5;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename Work>
double bestSeconds(Work work)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const double start = cpuSeconds();
        work();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

void report(const char* measure, double megabytes, double seconds, const char* detail)
{
    const double rate = megabytes / seconds;
    std::printf("%s: %.1f MB in %.3f s (%s)\n", measure, megabytes, seconds, detail);
    std::printf("BENCH sqltext-%s: ours %.1f MB/s, peer %.1f MB/s, ratio %.2f\n", measure, rate, kGoalMBs,
                rate / kGoalMBs);
}

} // namespace

int main()
{
    const bench::InsertScript generated = bench::makeInsertScript(20 * 1000 * 1000);
    const QString script = QString::fromLatin1(generated.tsql);
    const double megabytes = double(generated.tsql.size()) / 1e6;

    MemoryTextSource source(script);
    source.SetSelection(0, source.CharCount());
    TSQLCmdParser parser;
    parser.Memo = &source;
    bool parsed = true;
    const double tokenise = bestSeconds([&] { parsed = parser.Parse() && parsed; });
    if (!parsed) {
        std::fprintf(stderr, "the script did not tokenise\n");
        return 1;
    }
    report("tokenise", megabytes, tokenise, qPrintable(QStringLiteral("%1 tokens").arg(parser.Tokens.size())));

    qsizetype batches = 0;
    const double split = bestSeconds([&] { batches = TSQLCmdExtractor::SplitScript(script).size(); });
    report("split", megabytes, split, qPrintable(QStringLiteral("%1 batches").arg(batches)));
    return 0;
}
