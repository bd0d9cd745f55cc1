// libFuzzer target: the T-SQL lexer and parser (the syntax check every batch goes through).
#include <cstddef>
#include <cstdint>
#include <QString>

#include "sandbox/engine/errors.h"
#include "sandbox/engine/lexer.h"
#include "sandbox/engine/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 64 KiB are skipped so each run stays short.
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<tessaly::sandbox::Token> tokens = tessaly::sandbox::tokenize(text);
    tessaly::sandbox::Translator translator(tokens, text, nullptr);
    try {
        int guard = 0;
        // Statements are parsed one after another until the tokens run out; the guard caps the
        // loop, and the position check below ends it when a statement consumes nothing.
        while (!translator.atEnd() && ++guard < 100000) {
            if (translator.acceptOp(";"))
                continue;
            const int before = translator.position();
            translator.statement();
            if (translator.position() == before)
                break;
        }
    } catch (const tessaly::sandbox::SqlError&) {
    }
    // The schema-expression translator gets the same text on its own, even after a syntax error
    // ended the loop.
    try {
        tessaly::sandbox::translateSchemaExpression(text);
    } catch (const tessaly::sandbox::SqlError&) {
    }
    return 0;
}
