/*
 * Runs the keyword editing widgets and the options dialog under Qt Test, with the QApplication
 * made in main. KeywordListEdits checks are called directly and TfrmKeyWords is shown so that its
 * inline item editor can be driven by keys. TfrmKeywordsParams and TfrmOptions are driven through
 * their own slots. SetColorPicker installs a lambda that answers each colour choice and is reset
 * to empty afterwards, so the next slot starts without it.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "foundation/options/options.h"
#include "keywords/pm_keywords.h"
#include "keywords/windows/keyword_list_edits.h"
#include "keywords/windows/keywords_form.h"
#include "keywords/windows/keywords_params_form.h"
#include "keywords/windows/options_dialog.h"
#include "support/recording_message_box.h"

using namespace tessaly;

// The keywords editor and the options dialog, offscreen, on a set made here.
class KeywordWindowsTest : public QObject {
    Q_OBJECT

    static void Fill(TPMKeywords& set)
    {
        // Clearing first makes the set hold exactly these three categories, whatever it held
        // before.
        set.Clear();
        TKeywordsCategory* keywords = set.AddCategory(QStringLiteral("Keywords"));
        keywords->AddKeyword(QStringLiteral("SELECT"));
        keywords->AddKeyword(QStringLiteral("FROM"));
        TKeywordsCategory* functions = set.AddCategory(QStringLiteral("Functions"));
        functions->AddKeyword(QStringLiteral("zeta"));
        functions->AddKeyword(QStringLiteral("alpha"));
        functions->Attribute().SetStyle(3); // bold and italic
        set.AddCategory(QStringLiteral("Server Objects"));
        // Clearing the modified flag lets later IsModified checks see only the changes a slot
        // makes itself.
        set.ClearModified();
    }

    // Gives the item captions in the order the list shows them.
    static QStringList Texts(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

private slots:
    void finishingEditsRefusesWithTheTextsAsWritten()
    {
        TPMKeywords set;
        Fill(set);
        TKeywordsCategory* functions = set.FindCategory(QStringLiteral("Functions"));
        struct Case {
            QString oldCaption, text, message;
        } cases[] = {
            {"alpha", "   ", "Cannot add blank value"},
            {"alpha", " SELECT ", "Cannot rename keyword.\r\nKeyword: \"SELECT\"exists in the category : Keywords"},
        };
        for (const Case& c : cases) {
            QString message;
            QVERIFY(!KeywordListEdits::FinishKeywordEdit(set, *functions, c.oldCaption, c.text, message));
            QCOMPARE(message, c.message);
        }
        QString message;
        // "keywords" clashes with "Keywords", so category names are compared without regard to
        // case; the failed rename leaves the set unmodified.
        QVERIFY(!KeywordListEdits::RenameCategory(set, *functions, QStringLiteral("keywords"), message));
        QCOMPARE(message, QStringLiteral("Cannot rename category.\r\nCategory \"keywords\" already exists."));
        QVERIFY(!set.IsModified());
        // Its own name in other letters is no clash.
        QVERIFY(KeywordListEdits::RenameCategory(set, *functions, QStringLiteral("FUNCTIONS"), message));

        // "alpha" is listed first but kept second: the rename finds the word by its old caption.
        QVERIFY(KeywordListEdits::FinishKeywordEdit(set, *functions, QStringLiteral("alpha"), QStringLiteral(" beta "), message));
        // The rename replaces the word at its own place with the trimmed text, so the stored order
        // stays zeta then beta.
        QCOMPARE(functions->Keywords(), QStringList({"zeta", "beta"}));
        // An empty old caption means a new word, and it is added at the end.
        QVERIFY(KeywordListEdits::FinishKeywordEdit(set, *functions, QString(), QStringLiteral("gamma"), message));
        QCOMPARE(functions->Keywords(), QStringList({"zeta", "beta", "gamma"}));
    }

    void cancellingANewKeywordRemovesItsItem()
    {
        TPMKeywords set;
        Fill(set);
        TfrmKeyWords form;
        form.resize(600, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SetKeywords(&set);
        form.SelectCategory(1);
        // The list shows the Functions words sorted, even though the category stores zeta first.
        QCOMPARE(Texts(form.lvKeyWords), QStringList({"alpha", "zeta"}));
        // Adding a keyword puts in a new item and opens an inline QLineEdit on the list's
        // viewport, which is how the test reaches it.
        QVERIFY(form.actNewKeywordExecute());
        QCOMPARE(form.lvKeyWords->count(), 3);
        auto* editor = form.lvKeyWords->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Escape);
        // QTRY_COMPARE keeps processing events until the cancelled item is gone, and the category
        // still has its two words.
        QTRY_COMPARE(form.lvKeyWords->count(), 2);
        QCOMPARE(set.FindCategory(QStringLiteral("Functions"))->Keywords().size(), 2);

        // Taken this time: the word joins the category.
        QVERIFY(form.actNewKeywordExecute());
        editor = form.lvKeyWords->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("omega"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(set.FindCategory(QStringLiteral("Functions"))->Keywords().size(), 3);
        QVERIFY(Texts(form.lvKeyWords).contains(QStringLiteral("omega")));
        form.SetKeywords(nullptr); // nothing to save at the end
    }

    void attributeFormChangesOnlyWhatItShould()
    {
        TPMKeywords set;
        Fill(set);
        TPMKeywordAttribute& attribute = set.FindCategory(QStringLiteral("Functions"))->Attribute();
        TfrmKeywordsParams params;
        params.SetAttribute(&attribute);
        // SetAttribute loads the controls at once, and style 3 checks both Bold and Italic.
        QVERIFY(params.cbBold->isChecked() && params.cbItalic->isChecked());
        params.cbBold->setChecked(false);
        // Each checkbox writes into the attribute straight away: style 3 without bold leaves 2.
        QCOMPARE(attribute.Style(), std::uint8_t(2));
        // Modified is reset here so the next check sees only what ChooseBackground does.
        attribute.SetModified(false);
        SetColorPicker([](const QColor& current) { return std::optional<QColor>(current); });
        params.ChooseBackground(); // the same colour again: a system colour stays one
        QVERIFY(!attribute.Modified());
        SetColorPicker([](const QColor&) { return std::optional<QColor>(QColor(255, 0, 0)); });
        params.ChooseForeground();
        // The picked colour is stored in the KeywordColor RGB form and marks the attribute
        // modified.
        QCOMPARE(attribute.Foreground(), KeywordColor::FromRgb(255, 0, 0));
        QVERIFY(attribute.Modified());
        SetColorPicker({});
        params.SetAttribute(nullptr);
        // With no attribute bound, LoadControls fails and leaves its reason in Error.
        QVERIFY(!params.LoadControls());
        QCOMPARE(params.Error().Message, QStringLiteral("Cannot load controls: unassigned keyword attributes"));
    }

    void providerIsTakenFromAConnectionString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("provider");
        // Spaces around the key and around the value are trimmed, and the value ends at the
        // semicolon.
        QTest::newRow("blanks and more") << "Provider = MSDASQL ;x" << "MSDASQL";
        QTest::newRow("first attribute") << "Provider=SQLOLEDB.1;Data Source=pluto" << "SQLOLEDB.1";
        QTest::newRow("later attribute, last") << "Data Source=pluto;Provider=SQLNCLI" << "SQLNCLI";
        QTest::newRow("none") << "Data Source=pluto" << "";
    }
    void providerIsTakenFromAConnectionString()
    {
        QFETCH(QString, text);
        QFETCH(QString, provider);
        QCOMPARE(ProviderFromConnectionString(text), provider);
    }

    void generalPageRulesAndTheRestartNotice()
    {
        test_support::RecordingMessageBox boxes;
        TOptions options;
        TPMKeywords set;
        Fill(set);
        TfrmOptions dialog(options, set);
        // ConnectionWindowsOpen is asked whether any console or table windows are open;
        // consoleOpen lets the slot answer it.
        bool consoleOpen = false;
        dialog.ConnectionWindowsOpen = [&] { return consoleOpen; };
        dialog.PrepareShow();
        QVERIFY(!dialog.btnDataLinks->isEnabled());
        // Both timeouts are capped at 32767, the largest value the std::int16_t option fields can
        // hold.
        QCOMPARE(dialog.seCmdTimeout->maximum(), 32767);
        QCOMPARE(dialog.seConnTimeout->maximum(), 32767);
        dialog.Provider->clear();
        // An empty provider is put back to SQLOLEDB.1 once editing ends.
        dialog.ProviderEditingFinished();
        QCOMPARE(dialog.Provider->text(), QStringLiteral("SQLOLEDB.1"));
        dialog.seCmdTimeout->setValue(-20);
        // Editing end turns -20 into 20 and marks the connection settings as changed.
        dialog.TimeoutEditingFinished(dialog.seCmdTimeout);
        QCOMPARE(dialog.seCmdTimeout->value(), 20);
        QVERIFY(dialog.ConnectionSettingsChanged);
        dialog.AcceptChanges();
        QCOMPARE(options.CommandTimeout, std::int16_t(20));
        // The settings changed but no connection windows were open, so accepting shows no notice.
        QVERIFY(boxes.boxes.isEmpty());

        dialog.PrepareShow();
        dialog.seCmdTimeout->setValue(45);
        consoleOpen = true;
        dialog.AcceptChanges();
        // A changed timeout while windows are open gives exactly one restart notice.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("You have to restart all query console and table windows before connection settings will take effect."));
        dialog.PrepareShow(); // nothing changed this time
        dialog.AcceptChanges();
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void cancelRestoresAndBindsTheEditorsToTheRestoredObjects()
    {
        TOptions options;
        TPMKeywords set;
        Fill(set);
        TfrmOptions dialog(options, set);
        dialog.PrepareShow();
        dialog.PageControl->setCurrentIndex(2); // selects the first category
        TfrmKeywordsParams* params = dialog.KeywordsEditor->Params();
        QVERIFY(params->Attribute());
        // The first category's colour is recorded so it can be compared after cancelling.
        const std::int32_t before = set.Categories(0)->Attribute().Foreground();
        SetColorPicker([](const QColor&) { return std::optional<QColor>(QColor(0, 0, 255)); });
        params->ChooseForeground();
        SetColorPicker({});
        dialog.PmOptions->cbShowGutter->setChecked(!options.EditorOptions().ShowGutter());
        // gutter is read after the toggle, so !gutter is the value from before it.
        const bool gutter = options.EditorOptions().ShowGutter();
        QVERIFY(set.IsModified());

        // CancelChanges puts the set and the options back as PrepareShow found them, undoing both
        // the blue foreground and the gutter toggle.
        dialog.CancelChanges();
        QCOMPARE(set.Categories(0)->Attribute().Foreground(), before);
        QCOMPARE(options.EditorOptions().ShowGutter(), !gutter);
        // The forms point at the restored set and options, not at what restoring replaced.
        QVERIFY(!params->Attribute() || params->Attribute() == &set.FindCategory(dialog.KeywordsEditor->lvCat->currentItem()->text())->Attribute());
        QCOMPARE(dialog.PmOptions->EditorOptions(), &options.EditorOptions());
        dialog.KeywordsEditor->SelectCategory(1);
        QCOMPARE(params->Attribute(), &set.Categories(1)->Attribute());
        params->cbUnderline->setChecked(true);
        // Underline written through the rebound form shows up as bit 4 in the restored set's
        // second category.
        QCOMPARE(set.Categories(1)->Attribute().Style() & 4, 4);
    }
};

int main(int argc, char** argv)
{
    // A QApplication must exist before any widget is made, and qExec then runs every private slot
    // on the test object.
    QApplication app(argc, argv);
    KeywordWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "keyword_windows_test.moc"
