/*
 * Exercises the SQL editor windows of the shell: reading and saving files byte for byte, one
 * editor per file, dropped files, the save prompt on close, go-to-line, find and replace, options,
 * menus, the flat text view the SQL readers use, the completion list, and two text helpers for
 * object scripts. Each test builds its editors on a fresh main frame made in init and dropped in
 * cleanup. ScriptedServerEditor swaps the session lookups for fixed name lists, so the completion
 * list runs without a server. Message boxes and questions are caught by recorders from the test
 * support, so no dialog waits for a user.
 */
#include <QFont>
#include <QMdiSubWindow>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollBar>
#include <QMimeData>
#include <QTemporaryDir>

#include "foundation/options/options.h"
#include "keywords/pm_keywords.h"
#include "platform/editor/lazy_highlighter.h"
#include "query/editor_text_source.h"
#include "query/find_replace_dialog.h"
#include "query/sql_server_memo_editor.h"
#include "sqltext/memory_text_source.h"
#include "query/memo_editor.h"
#include "query/object_text.h"
#include "shell_test_support.h"
#include "sqltext/sql_cmd_assistant.h"
#include "support/recording_message_box.h"

using namespace tessaly;

namespace {

// Writes the bytes exactly as given, so a test decides the encoding and line breaks the editor
// meets, and returns the full path for the editor to load.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Returns the raw bytes so a save can be compared byte for byte with what was written.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A server memo editor whose completion lists are scripted instead of read from a session.
class ScriptedServerEditor : public TfrmSQLServerMemoEditor {
public:
    explicit ScriptedServerEditor(TTabSheetMDIParent* frame)
        : TfrmSQLServerMemoEditor(frame, TRegisteredConnection(), QStringLiteral("SQL"), false)
    {
    }

protected:
    // Gives one table and one view, the two names ShowTablesAndViews lists; the error text is left
    // alone because this hook always succeeds.
    bool LoadAssistantObjects(QList<TSQLCmdAssistant::Entry>& entries, QString&) override
    {
        entries = {{QStringLiteral("Orders"), ObjectKind::Table}, {QStringLiteral("BigOrders"), ObjectKind::View}};
        return true;
    }
    // Every object gets the same single column, in the "name : type" form that InsertionText cuts
    // down to the name.
    bool LoadAssistantFields(const QString&, int, QStringList& fields) override
    {
        fields = {QStringLiteral("OrderID : int")};
        return true;
    }
    // The completion tests expect this name after the two assistant objects, giving the order
    // Orders, BigOrders, ListOrders.
    bool LoadOtherObjectNames(QStringList& names) override
    {
        names = {QStringLiteral("ListOrders")};
        return true;
    }
};

} // namespace

class MemoEditorTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A fresh frame for each test keeps windows, recent files and options from leaking between
        // tests; no saved connections are opened on start.
        main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
    }
    void cleanup() { main.reset(); }

    // A file read and saved unchanged keeps its bytes; edited, its encoding and line breaks.
    void filesKeepTheirEncodingAndLineBreaks()
    {
        QTemporaryDir dir;
        // The length of 18 is passed explicitly because the data holds zero bytes, which would end
        // a plain C string early.
        const QByteArray bytes("\xFF\xFE-\0-\0 \0\xE9\0\r\0\n\0G\0O\0", 18);
        const QString path = WriteFile(dir, QStringLiteral("utf16.sql"), bytes);
        auto* w = new TfrmMemoEditor(main.get());
        QVERIFY2(w->LoadFromFile(path), qPrintable(w->Error().Message));
        // The file's line break reads back as a single \n, and a freshly loaded file counts as
        // unmodified.
        QCOMPARE(w->Memo()->toPlainText(), QStringLiteral("-- é\nGO"));
        QVERIFY(!w->IsModified());
        QCOMPARE(main->RecentFiles().value(0), path);
        QVERIFY(w->SaveToFile(path));
        // Saving an unchanged text must give back all 18 bytes, byte-order mark and CR LF
        // included.
        QCOMPARE(ReadFile(path), bytes);
        w->Memo()->moveCursor(QTextCursor::End);
        w->Memo()->insertPlainText(QStringLiteral("\nX"));
        QVERIFY(w->IsModified());
        QVERIFY(w->WindowCaption().endsWith(path));
        QVERIFY(w->SaveToFile(path));
        QVERIFY(!w->IsModified());
        // The inserted \n is written as the file's own two-byte CR LF in the same encoding,
        // followed by the new character: six more bytes.
        QCOMPARE(ReadFile(path), bytes + QByteArray("\r\0\n\0X\0", 6));

        // A missing file fails and leaves the text; Windows-1252 text that gains a character the
        // code page lacks is saved as UTF-8 rather than lost.
        QVERIFY(!w->LoadFromFile(dir.filePath(QStringLiteral("none.sql"))));
        // A failed load sets this message and keeps the text already in the editor.
        QCOMPARE(w->Error().Message, QStringLiteral("Cannot find the file '") + dir.filePath(QStringLiteral("none.sql")) + QLatin1Char('\''));
        QCOMPARE(w->Memo()->toPlainText(), QStringLiteral("-- é\nGO\nX"));
        const QString ansi = WriteFile(dir, QStringLiteral("ansi.sql"), QByteArray("caf\xE9\n"));
        QVERIFY(w->LoadFromFile(ansi));
        w->Memo()->moveCursor(QTextCursor::End);
        w->Memo()->insertPlainText(QStringLiteral("Ω"));
        QVERIFY(w->SaveToFile(ansi));
        // The expected bytes carry no byte-order mark, and the accented letter that was one byte
        // on load now takes two.
        QCOMPARE(ReadFile(ansi), QByteArray("caf\xC3\xA9\n\xCE\xA9"));
    }

    // Another editor holding the file is brought forward instead of loading it twice; two dropped
    // files are refused.
    void oneEditorPerFileAndOneDroppedFile()
    {
        // Catches every message box while it is in scope, so the test can check what was shown.
        test_support::RecordingMessageBox boxes;
        QTemporaryDir dir;
        const QString a = WriteFile(dir, QStringLiteral("a.sql"), "SELECT 1\n");
        const QString b = WriteFile(dir, QStringLiteral("b.sql"), "SELECT 2\n");
        auto* first = new TfrmMemoEditor(main.get());
        auto* second = new TfrmMemoEditor(main.get());
        QVERIFY(first->LoadFromFile(a));
        // The second load still reports success, yet the second editor takes no file name; the
        // frame can then bring forward the first editor, which holds the file.
        QVERIFY(second->LoadFromFile(a));
        QVERIFY(second->FileName().isEmpty());
        QVERIFY(main->ActivateEditorForFile(a));
        QCOMPARE(main->ActiveMemoEditor(), first);
        QCOMPARE(main->ActiveMemo(), first->Memo());

        // Two files give one information box and leave the text empty; a single file is then
        // accepted.
        QVERIFY(!second->DropFiles({a, b}));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, MessageBoxKind::Information);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Can accept one file only."));
        QVERIFY(second->Memo()->toPlainText().isEmpty());
        QVERIFY(second->DropFiles({b}));
        QCOMPARE(second->Memo()->toPlainText(), QStringLiteral("SELECT 2\n"));
    }

    // Each text file dropped on the main window opens in an editor window of its own with its text;
    // a file already open is brought to the front, and one that cannot be read gives its message
    // and leaves no window behind.
    void filesDroppedOnTheMainWindowOpenInEditors()
    {
        test_support::RecordingMessageBox boxes;
        // OpenDroppedFiles builds its windows through this factory; the connection is ignored
        // because a plain editor needs none.
        main->SetEditorWindowFactory([](TfrmMain& frame, const TRegisteredConnection&) -> TTabSheetMDIChild* {
            return new TfrmMemoEditor(&frame);
        });
        QTemporaryDir dir;
        const QString a = WriteFile(dir, QStringLiteral("a.sql"), "SELECT 1\n");
        const QString b = WriteFile(dir, QStringLiteral("b.sql"), "SELECT 2\n");
        // The result counts the files opened. Recent files are newest first, so b, dropped last,
        // is at index 0.
        QCOMPARE(main->OpenDroppedFiles({a, b}), 2);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        QCOMPARE(main->Children().size(), 2);
        auto* first = qobject_cast<TfrmMemoEditor*>(main->Children().value(0));
        QVERIFY(first);
        QCOMPARE(first->FileName(), a);
        QCOMPARE(first->Memo()->toPlainText(), QStringLiteral("SELECT 1\n"));
        QVERIFY(!first->IsModified());
        QCOMPARE(main->RecentFiles().value(0), b);

        // A file already open still counts as handled, but no third window appears and its editor
        // becomes active.
        QCOMPARE(main->OpenDroppedFiles({a}), 1);
        QCOMPARE(main->Children().size(), 2);
        QCOMPARE(main->ActiveMemoEditor(), first);

        // Reading a file that lets itself be opened but not read fails even for root.
        const QString unreadable = dir.filePath(QStringLiteral("unreadable.sql"));
        // On Linux this link can be opened but any read from the start of it fails.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));
        QCOMPARE(main->OpenDroppedFiles({unreadable}), 0);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, MessageBoxKind::Error);
        // The message wraps the reader's own error text inside the editor's "Cannot load the file"
        // text.
        QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("Cannot load the file 'Cannot read \"") + unreadable),
                 qPrintable(boxes.boxes[0].text));
        // The failed file leaves the window count at two and the active editor unchanged.
        QCOMPARE(main->Children().size(), 2);
        QCOMPARE(main->ActiveMemoEditor(), first);
    }

    // Modified text asks to be saved on close; without a file name the save dialog decides, and
    // cancelling it keeps the window and its text.
    void closingModifiedTextAsks()
    {
        QTemporaryDir dir;
        auto* w = new TfrmMemoEditor(main.get());
        w->Memo()->insertPlainText(QStringLiteral("SELECT 1"));
        // An empty name stands for a cancelled save dialog, so answering Yes still keeps the
        // window open.
        w->AskSaveFileName = [] { return QString(); };
        {
            test_support::ScriptedQuestions questions({QMessageBox::Yes});
            QVERIFY(!w->CloseQuery());
            QCOMPARE(questions.asked, QStringList{QStringLiteral("Save '") + w->Title() + QStringLiteral("' ?")});
        }
        const QString path = dir.filePath(QStringLiteral("named.sql"));
        w->AskSaveFileName = [path] { return path; };
        {
            test_support::ScriptedQuestions questions({QMessageBox::Yes});
            // With a name supplied, Yes saves the text and lets the window close; the file gets no
            // added line break.
            QVERIFY(w->CloseQuery());
        }
        QCOMPARE(ReadFile(path), QByteArray("SELECT 1"));
    }

    void goToLineNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("remembered");
        QTest::newRow("a line") << "3" << true << 2 << "3";
        QTest::newRow("0 is the first line") << "0" << true << 0 << "0";
        // A number past the end goes to the last line, index 4 of five, and is remembered as
        // typed.
        QTest::newRow("past the end is the last line") << "9999999" << true << 4 << "9999999";
        QTest::newRow("not a number") << "12a" << false << 1 << "";
        QTest::newRow("eight digits") << "12345678" << false << 1 << "";
    }

    void goToLineNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, moved);
        QFETCH(int, line);
        QFETCH(QString, remembered);
        auto* w = new TfrmMemoEditor(main.get());
        w->Memo()->LoadText(QStringLiteral("1\n2\n3\n4\n5"));
        w->GoToLineNumber(QStringLiteral("2"));
        QCOMPARE(w->GoToLineNumber(typed), moved);
        QCOMPARE(w->Memo()->CaretLine(), line);
        QCOMPARE(w->LastLineNumber(), remembered);
    }

    // The dialogs start from the selection or the word at the caret; "not found" says which end
    // was reached; Replace All of "a" by "aa" ends.
    void findAndReplaceFromTheDialogs()
    {
        test_support::RecordingMessageBox boxes;
        auto* w = new TfrmMemoEditor(main.get());
        w->Memo()->LoadText(QStringLiteral("select a from t where a = 'a'"));
        QTextCursor cursor(w->Memo()->document());
        cursor.setPosition(3); // inside "select"
        w->Memo()->setTextCursor(cursor);
        // With no selection the search text is the whole word around the caret.
        QCOMPARE(w->SearchTextFromEditor(), QStringLiteral("select"));
        w->ReplaceDialog()->SetFindText(QStringLiteral("a"));
        w->ReplaceDialog()->SetReplaceText(QStringLiteral("aa"));
        w->ReplaceDialog()->SetOptions(false, true, true);
        // The three standalone "a" words are each replaced once; the inserted "aa" is not searched
        // again, which is why Replace All stops.
        QCOMPARE(w->ReplaceAll(), 3);
        QCOMPARE(w->Memo()->toPlainText(), QStringLiteral("select aa from t where aa = 'aa'"));
        w->FindDialog()->SetFindText(QStringLiteral("zz"));
        w->FindDialog()->SetOptions(false, false, false);
        QVERIFY(!w->FindNext());
        // The message names the search text and says which end of the text was reached; Find Next
        // stays enabled afterwards.
        QCOMPARE(boxes.boxes.value(0).text, QStringLiteral("Could not find 'zz'.\nReached beginning of the text."));
        QVERIFY(w->actFindNext->isEnabled());
    }

    // Bringing another window to the front closes the find dialog of the one left behind.
    void anotherWindowClosesTheFindDialog()
    {
        main->show();
        auto* a = new TfrmMemoEditor(main.get());
        a->SubWindow()->show();
        main->ActivateChild(a);
        // Activation goes through the event loop, so the active child is polled rather than read
        // at once.
        QTRY_COMPARE(main->ActiveChild(), a);
        a->actFind->trigger();
        QVERIFY(a->FindDialog()->isVisible());
        auto* b = new TfrmMemoEditor(main.get());
        b->SubWindow()->show();
        main->ActivateChild(b);
        QTRY_COMPARE(main->ActiveChild(), b);
        QVERIFY(!a->FindDialog()->isVisible());
    }

    // Options reach every open editor; server object names follow the option.
    void optionsReachEveryEditor()
    {
        auto* a = new TfrmMemoEditor(main.get());
        auto* b = new TfrmMemoEditor(main.get());
        main->AppOptions().Font.Name = QStringLiteral("DejaVu Sans Mono");
        main->AppOptions().Font.Size = 15;
        main->AppOptions().EditorOptions().SetShowGutter(false);
        main->AppOptions().EditorOptions().SetBlockIndent(3);
        // Changes to AppOptions reach open editors only through ApplyOptions, which is checked
        // here on both editors.
        main->ApplyOptions();
        for (TfrmMemoEditor* w : {a, b}) {
            QCOMPARE(w->Memo()->font().pointSize(), 15);
            QVERIFY(!w->Memo()->GutterVisible());
            QCOMPARE(w->Memo()->Indenter().IndentCount(), 3);
            // The keyword rules are rebuilt from the frame's keyword set, with more than 100
            // keywords and 4 start-stop keys.
            QVERIFY(w->Memo()->Rules().KeywordCount() > 100);
            QVERIFY(w->Memo()->Rules().StartStopKeyCount() == 4);
        }
        const QStringList names{QStringLiteral("Orders")};
        QVERIFY(main->AddServerObjectKeywords(a->Memo(), &names));
        // One name added gives one server object in the rules of this editor.
        QCOMPARE(a->Memo()->Rules().ServerObjectCount(), 1);
        main->AppOptions().HighlightServerObjects = false;
        const QStringList other{QStringLiteral("Customers")};
        // With the option off the call returns false and the earlier name stays.
        QVERIFY(!main->AddServerObjectKeywords(a->Memo(), &other));
        QCOMPARE(a->Memo()->Rules().ServerObjectCount(), 1);
        // Without the "Server Objects" category the names cannot be shown.
        main->AppOptions().HighlightServerObjects = true;
        main->Keywords().DeleteCategory(main->Keywords().FindCategory(QStringLiteral("Server Objects")));
        QVERIFY(!main->AddServerObjectKeywords(a->Memo(), &other));
        // With the category deleted the call fails and leaves this message on the frame.
        QCOMPARE(main->Error().Message,
                 QStringLiteral("Cannot load server objects keywords. Cannot find server objects category.."));
    }

    // While an editor is active its File menu stands in for the frame's, and the frame's comes back
    // when no editor is left.
    void theEditorsFileMenuStandsInForTheFrames()
    {
        // Collects the visible top-level menus titled "&File"; exactly one must show at a time.
        auto visibleFileMenus = [this] {
            QList<QAction*> found;
            for (QAction* a : main->menuBar()->actions())
                if (a->isVisible() && a->text() == QLatin1String("&File"))
                    found.append(a);
            return found;
        };
        main->show();
        auto* w = new TfrmMemoEditor(main.get());
        w->SubWindow()->show();
        main->ActivateChild(w);
        QTRY_COMPARE(main->ActiveChild(), w);
        QCOMPARE(visibleFileMenus(), QList<QAction*>{w->ChildMenus().first()->menuAction()});
        w->SubWindow()->close();
        // Closing the subwindow is handled through the event loop, so the child count is polled
        // down to zero.
        QTRY_COMPARE(main->ChildCount(), 0);
        QCOMPARE(visibleFileMenus(), QList<QAction*>{main->FileMenu()->menuAction()});
    }

    // The SQL readers see the editor's text as flat CR LF text, the same as a text held in memory,
    // also after an edit.
    void editorTextSourceReadsLikeMemory()
    {
        editor::SqlEditor memo;
        EditorTextSource source(&memo);
        for (const QString& text : {QString(), QStringLiteral("SELECT 1"), QStringLiteral("a\n\nbc\n"),
                                    QStringLiteral("-- x\nSELECT *\nFROM t")}) {
            // Reading from the old text before each change catches a source that keeps a stale
            // copy; position 1 of "stale" is 't'.
            memo.setPlainText(QStringLiteral("stale"));
            QCOMPARE(source.CharAt(1), QChar(u't'));
            memo.setPlainText(text);
            MemoryTextSource expected(text);
            QCOMPARE(source.CharCount(), expected.CharCount());
            QCOMPARE(source.LineCount(), expected.LineCount());
            // Positions -1 and CharCount lie outside the text, so even out-of-range reads must
            // match the memory source.
            for (qsizetype i = -1; i <= expected.CharCount(); ++i) {
                QCOMPARE(source.CharAt(i), expected.CharAt(i));
                QCOMPARE(source.LineOfPos(i), expected.LineOfPos(i));
            }
            for (int line = 0; line < expected.LineCount(); ++line) {
                QCOMPARE(source.LineStart(line), expected.LineStart(line));
                QCOMPARE(source.LineText(line), expected.LineText(line));
            }
        }
        // A backward selection over a line break: anchor and signed length in flat positions.
        QTextCursor cursor(memo.document());
        // In the last text, "-- x\nSELECT *\nFROM t", document position 9 lies in "SELECT". Flat
        // text counts the break as CR LF, so the anchor becomes 10; the length is 3 - 10 = -7 and
        // covers "x\r\nSELE".
        cursor.setPosition(9);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        memo.setTextCursor(cursor);
        QCOMPARE(source.SelStart(), 10);
        QCOMPARE(source.SelLength(), -7);
        QCOMPARE(source.SelText(), QStringLiteral("x\r\nSELE"));
    }

    // Near the right or bottom edge the list goes left of or above the caret; scrolling hides it;
    // a name dragged from a tree goes in at the caret.
    void completionListPlacementAndDrops()
    {
        main->show();
        auto* w = new ScriptedServerEditor(main.get());
        w->SubWindow()->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(w->SetDatabase(QStringLiteral("Db")));
        QCOMPARE(w->ServerObjectNames(), (QStringList{QStringLiteral("Orders"), QStringLiteral("BigOrders"), QStringLiteral("ListOrders")}));
        editor::SqlEditor* memo = w->Memo();
        QListWidget* list = w->CompletionList();
        // Maps the caret's top-left corner into the coordinates of the list's parent, so it can be
        // compared with the list's geometry.
        auto caretInPanel = [&] { return memo->viewport()->mapTo(list->parentWidget(), memo->cursorRect().topLeft()); };

        memo->setPlainText(QStringLiteral("SELECT"));
        memo->moveCursor(QTextCursor::End);
        w->ShowTablesAndViews();
        QTRY_VERIFY(list->isVisible());
        // With room to spare, the list opens at or to the right of and below the caret.
        QVERIFY(list->geometry().left() >= caretInPanel().x());
        QVERIFY(list->geometry().top() >= caretInPanel().y());
        // A short text has no scroll range, so this does not scroll and the list stays up until
        // Escape.
        memo->verticalScrollBar()->setValue(1); // nothing to scroll: stays
        QTest::keyClick(list, Qt::Key_Escape);

        QString lines;
        for (int i = 0; i < 200; ++i)
            lines += QStringLiteral("SELECT 1\n");
        // 200 lines and a 400-character last line push the caret to the bottom right, so the list
        // has to open left of and above it.
        memo->setPlainText(lines + QString(400, QLatin1Char('x')));
        memo->moveCursor(QTextCursor::End);
        memo->ensureCursorVisible();
        w->ShowTablesAndViews();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->geometry().right() <= caretInPanel().x());
        QVERIFY(list->geometry().bottom() <= caretInPanel().y() + memo->cursorRect().height());
        memo->verticalScrollBar()->setValue(0);
        // A real scroll hides the list right away.
        QVERIFY(!list->isVisible());

        memo->setPlainText(QStringLiteral("SELECT * FROM "));
        memo->moveCursor(QTextCursor::End);
        // A dropped name goes in at the caret, with no brackets or spaces added.
        w->InsertDroppedText(QStringLiteral("Orders"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("SELECT * FROM Orders"));
    }

    // Typing goes on while the list is up: letters go into the text and narrow the list, a space or Enter
    // completes the name, and text no name begins with closes the list without losing a character.
    void typingThroughTheCompletionList()
    {
        main->show();
        auto* w = new ScriptedServerEditor(main.get());
        w->SubWindow()->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(w->SetDatabase(QStringLiteral("Db")));
        editor::SqlEditor* memo = w->Memo();
        QListWidget* list = w->CompletionList();
        const QString from = QStringLiteral("SELECT * FROM ");
        auto open = [&] {
            memo->setPlainText(from);
            memo->moveCursor(QTextCursor::End);
            w->ShowTablesAndViews();
            QTRY_VERIFY(list->isVisible());
        };

        open();
        // Letters typed in the list go into the text. "bi" matches BigOrders regardless of case
        // and hides Orders.
        QTest::keyClicks(list, QStringLiteral("bi"));
        QCOMPARE(memo->toPlainText(), from + QStringLiteral("bi"));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("BigOrders"));
        QVERIFY(list->findItems(QStringLiteral("Orders"), Qt::MatchExactly).first()->isHidden());
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!list->isVisible());
        // Space replaces the typed "bi" with the full name and closes the list.
        QCOMPARE(memo->toPlainText(), from + QStringLiteral("BigOrders"));

        open();
        QTest::keyClicks(list, QStringLiteral("B"));
        QVERIFY(list->findItems(QStringLiteral("Orders"), Qt::MatchExactly).first()->isHidden());
        // Backspace removes the typed letter from the text and shows every name again, with Orders
        // current.
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(memo->toPlainText(), from);
        QVERIFY(!list->findItems(QStringLiteral("Orders"), Qt::MatchExactly).first()->isHidden());
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Orders"));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(memo->toPlainText(), from + QStringLiteral("Orders"));

        open();
        // No name begins with "d", so the list closes; the letter stays in the text and typing
        // goes on in the editor.
        QTest::keyClick(list, Qt::Key_D); // no name begins with it
        QVERIFY(!list->isVisible());
        QTest::keyClicks(memo, QStringLiteral("bo.Orders WHERE"));
        QCOMPARE(memo->toPlainText(), from + QStringLiteral("dbo.Orders WHERE"));
    }

    void alterText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "CREATE PROCEDURE p AS SELECT 1" << "ALTER PROCEDURE p AS SELECT 1";
        // Only the first word after leading comments and blanks is changed, whatever its case, and
        // the result uses CR LF line breaks.
        QTest::newRow("leading comments") << "-- create it\n/* CREATE */\n  create view v AS SELECT 1"
                                          << "-- create it\r\n/* CREATE */\r\n  ALTER view v AS SELECT 1";
        // A text that already starts with ALTER, or that starts with anything other than CREATE,
        // comes back unchanged.
        QTest::newRow("already ALTER") << "ALTER VIEW v AS SELECT 1" << "ALTER VIEW v AS SELECT 1";
        QTest::newRow("CREATE later on") << "SELECT 1 CREATE" << "SELECT 1 CREATE";
    }

    void alterText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(AlterObjectText(text), expected);
    }

    void insertionText_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        // The " : type" tail is dropped. A name with a blank or a leading digit is bracketed, with
        // any ] inside doubled; plain letters, non-ASCII ones too, stay bare.
        QTest::newRow("column description") << "OrderID : int" << "OrderID";
        QTest::newRow("blank in the name") << "Order Details" << "[Order Details]";
        QTest::newRow("closing bracket doubled") << "a]b : int" << "[a]]b]";
        QTest::newRow("leading digit") << "1st" << "[1st]";
        QTest::newRow("plain non-ASCII") << "Größe" << "Größe";
    }

    void insertionText()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        QCOMPARE(TSQLCmdAssistant::InsertionText(entry), expected);
    }

private:
    // Rebuilt in init and reset in cleanup, so each test starts with a new frame.
    std::unique_ptr<TfrmMain> main;
};

TESSALY_SHELL_TEST_MAIN(MemoEditorTest)
#include "memo_editor_test.moc"
