/*
 * Exercises the SQL editor widget through Qt Test: highlighting with the rules Prepare installs,
 * checked through Describe's "text|colour" strings, restyling after edits, sliced loading of a
 * large text, find and replace, case change, the execution line, go-to-line, block indentation,
 * byte-exact file round trips and print copies. Each test builds its own SqlEditor, so no state
 * carries from one test to the next. The data-driven tests pair a *_data method with its test
 * through named QFETCH columns.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include "platform/editor/lazy_highlighter.h"
#include "platform/editor/sql_editor.h"
#include "platform/editor/text_file.h"

using namespace tessaly::editor;

namespace {

// Sets only the foreground and the two matching flags. The defaults (any case, whole words) suit
// ordinary keywords, so only GO and xp_ pass other values.
HighlightStyle Style(QColor color, bool matchCase = false, bool wholeWords = true)
{
    HighlightStyle s;
    s.foreground = color;
    s.matchCase = matchCase;
    s.wholeWords = wholeWords;
    return s;
}

// Each rule kind gets its own colour, so the colour name in Describe's output shows which rule
// styled a stretch.
const QColor kKeyword(Qt::blue);
const QColor kFunction(Qt::magenta);
const QColor kComment(Qt::darkGreen);
const QColor kString(Qt::red);
const QColor kCased(Qt::darkCyan);
const QColor kPart(Qt::darkYellow);

// Keywords, a function, a case-sensitive word, a substring word, comments and strings as the
// keyword set gives them.
void Prepare(HighlightRules& rules)
{
    // Clearing first means only the rules added below can produce spans.
    rules.Clear();
    rules.AddStartStopKey(QStringLiteral("--"), QStringLiteral("\n"), true, Style(kComment));
    rules.AddStartStopKey(QStringLiteral("/*"), QStringLiteral("*/"), false, Style(kComment));
    rules.AddStartStopKey(QStringLiteral("\""), QStringLiteral("\""), false, Style(kString));
    rules.AddStartStopKey(QStringLiteral("'"), QStringLiteral("'"), false, Style(kString));
    // One style for all three keywords. The data rows check them in mixed case, such as "select"
    // and "From".
    for (const char* w : {"SELECT", "FROM", "WHERE"})
        rules.AddKeyword(QString::fromLatin1(w), Style(kKeyword));
    rules.AddKeyword(QStringLiteral("COUNT"), Style(kFunction));
    // matchCase is true here, so of "GO go Go" only the upper-case spelling is styled.
    rules.AddKeyword(QStringLiteral("GO"), Style(kCased, true));
    // wholeWords is false, so "xp_" is found inside "xp_cmdshell", although no word boundary
    // follows it.
    rules.AddKeyword(QStringLiteral("xp_"), Style(kPart, false, false));
}

// "text|colour" for every highlighted stretch of the text's lines, lines joined by " / ".
QString Describe(SqlEditor& editor)
{
    // Each span from LineSpans becomes its substring, "|" and the foreground name of the style it
    // indexes. A "/" closes every line. For example, "select a From t" yields "select|#0000ff
    // From|#0000ff", and a line with no spans adds only its "/".
    QStringList out;
    for (int line = 0; line < editor.document()->blockCount(); ++line) {
        const QString text = editor.document()->findBlockByNumber(line).text();
        for (const HighlightSpan& s : editor.LineSpans(line))
            out << text.mid(s.start, s.length) + QLatin1Char('|')
                       + editor.Rules().Styles().at(s.style).foreground.name();
        out << QStringLiteral("/");
    }
    // This drops the trailing "/" after the last line. A QTextDocument always has at least one
    // block, so the list is never empty here.
    out.removeLast();
    return out.join(QLatin1Char(' '));
}

// Gives a colour the same name Describe writes, so expected strings can be built from the colour
// constants.
QString C(const QColor& c) { return c.name(); }

} // namespace

