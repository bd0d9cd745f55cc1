#pragma once

#include <functional>
#include <memory>
#include <QLockFile>
#include <QPointer>

#include "shell/connections_window.h"
#include "shell/registered_connection.h"
#include "shell/server_browser.h"
#include "shell/shell_options.h"
#include "shell/tab_sheet_mdi_parent.h"

class QAction;
class QToolBar;

namespace tessaly {

class PasswordStore;
class TOptions;
class TPMKeywords;

class TfrmConnections;
class TfrmManager;

namespace editor {
class SqlEditor;
}

// The main window: the tabbed frame with its tool bar and menus, and the hub every other window calls
// to create sessions and to open or find windows. The options are loaded at start and saved at exit.
class TfrmMain : public TTabSheetMDIParent {
    Q_OBJECT
public:
    // How sessions are made and servers probed; tests replace them.
    using SessionFactory =
        std::function<std::unique_ptr<shell::ServerBrowser>(const shell::RegisteredConnection&, int loginTimeout)>;
    using VersionProbe = std::function<int(const shell::RegisteredConnection&, int loginTimeout)>;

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
    std::unique_ptr<shell::ServerBrowser> CreateServerSession(const shell::RegisteredConnection& connection);
    // A new server manager connected for the connection, or none (its error shown).
    TfrmManager* OpenManager(const shell::RegisteredConnection& connection);
    // Windows that come with later versions: they answer through Error().
    QWidget* OpenQueryConsole(const shell::RegisteredConnection& connection);
    bool OpenDataWindow(const shell::RegisteredConnection& connection, const QString& database,
                        const QString& name, int kind);
    bool OpenTableDesigner(const shell::RegisteredConnection& connection, const QString& database, const QString& name);
    QWidget* OpenDatabaseWindow(const shell::RegisteredConnection& connection, const QString& database);
    // Finders: whether a window of that object is open (it is brought to the front).
    bool FindDataWindow(const QString& server, const QString& database, const QString& name);
    bool FindTableWindow(const QString& server, const QString& database, const QString& name);
    bool FindDatabaseWindow(const QString& server, const QString& database);
    int ManagerCount() const;

    ShellOptions& Options() { return m_options; }
    // The application options and the highlighting keyword set, loaded at start and saved at exit;
    // editors and the options dialog read them here.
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
    shell::RegisteredConnection LastConnection() const { return m_lastConnection; }
    void SetLastConnection(const shell::RegisteredConnection& connection) { m_lastConnection = connection; }
    bool BulkCopyNextSession = false;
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
        std::function<QWidget*(TfrmMain& main, const shell::RegisteredConnection& connection, const QString& database)>;
    void SetQueryConsoleFactory(QueryConsoleFactory factory) { m_queryConsoleFactory = std::move(factory); }
    // A console on the connection, working in `database`.
    QWidget* OpenQueryConsole(const shell::RegisteredConnection& connection, const QString& database);
    // --- end of the query console ---

    // Whether the main window holds the lock file other instances can see.
    bool HoldsInstanceLock() const { return m_lock && m_lock->isLocked(); }

    // Runs the Registered Connections action: creates the connections window once and shows it.
    // With `modal` false it is only shown (tests drive it without a nested loop).
    void ShowConnections(bool modal = true);

    // --- editor windows and editor settings ---
    // Makes the object editor window for a connection; the GUI registers it (the editor windows
    // live above the shell). Without one, OpenEditor fails.
    using EditorWindowFactory = std::function<TTabSheetMDIChild*(TfrmMain& main, const shell::RegisteredConnection&)>;
    void SetEditorWindowFactory(EditorWindowFactory factory) { m_editorFactory = std::move(factory); }
    // A new object editor for the connection, given the recent files, the working folder and the
    // editor options; none with the reason in Error().
    QWidget* OpenEditor(const shell::RegisteredConnection& connection);
    // Activates an open editor of the same server, database, object name and kind (names compared
    // without regard to letter case), or opens one and loads the object; false with the reason in
    // Error(). A trigger's owning table is `table`.
    bool OpenObjectEditor(const shell::RegisteredConnection& connection, const QString& database,
                          const QString& name, int kind, const QString& table = QString());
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

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool ChildClosed() override;
    void HelpContents() override;

private:
    void BuildActions();
    void StartupMessage();
    void ActivationChecks();
    bool NotAvailable(const QString& what);

    SessionFactory m_sessionFactory;
    QueryConsoleFactory m_queryConsoleFactory;
    EditorWindowFactory m_editorFactory;
    bool m_destroying = false;
    std::unique_ptr<PasswordStore> m_passwords;
    std::unique_ptr<TOptions> m_appOptions;
    std::unique_ptr<TPMKeywords> m_keywords;
    VersionProbe m_versionProbe;
    ShellOptions m_options;
    QString m_programFolder;
    bool m_adoAvailable = true;
    bool m_dmoAvailable = true;
    bool m_shownOnce = false;
    bool m_inActivation = false;
    shell::RegisteredConnection m_lastConnection;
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
