/*
 * Reads T-SQL tokens from a region of a TextSource. Prepare fixes StartPos and the inclusive
 * EndPos from the selection, or from the block of non-blank lines around the caret. NextToken and
 * PrevToken move the shared cursor Pos forward or backward and leave one token in the shared
 * TSQLToken. Parse fills Tokens with the whole region, trying ReadSliceToken's fast path first and
 * falling back to NextToken for comments, unclosed quotes and other cases the fast path declines.
 */
#include "sqltext/sql_cmd_parser.h"

namespace tessaly {

using namespace sqlchars;

TSQLCmdParser::TSQLCmdParser()
    : m_token(std::make_unique<TSQLToken>())
{
    Initialize();
}

TSQLCmdParser::~TSQLCmdParser() = default;

void TSQLCmdParser::Initialize()
{
    CommentStarts = CharSet{u'-', u'/'};
    Operators = CharSet{u'(', u')', u'*', u'+', u',', u'-', u'.', u'='};
    LineBreaks = CharSet{Lf, Cr};
    // Delimiters end words. They take in the operators, both comment openers, tab, space and both
    // line-break characters.
    Delimiters = Operators | CommentStarts | CharSet{Tab, u' '} | LineBreaks;
    Quotes = CharSet{u'"', u'\'', u'[', u']'};
}

bool TSQLCmdParser::Validate()
{
    if (!Memo) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned Memo object."));
        return false;
    }
    return true;
}

int TSQLCmdParser::LineOfPos(qsizetype index) const
{
    return Memo ? Memo->LineOfPos(index) : 0;
}

bool TSQLCmdParser::IsBlankLine(int line) const
{
    if (!Memo || line < 0 || line >= Memo->LineCount())
        return false;
    return Trim(Memo->LineText(line)).isEmpty();
}

bool TSQLCmdParser::Prepare()
{
    StartLine = -1;
    StartPos = -1;
    EndPos = -1;
    if (!Validate())
        return false;
    return Memo->SelLength() != 0 ? PrepareSelection() : PrepareCaretBlock();
}

bool TSQLCmdParser::PrepareSelection()
{
    const qsizetype length = Memo->SelLength();
    if (length < 0) {
        // A negative length puts the anchor at the end: SelStart 10 with length -4 gives StartPos
        // 6 and EndPos 9, where EndPos is the last character included.
        StartPos = Memo->SelStart() + length;
        StartLine = LineOfPos(StartPos);
        EndPos = StartPos - length - 1;
    } else {
        StartLine = Memo->SelLine();
        StartPos = Memo->SelStart();
        EndPos = StartPos + length - 1;
    }
    return true;
}

bool TSQLCmdParser::PrepareCaretBlock()
{
    const int caretLine = Memo->SelLine();
    const qsizetype caret = Memo->SelStart();
    const int lastLine = Memo->LineCount() - 1;
    const qsizetype count = Memo->CharCount();

    for (int n = caretLine; n >= 0; --n) {
        StartLine = n;
        if (IsBlankLine(n)) {
            StartLine = n + 1;
            break;
        }
    }
    // When the caret is on a blank last line, StartLine is one past the text, and the region
    // starts at the text's end instead of failing.
    if (caretLine != lastLine && StartLine > lastLine)
        return false;

    if (IsBlankLine(caretLine)) {
        // The region is the block below the blank line, so its first position must come from that
        // same line rather than from the block above the caret.
        StartPos = StartLine > lastLine ? count : Memo->LineStart(StartLine);
    } else {
        int line = caretLine;
        // Walks back from the caret, moving StartPos to each earlier non-blank character, until it
        // meets the LF that ends a blank line. The region then starts just after that LF.
        for (qsizetype p = caret; p >= 0; --p) {
            const QChar c = Memo->CharAt(p);
            if (c == Lf) {
                --line;
                if (IsBlankLine(line)) {
                    StartPos = p + 1;
                    break;
                }
            } else if (c != Tab && c != u' ') {
                StartPos = p;
            }
        }
        // Nothing but blanks from the caret back to the start of the text: the block's first line.
        if (StartPos < 0)
            StartPos = Memo->LineStart(StartLine);
    }

    EndPos = count;
    if (caret != count) {
        int line = StartLine;
        for (qsizetype p = StartPos; p < count; ++p) {
            if (Memo->CharAt(p) == Lf) {
                ++line;
                if (IsBlankLine(line)) {
                    // The LF at p starts the blank line, so EndPos falls on the character before
                    // it. In CR LF text that is the CR, which the token readers skip as a control
                    // character.
                    EndPos = p - 1;
                    break;
                }
            }
        }
    }
    return true;
}

