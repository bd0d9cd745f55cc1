// The model of the permissions page: loads the permission records of the object selected in the
// server manager (or of a user or role), cycles their states cell by cell and writes the changed
// records back.
#pragma once

#include <functional>
#include <memory>
#include <QString>

#include "foundation/zan_object.h"
#include "security/permissions_grid.h"
#include "server/sql_server.h"

namespace tessaly {

enum class TQuestionAnswer { Yes, No, Cancel };
// Asks the user a question; `withCancel` offers Cancel beside Yes and No; `error` shows it as an error.
using TQuestion = std::function<TQuestionAnswer(const QString& text, bool withCancel, bool error)>;

class TPermissionsEditor {
public:
    explicit TPermissionsEditor(TSQLServer* session);
    void SetSession(TSQLServer* session) { m_session = session; }

    // The edited object: set before SetObjectKind and LoadPermissions.
    QString DatabaseName;
    QString ObjectName;
    QString ObjectOwner; // of a securable; empty for a database, user or role
    int FunctionType = 0;

    void SetObjectKind(int kind);
    int ObjectKind() const { return m_kind; }
    QString ShowPermissionsHint() const;

    // "Show All Objects" down (true) or "Show Objects Permissions" down (false).
    void SetShowAll(bool showAll) { m_showAll = showAll; }
    bool ShowAll() const { return m_showAll; }

    bool LoadPermissions();
    void ResetGrid();
    // Cycles the cell at (col, row) when it is a privilege cell of a loaded row; true when it changed.
    bool Toggle(int col, int row);
    bool ApplyChanges();
    bool ConfirmLeave(const TQuestion& ask);

    // Rows below the header; 0 when the grid holds only its empty first row.
    int RowCount() const;
    bool Modified() const { return m_modified; }
    // Not a sysadmin and not a db_owner member of the database; also when that cannot be told.
    void DecideReadOnly();
    bool ReadOnly() const { return m_readOnly; }

    TZanError& Error() { return m_error; }
    const TPermissionsGridData& Grid() const { return m_grid; }
    TPermissionsGrid* Adapter() const { return m_adapter.get(); }
    const TObjPermissionList& Records() const { return m_records; }
    // Called whenever the grid or the modified flag changes.
    std::function<void()> Changed;

private:
    bool CheckGrantee();
    bool LoadGranteeRows(const QString& failureFormat);
    bool LoadSecurableRows();
    bool Update(TObjPermission& record, int kind);
    void SetModified(bool value);
    void Notify() const { if (Changed) Changed(); }
    bool Server2000() const { return m_session && m_session->VersionCode() == 16; }

    TSQLServer* m_session;
    int m_kind = -1;
    bool m_showAll = true;
    bool m_modified = false;
    bool m_readOnly = false;
    TZanError m_error;
    TPermissionsGridData m_grid;
    std::unique_ptr<TPermissionsGrid> m_adapter;
    TObjPermissionList m_records;
};

} // namespace tessaly
