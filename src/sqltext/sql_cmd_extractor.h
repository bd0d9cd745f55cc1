#pragma once

#include <cstdint>
#include <QStringList>

#include "foundation/zan_object.h"
#include "sqltext/text_source.h"

namespace tessaly {

// The kind of a command, by its first word.
enum TSQLCommandKind : std::uint8_t {
    ckNone = 0,
    ckSelect = 1,
    ckInsert = 2,
    ckUpdate = 3,
    ckDelete = 4,
    ckExecute = 5, // EXEC or EXECUTE
    ckPrint = 6,
    ckOther = 7,
};

// Turns an editor's text into the lines sent to the server: the command at the caret (the block
// of non-blank lines around it) or the selection, with comments removed; splits texts into lines
// and lines into batches at command-terminator lines.
class TSQLCmdExtractor : public TZanObject {
public:
    TSQLCmdExtractor() = default;

    QString ClassName() const override { return QStringLiteral("TSQLCmdExtractor"); }
    void Clear() override;
    // False with code 1 when no editor is set.
    bool Validate() override;

    // The editor; not owned.
    TextSource* Memo = nullptr;
    // The command terminator; blank means "GO". Terminator lines in the command are kept in
    // `Lines` so that SplitBatches cuts the command there.
    QString Terminator = QStringLiteral("GO");
    // The result lines, and the lines collected before comments are removed.
    QStringList Lines;
    QStringList RawLines;
    int StartLine = 0;
    int EndLine = 0;
    std::uint8_t Kind = ckNone;
    bool InBlockComment = false;

    // Fills Lines with the cleaned lines of the selection, or of the command around the caret.
    bool ExtractCurrent();
    // Fills Lines with the trimmed lines of `text`; each blank line gives one empty entry.
    bool SplitLines(const QString& text);
    // Every line of Lines followed by CR LF.
    QString JoinLines() const;
    void SetKind(std::uint8_t kind) { Kind = kind; }

    // The kind of a command by its first word (up to the first blank).
    static std::uint8_t ClassifyCommand(const QString& text);
    // Cuts lines into batches at lines that equal the terminator (trimmed, any letter case; a blank
    // terminator means "GO"). A terminator line inside a block comment, a string or a bracketed name
    // that spans lines does not cut. Lines are kept as given; each batch is the trimmed join of its
    // lines with CR LF, and empty batches are left out. "GO 2" is an ordinary line.
    static QStringList SplitBatches(const QStringList& lines, const QString& terminator = QStringLiteral("GO"));
    // Splits a whole script at its terminator lines, keeping its lines as they are.
    static QStringList SplitScript(const QString& text, const QString& terminator = QStringLiteral("GO"));
    // The terminator as used: trimmed, "GO" when blank.
    static QString EffectiveTerminator(const QString& terminator);

private:
    bool FindCommandLines();
    void AddLine(const QString& text);
    void StripComments();
    bool IsTerminator(const QString& line) const;
};

} // namespace tessaly
