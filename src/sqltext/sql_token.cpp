/*
 * Builds and classifies SQL tokens as a tokenizer grows them one character or one slice at a time,
 * keeping Text upper case and, unless the token is quoted, trimmed. Append, Prepend and AppendRun
 * take short paths for printable characters and fall back to SetText for the rest. Each of them
 * reclassifies only while the kind is still empty or a lone "-" or "/", so a token that has become
 * a word keeps stWord as it grows; GetKind is the call that reclassifies from the whole text.
 * CleanedText strips blanks and quoting characters for callers that need the bare name.
 */
#include "sqltext/sql_token.h"

#include <algorithm>
#include <array>

#include "sqltext/sql_chars.h"

namespace tessaly {

using sqlchars::Trim;

namespace {
// Upper case of a printable character (32 to 126).
QChar AsciiUpper(QChar c)
{
    // Only 'a' to 'z' change: subtracting 32 maps 'f' (102) to 'F' (70), and every other character
    // comes back as it was.
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? QChar(char16_t(u - 32)) : c;
}

// The text of a one-character token, shared: most tokens of a script are punctuation.
const QString& SingleCharText(QChar c)
{
    // Built once, on the first call; each entry holds the one-character string for its code, so a
    // token handed one shares it instead of building a new string.
    static const auto table = [] {
        std::array<QString, 128> texts;
        for (char16_t u = 0; u < 128; ++u)
            texts[u] = QString(QChar(u));
        return texts;
    }();
    // The mask keeps any code inside the table's 128 entries.
    return table[c.unicode() & 127];
}
} // namespace

void TSQLToken::Clear()
{
    TZanObject::Clear();
    Text.clear();
    CloseText.clear();
    Kind = stEmpty;
    Backward = false;
}

void TSQLToken::AssignTo(TPersistent& dest) const
{
    // The base part is copied first, so a destination of the wrong type has already taken the base
    // fields when EAssignToError is thrown.
    TZanObject::AssignTo(dest);
    auto* token = dynamic_cast<TSQLToken*>(&dest);
    if (!token)
        throw EAssignToError("TSQLToken.AssignTo Error: wrong destination type");
    token->Text = Text;
    token->Kind = Kind;
    token->CloseText = CloseText;
    token->Backward = Backward;
}

std::uint8_t TSQLToken::ClassifyToken(const QString& text, bool backward, QString* closeText)
{
    // Called for every character a token grows by, so it decides by length before comparing.
    const QStringView v(text);
    // Stays 0 unless the text opens a quoted or bracketed token; a zero here makes the closer
    // below be cleared.
    char16_t close = 0;
    // Any text not matched below is a word, including one-character punctuation such as "(".
    std::uint8_t kind = stWord;
    switch (v.size()) {
    case 0:
        kind = stEmpty;
        break;
    case 1:
        switch (v[0].unicode()) {
        case u'-':
        case u'/':
            kind = stCommentStart;
            break;
        case u'"':
        case u'\'':
            kind = stQuoted;
            close = v[0].unicode();
            break;
        // Read backward, "]" is met first and opens the name, with "[" closing it; a forward "]"
        // alone stays a word, and so does a backward "[".
        case u']':
            if (backward) {
                kind = stBracketed;
                close = u'[';
            }
            break;
        case u'[':
            if (!backward) {
                kind = stBracketed;
                close = u']';
            }
            break;
        case u'.':
            kind = stDot;
            break;
        default:
            break;
        }
        break;
    case 2:
        if (backward && v == u"*/")
            kind = stBlockComment;
        else if (!backward && v == u"/*")
            kind = stBlockComment;
        else if (v == u"--")
            kind = stLineComment;
        break;
    case 4:
        // The keyword comparisons rely on the text already being upper case.
        if (v == u"FROM")
            kind = stFrom;
        break;
    case 6:
        if (v == u"DELETE")
            kind = stDelete;
        else if (v == u"INSERT")
            kind = stInsert;
        else if (v == u"UPDATE")
            kind = stUpdate;
        break;
    default:
        break;
    }
    // A block comment takes a two-character closer and a quoted or bracketed token its
    // one-character closer; any other kind empties a closer that is not already empty.
    if (closeText) {
        if (kind == stBlockComment)
            *closeText = backward ? QStringLiteral("/*") : QStringLiteral("*/");
        else if (close)
            *closeText = QString(QChar(close));
        else if (!closeText->isEmpty())
            closeText->clear();
    }
    return kind;
}

void TSQLToken::Reclassify()
{
    Kind = ClassifyToken(Text, Backward, &CloseText);
}

void TSQLToken::SetText(const QString& s)
{
    // Quoting is judged by the kind before this text: SetText(" from ") on a fresh token gives
    // Text "FROM" and Kind stFrom, while the same call on a token already stWord leaves it stWord.
    Text = s.toUpper();
    if (!IsQuoted())
        Text = Trim(Text);
    if (Kind == stEmpty || Kind == stCommentStart)
        Reclassify();
}

void TSQLToken::Append(QChar c)
{
    // Characters that are not printable take the full SetText path.
    if (!sqlchars::IsPrintable(c)) {
        SetText(Text + c);
        return;
    }
    // The text is already upper case and trimmed, so only a blank appended to an unquoted token
    // can be trimmed away.
    if (Text.isEmpty() && c != u' ')
        Text = SingleCharText(AsciiUpper(c));
    else if (c != u' ' || IsQuoted())
        Text += AsciiUpper(c);
    else if (Text.isEmpty())
        return;
    // The first one or two characters settle the kind: "-" then "-" gives stLineComment, "/" then
    // "*" gives stBlockComment, and "-" then "X" gives stWord.
    if (Kind == stEmpty || Kind == stCommentStart)
        Reclassify();
}

void TSQLToken::AppendRun(QString run)
{
    if (run.isEmpty())
        return;
    // The run is taken by value so it can be upper-cased in place, as AsciiUpper does, and then
    // moved into Text.
    char16_t* data = reinterpret_cast<char16_t*>(run.data());
    for (qsizetype k = 0; k < run.size(); ++k)
        if (data[k] >= u'a' && data[k] <= u'z')
            data[k] = char16_t(data[k] - 32);
    // A word that starts the token takes the slice as its text: one allocation per token.
    const char16_t first = data[0];
    const bool startsWord = (first >= u'A' && first <= u'Z') || (first >= u'0' && first <= u'9') || first == u'_'
        || first == u'@' || first == u'#' || first == u'$';
    // Only a fresh token qualifies: "select" on an empty token becomes Text "SELECT" with Kind
    // stWord in one step; keyword kinds such as stFrom are not set on this path.
    if (Kind == stEmpty && Text.isEmpty() && startsWord) {
        Text = std::move(run);
        Kind = stWord;
        CloseText.clear();
        return;
    }
    qsizetype i = 0;
    // Only the first characters can change the kind; after them the text just grows.
    for (; i < run.size() && (Kind == stEmpty || Kind == stCommentStart); ++i)
        Append(run[i]);
    // Once the kind is settled the rest is appended as it is, already upper case and, by the run's
    // precondition, holding no blank to trim.
    if (i < run.size()) {
        // room for the closer of a quoted token as well
        Text.reserve(Text.size() + run.size() - i + 1);
        Text.append(QStringView(run).mid(i));
    }
}

void TSQLToken::Prepend(QChar c)
{
    // A blank on an unquoted token is also routed through SetText, so it meets the same trimming
    // as a whole new text.
    if (!sqlchars::IsPrintable(c) || (c == u' ' && !IsQuoted())) {
        SetText(QString(c) + Text);
        return;
    }
    Text.prepend(AsciiUpper(c));
    if (Kind == stEmpty || Kind == stCommentStart)
        Reclassify();
}

std::uint8_t TSQLToken::GetKind()
{
    // Unlike the appenders, this always reclassifies, so a word whose text has grown into "DELETE"
    // reports stDelete here.
    Reclassify();
    return Kind;
}

QString TSQLToken::CleanText()
{
    // When nothing needs cleaning, CleanedText hands back the same string it was given.
    Text = CleanedText(std::move(Text));
    return Text;
}

QString TSQLToken::CleanedText(QString text)
{
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\'' || c == u'[' || c == u']'; };
    // The short path returns non-empty text with no blank or control character at either end and
    // no quoting character unchanged: "DBO" stays as it is, while "[DBO]" goes on to become "DBO".
    const bool trimmed = !text.isEmpty() && !sqlchars::IsBlankOrControl(text.front()) && !sqlchars::IsBlankOrControl(text.back());
    if (trimmed && std::none_of(text.cbegin(), text.cend(), isQuote))
        return text;
    QString cleaned = Trim(text);
    // removeIf runs only when a quoting character is still left after trimming.
    if (std::any_of(cleaned.cbegin(), cleaned.cend(), isQuote))
        cleaned.removeIf(isQuote);
    return cleaned;
}

} // namespace tessaly
