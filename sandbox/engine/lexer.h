// T-SQL tokens: words, quoted names, variables, literals and operators, with their place in the batch.
#pragma once

#include <QList>
#include <QString>

namespace tessaly::sandbox {

// One token of T-SQL text. Comments and blanks are dropped; keywords are plain identifiers.
struct Token {
    enum Kind {
        End,
        Identifier,       // plain name or keyword
        QuotedIdentifier, // [name] or "name", text without the quotes
        String,           // '…' text without quotes, '' undoubled
        NString,          // N'…'
        Number,           // 12, 1.5, 1e3
        Binary,           // 0x…, text is the hex digits
        Money,            // $20.00, -written after a currency symbol; text is the number ("0" for a lone symbol)
        Variable,         // @name (text includes the @)
        SystemVariable,   // @@name
        Operator,         // punctuation and operators: ( ) , . ; = <> != <= >= !< !> + - * / % & | ^ ~ :: 
        Invalid,          // an unterminated string, identifier or comment
    };
    Kind kind = End;
    QString text;
    int line = 1;
    int offset = 0; // in the batch text
    int length = 0;

    bool isWord(const char* upper) const;            // an unquoted identifier equal to `upper`
    bool isOp(const char* op) const { return kind == Operator && text == QLatin1String(op); }
    bool isName() const { return kind == Identifier || kind == QuotedIdentifier; }
};

// Splits a batch into tokens; the last token is always End. Never fails: bad text gives Invalid.
QList<Token> tokenize(const QString& batch);

// Words that cannot be used as unquoted identifiers.
bool isReservedWord(const QString& word);

} // namespace tessaly::sandbox
