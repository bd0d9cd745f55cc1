#pragma once

#include "foundation/zan_object.h"
#include "shell/stick_form.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace tessaly {

class TPMKeywords;
class TKeywordsCategory;
class TfrmKeywordsParams;

// The keywords editor: the categories of a keyword set and their words, added, renamed and
// deleted, and beside them the display attribute of the selected category. List items name their
// category or word; nothing holds on to the set's objects, so a set restored from a copy (which
// replaces its categories) is shown again by SetKeywords.
class TfrmKeyWords : public TStickForm {
    Q_OBJECT
public:
    explicit TfrmKeyWords(QWidget* owner = nullptr, QWidget* host = nullptr);
    ~TfrmKeyWords() override;

    // Binds a set (not owned; none detaches it), fills the version edits and the category list.
    void SetKeywords(TPMKeywords* keywords);
    TPMKeywords* Keywords() const { return m_keywords; }
    TfrmKeywordsParams* Params() const { return m_params; }
    // Leaves choosing a category and editing its attribute: no version or keyword pages, no
    // caption editing, no tool bar, no shortcuts.
    void Restrict();
    void FillCategories();
    TKeywordsCategory* SelectedCategory() const;
    void SelectCategory(int row);
    void UpdateActions();

    bool actNewCatExecute();
    bool actNewKeywordExecute();
    void actRenameExecute();
    bool actDeleteExecute();
    TZanError& Error() { return m_error; }

    QToolBar* ToolBar1 = nullptr;
    QTabWidget* PageControl = nullptr;
    QTabWidget* PageControlKW = nullptr;
    QListWidget* lvCat = nullptr;
    QListWidget* lvKeyWords = nullptr;
    QLabel* PanelCatInfo = nullptr;
    QLabel* PanelKeywordsInfo = nullptr;
    QLineEdit* edCompany = nullptr;
    QLineEdit* edProduct = nullptr;
    QLineEdit* edMajor = nullptr;
    QLineEdit* edMinor = nullptr;
    QAction* actNewCat = nullptr;
    QAction* actNewKeyword = nullptr;
    QAction* actDelete = nullptr;
    QAction* actRename = nullptr;

signals:
    void CategorySelected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RequireKeywords();
    void CategoryChanged();
    void FillKeywords();
    void UpdateInfo();
    void CopyVersionInfo();
    void CategoryEditClosed(bool reverted);
    void KeywordEditClosed(bool reverted);
    QListWidget* FocusedList() const;

    TPMKeywords* m_keywords = nullptr;
    TfrmKeywordsParams* m_params = nullptr;
    TZanError m_error;
    bool m_restricted = false;
    bool m_destroying = false;
    QString m_editOldCaption;
    QListWidgetItem* m_editItem = nullptr;
    bool m_editIsNew = false;
    QListWidget* m_lastFocused = nullptr;
};

} // namespace tessaly
