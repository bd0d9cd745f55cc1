#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <QLockFile>
#include <QPointer>

#include "foundation/dataset_fields.h"
#include "foundation/dataset_record_field.h"
#include "foundation/dock_client_storage.h"
#include "foundation/options/options.h"
#include "server/sql_dmo_application.h"
#include "shell/connections_window.h"
#include "shell/explorers/explorer_model.h"
#include "shell/registered_connection.h"
#include "shell/server_browser.h"
#include "shell/tab_sheet_mdi_parent.h"

class QAction;
class QToolBar;
class QAbstractItemView;

namespace tessaly {

class PasswordStore;
class TPMKeywords;

class TfrmConnections;
class TfrmManager;
class ObjectEditorWindow;

namespace grid {
class BandedGrid;
struct GridBanding;
}
namespace editor {
class SqlEditor;
}

// The main window: the tabbed frame with its tool bar and menus, and the hub every other window calls
// to create sessions and to open or find windows. The options are loaded at start and saved at exit.
class TfrmMain : public TTabSheetMDIParent {
    Q_OBJECT
public:
    // What the session factory passes on beside the connection.
    struct SessionSettings {
        int loginTimeout = 15;       // the "Connection Timeout" option
        bool enableBulkCopy = false; // raised for the next session only
        int libraryMajor = 8;        // the object model's major version
    };
    // How sessions are made and servers probed; tests replace them.
    using SessionFactory =
        std::function<std::unique_ptr<shell::ServerBrowser>(const TRegisteredConnection&, const SessionSettings&)>;
    using VersionProbe = std::function<int(const TRegisteredConnection&, int loginTimeout)>;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The one main window of the run, or none.
    static TfrmMain* Instance();

    void SetSessionFactory(SessionFactory factory) { m_sessionFactory = std::move(factory); }
    void SetVersionProbe(VersionProbe probe) { m_versionProbe = std::move(probe); }
    // Where remembered passwords go: the system keyring unless replaced (none: not remembered).
    void SetPasswordStore(std::unique_ptr<PasswordStore> store);
    PasswordStore* Passwords() const { return m_passwords.get(); }
    const VersionProbe& Probe() const { return m_versionProbe; }

    // A connected session for the connection, or none with the reason in Error().
    std::unique_ptr<shell::ServerBrowser> CreateServerSession(const TRegisteredConnection& connection);
    // A new server manager connected for the connection, or none (its error shown).
    TfrmManager* OpenManager(const TRegisteredConnection& connection);
    // Windows that come with later versions: they answer through Error().
    QWidget* OpenQueryConsole(const TRegisteredConnection& connection);
    bool OpenDataWindow(const TRegisteredConnection& connection, const QString& database,
                        const QString& name, int kind);
    bool OpenTableDesigner(const TRegisteredConnection& connection, const QString& database, const QString& name);
    QWidget* OpenDatabaseWindow(const TRegisteredConnection& connection, const QString& database);
    // Finders: whether a window of that object is open (it is brought to the front).
    bool FindDataWindow(const QString& server, const QString& database, const QString& name);
    bool FindTableWindow(const QString& server, const QString& database, const QString& name);
    bool FindDatabaseWindow(const QString& server, const QString& database);
    int ManagerCount() const;

    // The application options and the highlighting keyword set, loaded whole at start and saved
    // whole at exit; every window and the options dialog read the one live object here.
    TOptions& AppOptions() { return *m_appOptions; }
    TPMKeywords& Keywords() { return *m_keywords; }
    bool AdoAvailable() const { return m_adoAvailable; }
    bool DmoAvailable() const { return m_dmoAvailable; }
    // Marks a data-access layer missing, with the message the activation checks show for it; every
    // layer is linked in, so only tests take one away.
    void SetLayersAvailable(bool ado, bool dmo, const QString& message);
    QString ProgramFolder() const { return m_programFolder; }
    // Where the program keeps its own files (the connections file): the per-user configuration folder.
    QString ConfigFolder() const;
    TRegisteredConnection LastConnection() const { return m_lastConnection; }
    void SetLastConnection(const TRegisteredConnection& connection) { m_lastConnection = connection; }
    // Raised by the import action for the next session, lowered by every CreateServerSession.
    bool BulkCopyNextSession = false;
    // The installed object model's version, read at start.
    const TSQLDmoApplication& DmoApplication() const { return m_dmoApplication; }
    // Whether the connections window opens by itself once the window is shown.
    bool OpenConnectionsAtStart = true;

