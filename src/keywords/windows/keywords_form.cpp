/*
 * A dockable editor for the highlighting keyword set. It shows a category list beside a
 * version-info tab, and for the selected category its attribute properties and its sorted word
 * list. Selection changes go through CategoryChanged, which points the properties form at the
 * category's attribute and refills the word list. An in-place edit records the item and its old
 * caption. The delegate's queued closeEditor signal then hands it to CategoryEditClosed or
 * KeywordEditClosed, which apply it through KeywordListEdits and put the old caption back on
 * refusal. A modified set is saved to its file when the form is destroyed.
 */
#include "keywords/windows/keywords_form.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "keywords/pm_keywords.h"
#include "keywords/windows/keyword_list_edits.h"
#include "keywords/windows/keywords_params_form.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// Items are not editable by any trigger; rename and new-keyword open the editor explicitly with
// editItem. The context menu lists the widget's own actions.
QListWidget* MakeList(QWidget* parent, const QString& name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    return list;
}

} // namespace

TfrmKeyWords::TfrmKeyWords(QWidget* owner, QWidget* host)
    : TStickForm(owner, host)
{
    setObjectName(QStringLiteral("Keywords"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    actNewCat = new QAction(QStringLiteral("New &Category"), this);
    actNewCat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    actNewKeyword = new QAction(QStringLiteral("New &Keyword"), this);
    actNewKeyword->setShortcut(QKeySequence(Qt::Key_Insert));
    actDelete = new QAction(QStringLiteral("Delete"), this);
    SetHint(actDelete, QStringLiteral("Delete|Delete selected item"));
    actRename = new QAction(QStringLiteral("Rename"), this);
    SetHint(actRename, QStringLiteral("Rename|Rename selected item"));
    actRename->setShortcut(QKeySequence(Qt::Key_F2));
    // Delete gets no shortcut here; the Delete key is handled in eventFilter.
    // WidgetWithChildrenShortcut keeps these shortcuts active only while focus is inside this
    // form.
    for (QAction* action : {actNewCat, actNewKeyword, actRename}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    connect(actNewCat, &QAction::triggered, this, [this] { actNewCatExecute(); });
    connect(actNewKeyword, &QAction::triggered, this, [this] { actNewKeywordExecute(); });
    connect(actRename, &QAction::triggered, this, &TfrmKeyWords::actRenameExecute);
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setIconSize(QSize(16, 16));
    auto* btnNew = new QToolButton(ToolBar1);
    btnNew->setText(QStringLiteral("New"));
    auto* newMenu = new QMenu(btnNew);
    newMenu->addAction(actNewCat);
    newMenu->addAction(actNewKeyword);
    btnNew->setMenu(newMenu);
    btnNew->setPopupMode(QToolButton::MenuButtonPopup);
    // The button's main part adds a keyword, and beeps while the set has no category; its menu
    // arrow offers both actions.
    connect(btnNew, &QToolButton::clicked, this, [this] {
        if (m_keywords && m_keywords->Count() > 0)
            actNewKeyword->trigger();
        else
            QApplication::beep();
    });
    ToolBar1->addWidget(btnNew);
    ToolBar1->addAction(actRename);
    ToolBar1->addAction(actDelete);
    layout->addWidget(ToolBar1);

    auto* splitter = new QSplitter(this);
    PageControl = new QTabWidget(splitter);
    PageControl->setDocumentMode(true);
    auto* tsCat = new QWidget(PageControl);
    auto* catLayout = new QVBoxLayout(tsCat);
    catLayout->setContentsMargins(0, 0, 0, 0);
    lvCat = MakeList(tsCat, QStringLiteral("lvCat"));
    // Only one category can be selected at a time, while the word list keeps extended selection
    // for deleting several words at once.
    lvCat->setSelectionMode(QAbstractItemView::SingleSelection);
    PanelCatInfo = new QLabel(tsCat);
    catLayout->addWidget(lvCat, 1);
    catLayout->addWidget(PanelCatInfo);
    PageControl->addTab(tsCat, QStringLiteral("&Categories"));
    auto* tsVersionInfo = new QWidget(PageControl);
    auto* form = new QFormLayout(tsVersionInfo);
    edCompany = new QLineEdit(tsVersionInfo);
    edProduct = new QLineEdit(tsVersionInfo);
    edMajor = new QLineEdit(tsVersionInfo);
    edMinor = new QLineEdit(tsVersionInfo);
    form->addRow(QStringLiteral("Company : "), edCompany);
    form->addRow(QStringLiteral("Product : "), edProduct);
    form->addRow(QStringLiteral("Major Version : "), edMajor);
    form->addRow(QStringLiteral("Minor Version :"), edMinor);
    PageControl->addTab(tsVersionInfo, QStringLiteral("VersionInfo"));

    PageControlKW = new QTabWidget(splitter);
    PageControlKW->setDocumentMode(true);
    auto* tsProperties = new QWidget(PageControlKW);
    auto* propertiesLayout = new QVBoxLayout(tsProperties);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    m_params = new TfrmKeywordsParams(this, tsProperties);
    propertiesLayout->addWidget(m_params);
    PageControlKW->addTab(tsProperties, QStringLiteral("Properties"));
    auto* tsKeywords = new QWidget(PageControlKW);
    auto* kwLayout = new QVBoxLayout(tsKeywords);
    kwLayout->setContentsMargins(0, 0, 0, 0);
    lvKeyWords = MakeList(tsKeywords, QStringLiteral("lvKeyWords"));
    // Because the list is sorted, rows do not match the category's word order, so words are always
    // found by their text.
    lvKeyWords->setSortingEnabled(true);
    PanelKeywordsInfo = new QLabel(tsKeywords);
    kwLayout->addWidget(lvKeyWords, 1);
    kwLayout->addWidget(PanelKeywordsInfo);
    PageControlKW->addTab(tsKeywords, QStringLiteral("Keywords"));
    layout->addWidget(splitter, 1);

    for (QListWidget* list : {lvCat, lvKeyWords}) {
        for (QAction* action : {actNewCat, actNewKeyword})
            list->addAction(action);
        auto* separator = new QAction(list);
        separator->setSeparator(true);
        list->addAction(separator);
        list->addAction(actRename);
        list->addAction(actDelete);
        // The filter records which list last had focus, so the toolbar actions still act on that
        // list after focus moves to the toolbar.
        list->installEventFilter(this);
        connect(list, &QListWidget::itemSelectionChanged, this, &TfrmKeyWords::UpdateActions);
        connect(list, &QListWidget::itemDoubleClicked, this, [this] {
            if (!m_restricted)
                actRenameExecute();
        });
    }
    // The connection is queued, so the handler runs after the view has finished closing the
    // editor. A RevertModelCache hint counts as a cancelled edit.
    connect(lvCat->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                CategoryEditClosed(hint == QAbstractItemDelegate::RevertModelCache);
            }, Qt::QueuedConnection);
    connect(lvKeyWords->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                KeywordEditClosed(hint == QAbstractItemDelegate::RevertModelCache);
            }, Qt::QueuedConnection);
    connect(lvCat, &QListWidget::currentRowChanged, this, &TfrmKeyWords::CategoryChanged);
    // Any tab change copies the version fields into the set's record before the actions are
    // recomputed.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        CopyVersionInfo();
        UpdateActions();
    });
    connect(PageControlKW, &QTabWidget::currentChanged, this, &TfrmKeyWords::UpdateActions);
    UpdateInfo();
    UpdateActions();
}