bool TSQLCmdParser::Parse()
{
    try {
        if (!Prepare())
            return false;
        return TokenizeRegion();
    } catch (...) {
        SetError(ErrorCode::Failure, CurrentExceptionMessage());
        return false;
    }
}

bool TSQLCmdParser::TokenizeRegion()
{
    const qsizetype regionStart = qBound<qsizetype>(0, StartPos, Memo->CharCount());
    const qsizetype regionEnd = qBound<qsizetype>(regionStart, EndPos + 1, Memo->CharCount());
    const QString region = Memo->Mid(regionStart, regionEnd - regionStart);
    Tokens.reset(region, regionStart);
    Pos = StartPos;
    // The caller's token is set aside in `saved` and given back at the end. A Parse made after a
    // PrevToken, as in FindAlias, therefore leaves Token() as it was.
    TSQLToken saved;
    m_token->AssignTo(saved);
    while (Pos <= EndPos) {
        // The fast path stores a token as a slice of `region` where it can. When it declines,
        // NextToken reads from the same Pos through the editor.
        if (ReadSliceToken(region.constData(), regionStart, regionStart + region.size()))
            continue;
        if (!NextToken())
            break;
        if (!m_token->Text.isEmpty()) {
            m_token->CleanText();
            Tokens.append(std::move(m_token->Text));
        }
    }
    saved.AssignTo(*m_token);
    return true;
}

bool TSQLCmdParser::ReadSliceToken(const QChar* region, qsizetype regionStart, qsizetype regionEnd)
{
    // Only where every character from Pos to the token's end, and the one after it, is in the region.
    const qsizetype limit = qMin(EndPos + 1, regionEnd);
    if (Pos < regionStart || Pos >= limit)
        return false;
    const QChar* text = region - regionStart;
    const QChar c = text[Pos];
    if (c == u' ' || !IsPrintable(c)) {
        ++Pos; // NextToken reads nothing from a blank or a control character
        return true;
    }
    if (CommentStarts.Contains(c))
        return false;
    if (Delimiters.Contains(c)) {
        Tokens.appendSlice(Pos++, 1);
        return true;
    }
    if (c == u'\'' || c == u'"' || c == u'[') {
        // to the closer, over printable characters only; the closer ends the token
        const char16_t close = c == u'[' ? u']' : c.unicode();
        qsizetype end = Pos + 1;
        while (end < limit && IsPrintable(text[end]) && text[end] != close)
            ++end;
        // If no closer comes before the region's end or before a control character, NextToken
        // takes over. "[Order Details]" becomes one slice of 15 characters.
        if (end >= limit || text[end] != close)
            return false;
        Tokens.appendSlice(Pos, end - Pos + 1);
        Pos = end + 1;
        return true;
    }
    if (Quotes.Contains(c))
        return false;
    // a word: what follows must end it without joining it
    qsizetype end = Pos + 1;
    while (end < limit && JoinsWordRun(text[end]))
        ++end;
    // A run that reaches EndPos + 1 ends with the region. A shorter run needs its next character
    // inside the region, and that character must be a control character or a delimiter that cannot
    // open a comment. So "a-b" and "a/b" go to NextToken.
    if (end < EndPos + 1) {
        if (end >= limit)
            return false;
        const QChar after = text[end];
        if (IsPrintable(after) && (!Delimiters.Contains(after) || CommentStarts.Contains(after)))
            return false;
    }
    Tokens.appendSlice(Pos, end - Pos);
    Pos = end;
    return true;
}

// Skips a comment whose opener has just been read; `from` is the first character after it. A
// closed comment clears the token, so comments never reach the token list; one that runs to the
// end of the text stays as the token.
void TSQLCmdParser::SkipComment()
{
    const bool lineComment = m_token->Kind == stLineComment;
    const qsizetype count = Memo->CharCount();
    // The last two characters read since the opener; the opener's own never count.
    QChar before(u'\0'), last(u'\0');
    qsizetype p = Pos;
    for (; p <= count; ++p) {
        const QChar c = Memo->CharAt(p);
        if (lineComment) {
            if (c == Cr || c == Lf)
                break;
        } else {
            before = last;
            last = c;
            if (before == u'*' && last == u'/')
                break;
        }
    }
    // When the end is found, Pos moves past the ending character (the CR of a line comment, the
    // "/" of a block comment) and the token is cleared. When it is not found, Pos ends past
    // CharCount.
    if (p <= count) {
        Pos = p + 1;
        m_token->Clear();
    } else {
        Pos = p;
    }
}