    TfrmConnections* ConnectionsWindow() const { return m_connections; }
    QAction* actShowConns() const { return m_actShowConns; }
    QAction* actOptions() const { return m_actOptions; }
    QAction* actArrangeHorizont() const { return m_actArrangeHorizont; }
    QAction* actArrangeVertical() const { return m_actArrangeVertical; }
    QAction* actArrangeCascade() const { return m_actArrangeCascade; }
    QToolBar* MainToolBar() const { return m_toolBar; }

    // --- the query console ---
    // The shell does not know the console's window: the application registers how one is opened.
    // The factory returns the opened console, or none with the reason in the main window's Error().
    using QueryConsoleFactory =
        std::function<QWidget*(TfrmMain& main, const TRegisteredConnection& connection, const QString& database)>;
    void SetQueryConsoleFactory(QueryConsoleFactory factory) { m_queryConsoleFactory = std::move(factory); }
    // A console on the connection, working in `database`.
    QWidget* OpenQueryConsole(const TRegisteredConnection& connection, const QString& database);
    // --- end of the query console ---

    // The shell does not know the table data window either: the application registers how one is
    // opened for an object (a table or a view). The factory returns false with the reason in Error().
    using DataWindowFactory = std::function<bool(TfrmMain& main, const TRegisteredConnection& connection,
                                                 const QString& database, const QString& name, int kind)>;
    void SetDataWindowFactory(DataWindowFactory factory) { m_dataWindowFactory = std::move(factory); }
    // The script engine behind the explorers' script pages; none until the GUI sets it.
    void SetObjectScripter(ObjectScripter scripter) { m_objectScripter = std::move(scripter); }
    const ObjectScripter& GetObjectScripter() const { return m_objectScripter; }

    // The table designer lives above the shell: the application registers how one is opened for a
    // table of a database (an empty name for a new table). False with the reason in Error().
    using TableDesignerFactory = std::function<bool(TfrmMain& main, const TRegisteredConnection& connection,
                                                    const QString& database, const QString& table)>;
    void SetTableDesignerFactory(TableDesignerFactory factory) { m_tableDesignerFactory = std::move(factory); }
    // The index dialog too: shown modally for the table selected in a manager, for an index or the
    // primary key, new when `name` is empty. False with the reason in Error().
    using IndexDialogFactory =
        std::function<bool(TfrmMain& main, TfrmManager& manager, const QString& table, const QString& name, bool primaryKey)>;
    void SetIndexDialogFactory(IndexDialogFactory factory) { m_indexDialogFactory = std::move(factory); }
    bool OpenIndexDialog(TfrmManager& manager, const QString& table, const QString& name, bool primaryKey);

    // The script window lives above the shell too: the application registers how it is shown
    // (modally) for a database. The factory returns false with the reason in Error().
    using ScriptWindowFactory =
        std::function<bool(TfrmMain& main, const TRegisteredConnection& connection, const QString& database)>;
    void SetScriptWindowFactory(ScriptWindowFactory factory) { m_scriptWindowFactory = std::move(factory); }
    bool OpenScriptWindow(const TRegisteredConnection& connection, const QString& database);

    // The database window and the maintenance dialogs (backup, restore, attach, shrink) live above
    // the shell too: the application registers how they open. The window factory returns the
    // window, or none with the reason in Error(); the dialog factory shows its own failures.
    using DatabaseWindowFactory =
        std::function<QWidget*(TfrmMain& main, const TRegisteredConnection& connection, const QString& database)>;
    void SetDatabaseWindowFactory(DatabaseWindowFactory factory) { m_databaseWindowFactory = std::move(factory); }
    using DatabaseDialogFactory = std::function<void(TfrmManager& manager, ExplorerCommandId command)>;
    void SetDatabaseDialogFactory(DatabaseDialogFactory factory) { m_databaseDialogFactory = std::move(factory); }
    // Runs a maintenance dialog for the manager's current database; false when none is registered.
    bool OpenDatabaseDialog(TfrmManager& manager, ExplorerCommandId command);

