#pragma once

#include <cstdint>
#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {

// What a token's text is. The numbers are stored in `TSQLToken::Kind` and compared by callers.
enum TSQLTokenKind : std::uint8_t {
    stEmpty = 0,
    stWord = 1,
    stCommentStart = 2, // a lone "-" or "/"
    stLineComment = 3,
    stBlockComment = 4,
    stBracketed = 5,
    stQuoted = 6,
    stDot = 7,
    stFrom = 8,
    stDelete = 9,
    stInsert = 10,
    stUpdate = 11,
};

// One token read by the SQL tokenizer. `Text` is always upper case.
class TSQLToken : public TZanObject {
public:
    QString Text;
    std::uint8_t Kind = stEmpty;
    // The text that closes a block comment, a bracketed name or a quoted string.
    QString CloseText;
    // Read right to left: a "]" then opens a bracketed name and "*/" a block comment.
    bool Backward = false;

    QString ClassName() const override { return QStringLiteral("TSQLToken"); }
    void Clear() override;
    void AssignTo(TPersistent& dest) const override;

    // Stores the upper-cased text, trimmed unless the token is bracketed or quoted, and
    // reclassifies only a token that is still empty or a lone "-" or "/": a word keeps its kind
    // while it grows.
    void SetText(const QString& s);
    // The same as SetText(Text + c) or SetText(c + Text), without copying the text for printable
    // characters.
    void Append(QChar c);
    void Prepend(QChar c);
    // The same as Append for each character of `run`, which holds printable characters only and,
    // unless the token is quoted, no blank: a token grows by a whole slice at once.
    void AppendRun(QString run);
    // Reclassifies from the current text, stores and returns the kind.
    std::uint8_t GetKind();
    bool IsComment() const { return Kind == stLineComment || Kind == stBlockComment; }
    bool IsQuoted() const { return Kind == stBracketed || Kind == stQuoted; }
    // Trims the text and removes every quote, apostrophe and square bracket from it; stores the
    // result back into `Text` and returns it.
    QString CleanText();
    // What CleanText makes of `text`.
    static QString CleanedText(QString text);

    // The kind of a text, and the text that would close it.
    static std::uint8_t ClassifyToken(const QString& text, bool backward, QString* closeText = nullptr);

private:
    void Reclassify();
};

} // namespace tessaly
