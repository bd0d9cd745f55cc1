#include "sqltext/sql_token.h"

#include "sqltext/sql_chars.h"

namespace tessaly {

using sqlchars::Trim;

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
    QString close;
    std::uint8_t kind = stWord;
    if (text.isEmpty()) {
        kind = stEmpty;
    } else if (text.size() == 1 && (text[0] == u'-' || text[0] == u'/')) {
        kind = stCommentStart;
    } else if (text.size() == 1 && (text[0] == u'"' || text[0] == u'\'')) {
        kind = stQuoted;
        close = text;
    } else if (backward && text == u"]") {
        kind = stBracketed;
        close = QStringLiteral("[");
    } else if (backward && text == u"*/") {
        kind = stBlockComment;
        close = QStringLiteral("/*");
    } else if (!backward && text == u"[") {
        kind = stBracketed;
        close = QStringLiteral("]");
    } else if (!backward && text == u"/*") {
        kind = stBlockComment;
        close = QStringLiteral("*/");
    } else if (text == u".") {
        kind = stDot;
    } else if (text == u"FROM") {
        kind = stFrom;
    } else if (text == u"DELETE") {
        kind = stDelete;
    } else if (text == u"INSERT") {
        kind = stInsert;
    } else if (text == u"UPDATE") {
        kind = stUpdate;
    } else if (text == u"--") {
        kind = stLineComment;
    }
    if (closeText)
        *closeText = close;
    return kind;
}

void TSQLToken::Reclassify()
{
    Kind = ClassifyToken(Text, Backward, &CloseText);
}

void TSQLToken::SetText(const QString& s)
{
    Text = s.toUpper();
    if (!IsQuoted())
        Text = Trim(Text);
    if (Kind == stEmpty || Kind == stCommentStart)
        Reclassify();
}

void TSQLToken::Append(QChar c)
{
    if (!sqlchars::IsPrintable(c)) {
        SetText(Text + c);
        return;
    }
    // The text is already upper case and trimmed, so only a blank appended to an unquoted token
    // can be trimmed away.
    if (c != u' ' || IsQuoted())
        Text += c.toUpper();
    else if (Text.isEmpty())
        return;
    if (Kind == stEmpty || Kind == stCommentStart)
        Reclassify();
}

void TSQLToken::Prepend(QChar c)
{
    if (!sqlchars::IsPrintable(c) || (c == u' ' && !IsQuoted())) {
        SetText(QString(c) + Text);
        return;
    }
    Text.prepend(c.toUpper());
    if (Kind == stEmpty || Kind == stCommentStart)
        Reclassify();
}

std::uint8_t TSQLToken::GetKind()
{
    Reclassify();
    return Kind;
}

QString TSQLToken::CleanText()
{
    QString cleaned = Trim(Text);
    cleaned.removeIf([](QChar c) { return c == u'"' || c == u'\'' || c == u'[' || c == u']'; });
    Text = cleaned;
    return Text;
}

} // namespace tessaly
