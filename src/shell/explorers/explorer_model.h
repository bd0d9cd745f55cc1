#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"
#include "platform/dmo/query_results.h"
#include "shell/explorers/explorer_list.h"

namespace tessaly {

class TSQLServer;

// The object an explorer shows: a tree node's kind, its database, name and owner.
struct ExplorerNode {
    int kind = 0;
    QString database;
    QString name;
    QString owner;
    QStringList children; // the node's children in the tree (the databases explorer lists them)
};

// An object handed to the script engine.
struct ObjectRef {
    TSQLServer* session = nullptr;
    QString database;
    QString owner;
    QString name;
    int kind = 0;
};

// Writes an object's creation script with the script-type flags given; throws a std::exception
// carrying the reason when it cannot. The GUI sets the real engine on the main window.
using ObjectScripter = std::function<QString(const ObjectRef& object, qint64 flags)>;

// What an explorer reads through: the manager's session, its version code (8 or 16, 0 unknown),
// the system-object filter (0 all, 1 system only, 2 user only) and the script engine.
struct ExplorerContext {
    TSQLServer* session = nullptr;
    int serverVersion = 0;
    int systemFilter = 0;
    ObjectScripter scripter;
};

enum class PageKind { Lists, Script, Dependencies, Permissions };

struct ExplorerPage {
    QString caption;
    PageKind kind = PageKind::Lists;
    QList<ExplorerList> lists;
    QString text; // the script page's text
    std::function<bool()> load;
};

// The commands explorers offer; the window runs them through the manager.
enum class ExplorerCommandId {
    OpenData, DesignTable, Delete, Edit, New, NewTrigger, AlterTrigger, DeleteTrigger,
    NewIndex, AlterIndex, DeleteIndex, RebuildIndex, NewKey, AlterKey, DeleteKey, RebuildKey, ImportData,
    Settings, AttachDatabase, NewDatabase, RestoreDatabase, TruncateLog, AlterDatabase, DetachDatabase,
    Backup, Shrink, AddRoleMember, RemoveRoleMember,
    NewJob, EditJob, DeleteJob, StartJob, StopJob, StartAgent, StopAgent, PurgeJobHistory,
};

struct ExplorerCommand {
    ExplorerCommandId id;
    QString caption;
    QString hint;
    bool isDefault = false;   // run by a double click or Enter on the node
    QString defaultInPage;    // run by a double click in that page's list
    bool enabled = true;
};

// The model behind one explorer pane: its pages with their lists, filled from the session when a
// page becomes active, and its commands with their enabled states. No widget: a test drives it.
class ExplorerModel {
public:
    explicit ExplorerModel(QString title);
    virtual ~ExplorerModel();

    QString Title() const { return m_title; }
    TZanError& Error() { return m_error; }
    void SetContext(ExplorerContext context) { m_context = std::move(context); }
    const ExplorerContext& Context() const { return m_context; }

    // Keeps the node; the next Reload looks it up.
    virtual void SetObject(const ExplorerNode& node);
    void ClearObject() { m_hasObject = false; }
    const ExplorerNode& Node() const { return m_node; }

    QList<ExplorerPage>& Pages() { return m_pages; }
    const QList<ExplorerPage>& Pages() const { return m_pages; }
    int PageIndex(const QString& caption) const;
    int CurrentPage() const { return m_currentPage; }

    // True when the object is set (and, for a single object, still on the server); otherwise
    // "Cannot load object. Object is not found." (or the lookup's own message) and false.
    virtual bool CheckObject();
    // Clears the lists, makes the first page current and loads it when the object checks out.
    bool Reload();
    bool LoadFirstPage();
    // Makes a page current and fills it; false with the message in Error().
    bool ActivatePage(int index);
    // Called before Reload by Refresh.
    virtual bool BeforeRefresh();
    // The rows of the first list on the current page.
    int ItemCount() const;

    // The row selected in the current page's first list (-1 none); commands may depend on it.
    void SetSelectedRow(int row) { m_selectedRow = row; }
    int SelectedRow() const { return m_selectedRow; }

    // The commands with their current enabled states.
    virtual QList<ExplorerCommand> Commands() const { return {}; }

protected:
    ExplorerList& AddListPage(const QString& caption, const QList<ExplorerColumn>& columns, std::function<bool()> load);
    // A "Script" page filled by the script engine with `flags`; `failure` is the format of its
    // failure message ("Cannot generate the script. %1.").
    void AddScriptPage(qint64 flags, QString failure = QStringLiteral("Cannot generate the script. %1."));
    // A "Dependencies" page with "Used By" above "Depends On"; `failure` for a failed lookup.
    void AddDependenciesPage(QString failure);
    void AddPermissionsPage();
    ExplorerList& ListOf(int page, int list = 0) { return m_pages[page].lists[list]; }
    const ExplorerList& ListOf(int page, int list = 0) const { return m_pages[page].lists[list]; }

    // Runs `fill` on a list; when it throws, the list is emptied and the error reads `failure`
    // filled with the reason.
    bool FillList(ExplorerList& list, const QString& failure, const std::function<void(ExplorerList&)>& fill);
    // Sets the error from a failure format and the current exception's message.
    bool FailWith(const QString& format);
    bool Fail(const QString& message);

    // Runs a catalogue query in the node's database (or in `database`); throws on failure or
    // without a session.
    dmo::QueryResults Query(const QString& sql) const { return QueryIn(m_node.database, sql); }
    dmo::QueryResults QueryIn(const QString& database, const QString& sql) const;
    // The node's name as an N'…' literal.
    QString NameLiteral() const;
    // Whether a system flag passes the context's system-object filter.
    bool Passes(bool systemObject) const;

    // The id of the object shown, found when checked; 0 before.
    int ObjectId() const { return m_objectId; }
    void SetObjectId(int id) { m_objectId = id; }
    // Finds the node's object in sysobjects by name among the given type codes (e.g. "'U'").
    bool FindObjectId(const QString& typeCodes);
    // Runs the lookup of the node's object; no row marks it gone with "Cannot load object. Object
    // is not found."; false with the message when it fails.
    bool LookUpObject(const QString& query, dmo::QueryResults& found);
    bool m_hasObject = false;
    ExplorerNode m_node;

private:
    bool GenerateScript(int page, qint64 flags, const QString& failure);
    bool LoadDependencies(int page, const QString& failure);

    QString m_title;
    TZanError m_error;
    ExplorerContext m_context;
    QList<ExplorerPage> m_pages;
    int m_currentPage = 0;
    int m_objectId = 0;
    int m_selectedRow = -1;
};

// The image an explorer gives a dependency row by the library's object-type code: 1 user-defined
// data type → 6, 2 system and 8 user table → 1, 4 view → 2, 16 procedure → 3, 64 default → 5,
// 128 rule → 4, 256 trigger → 8, 4096 function → 7, any other → 0.
int DependencyPicture(int libraryType);
// The object kind whose icon shows a dependency picture.
int KindOfDependencyPicture(int picture);

} // namespace tessaly
