/*
 * Scans the editor's characters forward from Pos and builds one token at a time in TokenText.
 * NextToken appends each character, then ClassifyToken sets the kind and the Delimiters from the
 * text so far. A comment opener hands the scan to SkipComment, which reads to the comment's end.
 * Pos is shared with the caller and is left on the character that ended the token.
 */
#include "sqltext/sql_parser.h"

namespace tessaly {

using namespace sqlchars;

// WordDelimiters hold the same characters as Separators; BracketDelimiters lack the blank, so a
// bracketed name can hold spaces.
const CharSet TSQLParser::Separators{Tab, Lf, Cr, u' ', u'(', u'.'};
const CharSet TSQLParser::DefaultDelimiters{Tab, Lf, Cr, u' ', u'('};
const CharSet TSQLParser::WordDelimiters{Tab, Lf, Cr, u' ', u'(', u'.'};
const CharSet TSQLParser::BracketDelimiters{Tab, Lf, Cr, u'(', u'.'};
const CharSet TSQLParser::LineEnds{Lf, Cr};
const CharSet TSQLParser::Blanks{Tab, Lf, Cr, u' '};

TSQLParser::TSQLParser()
{
    Clear();
}

void TSQLParser::Clear()
{
    TZanObject::Clear();
    Pos = 0;
    ResetToken();
}

bool TSQLParser::Validate()
{
    if (!Editor) {
        SetError(ErrorCode::Failure, QStringLiteral("unassigned memo"));
        return false;
    }
    return true;
}

void TSQLParser::ResetToken()
{
    TokenText.clear();
    TokenKind = tkNone;
}

void TSQLParser::ClassifyToken()
{
    Delimiters = DefaultDelimiters;
    if (TokenText.isEmpty())
        return;
    if (TokenText == u"[") {
        TokenKind = tkBracketed;
        Delimiters = BracketDelimiters;
        return;
    }
    // Pos is the index of the character just appended, so Pos + 1 is the one after it; a lone "-"
    // before "-", or "/" before "*", opens a comment.
    if (TokenText.size() == 1 && Pos + 1 < CharCount()) {
        const QChar a = TokenText[0];
        const QChar b = CharAt(Pos + 1);
        if (a == u'-' && b == u'-') {
            TokenKind = tkLineComment;
            return;
        }
        if (a == u'/' && b == u'*') {
            TokenKind = tkBlockComment;
            return;
        }
    }
    TokenKind = tkWord;
    Delimiters = WordDelimiters;
}

bool TSQLParser::NextToken()
{
    ResetToken();
    const qsizetype count = CharCount();
    for (qsizetype a = Pos; a <= count; ++a) {
        Pos = a;
        const QChar c = CharAt(a);
        if (IsTokenChar(c) && (InComment() || !Separators.Contains(c)))
            TokenText += c;
        ClassifyToken();
        if (InComment()) {
            if (SkipComment())
                return true;
        } else if (!TokenText.isEmpty() && Separators.Contains(c)) {
            return true;
        }
    }
    return false;
}

bool TSQLParser::AtBlockCommentEnd() const
{
    return Pos > 0 && CharAt(Pos - 1) == u'*' && CharAt(Pos) == u'/';
}

bool TSQLParser::SkipComment()
{
    const qsizetype count = CharCount();
    // The scan starts after the opener's first character, so its second one joins TokenText; a
    // line comment stops with Pos on the CR or LF.
    for (qsizetype index = Pos + 1; index <= count; ++index) {
        Pos = index;
        const QChar c = CharAt(index);
        if (IsTokenChar(c))
            TokenText += c;
        if (TokenKind == tkLineComment ? LineEnds.Contains(c) : AtBlockCommentEnd())
            return true;
    }
    SetError(ErrorCode::Failure, QStringLiteral("Cannot find the end of the SQL comment: ") + TokenText);
    return false;
}

void TSQLParser::SkipBlanks()
{
    const qsizetype count = CharCount();
    while (Pos < count && Blanks.Contains(CharAt(Pos)))
        ++Pos;
    // Example: with count 10, blanks from 4 and a non-blank at 6, Pos ends at 5; blanks to the end
    // give 11, past a loop that runs while Pos <= count.
    if (Pos >= count)
        Pos = count + 1;
    else
        --Pos;
}

} // namespace tessaly