    // The job dialog lives above the shell too: shown modally on a manager's session for a job by
    // name, a new one when `job` is empty. True when the job was saved; the dialog shows its own failures.
    using JobDialogFactory = std::function<bool(TfrmManager& manager, const QString& job)>;
    void SetJobDialogFactory(JobDialogFactory factory) { m_jobDialogFactory = std::move(factory); }
    bool OpenJobDialog(TfrmManager& manager, const QString& job);
    // The import dialog lives above the shell too: the application registers how it is shown for a
    // manager's selected table. False when none is registered.
    using ImportDialogFactory = std::function<void(TfrmManager& manager)>;
    void SetImportDialogFactory(ImportDialogFactory factory) { m_importDialogFactory = std::move(factory); }
    bool OpenImportDialog(TfrmManager& manager)
    {
        if (!m_importDialogFactory)
            return false;
        m_importDialogFactory(manager);
        return true;
    }
    // The options dialog lives above the shell: the application registers how it is run (modally,
    // applying the options to the open windows after OK).
    using OptionsDialogRunner = std::function<void(TfrmMain& main)>;
    void SetOptionsDialogRunner(OptionsDialogRunner runner) { m_optionsDialogRunner = std::move(runner); }

    // Whether the main window holds the lock file other instances can see.
    bool HoldsInstanceLock() const { return m_lock && m_lock->isLocked(); }

    // Runs the Registered Connections action: creates the connections window once and shows it.
    // With `modal` false it is only shown (tests drive it without a nested loop).
    void ShowConnections(bool modal = true);

    // ---- Grids, record clipboard, dropped files, docking state ----
    // Alternating row bands in the options' two colours when "Show Grid Bands" is on, else none.
    void ApplyGridBanding(grid::BandedGrid* grid);
    void ApplyGridBanding(QAbstractItemView* view);
    // The options' banding: on or off and the two band colours.
    grid::GridBanding GridBanding() const;
    // Keeps every field of the dataset's current record (type, name, value) in the record clipboard.
    bool CopyRecord(const TDataSetRecord& dataset);
    // Puts one field's text on the system clipboard: "(BLOB)" for binary and picture fields,
    // "(MEMO)" for memo fields, else the trimmed text.
    bool CopyFieldToClipboard(const TDataSetRecord& dataset, int field);
    const std::vector<std::unique_ptr<TDatasetRecordField>>& RecordClipboard() const { return m_recordClipboard; }
    // Opens dropped files: each text file is loaded into an editor window of its own (one already
    // open is brought to the front instead); a file that cannot be read gives its message and opens
    // nothing; anything else is refused with a message.
    // Returns how many were opened.
    int OpenDroppedFiles(const QStringList& fileNames);
    // The objects browser's docking state, loaded at start and written at close.
    TDockClientStorage& DockStorage() { return m_dockStorage; }
    // Captures the docking state of a dockable window (after a docking operation on it ended).
    void CaptureDockState(TDockClientTarget* client);
    // ---- end ----

