/*
 * Finds the kind and the dotted name of the object a definition text creates, using the inherited
 * scanner. Extract reads words up to the second one, and DetectKind maps that word to a kind code.
 * ExtractName then reads the name parts that follow into ObjInfo. CountNameParts first counts the
 * parts by walking ahead to a "(" or a standalone AS or ON; then ReadRestOfPart and
 * FindNextPartStart read that many parts in turn. All steps share Pos, TokenText, TokenKind and
 * Delimiters, and each leaves Pos where the next one expects to start.
 */
#include "sqltext/sql_server_object_name_extractor.h"

namespace tessaly {

using namespace sqlchars;

namespace {

// These are the characters of an unquoted name; a two-letter keyword counts only when neither
// neighbour is one of them.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

} // namespace

TSQLServerObjectNameExtractor::TSQLServerObjectNameExtractor()
{
    Clear();
}

void TSQLServerObjectNameExtractor::Clear()
{
    TSQLParser::Clear();
    ObjInfo.Clear();
    PartCount = 0;
}

bool TSQLServerObjectNameExtractor::Extract()
{
    if (!Validate())
        return false;
    // Clear puts Pos back at 0 and empties ObjInfo and its parts, so a second Extract starts
    // afresh; when Validate fails, only its own error is set.
    Clear();
    bool result = false;
    try {
        int words = 0;
        const qsizetype count = CharCount();
        while (Pos <= count) {
            // NextToken returns with Pos on the character that ended the token, and comments are
            // read whole and not counted. In "CREATE VIEW v AS" the first call ends on the blank
            // at 6 and the second reads VIEW, ending on the blank at 11.
            const bool read = NextToken();
            if (read && !InComment() && ++words == 2) {
                // The first word is the verb (CREATE or ALTER); the second names the kind.
                if (DetectKind())
                    result = ExtractName();
                // Whatever DetectKind and ExtractName return, the scan stops at the second word.
                break;
            }
            // This steps past the character NextToken stopped on, whether an ending separator or a
            // comment's last character.
            ++Pos;
        }
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot extract object info: %s"), {CurrentExceptionMessage()}));
        result = false;
    }
    if (!result)
        SetError(ErrorCode::Failure, QStringLiteral("Cannot extract object name"));
    return result;
}

bool TSQLServerObjectNameExtractor::DetectKind()
{
    // Starting from KindUnknown leaves that kind for an unrecognised word; SetKind also empties
    // name fields left by an earlier call.
    ObjInfo.SetKind(TSQLServerObjInfo::KindUnknown);
    // The word is compared in upper case, so "proc", "Proc" and "PROC" all give KindProcedure.
    const QString word = TokenText.toUpper();
    if (word == u"PROCEDURE" || word == u"PROC")
        ObjInfo.SetKind(TSQLServerObjInfo::KindProcedure);
    else if (word == u"VIEW")
        ObjInfo.SetKind(TSQLServerObjInfo::KindView);
    else if (word == u"FUNCTION")
        ObjInfo.SetKind(TSQLServerObjInfo::KindFunction);
    else if (word == u"RULE")
        ObjInfo.SetKind(TSQLServerObjInfo::KindRule);
    else if (word == u"TRIGGER")
        ObjInfo.SetKind(TSQLServerObjInfo::KindTrigger);
    else {
        SetError(ErrorCode::Failure, QStringLiteral("Unknown object type: ") + TokenText);
        return false;
    }
    return true;
}

bool TSQLServerObjectNameExtractor::SkipToNextToken()
{
    const qsizetype count = CharCount();
    // The scan starts after the character NextToken stopped on. Delimiters are still the word
    // delimiters of the kind word, so blanks, "(" and "." are passed over. It returns on the first
    // character taken, with Pos on it and TokenText holding only it.
    while (++Pos <= count) {
        const QChar c = CharAt(Pos);
        if (IsTokenChar(c) && !Delimiters.Contains(c))
            TokenText += c;
        if (TokenText.isEmpty())
            continue;
        if (TokenKind == tkNone)
            ClassifyToken();
        if (InComment()) {
            if (!SkipComment())
                return false;
            // After a comment the search goes on with an empty token, so the character that
            // follows the comment can start the name.
            ResetToken();
            continue;
        }
        return true;
    }
    SetError(ErrorCode::Failure, QStringLiteral("Cannot find object's name"));
    return false;
}

// "as" or "on" as a word of its own whose last letter is at `index`.
bool TSQLServerObjectNameExtractor::IsKeywordEndingAt(qsizetype index) const
{
    // Example: in "v AS SELECT" with index on the S, the letters match and the blanks on either
    // side are not name characters, so AS counts; in "class" the L before "as" stops it.
    const QChar a = CharAt(index - 1).toLower();
    const QChar b = CharAt(index).toLower();
    if (!((a == u'a' && b == u's') || (a == u'o' && b == u'n')))
        return false;
    return !IsNameChar(CharAt(index - 2)) && !IsNameChar(CharAt(index + 1));
}

bool TSQLServerObjectNameExtractor::CountNameParts()
{
    PartCount = 0;
    const qsizetype count = CharCount();
    // The walk passes over bracketed names and comments, so that neither a keyword nor a dot
    // inside them counts.
    for (qsizetype i = Pos; i < count; ++i) {
        const QChar c = CharAt(i);
        const QChar next = CharAt(i + 1);
        if (c == u'[') {
            for (++i; i < count; ++i) {
                if (CharAt(i) == u']') {
                    // A "]]" is an escaped bracket and stays inside the name; only a "]" not
                    // followed by another closes it, leaving i on it.
                    if (CharAt(i + 1) != u']')
                        break;
                    ++i;
                }
            }
        } else if (c == u'-' && next == u'-') {
            while (i < count && !LineEnds.Contains(CharAt(i)))
                ++i;
        } else if (c == u'/' && next == u'*') {
            for (i += 2; i < count && !(CharAt(i - 1) == u'*' && CharAt(i) == u'/'); ++i) {
            }
        } else if (c == u'.') {
            // Each dot outside brackets and comments separates two parts, so the count ends one
            // above the dots. "[db].dbo.[my.view] AS" has two such dots and gives PartCount 3.
            ++PartCount;
        } else if (c == u'(' || IsKeywordEndingAt(i)) {
            // A "(" or a standalone AS or ON ends the name and adds its last part. Pos is not
            // moved, so ExtractName reads the parts from the same start.
            ++PartCount;
            return true;
        }
    }
    SetError(ErrorCode::Failure, QStringLiteral("Cannot find object name tokens number"));
    return false;
}

bool TSQLServerObjectNameExtractor::ReadRestOfPart()
{
    const qsizetype count = CharCount();
    // Inside brackets everything up to the closing "]" belongs to the name ("]]" is a "]" of the
    // name); after it a blank ends the part as well.
    bool inBrackets = TokenKind == tkBracketed && TokenText == u"[";
    while (++Pos <= count) {
        const QChar c = CharAt(Pos);
        if (inBrackets) {
            if (IsTokenChar(c))
                TokenText += c;
            if (c == u']') {
                if (CharAt(Pos + 1) == u']') {
                    // Both brackets of a "]]" stay in the text, and Pos skips the second so it
                    // does not close the name; "[my]]x].v" gives the part "[my]]x]".
                    TokenText += c;
                    ++Pos;
                } else {
                    inBrackets = false;
                    // BracketDelimiters have no blank, so a blank is added once the name is
                    // closed; the next ClassifyToken resets Delimiters.
                    Delimiters.Add(u' ');
                }
            }
            continue;
        }
        if (Delimiters.Contains(c)) {
            // SkipBlanks leaves Pos just before the next non-blank, or on the part's last
            // character when a dot follows at once. FindNextPartStart's first step therefore lands
            // on that dot or on what follows the blanks.
            SkipBlanks();
            return true;
        }
        if (IsTokenChar(c))
            TokenText += c;
    }
    SetError(ErrorCode::Failure, QStringLiteral("Cannot extract object name single word token"));
    return false;
}

// Moves to the first character of the next part, skipping delimiters and comments. False when
// the text ends first; `failed` tells a comment that never ends.
bool TSQLServerObjectNameExtractor::FindNextPartStart(bool& failed)
{
    failed = false;
    const qsizetype count = CharCount();
    while (++Pos <= count) {
        const QChar c = CharAt(Pos);
        // Delimiters are those the previous part ended with, which hold ".", so the dot between
        // parts is skipped here.
        if (!IsTokenChar(c) || Delimiters.Contains(c))
            continue;
        ResetToken();
        // The part starts as this single character and is classified like the first part in
        // SkipToNextToken.
        TokenText = c;
        ClassifyToken();
        if (InComment()) {
            if (!SkipComment()) {
                failed = true;
                return false;
            }
            ResetToken();
            continue;
        }
        return true;
    }
    return false;
}

bool TSQLServerObjectNameExtractor::ExtractName()
{
    // ResetToken keeps Delimiters, so SkipToNextToken still uses those of the kind word.
    ResetToken();
    if (!SkipToNextToken()) {
        SetError(ErrorCode::Failure, QStringLiteral("Cannot find object's name"));
        return false;
    }
    if (!CountNameParts()) {
        SetError(ErrorCode::Failure, QStringLiteral("Cannot find object's name number of tokens"));
        return false;
    }
    // The first part goes on from the character already read.
    bool first = true;
    while (ObjInfo.Parts.size() < PartCount) {
        bool failed = false;
        // A text that ends before all counted parts are read keeps the parts found so far; only a
        // comment that never ends makes this fail.
        if (!first && !FindNextPartStart(failed)) {
            if (failed)
                return false;
            break;
        }
        first = false;
        if (!ReadRestOfPart())
            return false;
        ObjInfo.Parts.append(TokenText);
        ResetToken();
    }
    // More than three parts fill no field, so Name stays empty and the result is false; "a.b.c.d
    // AS" counts four parts.
    ObjInfo.FillFromParts();
    return !ObjInfo.Name.isEmpty();
}

} // namespace tessaly
