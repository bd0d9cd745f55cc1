#pragma once

#include <memory>
#include <QStringList>

#include "foundation/zan_object.h"
#include "sqltext/sql_chars.h"
#include "sqltext/sql_token.h"
#include "sqltext/sql_token_list.h"
#include "sqltext/text_source.h"

namespace tessaly {

// Finds the command region of an editor (the selection, or the run of non-blank lines around the
// caret), cuts it into tokens, and reads the token that ends at a position, right to left.
// The completion assistant derives from it.
class TSQLCmdParser : public TZanObject {
public:
    TSQLCmdParser();
    ~TSQLCmdParser() override;

    QString ClassName() const override { return QStringLiteral("TSQLCmdParser"); }
    void Initialize() override;
    // False with code 1 when no editor is set.
    bool Validate() override;

    // The editor whose text is parsed; not owned.
    TextSource* Memo = nullptr;
    // The scanner's current character index.
    qsizetype Pos = 0;
    // The current token.
    TSQLToken& Token() { return *m_token; }
    const TSQLToken& Token() const { return *m_token; }
    // The cleaned texts of the tokens found by Parse.
    TSQLTokenList Tokens;
    // The command region; -1 when not determined.
    int StartLine = -1;
    qsizetype StartPos = -1;
    qsizetype EndPos = -1;

    sqlchars::CharSet CommentStarts;
    sqlchars::CharSet Operators;
    sqlchars::CharSet Delimiters;
    sqlchars::CharSet LineBreaks;
    sqlchars::CharSet Quotes;

    // Computes the command region.
    bool Prepare();
    // Prepare, then TokenizeRegion; never raises.
    bool Parse();
    // Fills Tokens with the cleaned texts of the region's tokens.
    bool TokenizeRegion();
    // Reads the token that starts at Pos; false only when Pos lies outside the text.
    virtual bool NextToken();
    // Reads the token that ends at Pos, right to left; true only when the scan ran past StartPos.
    bool PrevToken();
    // The number of line breaks before `index`.
    int LineOfPos(qsizetype index) const;
    bool IsBlankLine(int line) const;

private:
    bool PrepareSelection();
    bool PrepareCaretBlock();
    void SkipComment();
    void ReadQuotedForward();
    void ReadQuotedBackward();
    // Whether a character can join the current token in a slice rather than one at a time.
    bool JoinsQuotedRun(QChar c) const;
    bool JoinsWordRun(QChar c) const;
    // Reads the token at Pos straight from the region's characters when it is a plain word, a
    // one-character operator, a quoted string or a bracketed name on one line, or skips a blank; false,
    // having read nothing, for anything NextToken must read.
    bool ReadSliceToken(const QChar* region, qsizetype regionStart, qsizetype regionEnd);

    std::unique_ptr<TSQLToken> m_token;
};

} // namespace tessaly
