#pragma once

#include <QList>
#include <QString>

#include "foundation/zan_object.h"
#include "shell/stick_form.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;

namespace tessaly {

class TfrmManager;

// The base of the panes the server manager shows beside its tree, one per kind of node: pages of
// lists and properties, and the node's commands, which the manager merges into its menus.
class TfrmObjectExplorer : public TStickForm {
    Q_OBJECT
public:
    TfrmObjectExplorer(TfrmManager* manager, QWidget* hostControl, const QString& title);

    // The node shown: its kind, database and caption; the names below it for a folder.
    virtual void SetObject(int kind, const QString& database, const QString& name, const QStringList& children);
    virtual void LoadProperties() { m_error.Clear(); }
    virtual bool LoadFirstPage();
    virtual bool CheckObject();
    virtual bool UpdateActions() { return true; }
    virtual void SetModified(bool value) { m_modified = value; }
    virtual bool IsModified() const { return m_modified; }
    virtual int ItemCount() const { return 0; }
    virtual bool Reload();
    virtual bool BeforeRefresh() { m_error.Clear(); return true; }
    virtual bool ConfirmLeave() { return true; }

    QString Title() const { return m_title; }
    int ServerVersion = 0;
    bool AllowDrag = false;
    TZanError& Error() { return m_error; }
    // The explorer's commands ("Command" menu items).
    QMenu* CmdMenu() const { return m_cmdMenu; }
    // The command a double click or Enter in the manager's tree runs: the one whose action data is
    // DefaultCommandTag; none when no command carries it.
    static constexpr int DefaultCommandTag = 777;
    QAction* DefaultCommand() const;
    QTabWidget* PageControl() const { return m_pageControl; }

protected:
    TfrmManager* Manager() const { return m_manager; }
    int m_kind = 0;
    QString m_database;
    QString m_name;
    QStringList m_children;
    bool m_hasObject = false;

private:
    TfrmManager* m_manager = nullptr;
    QString m_title;
    TZanError m_error;
    bool m_modified = false;
    QTabWidget* m_pageControl = nullptr;
    QMenu* m_cmdMenu = nullptr;
};

// The explorer of a kind whose pane comes in a later version, or of a server reached without a
// session of its own (a scripted one): it lists the node's children (for a folder) and says what
// it is.
class TfrmPlaceholderExplorer : public TfrmObjectExplorer {
    Q_OBJECT
public:
    TfrmPlaceholderExplorer(TfrmManager* manager, QWidget* hostControl, const QString& title);
    void LoadProperties() override;
    int ItemCount() const override;
    bool Reload() override;

private:
    QListWidget* m_list = nullptr;
    QLabel* m_note = nullptr;
};

// The explorer's title for a node kind ("Tables Explorer").
QString ExplorerTitle(int kind);

} // namespace tessaly
