#include <gtest/gtest.h>

#include "sqltext/memory_text_source.h"
#include "sqltext/sql_cmd_extractor.h"
#include "sqltext/sql_cmd_parser.h"
#include "sqltext/sql_server_object_name_extractor.h"

using namespace tessaly;

namespace {

// Every construct the readers know, cut off at every point below: unclosed comments, strings and
// brackets, lone "]" and "*/", blank and indented lines, characters above 126.
const char* const kTricky =
    "CREATE PROC [a]]b].p/*/ x */ @v int AS\r\n"
    "  -- it's\r\n"
    "\r\n"
    "\tSELECT 'o''k', \"q\", [x y]. z-1/2, a.* FROM t WHERE ]w*/ = /**/'é'\r\n"
    "GO\r\n"
    "PRINT '--' /* open";

} // namespace

// Reading any prefix of a text at any caret position ends, stays inside the text and never fails
// in a way the caller is not told about.
TEST(SQLTextReaders, EveryPrefixAndEveryCaretPosition)
{
    const QString full = QString::fromUtf8(kTricky);
    for (qsizetype length = 0; length <= full.size(); ++length) {
        MemoryTextSource source(full.left(length));
        const qsizetype count = source.CharCount();

        TSQLServerObjectNameExtractor names;
        names.Editor = &source;
        if (!names.Extract()) {
            EXPECT_EQ(names.ErrorMessage(), QStringLiteral("Cannot extract object name"));
        }

        TSQLCmdParser parser;
        parser.Memo = &source;
        TSQLCmdExtractor extractor;
        extractor.Memo = &source;
        for (qsizetype caret = 0; caret <= count; ++caret) {
            source.SetCaret(caret);
            if (parser.Parse()) {
                EXPECT_GE(parser.StartPos, 0) << length << "@" << caret;
                EXPECT_LE(parser.EndPos, count) << length << "@" << caret;
                EXPECT_LE(parser.Tokens.size(), count + 1);
            }
            parser.Pos = caret - 1;
            parser.PrevToken();
            EXPECT_GE(parser.Pos, -1);
            EXPECT_LT(parser.Pos, count);

            if (extractor.ExtractCurrent()) {
                EXPECT_LE(extractor.Lines.size(), source.LineCount());
            } else {
                EXPECT_TRUE(extractor.ErrorMessage().startsWith(QStringLiteral("Cannot find SQL command at line: ")));
            }

            if (caret == count)
                continue;
            source.SetSelection(caret, count - caret);
            ASSERT_TRUE(parser.Parse());
            EXPECT_EQ(parser.EndPos, count - 1);
            source.SetSelection(count, caret - count);
            ASSERT_TRUE(extractor.ExtractCurrent());
        }
        const QStringList batches = TSQLCmdExtractor::SplitScript(source.Text());
        for (const QString& batch : batches)
            EXPECT_FALSE(batch.isEmpty());
    }
}