TfrmKeyWords::~TfrmKeyWords()
{
    // This flag stops CategoryChanged from reacting to selection signals sent while the child
    // widgets are torn down.
    m_destroying = true;
    if (m_keywords && m_keywords->IsModified() && !m_keywords->SaveToFile(m_keywords->FileName()))
        m_keywords->Error().Show();
}

void TfrmKeyWords::SetKeywords(TPMKeywords* keywords)
{
    m_keywords = keywords;
    // The properties form is detached from the previous set's attribute before the lists are
    // refilled.
    m_params->SetAttribute(nullptr);
    if (keywords) {
        TSSVersionInfo& info = keywords->VersionInfo();
        edCompany->setText(info.Company);
        edProduct->setText(info.Product);
        edMajor->setText(QString::number(info.MajorVersion));
        edMinor->setText(QString::number(info.MinorVersion));
    }
    FillCategories();
}

void TfrmKeyWords::Restrict()
{
    m_restricted = true;
    // Restricted mode hides the version-info and keywords tabs and the toolbar, removes the
    // shortcuts and the category context menu, and makes rename refuse.
    PageControl->setTabVisible(1, false);
    PageControlKW->setTabVisible(1, false);
    ToolBar1->hide();
    for (QAction* action : {actNewCat, actNewKeyword, actRename, actDelete})
        action->setShortcut(QKeySequence());
    lvCat->setContextMenuPolicy(Qt::NoContextMenu);
}

bool TfrmKeyWords::RequireKeywords()
{
    // The last error is cleared so each action reports only its own failure.
    m_error.Clear();
    if (m_keywords)
        return true;
    m_error.SetError(ErrorCode::Failure, QStringLiteral("Unassigned keywords"));
    m_error.Show();
    return false;
}

