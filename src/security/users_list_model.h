// The users of one database offered with check boxes, shared by the role dialog and the
// add-members dialog.
#pragma once

#include <functional>
#include <vector>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"

namespace tessaly {

class TSQLServer;

struct TUserRow {
    QString Name;
    bool Checked = false;
};

class TUsersListModel {
public:
    void SetSession(TSQLServer* session) { m_session = session; }
    void SetDatabaseName(const QString& database) { m_database = database.trimmed(); }
    TSQLServer* Session() const { return m_session; }
    QString DatabaseName() const { return m_database; }
    // Users never offered (the members a role has already).
    QStringList Excluded;

    // One unchecked row per user of the database except "dbo", whatever the tree's filter.
    bool LoadUsers();
    void SetChecked(int row, bool checked);
    int CheckedCount() const;
    QStringList CheckedUsers() const;

    std::vector<TUserRow> Rows;
    TZanError& Error() { return m_error; }
    // Told when a check changes, so the owning dialog can update its OK button.
    std::function<void()> CheckChanged;

private:
    TSQLServer* m_session = nullptr;
    QString m_database;
    TZanError m_error;
};

} // namespace tessaly
