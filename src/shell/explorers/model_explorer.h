#pragma once

#include <memory>
#include <QList>

#include "shell/explorers/explorer_model.h"
#include "shell/object_explorer.h"

class QAction;
class QTreeWidget;

namespace tessaly {

namespace editor { class SqlEditor; }
class PermissionsPage;

// The window of an explorer model: a tab per page, a list view per list (sorting by header
// clicks), a read-only editor for the script, and the model's commands as actions the manager
// merges into its menus and runs.
class TfrmModelExplorer : public TfrmObjectExplorer {
    Q_OBJECT
public:
    TfrmModelExplorer(TfrmManager* manager, QWidget* hostControl, std::unique_ptr<ExplorerModel> model);
    ~TfrmModelExplorer() override;

    void SetObject(int kind, const QString& database, const QString& name, const QStringList& children) override;
    bool CheckObject() override;
    bool LoadFirstPage() override;
    bool UpdateActions() override;
    int ItemCount() const override;
    bool Reload() override;
    bool BeforeRefresh() override;
    // Unsaved permissions count as a modified explorer; leaving asks what to do with them.
    bool IsModified() const override;
    bool ConfirmLeave() override;
    // Takes the row named `name` out of the current page's first list and its view, without a reload.
    bool RemoveItem(const QString& name);

    ExplorerModel& Model() { return *m_model; }
    // The list views of a page, in order; none for the script and permissions pages.
    QList<QTreeWidget*> ListViews(int page) const { return m_views.value(page); }
    editor::SqlEditor* ScriptMemo() const { return m_scriptMemo; }
    // The action of a command; none when the explorer has no such command.
    QAction* CommandAction(ExplorerCommandId id) const;
    // The selected item's first cell in the current page's first list; empty when none.
    QString SelectedItem() const;

private:
    void BuildPages();
    void BuildCommands();
    void PageChanged(int index);
    bool LoadPage(int index);
    bool LoadPermissionsPage();
    void ShowPage(int index);
    void FillView(QTreeWidget* view, const ExplorerList& list);
    void ItemActivated(int page);

    std::unique_ptr<ExplorerModel> m_model;
    QList<QList<QTreeWidget*>> m_views;
    editor::SqlEditor* m_scriptMemo = nullptr;
    QList<QPair<ExplorerCommandId, QAction*>> m_actions;
    bool m_loading = false;
    PermissionsPage* m_permissions = nullptr; // owned by its tab
    int m_permissionsPage = -1;
    int m_lastPage = 0;
};

} // namespace tessaly