    // --- editor windows and editor settings ---
    // Makes the object editor window for a connection; the GUI registers it (the editor windows
    // live above the shell). Without one, OpenEditor fails.
    using EditorWindowFactory = std::function<TTabSheetMDIChild*(TfrmMain& main, const TRegisteredConnection&)>;
    void SetEditorWindowFactory(EditorWindowFactory factory) { m_editorFactory = std::move(factory); }
    // A new object editor for the connection, given the recent files, the working folder and the
    // editor options; none with the reason in Error().
    QWidget* OpenEditor(const TRegisteredConnection& connection);
    // Activates an open editor of the same server, database, object name and kind (names compared
    // without regard to letter case), or opens one and loads the object; false with the reason in
    // Error(). A trigger's owning table is `table`.
    bool OpenObjectEditor(const TRegisteredConnection& connection, const QString& database,
                          const QString& name, int kind, const QString& table = QString());
    // A new object editor holding the template of a new object of `kind`; false with the reason in
    // Error().
    bool OpenNewObjectEditor(const TRegisteredConnection& connection, const QString& database, int kind,
                             const QString& owner = QString(), const QString& table = QString());
    bool FindEditor(const QString& server, const QString& database, const QString& name, int kind);
    bool ActivateEditorForFile(const QString& fileName) override;
    int EditorCount() const;
    // The active child when it is a memo editor window, and its editor control; else none.
    TTabSheetMDIChild* ActiveMemoEditor() const;
    editor::SqlEditor* ActiveMemo() const;
    // Every open window takes the options again (after the options dialog closed with OK).
    void ApplyOptions();
    // Font, colours, background picture and, with `withKeywords`, the keyword set; false with
    // "Cannot set memo properties. %s." in Error().
    bool ApplyEditorSettings(editor::SqlEditor* editor, bool withKeywords);
    // The keyword set into an editor, then the server object names when given.
    bool LoadEditorKeywords(editor::SqlEditor* editor, const QStringList* objectNames);
    // Replaces the editor's server object names; false when the option is off or a value is missing.
    bool AddServerObjectKeywords(editor::SqlEditor* editor, const QStringList* objectNames);
    // The last search and replace shared by the editors.
    struct SearchInfo {
        QString findText;
        QString replaceText;
        bool matchCase = false;
        bool wholeWord = false;
        bool down = true;
    };
    SearchInfo FindInfo;
    SearchInfo ReplaceInfo;

public slots:
    void UpdateArrangeActions();

signals:
    // The connections window is up (after start-up or the Registered Connections action).
    void ConnectionsShown();
    // The record clipboard changed; data windows enable Paste Record by it.
    void RecordClipboardChanged(bool holdsFields);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool LoadSettings() override;
    bool SaveSettings() override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool ChildClosed() override;
    void HelpContents() override;

private:
    // A new editor window from the factory when it is an object editor; none (closed) with the reason
    // in Error() otherwise.
    ObjectEditorWindow* NewObjectEditorWindow(const TRegisteredConnection& connection);
    void BuildActions();
    void StartupMessage();
    void ActivationChecks();
    bool NotAvailable(const QString& what);
    // Loads a file into an editor window just opened; when it cannot be read the window is closed
    // and the reason is in Error().
    bool LoadFileIntoNewEditor(QWidget* window, const QString& fileName);

    SessionFactory m_sessionFactory;
    QueryConsoleFactory m_queryConsoleFactory;
    DataWindowFactory m_dataWindowFactory;
    ObjectScripter m_objectScripter;
    ScriptWindowFactory m_scriptWindowFactory;
    TableDesignerFactory m_tableDesignerFactory;
    IndexDialogFactory m_indexDialogFactory;
    DatabaseWindowFactory m_databaseWindowFactory;
    DatabaseDialogFactory m_databaseDialogFactory;
    JobDialogFactory m_jobDialogFactory;
    ImportDialogFactory m_importDialogFactory;
    EditorWindowFactory m_editorFactory;
    OptionsDialogRunner m_optionsDialogRunner;
    bool m_destroying = false;
    std::unique_ptr<PasswordStore> m_passwords;
    std::unique_ptr<TOptions> m_appOptions;
    std::unique_ptr<TPMKeywords> m_keywords;
    VersionProbe m_versionProbe;
    TSQLDmoApplication m_dmoApplication;
    TDockClientStorage m_dockStorage;
    std::unique_ptr<class DockStateSnapshot> m_dockSnapshot;
    std::vector<std::unique_ptr<TDatasetRecordField>> m_recordClipboard;
    QString m_programFolder;
    bool m_adoAvailable = true;
    bool m_dmoAvailable = true;
    bool m_shownOnce = false;
    bool m_inActivation = false;
    TRegisteredConnection m_lastConnection;
    std::unique_ptr<QLockFile> m_lock;
    QPointer<TfrmConnections> m_connections;
    QToolBar* m_toolBar = nullptr;
    QAction* m_actShowConns = nullptr;
    QAction* m_actOptions = nullptr;
    QAction* m_actArrangeHorizont = nullptr;
    QAction* m_actArrangeVertical = nullptr;
    QAction* m_actArrangeCascade = nullptr;
    QAction* m_actFileClose = nullptr;
};

} // namespace tessaly
