#pragma once

#include <cstdint>
#include <QString>

#include "foundation/zan_object.h"
#include "sqltext/sql_chars.h"
#include "sqltext/text_source.h"

namespace tessaly {

// The small scanner under the object-name extractor: words, bracketed names, "--" and "/* */"
// comments; nothing of quoted strings. Control characters never enter a token; every other
// character does, so names in any script survive.
class TSQLParser : public TZanObject {
public:
    enum : std::uint8_t { tkNone = 0, tkWord = 1, tkLineComment = 2, tkBlockComment = 3, tkBracketed = 4 };

    TSQLParser();

    QString ClassName() const override { return QStringLiteral("TSQLParser"); }
    void Clear() override;
    // False with code 1 when no editor is set.
    bool Validate() override;

    QString TokenText;
    std::uint8_t TokenKind = tkNone;
    // Index of the character being examined.
    qsizetype Pos = 0;
    // The characters that end a token of the current kind.
    sqlchars::CharSet Delimiters;
    // The text source; set by the owner, not owned.
    TextSource* Editor = nullptr;

    static const sqlchars::CharSet Separators;
    static const sqlchars::CharSet DefaultDelimiters;
    static const sqlchars::CharSet WordDelimiters;
    static const sqlchars::CharSet BracketDelimiters;
    static const sqlchars::CharSet LineEnds;
    static const sqlchars::CharSet Blanks;

    // Characters that may be part of a token: all but the control characters.
    static bool IsTokenChar(QChar c) { return c.unicode() >= 32 && c.unicode() != 127; }

    void ResetToken();
    bool InComment() const { return TokenKind == tkLineComment || TokenKind == tkBlockComment; }
    // Sets the kind and the delimiters from the text read so far and the character after Pos.
    void ClassifyToken();
    // Reads one token from Pos; a comment is read whole.
    bool NextToken();
    // Skips the comment whose opener's first character is at Pos; false when it never ends.
    bool SkipComment();
    bool AtBlockCommentEnd() const;
    // Moves Pos so that the caller's next increment lands on the next character that is not blank.
    void SkipBlanks();

protected:
    qsizetype CharCount() const { return Editor->CharCount(); }
    QChar CharAt(qsizetype index) const { return Editor->CharAt(index); }
};

} // namespace tessaly