void TfrmKeyWords::FillCategories()
{
    // The selected category is remembered by name, and the list is refilled with signals blocked
    // so clearing it does not call CategoryChanged for every row. The same name is then reselected
    // without regard to case, which fires CategoryChanged through currentRowChanged; otherwise it
    // is called directly so the right pane follows the change.
    const QString selected = lvCat->currentItem() ? lvCat->currentItem()->text() : QString();
    lvCat->blockSignals(true);
    lvCat->clear();
    for (int i = 0; m_keywords && i < m_keywords->Count(); ++i)
        new QListWidgetItem(m_keywords->Categories(i)->Name(), lvCat);
    lvCat->blockSignals(false);
    const auto found = lvCat->findItems(selected, Qt::MatchFixedString);
    if (!selected.isEmpty() && !found.isEmpty())
        lvCat->setCurrentItem(found.first());
    else
        CategoryChanged();
    UpdateInfo();
}

TKeywordsCategory* TfrmKeyWords::SelectedCategory() const
{
    QListWidgetItem* item = lvCat->currentItem();
    // The item must be both current and selected. A current row with no selection gives no
    // category, which disables New Keyword.
    return m_keywords && item && item->isSelected() ? m_keywords->FindCategory(item->text()) : nullptr;
}

void TfrmKeyWords::SelectCategory(int row)
{
    lvCat->setCurrentRow(row);
}

void TfrmKeyWords::CategoryChanged()
{
    if (m_destroying)
        return;
    // Unlike SelectedCategory, this uses the current item whether or not it is selected.
    TKeywordsCategory* category = m_keywords && lvCat->currentItem() ? m_keywords->FindCategory(lvCat->currentItem()->text()) : nullptr;
    m_params->SetAttribute(category ? &category->Attribute() : nullptr);
    FillKeywords();
    UpdateActions();
    UpdateInfo();
    emit CategorySelected();
}

