#pragma once

#include <memory>
#include <QHash>

#include "shell/search/object_search_engine.h"

namespace tessaly {
class TSQLServer;
namespace dmo {
class Database;
class SchemaObject;
}
} // namespace tessaly

namespace tessaly::shell {

// The object search's questions answered from a server session. Each database's collections are
// read once per search and kept by name, so finding the table of every column, index or trigger
// (or a procedure for its text) costs no further catalogue query. The session's own system-object
// filter is left alone.
class SessionSearchCatalogue : public SearchCatalogue {
public:
    explicit SessionSearchCatalogue(TSQLServer& session) : m_session(session) {}

    void BeginDatabase(const QString& database) override;
    bool ListObjects(const QString& database, int kind, int filter, QStringList& names, QString& error) override;
    bool ListMembers(const QString& database, const QString& table, int memberKind, QStringList& names,
                     QString& error) override;
    bool ObjectText(const QString& database, int kind, const QString& name, const QString& table, QString& text,
                    QString& error) override;

private:
    using Objects = QList<std::shared_ptr<dmo::SchemaObject>>;
    // The objects of a kind in the current database, read on first use.
    const Objects* ObjectsOf(const QString& database, int kind, QString& error);
    std::shared_ptr<dmo::SchemaObject> Find(const QString& database, int kind, const QString& name, QString& error);

    TSQLServer& m_session;
    QString m_databaseName;
    std::shared_ptr<dmo::Database> m_database;
    QHash<int, Objects> m_objects;
    QHash<int, QHash<QString, std::shared_ptr<dmo::SchemaObject>>> m_byName;
};

} // namespace tessaly::shell
