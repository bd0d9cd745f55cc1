// The INFORMATION_SCHEMA views of every database, built from its catalogue tables: their columns as
// SQL Server 2000 gives them, and rows only for the objects the caller may see.
#pragma once

#include <functional>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "sandbox/engine/catalog.h"

struct sqlite3;

namespace tessaly::sandbox {

// A procedure's or function's parameters: colid → whether it is OUTPUT.
QHash<int, bool> parameterOutputs(sqlite3* db, const QString& schema, qint64 id);
// A module's text as the catalogue shows it to users: empty for a module made WITH ENCRYPTION.
QString visibleModuleText(sqlite3* db, const QString& schema, qint64 id);
// The type a scalar function's text RETURNS; invalid for a table or an unreadable text.
TypeSpec scalarReturnType(const QString& text);

class InformationSchema {
public:
    using Visible = std::function<bool(const ObjectInfo&)>;
    InformationSchema(sqlite3* db, const QString& schema, const QString& database, Visible visible);

    // The view's columns ("NAME type, …") and rows; false when no view has that name.
    bool build(const QString& view, QString* columns, QList<QList<QVariant>>* rows);

private:
    using Rows = QList<QList<QVariant>>;
    QList<ObjectInfo> objects(const QStringList& xtypes); // visible ones, by owner and name
    QString owner(int uid);
    ObjectInfo object(qint64 id);

    void tables(Rows& rows);
    void columns(Rows& rows, bool ofRoutines);
    void views(Rows& rows);
    void viewUsage(Rows& rows, bool columns);
    void routines(Rows& rows);
    void parameters(Rows& rows);
    void tableConstraints(Rows& rows);
    void keyColumns(Rows& rows);
    void referentialConstraints(Rows& rows);
    void checkConstraints(Rows& rows);
    void constraintUsage(Rows& rows, bool columns);
    void domains(Rows& rows);
    void domainUsage(Rows& rows);
    void domainConstraints(Rows& rows);
    void privileges(Rows& rows, bool columns);

    sqlite3* m_db;
    QString m_schema;
    QString m_q; // the schema, quoted
    QString m_database;
    Visible m_visible;
};

} // namespace tessaly::sandbox