void TfrmKeyWords::FillKeywords()
{
    lvKeyWords->clear();
    TKeywordsCategory* category = m_keywords && lvCat->currentItem() ? m_keywords->FindCategory(lvCat->currentItem()->text()) : nullptr;
    if (!category)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lvKeyWords->setUpdatesEnabled(false);
    for (const QString& word : category->Keywords())
        new QListWidgetItem(word, lvKeyWords);
    lvKeyWords->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TfrmKeyWords::UpdateInfo()
{
    PanelCatInfo->setText(QStringLiteral("Total Categories: %1").arg(lvCat->count()));
    PanelKeywordsInfo->setText(QStringLiteral("Total Keywords: %1").arg(lvKeyWords->count()));
}

void TfrmKeyWords::CopyVersionInfo()
{
    if (!m_keywords)
        return;
    TSSVersionInfo& info = m_keywords->VersionInfo();
    info.Company = edCompany->text().trimmed();
    info.Product = edProduct->text().trimmed();
    // Text that is not a number gives 0, and the byte cast wraps, so "300" is stored as 44.
    info.MajorVersion = std::uint8_t(edMajor->text().trimmed().toInt());
    info.MinorVersion = std::uint8_t(edMinor->text().trimmed().toInt());
}

QListWidget* TfrmKeyWords::FocusedList() const
{
    // While the toolbar or a tab has focus, the list that last had focus stays the target; the
    // category list is the default.
    if (lvKeyWords->hasFocus() || m_lastFocused == lvKeyWords)
        return lvKeyWords;
    return lvCat;
}

void TfrmKeyWords::UpdateActions()
{
    // Every action is off on the version-info tab.
    const bool categories = PageControl->currentIndex() == 0;
    actNewCat->setEnabled(categories);
    actNewKeyword->setEnabled(categories && SelectedCategory());
    QListWidget* list = FocusedList();
    const bool selection = !list->selectedItems().isEmpty();
    actDelete->setEnabled(categories && selection);
    actRename->setEnabled(categories && selection);
}

bool TfrmKeyWords::actNewCatExecute()
{
    if (!RequireKeywords())
        return false;
    // An empty name makes AddCategory use "New Category", made unique. The refill keeps the old
    // selection, so the new category is not selected.
    PageControlKW->setCurrentIndex(0);
    if (!m_keywords->AddCategory(QString())) {
        m_keywords->Error().Show();
        return false;
    }
    FillCategories();
    UpdateActions();
    return true;
}

bool TfrmKeyWords::actNewKeywordExecute()
{
    if (!RequireKeywords() || !SelectedCategory())
        return false;
    PageControlKW->setCurrentIndex(1);
    // Sorting is switched off so the new item stays where it was added while being edited;
    // KeywordEditClosed switches it back on.
    auto* item = new QListWidgetItem(m_keywords->NewKeywordName());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    lvKeyWords->setSortingEnabled(false);
    lvKeyWords->addItem(item);
    lvKeyWords->clearSelection();
    lvKeyWords->setCurrentItem(item);
    m_lastFocused = lvKeyWords;
    m_editItem = item;
    m_editIsNew = true;
    m_editOldCaption = item->text();
    lvKeyWords->editItem(item);
    return true;
}

void TfrmKeyWords::actRenameExecute()
{
    if (!RequireKeywords() || m_restricted)
        return;
    QListWidget* list = FocusedList();
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_editItem = item;
    m_editIsNew = false;
    m_editOldCaption = item->text();
    // Sorting stays off while the item is edited, and only KeywordEditClosed turns it back on, for
    // the word list alone; the category list never sorts.
    list->setSortingEnabled(false);
    list->editItem(item);
}

void TfrmKeyWords::CategoryEditClosed(bool reverted)
{
    // m_editItem is taken and cleared first, because eventFilter lets the Delete key act only
    // while no edit is open.
    QListWidgetItem* item = m_editItem;
    m_editItem = nullptr;
    if (!item || reverted || !m_keywords)
        return;
    // The category is looked up by its old caption, because the item already shows the edited
    // text.
    TKeywordsCategory* category = m_keywords->FindCategory(m_editOldCaption);
    QString message;
    if (!category || !KeywordListEdits::RenameCategory(*m_keywords, *category, item->text(), message)) {
        // The old caption is put back on refusal. The message is empty when no category had that
        // caption, and then nothing is shown.
        item->setText(m_editOldCaption);
        if (!message.isEmpty())
            ShowMessageBox(MessageBoxKind::Error, message);
        return;
    }
    // The item shows the name as the category stored it, trimmed.
    item->setText(category->Name());
}

void TfrmKeyWords::KeywordEditClosed(bool reverted)
{
    QListWidgetItem* item = m_editItem;
    const bool isNew = m_editIsNew;
    m_editItem = nullptr;
    m_editIsNew = false;
    TKeywordsCategory* category = SelectedCategory();
    if (!item || !category || !m_keywords)
        return;
    QString message;
    bool ok = !reverted;
    // An existing word whose caption did not change is no edit and is restored. A new item is
    // always checked, even when its proposed name is kept.
    if (ok && !(isNew || item->text() != m_editOldCaption))
        ok = false; // an unchanged caption is no edit
    // A new item passes an empty old caption, so FinishKeywordEdit appends the word rather than
    // replacing one.
    if (ok && !KeywordListEdits::FinishKeywordEdit(*m_keywords, *category, isNew ? QString() : m_editOldCaption,
                                                   item->text(), message)) {
        ShowMessageBox(MessageBoxKind::Error, message);
        ok = false;
    }
    if (ok) {
        item->setText(item->text().trimmed());
    } else if (isNew) {
        // A new keyword that was not taken leaves no item behind.
        delete item;
    } else {
        item->setText(m_editOldCaption);
    }
    // Sorting again moves the edited word into its place in order.
    lvKeyWords->setSortingEnabled(true);
    UpdateInfo();
    UpdateActions();
}

bool TfrmKeyWords::actDeleteExecute()
{
    if (!RequireKeywords())
        return false;
    QListWidget* list = FocusedList();
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        QApplication::beep();
        return false;
    }
    if (list == lvCat) {
        if (AskQuestion(QStringLiteral("Delete selected categories"), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
        // Each category is found by its name and deleted. The properties form is then detached,
        // since it may point at a deleted category's attribute.
        for (int i = int(selected.size()) - 1; i >= 0; --i)
            m_keywords->DeleteCategory(m_keywords->FindCategory(selected[i]->text()));
        m_params->SetAttribute(nullptr);
        FillCategories();
    } else {
        if (AskQuestion(QStringLiteral("Delete selected keywords"), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
        TKeywordsCategory* category = SelectedCategory();
        // Words are removed from the category by their text, and their items are deleted directly,
        // so the list is not refilled.
        for (QListWidgetItem* item : selected) {
            if (category)
                category->DeleteKeyword(item->text());
            delete item;
        }
    }
    UpdateInfo();
    UpdateActions();
    return true;
}

bool TfrmKeyWords::eventFilter(QObject* watched, QEvent* event)
{
    auto* list = qobject_cast<QListWidget*>(watched);
    if (list && event->type() == QEvent::FocusIn) {
        m_lastFocused = list;
        if (list == lvCat)
            UpdateInfo();
        UpdateActions();
    }
    // With items in the list and no edit open, Delete removes the selection. The event is consumed
    // so the list does not handle the key itself.
    if (list && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete
        && list->count() > 0 && !m_editItem) {
        m_lastFocused = list;
        actDeleteExecute();
        return true;
    }
    return TStickForm::eventFilter(watched, event);
}

} // namespace tessaly
