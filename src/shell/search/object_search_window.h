#pragma once

#include <array>
#include <atomic>
#include <QPointer>
#include <QStringList>

#include "shell/search/object_search_engine.h"
#include "shell/sql_server_child.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly {

class TfrmMain;

// The object search window: finds objects by name, and procedures, views, triggers and functions
// by a text in their source, in one database or in all; the search runs on a worker, fills the
// result list as it goes and can be stopped (the rows found stay). A result row opens its object.
class TfrmObjectSearch : public TfrmSQLServerChild {
    Q_OBJECT
public:
    TfrmObjectSearch(TTabSheetMDIParent* frame, const TRegisteredConnection& connection);
    ~TfrmObjectSearch() override;

    // "<All>" and the databases of the session's login; false with the reason in Error().
    bool LoadDatabases();
    void UpdateActions() override;

    // Starts a search; false when Find is not enabled.
    bool actFindObjectsExecute();
    void actStopSearchExecute();
    // Opens the selected row's object through the main window; false with the reason in Error().
    bool actShowObjectExecute();

    bool Searching() const { return m_searching; }
    bool StopRequested() const { return m_stop.load(); }
    QStringList History() const;

    QComboBox* cbSearchValue = nullptr;
    QComboBox* cbDatabase = nullptr;
    QCheckBox* cbMatchWholeValue = nullptr;
    QGroupBox* gbObjsType = nullptr;   // its check box is "Search Object"
    QGroupBox* gbSourceCode = nullptr; // its check box is "Search Source Code"
    // The twelve kind boxes in search order.
    std::array<QCheckBox*, shell::SearchKindCount> KindBoxes{};
    QLabel* Database = nullptr;
    QLabel* CurrentAction = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QTreeWidget* lvObjects = nullptr;
    QLabel* FoundPanel = nullptr;
    QAction* actFindObjects = nullptr;
    QAction* actStopSearch = nullptr;
    QAction* actShowObject = nullptr;

signals:
    // The worker has ended and the window is idle again.
    void SearchFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Worker;
    QCheckBox* AddKindBox(QGroupBox* group, shell::SearchKind kind, const QString& caption);
    void AddRow(const shell::SearchHit& hit);
    void SearchEnded();
    bool SearchUserDefinedFunctions() const;

    bool m_searching = false;
    bool m_shownOnce = false;
    std::atomic<bool> m_stop{false};
    QThread* m_worker = nullptr;
    QStringList m_objectErrors;
};

// Opens an object search window on the connection (its own session), its databases loaded; none
// with the reason in the main window's Error().
TfrmObjectSearch* OpenObjectSearch(TfrmMain& main, const TRegisteredConnection& connection);

} // namespace tessaly
