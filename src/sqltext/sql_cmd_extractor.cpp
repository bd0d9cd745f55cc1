/*
 * Pulls the command to run out of a TextSource: the selected text, or the block of non-blank lines
 * around the caret. The lines are trimmed into RawLines, then cleaned of comments into Lines, and
 * Kind is taken from the first line that is not a terminator. ExtractCurrent runs these steps in
 * order and relies on Clear to drop the previous result. The static helpers split whole texts or
 * line lists into batches through TSQLBatchSplitter, with no editor involved.
 */
#include "sqltext/sql_cmd_extractor.h"

#include "sqltext/sql_batch_splitter.h"
#include "sqltext/sql_chars.h"

namespace tessaly {

using namespace sqlchars;

namespace {

bool IsBlank(const QString& line)
{
    return Trim(line).isEmpty();
}

} // namespace

void TSQLCmdExtractor::Clear()
{
    TZanObject::Clear();
    Lines.clear();
    RawLines.clear();
    Kind = ckNone;
    StartLine = 0;
    EndLine = 0;
    InBlockComment = false;
}

bool TSQLCmdExtractor::Validate()
{
    if (!Memo) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned Memo"));
        return false;
    }
    return true;
}

QString TSQLCmdExtractor::EffectiveTerminator(const QString& terminator)
{
    const QString trimmed = Trim(terminator);
    return trimmed.isEmpty() ? QStringLiteral("GO") : trimmed;
}

bool TSQLCmdExtractor::IsTerminator(const QString& line) const
{
    return Trim(line).compare(EffectiveTerminator(Terminator), Qt::CaseInsensitive) == 0;
}

