#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QDialog>

#include "connections/reg_connections_storage.h"
#include "connections/registered_connections.h"
#include "shell/server_browser.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly {

class TfrmMain;
class ConnectionsTreeListView;

// Where every server session begins: the registered connections, a server, authentication, login and
// password, and Connect, which probes a new server's version, registers it and has the main window
// open a server manager for it once this dialog has returned.
class TfrmConnections : public QDialog {
    Q_OBJECT
public:
    // Asks for the password of a registration that has none remembered; nullopt when cancelled.
    using PasswordPrompt = std::function<std::optional<QString>(const TRegisteredConnection&)>;

    explicit TfrmConnections(TfrmMain* main);
    ~TfrmConnections() override;

    static void SetPasswordPrompt(PasswordPrompt prompt);

    // Before each showing: selects the current connection and fills the boxes from the selection.
    void Prepare();
    // After the dialog was accepted: opens the manager for the chosen connection; false when it
    // did not open (the dialog is then shown again).
    bool OpenChosen();
    // Writes the connections file (empty when "Save Connections" is off).
    bool SaveConnections();

    TRegisteredConnections& Connections() { return m_connections; }
    QString ConnectionsFile() const { return m_connectionsFile; }
    // The registration most recently opened from this window, or none.
    TRegisteredConnection* CurrentConnection() const { return m_currentConnection; }
    TZanError& Error() { return m_error; }

    QTreeWidget* ListView() const { return m_listView; }
    QComboBox* cbServers() const { return m_cbServers; }
    QLineEdit* LoginName() const { return m_loginName; }
    QLineEdit* Password() const { return m_password; }
    QRadioButton* rbWin() const { return m_rbWin; }
    QRadioButton* rbSQLServer() const { return m_rbSQLServer; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    QAction* actConnect() const { return m_actConnect; }
    QAction* actDeleteConn() const { return m_actDeleteConn; }

    void actConnectExecute();
    void actDeleteConnExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void done(int result) override;

private:
    // The connections list's view style and column widths, under the work key's "Connections Form".
    void LoadListLayout();
    void SaveListLayout();

    void BuildForm();
    void FillServerList();
    void FillEditsFromSelection();
    void ClearEdits();
    void UpdateSelectionActions();
    void UpdateEditActions();
    void AuthenticationChanged();
    void Select(const TRegisteredConnection* connection);
    TRegisteredConnection* Selected() const;
    bool Probe(TRegisteredConnection& connection);
    void ReshowWithFocus();
    void HeaderClicked(int column);

    TfrmMain* m_main = nullptr;
    std::unique_ptr<ConnectionsTreeListView> m_view;
    TRegisteredConnections m_connections;
    TRegConnectionsStorage m_storage;
    QString m_connectionsFile;
    TRegisteredConnection* m_currentConnection = nullptr;
    TZanError m_error;
    bool m_allowClose = true;
    bool m_saved = false;
    std::optional<TRegisteredConnection> m_chosen;
    TRegisteredConnection* m_chosenRegistered = nullptr;
    QList<int> m_sortTags;

    QTreeWidget* m_listView = nullptr;
    QComboBox* m_cbServers = nullptr;
    QLineEdit* m_loginName = nullptr;
    QLineEdit* m_password = nullptr;
    QRadioButton* m_rbWin = nullptr;
    QRadioButton* m_rbSQLServer = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QToolButton* m_sbHelp = nullptr;
    QAction* m_actConnect = nullptr;
    QAction* m_actDeleteConn = nullptr;
};

} // namespace tessaly
