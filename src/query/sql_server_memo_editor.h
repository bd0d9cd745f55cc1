#pragma once

#include <memory>
#include <QPointer>
#include <QStringList>

#include "query/editor_text_source.h"
#include "query/memo_editor.h"
#include "shell/browser/objects_browser.h"
#include "shell/registered_connection.h"
#include "shell/server_browser.h"
#include "sqltext/sql_cmd_assistant.h"

class QAbstractItemView;
class QListWidget;

namespace tessaly {

class TSQLServer;

// A memo editor with a server session of its own for one registered connection (copied): a current
// database, the completion list of its tables, views and columns, and its object names highlighted.
// The query console and the object editor build on it.
class TfrmSQLServerMemoEditor : public TfrmMemoEditor {
    Q_OBJECT
public:
    // With `connectNow` the session is connected at once (an error is shown on failure).
    TfrmSQLServerMemoEditor(TTabSheetMDIParent* frame, const TRegisteredConnection& connection,
                            const QString& caption = QStringLiteral("SQL Server Memo Editor"), bool connectNow = true);
    ~TfrmSQLServerMemoEditor() override;

    // Obtains a connected session from the main window; false with the reason in Error().
    virtual bool Connect();
    bool Connected() const { return m_server != nullptr; }
    const TRegisteredConnection& Connection() const { return m_connection; }
    shell::ServerBrowser* Server() const { return m_server.get(); }
    // The session behind the server browser, or none.
    TSQLServer* Session() const;
    // "login@server", or the server name alone for Windows authentication.
    QString ConnectionCaption() const;

    QString DatabaseName() const { return m_databaseName; }
    // Makes `name` the current database: loads the completion list's objects and highlights the
    // database's object names. False with the reason in Error().
    virtual bool SetDatabase(const QString& name);
    const QStringList& ServerObjectNames() const { return m_serverObjectNames; }

    // --- completion ---
    TSQLCmdAssistant& Assistant() { return m_assistant; }
    EditorTextSource& TextSource() { return m_textSource; }
    // Reads the text before the caret and, when there is something to offer, shows the list once
    // the event loop runs again.
    bool RunAssistant();
    // "Tables && Views": the database's tables and views at the caret.
    void ShowTablesAndViews();
    // Fills and shows the list from what the assistant found.
    void ShowAssistList();
    QListWidget* CompletionList() const { return m_list; }
    // Puts the selected entry in at the caret and hides the list.
    bool AcceptCompletion();
    void HideCompletion();
    // Inserts a dragged name at the caret, replacing the selection.
    void InsertDroppedText(const QString& text);
    // Shows the objects browser of this editor, creating it (docked as it was last) and opening
    // it on the editor's connection the first time.
    virtual void OpenObjectsBrowser();
    TfrmObjectsBrowser* ObjectsBrowser() const { return m_browser; }

    void OptionsChanged() override;

    QAction* actObjsBrowser = nullptr;
    QAction* actObjsList = nullptr;

protected:
    // The completion list's sources: the session's catalogue; tests may script them.
    virtual bool LoadAssistantObjects(QList<TSQLCmdAssistant::Entry>& entries, QString& error);
    virtual bool LoadAssistantFields(const QString& name, int kind, QStringList& fields);
    virtual bool LoadOtherObjectNames(QStringList& names);
    QMenu* ToolsMenu() const { return m_toolsMenu; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TypeThrough(const QString& text, bool backspace);
    void PlaceList();
    static QString DroppedName(const QAbstractItemView* view);
    void KeyReleased(int key, const QString& text);

    TRegisteredConnection m_connection;
    std::unique_ptr<shell::ServerBrowser> m_server;
    QString m_databaseName;
    QStringList m_serverObjectNames;
    EditorTextSource m_textSource;
    TSQLCmdAssistant m_assistant;
    QListWidget* m_list = nullptr;
    // What the user typed while the list was up: it went into the text and narrows the list.
    QString m_typedPrefix;
    QMenu* m_toolsMenu = nullptr;
    QPointer<TfrmObjectsBrowser> m_browser;
};

} // namespace tessaly