void TSQLCmdParser::ReadQuotedForward()
{
    while (Pos <= EndPos) {
        const QChar c = Memo->CharAt(Pos);
        // Characters that cannot join a bulk run are taken one at a time. Control characters are
        // dropped. A printable character equal to the one-character CloseText ends the read, with
        // Pos on it, once the token holds more than the opener.
        if (!JoinsQuotedRun(c)) {
            if (IsPrintable(c)) {
                m_token->Append(c);
                const QString& close = m_token->CloseText;
                if (close.size() == 1 && c == close[0] && m_token->Text.size() > 1)
                    break;
            }
            ++Pos;
            continue;
        }
        // The characters up to the closer join the token as one slice.
        qsizetype end = Pos + 1;
        while (end <= EndPos && JoinsQuotedRun(Memo->CharAt(end)))
            ++end;
        m_token->AppendRun(Memo->Mid(Pos, end - Pos));
        Pos = end;
    }
}

bool TSQLCmdParser::JoinsQuotedRun(QChar c) const
{
    const QString& close = m_token->CloseText;
    // A run needs a started token and a printable character other than the closer. A space joins a
    // run only once the token reads as quoted; otherwise it goes in one at a time.
    return !m_token->Text.isEmpty() && IsPrintable(c) && !(close.size() == 1 && c == close[0])
        && (c != u' ' || m_token->IsQuoted());
}

bool TSQLCmdParser::JoinsWordRun(QChar c) const
{
    return IsPrintable(c) && !Delimiters.Contains(c) && !Quotes.Contains(c);
}

void TSQLCmdParser::ReadQuotedBackward()
{
    while (Pos >= StartPos) {
        const QChar c = Memo->CharAt(Pos);
        if (IsPrintable(c)) {
            m_token->Prepend(c);
            const QString& close = m_token->CloseText;
            if (close.size() == 1 && c == close[0] && m_token->Text.size() > 1)
                break;
        }
        --Pos;
    }
}

bool TSQLCmdParser::NextToken()
{
    m_token->Clear();
    if (!Memo || Pos < 0 || Pos > Memo->CharCount())
        return false;
    while (Pos <= EndPos) {
        const QChar c = Memo->CharAt(Pos);
        // A control character, such as a line break, ends the token and is consumed. With an empty
        // token this returns an empty token.
        if (!IsPrintable(c)) {
            ++Pos;
            return true;
        }
        if (CommentStarts.Contains(c)) {
            m_token->Append(c);
            if (m_token->Kind == stLineComment) {
                ++Pos;
                SkipComment();
            }
            ++Pos;
            continue;
        }
        if (Quotes.Contains(c) && m_token->GetKind() == stEmpty) {
            ReadQuotedForward();
            ++Pos;
            return true;
        }
        if (Delimiters.Contains(c)) {
            const std::uint8_t kind = m_token->GetKind();
            // A delimiter becomes the token only when the token is empty or of kind
            // stCommentStart. After a word, the delimiter ends the token and stays at Pos for the
            // next call.
            if (kind == stEmpty || kind == stCommentStart) {
                m_token->Append(c);
                ++Pos;
            }
            if (m_token->IsComment())
                SkipComment();
            return true;
        }
        // The word characters from here join the token as one slice.
        qsizetype end = Pos + 1;
        while (end <= EndPos && JoinsWordRun(Memo->CharAt(end)))
            ++end;
        m_token->AppendRun(Memo->Mid(Pos, end - Pos));
        Pos = end;
        if (m_token->IsComment())
            SkipComment();
    }
    return true;
}

bool TSQLCmdParser::PrevToken()
{
    m_token->Clear();
    m_token->Backward = true;
    if (!Memo)
        return false;
    while (Pos > 0 && (Memo->CharAt(Pos) == u' ' || !IsPrintable(Memo->CharAt(Pos))))
        --Pos;
    while (Pos >= StartPos) {
        const QChar c = Memo->CharAt(Pos);
        // A "." is a token of its own when nothing has been read yet. After a name, it ends the
        // name and Pos stays on it, which Run then steps over.
        if (c == u'.') {
            if (m_token->Text.isEmpty())
                m_token->SetText(QStringLiteral("."));
            break;
        }
        if (IsPrintable(c) && !Delimiters.Contains(c))
            m_token->Prepend(c);
        if (m_token->IsQuoted()) {
            --Pos;
            ReadQuotedBackward();
            break;
        }
        if (Delimiters.Contains(c))
            break;
        --Pos;
    }
    return Pos < StartPos;
}

} // namespace tessaly
