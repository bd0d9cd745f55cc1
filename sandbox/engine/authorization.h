// SQLite's authorizer on a session's connection: records what each statement reads and changes.
#pragma once

#include <QList>
#include <QString>

struct sqlite3;

namespace tessaly::sandbox {

// What one statement reads and changes, as SQLite reports it while the statement is prepared.
struct TableAccess {
    enum Kind { Read, Insert, Update, Delete };
    Kind kind = Read;
    QString schema; // "d5", "temp"
    QString table;
    QString column; // empty: the table as a whole (count(*), INSERT, DELETE)
    QString via;    // the innermost view (or common table expression) the access comes through
};

// SQLite's authorizer on one connection. While a recording is open it collects every table and
// column a statement being prepared touches, and, unless told the session may see them, makes
// the password columns of the catalogue read as NULL. Outside a recording it allows everything:
// the engine's own statements on the catalogue are not the user's.
class StatementAuthorizer {
public:
    // Installs itself on the connection, which must be closed before the authorizer goes.
    explicit StatementAuthorizer(sqlite3* db);
    StatementAuthorizer(const StatementAuthorizer&) = delete;
    StatementAuthorizer& operator=(const StatementAuthorizer&) = delete;

    void setSecretsVisible(bool visible) { m_secretsVisible = visible; }

    // Collects the accesses of the statements prepared while it lives.
    class Recording {
    public:
        explicit Recording(StatementAuthorizer& authorizer);
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;
        QList<TableAccess> take();

    private:
        StatementAuthorizer& m_authorizer;
        QList<TableAccess>* m_outer;
        QList<TableAccess> m_accesses;
    };

private:
    static int callback(void* self, int action, const char* a, const char* b, const char* database, const char* via);

    sqlite3* m_db;
    QList<TableAccess>* m_target = nullptr;
    bool m_secretsVisible = false;
};

} // namespace tessaly::sandbox