bool TSQLCmdExtractor::ExtractCurrent()
{
    Clear();
    if (!Validate())
        return false;
    try {
        const qsizetype length = Memo->SelLength();
        const bool selected = length != 0;
        if (selected) {
            // A negative length means the anchor is the selection's end: anchor 10 with length -4
            // covers 6 to 10.
            const qsizetype start = length < 0 ? Memo->SelStart() + length : Memo->SelStart();
            const qsizetype end = length < 0 ? Memo->SelStart() : Memo->SelStart() + length;
            StartLine = Memo->LineOfPos(start);
            EndLine = Memo->LineOfPos(end);
            // Splitting at LF alone leaves a CR at the end of a piece that came from a CR LF
            // break. AddLine's trim drops that CR as a control character.
            const QStringList pieces = Memo->SelText().split(QChar(Lf));
            for (const QString& piece : pieces)
                AddLine(piece);
        } else {
            if (!FindCommandLines())
                return false;
            for (int line = StartLine; line <= EndLine; ++line)
                AddLine(Memo->LineText(line));
        }
        StripComments();

        // Kind comes from the first line that is not a terminator. When there are only terminator
        // lines, or no lines, it stays ckNone.
        for (const QString& line : std::as_const(Lines)) {
            if (!IsTerminator(line)) {
                Kind = ClassifyCommand(line);
                break;
            }
        }
        // A PRINT block runs only the caret's line; a selection runs as selected.
        if (Kind == ckPrint && !selected)
            Lines = QStringList{Trim(Memo->LineText(Memo->SelLine()))};
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot get SQL command: %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

bool TSQLCmdExtractor::FindCommandLines()
{
    try {
        const int caret = Memo->SelLine();
        const int last = Memo->LineCount() - 1;
        // A caret on a blank line has no command. The message counts lines from 1.
        if (IsBlank(Memo->LineText(caret))) {
            SetError(ErrorCode::Failure,
                     QStringLiteral("Cannot find SQL command at line: ") + QString::number(caret + 1));
            return false;
        }
        StartLine = 0;
        for (int n = caret - 1; n >= 0; --n) {
            if (IsBlank(Memo->LineText(n))) {
                StartLine = n + 1;
                break;
            }
        }
        EndLine = last;
        for (int n = caret + 1; n <= last; ++n) {
            if (IsBlank(Memo->LineText(n))) {
                EndLine = n - 1;
                break;
            }
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot get current command info: %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

void TSQLCmdExtractor::AddLine(const QString& text)
{
    const QString line = Trim(text);
    if (!line.isEmpty())
        RawLines.append(line);
}

void TSQLCmdExtractor::StripComments()
{
    InBlockComment = false;
    for (QString line : std::as_const(RawLines)) {
        const bool wasInComment = InBlockComment;
        if (!InBlockComment) {
            const qsizetype dashes = line.indexOf(u"--");
            if (dashes >= 0)
                line.truncate(dashes);
            line = Trim(line);
        }
        // Every comment that opens and closes on the line goes, not only the first: keeping the
        // text after a second one would leave its opener to swallow the lines that follow.
        qsizetype open = line.indexOf(u"/*");
        while (open >= 0) {
            const qsizetype close = line.indexOf(u"*/", open + 2);
            if (close < 0)
                break;
            line = Trim(line.left(open) + line.mid(close + 2));
            open = line.indexOf(u"/*");
        }
        // An opener with no closer on this line cuts the line there and carries the comment into
        // the following lines.
        if (open >= 0) {
            line = Trim(line.left(open));
            InBlockComment = true;
        }
        const qsizetype close = line.indexOf(u"*/");
        if (close >= 0) {
            line = Trim(line.mid(close + 2));
            InBlockComment = false;
        } else if (wasInComment) {
            continue;
        }
        if (!line.isEmpty())
            Lines.append(line);
    }
}

bool TSQLCmdExtractor::SplitLines(const QString& text)
{
    Clear();
    // Trimming the whole text first drops blank lines at its start and end. "a\r\n\r\nb" gives
    // "a", "" and "b".
    const QString source = Trim(text);
    QString current;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source[i];
        if (c == Cr || c == Lf) {
            if (c == Cr && i + 1 < n && source[i + 1] == Lf)
                ++i;
            // A line with text gives its trimmed text; a blank line gives one empty entry.
            Lines.append(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    const QString rest = Trim(current);
    if (!rest.isEmpty())
        Lines.append(rest);
    return true;
}

QString TSQLCmdExtractor::JoinLines() const
{
    QString result;
    for (const QString& line : Lines) {
        result += line;
        result += QStringLiteral("\r\n");
    }
    return result;
}

std::uint8_t TSQLCmdExtractor::ClassifyCommand(const QString& text)
{
    const QString trimmed = Trim(text);
    qsizetype end = 0;
    // The word runs up to the first blank or control character. So "exec sp_who" is ckExecute,
    // while "select*from t" yields the word "SELECT*FROM" and ckOther. Empty text is ckOther too.
    while (end < trimmed.size() && !IsBlankOrControl(trimmed[end]))
        ++end;
    const QString word = trimmed.left(end).toUpper();
    if (word == u"SELECT")
        return ckSelect;
    if (word == u"INSERT")
        return ckInsert;
    if (word == u"UPDATE")
        return ckUpdate;
    if (word == u"DELETE")
        return ckDelete;
    if (word == u"EXEC" || word == u"EXECUTE")
        return ckExecute;
    if (word == u"PRINT")
        return ckPrint;
    return ckOther;
}

QStringList TSQLCmdExtractor::SplitBatches(const QStringList& lines, const QString& terminator)
{
    TSQLBatchSplitter splitter(terminator);
    QStringList batches;
    QString batch;
    // One splitter serves the whole list, so comment and string state carries from line to line.
    // Each true return has assigned `batch` afresh after the previous move.
    for (const QString& line : lines)
        if (splitter.AddLine(line, batch))
            batches.append(std::move(batch));
    if (splitter.Finish(batch))
        batches.append(std::move(batch));
    return batches;
}

QStringList TSQLCmdExtractor::SplitScript(const QString& text, const QString& terminator)
{
    TSQLBatchSplitter splitter(terminator);
    QStringList batches;
    QString batch;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // CR, LF and CR LF each end one line, and the LF of a CR LF is skipped so it makes no
        // empty line. "SELECT 1\r\nGO\r\nSELECT 2" gives "SELECT 1" and "SELECT 2".
        if (c == Cr || c == Lf) {
            if (splitter.AddLine(QStringView(text).mid(start, i - start), batch))
                batches.append(std::move(batch));
            if (c == Cr && i + 1 < n && text[i + 1] == Lf)
                ++i;
            start = i + 1;
        }
    }
    // The text after the last break goes in as a line even when empty. An empty line adds only a
    // break, which Close's trim removes.
    if (splitter.AddLine(QStringView(text).mid(start), batch))
        batches.append(std::move(batch));
    if (splitter.Finish(batch))
        batches.append(std::move(batch));
    return batches;
}

} // namespace tessaly