class SqlEditorTest : public QObject {
    Q_OBJECT
private slots:
    void highlighting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("keyword, any case") << "select a From t"
                                           << "select|" + C(kKeyword) + " From|" + C(kKeyword);
        // "(" ends the word, so COUNT still matches as a whole word when "(*)" follows it.
        QTest::newRow("COUNT(*): '(' separates words") << "SELECT COUNT(*) FROM t"
                                                       << "SELECT|" + C(kKeyword) + " COUNT|" + C(kFunction) + " FROM|" + C(kKeyword);
        // With whole-word matching, "SELECTED" and "FROMAGE" give no span at all.
        QTest::newRow("not inside a longer word") << "SELECTED FROMAGE" << "";
        // "@" and "#" count as name characters, so "@select" and "#from" are not keywords.
        QTest::newRow("@ and # belong to names") << "@select #from" << "";
        // Once the quote opens a string, "--" inside it does not start a comment, and FROM after
        // the closing quote is still a keyword.
        QTest::newRow("string holding --") << "SELECT 'a -- b' FROM t"
                                           << "SELECT|" + C(kKeyword) + " 'a -- b'|" + C(kString) + " FROM|" + C(kKeyword);
        // Everything from "--" to the end of the line is one comment span, covering the keyword
        // and the quotes inside it. The "x" before it gets no span.
        QTest::newRow("line comment wins over keywords") << "x -- SELECT 'y'" << "-- SELECT 'y'|" + C(kComment);
        QTest::newRow("nested comment across lines") << "/* a /* SELECT */\nstill */ SELECT"
                                                     << "/* a /* SELECT */|" + C(kComment) + " / still */|" + C(kComment)
                                                            + " SELECT|" + C(kKeyword);
        // The open string carries over the line break, so "two'" on line two is string-coloured up
        // to its closing quote.
        QTest::newRow("string across lines") << "'one\ntwo' FROM" << "'one|" + C(kString) + " / two'|" + C(kString) + " FROM|" + C(kKeyword);
        QTest::newRow("match case on") << "GO go Go" << "GO|" + C(kCased);
        QTest::newRow("whole words off finds a part") << "EXEC master..xp_cmdshell" << "xp_|" + C(kPart);
    }

    void highlighting()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        SqlEditor editor;
        // The rules change and Rehighlight runs before any text is loaded. The spans checked then
        // come from LoadText with these rules in effect.
        Prepare(editor.Rules());
        editor.Rehighlight();
        editor.LoadText(text);
        QCOMPARE(Describe(editor), expected);
    }

    // Server object names are one list, replaced as a whole, after the set's own keywords.
    void serverObjectNamesAreReplacedAsAWhole()
    {
        SqlEditor editor;
        Prepare(editor.Rules());
        // "Orders" matches "orders", so server object names ignore letter case, like the keywords.
        editor.Rules().SetServerObjectNames({QStringLiteral("Orders")}, Style(Qt::gray));
        editor.LoadText(QStringLiteral("orders customers"));
        QCOMPARE(Describe(editor), QStringLiteral("orders|") + QColor(Qt::gray).name());
        // The second call replaces the whole list, so "orders" loses its span. Rehighlight makes
        // the loaded text pick up the new list.
        editor.Rules().SetServerObjectNames({QStringLiteral("Customers")}, Style(Qt::gray));
        editor.Rehighlight();
        QCOMPARE(Describe(editor), QStringLiteral("customers|") + QColor(Qt::gray).name());
        // Six is SELECT, FROM, WHERE, COUNT, GO and xp_. The server object names are not counted
        // among the keywords.
        QCOMPARE(editor.Rules().KeywordCount(), 6);
    }

    // Opening a comment restyles the lines below once the idle pass has run, and closing it again
    // restores them; painted lines get the formats of their state.
    void anEditRestylesTheLinesBelow()
    {
        SqlEditor editor;
        Prepare(editor.Rules());
        // The window is sized, shown and exposed so that repaint() lays out and formats the
        // visible lines.
        editor.resize(600, 400);
        editor.LoadText(QStringLiteral("SELECT 1\nSELECT 2\nSELECT 3"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTextCursor cursor(editor.document());
        cursor.insertText(QStringLiteral("/* "));
        // FinishPass runs the idle restyling pass to its end at once, so the test need not wait on
        // the event loop.
        editor.Highlighter().FinishPass();
        // The low eight bits of the third line's user state give its highlighter state, and 2 is
        // the block-comment state.
        QCOMPARE(editor.document()->findBlockByNumber(2).userState() & 0xFF, 2); // inside the block comment
        QCOMPARE(Describe(editor).count(C(kKeyword)), 0);
        editor.viewport()->repaint();
        const QTextBlock third = editor.document()->findBlockByNumber(2);
        // After a repaint, the third line's first format range carries the comment colour, so
        // painted formats follow the new state.
        QCOMPARE(third.layout()->formats().value(0).format.foreground().color(), kComment);
        cursor.movePosition(QTextCursor::Start);
        // These steps select the three inserted characters and delete them, which removes the
        // comment opener again.
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 3);
        cursor.removeSelectedText();
        editor.Highlighter().FinishPass();
        editor.viewport()->repaint();
        QCOMPARE(editor.document()->findBlockByNumber(2).layout()->formats().value(0).format.foreground().color(), kKeyword);
    }

    // A large text shows its beginning at once, is read in to its end, and leaves the text unmodified.
    void aLargeTextLoadsInSlices()
    {
        SqlEditor editor;
        Prepare(editor.Rules());
        QString text;
        for (int i = 0; i < 60000; ++i)
            text += QStringLiteral("INSERT INTO t VALUES (%1, 'x') -- row\n").arg(i);
        text += QStringLiteral("/* last */");
        QSignalSpy finished(&editor, &SqlEditor::LoadFinished);
        editor.LoadText(text);
        // Straight after LoadText the editor is still loading and read-only, so no edit can land
        // in the middle of the slices.
        QVERIFY(editor.IsLoading());
        QVERIFY(editor.isReadOnly());
        // Waits up to 20 seconds for LoadFinished.
        QVERIFY(finished.wait(20000));
        QVERIFY(!editor.isReadOnly());
        QCOMPARE(editor.toPlainText(), text);
        // Reading the text in leaves the document unmodified and leaves no undo history.
        QVERIFY(!editor.document()->isModified());
        QVERIFY(!editor.document()->isUndoAvailable());
        QCOMPARE(editor.LineSpans(60000).value(0).length, 10);
    }

    void findAndReplace()
    {
        SqlEditor editor;
        // Offsets in this text: a=0, b=2, a=4, newline=5, "ab"=6 and 7, A=9.
        editor.LoadText(QStringLiteral("a b a\nab A"));
        // From the middle with nothing selected, searching down starts at the top.
        QTextCursor middle(editor.document());
        // The caret sits on the second "a" with nothing selected.
        middle.setPosition(4);
        editor.setTextCursor(middle);
        QVERIFY(editor.FindNext(QStringLiteral("a"), {true, true, true}));
        QCOMPARE(editor.textCursor().selectionStart(), 0);
        QVERIFY(editor.FindNext(QStringLiteral("a"), {true, true, true}));
        QCOMPARE(editor.textCursor().selectionStart(), 4);
        // With these options only the standalone lower-case "a"s at 0 and 4 match, not the "a" of
        // "ab" or "A". The third search finds nothing and does not wrap.
        QVERIFY(!editor.FindNext(QStringLiteral("a"), {true, true, true}));
        // With other options, the search finds the match at offset 0 again.
        QVERIFY(editor.FindNext(QStringLiteral("a"), {false, true, false}));
        QCOMPARE(editor.textCursor().selectionStart(), 0);

        // Replacing "a" by "aa" resumes after each replacement instead of running forever.
        editor.moveCursor(QTextCursor::Start);
        // These options match at 0, 4, 6 and 9, so four replacements are made. Each search resumes
        // after the inserted "aa", so the new text is not matched again.
        QCOMPARE(editor.ReplaceAll(QStringLiteral("a"), QStringLiteral("aa"), {true, false, false}), 4);
        QCOMPARE(editor.toPlainText(), QStringLiteral("aa b aa\naab aa"));
        // The caret ends at 12, where the last replaced text begins in "aa b aa\naab aa".
        QCOMPARE(editor.textCursor().position(), 12);
        editor.moveCursor(QTextCursor::Start);
        // Only the standalone "b" at offset 3 counts; the "b" in "aab" does not. Replacing it by
        // itself still counts one and leaves the text unchanged.
        QCOMPARE(editor.ReplaceAll(QStringLiteral("b"), QStringLiteral("b"), {true, true, false}), 1);
        QCOMPARE(editor.toPlainText(), QStringLiteral("aa b aa\naab aa"));
        // A single replace replaces a matching selection, else the next match; undone in one step.
        editor.moveCursor(QTextCursor::Start);
        QVERIFY(editor.ReplaceNext(QStringLiteral("aab"), QStringLiteral("x"), {true, false, true}));
        QCOMPARE(editor.toPlainText(), QStringLiteral("aa b aa\nx aa"));
        // When nothing matches, ReplaceNext returns false.
        QVERIFY(!editor.ReplaceNext(QStringLiteral("zz"), QStringLiteral("x"), {true, false, true}));
    }

    // Case conversion keeps the selection; the execution line is marked across the full width.
    void caseConversionAndExecutionLine()
    {
        SqlEditor editor;
        editor.LoadText(QStringLiteral("select a\nfrom t"));
        QTextCursor cursor(editor.document());
        // A backward selection, anchor 11 and position 2, covering "lect a\nfr".
        cursor.setPosition(11);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        editor.ChangeCase(true);
        QCOMPARE(editor.toPlainText(), QStringLiteral("seLECT A\nFRom t"));
        // After the case change, the anchor and position keep their original order.
        QCOMPARE(editor.textCursor().anchor(), 11);
        QCOMPARE(editor.textCursor().position(), 2);
        editor.SetExecutionLine(1);
        QCOMPARE(editor.extraSelections().size(), 1);
        QCOMPARE(editor.extraSelections().first().cursor.blockNumber(), 1);
        editor.SetExecutionLine(-1);
        QVERIFY(editor.extraSelections().isEmpty());
    }

    void goToLineClamps()
    {
        SqlEditor editor;
        editor.LoadText(QStringLiteral("one\ntwo\nthree"));
        QCOMPARE(editor.GoToLine(2), 2);
        QCOMPARE(editor.CaretLine(), 1);
        QCOMPARE(editor.GoToLine(0), 1);
        QCOMPARE(editor.CaretLine(), 0);
        QCOMPARE(editor.GoToLine(9999999), 3);
        QCOMPARE(editor.CaretLine(), 2);
    }

    void blockIndent()
    {
        SqlEditor editor;
        editor.Indenter().SetIndentChar(QLatin1Char(' '));
        editor.Indenter().SetIndentCount(2);
        editor.LoadText(QStringLiteral("a\n\nb\nc"));
        QTextCursor cursor(editor.document());
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor); // "a\n\nb\n": the break at the end starts no line
        editor.setTextCursor(cursor);
        QVERIFY(editor.Indenter().Indent());
        QCOMPARE(editor.toPlainText(), QStringLiteral("  a\n\n  b\nc"));
        // selectedText reports line breaks as U+2029. The selection grows to cover the indented
        // lines, and the empty line stays unindented.
        QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("  a\u2029\u2029  b\u2029"));
        // A single undo reverts the whole block indent.
        editor.undo();
        QCOMPARE(editor.toPlainText(), QStringLiteral("a\n\nb\nc"));

        // Unindent leaves a line that starts with a letter and beeps once.
        editor.LoadText(QStringLiteral("\t x\ny\n    z"));
        editor.selectAll();
        bool beeped = false;
        QVERIFY(editor.Indenter().Unindent(&beeped));
        QVERIFY(beeped);
        QCOMPARE(editor.toPlainText(), QStringLiteral("x\ny\n  z"));

        // TAB with a selection indents; without one it types a tab.
        editor.Indenter().SetIndentChar(QLatin1Char('x')); // anything but space is TAB
        editor.LoadText(QStringLiteral("q"));
        editor.selectAll();
        // The count is still 2, so a selected line gets two tabs.
        QTest::keyClick(&editor, Qt::Key_Tab);
        QCOMPARE(editor.toPlainText(), QStringLiteral("\t\tq"));
        editor.moveCursor(QTextCursor::End);
        QTest::keyClick(&editor, Qt::Key_Tab);
        QCOMPARE(editor.toPlainText(), QStringLiteral("\t\tq\t"));
    }

    void textFilesRoundTripByteForByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        // Each row gives the file bytes, the text expected from reading them and the encoding
        // expected to be detected.
        QTest::newRow("UTF-8, LF") << QByteArray("SELECT 'caf\xC3\xA9'\nGO\n") << QStringLiteral("SELECT 'café'\nGO\n")
                                   << int(TextFileFormat::Encoding::Utf8);
        // The BOM and CR LF disappear from the text, yet writing with the same format must bring
        // them back.
        QTest::newRow("UTF-8 BOM, CR LF") << QByteArray("\xEF\xBB\xBFSELECT 1\r\nGO") << QStringLiteral("SELECT 1\nGO")
                                          << int(TextFileFormat::Encoding::Utf8);
        // The length is given explicitly because the bytes contain NULs, which would end a C
        // string.
        QTest::newRow("UTF-16 LE BOM, CR LF") << QByteArray("\xFF\xFEG\0O\0\r\0\n\0\xAC\x20", 12)
                                              << QStringLiteral("GO\n€") << int(TextFileFormat::Encoding::Utf16LE);
        // 0x81 has no character of its own in Windows-1252. It reads as U+0081 and must write back
        // as the same byte.
        QTest::newRow("Windows-1252") << QByteArray("-- caf\xE9 \x80 \x81\r\n") << QStringLiteral("-- café € \u0081\n")
                                      << int(TextFileFormat::Encoding::Windows1252);
    }

    void textFilesRoundTripByteForByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, encoding);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("script.sql"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QString read;
        TextFileFormat format;
        // Read returns the decoded text and fills format with what it detected.
        QVERIFY(TextFile::Read(name, &read, &format, nullptr));
        QCOMPARE(read, text);
        QCOMPARE(int(format.encoding), encoding);
        // Through the editor and back.
        SqlEditor editor;
        editor.LoadText(read);
        // The text goes back to the same file with the detected format. Reopening the same QFile
        // then reads the newly written bytes.
        QVERIFY(TextFile::Write(name, editor.toPlainText(), format, nullptr));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // Printing prints a copy that carries the highlighting (or not, with plain text) and the line
    // numbers when asked.
    void printCopyKeepsTheHighlighting()
    {
        SqlEditor editor;
        Prepare(editor.Rules());
        editor.LoadText(QStringLiteral("SELECT 1\n-- done"));
        // With these options the copy gets "1  "-style line numbers and keeps the colours.
        auto copy = editor.PrintDocument({true, false});
        QCOMPARE(copy->toPlainText(), QStringLiteral("1  SELECT 1\n2  -- done"));
        QTextCursor at(copy.get());
        // Offset 5 is three characters of line-number prefix plus two into "SELECT".
        at.setPosition(5); // inside SELECT
        QCOMPARE(at.charFormat().foreground().color(), kKeyword);
        // With the other options, the copy has no keyword colour at offset 2.
        auto plain = editor.PrintDocument({false, true});
        QTextCursor plainAt(plain.get());
        plainAt.setPosition(2);
        QVERIFY(plainAt.charFormat().foreground().color() != kKeyword);
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because a Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(SqlEditorTest)
#include "sql_editor_test.moc"
