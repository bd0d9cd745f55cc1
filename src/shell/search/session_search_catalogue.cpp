/*
 * Answers the search engine's questions from the session's object model, caching one database at a
 * time: the database object, each kind's object list, and for each kind a map keyed by the
 * trimmed, upper-cased name. Every question goes through ObjectsOf, which drops the cache and
 * looks up the database whenever the asked database differs, loads a kind's collection once, and
 * turns thrown exceptions into error text. Find resolves names through that map, so the members
 * and source of many objects are read without listing the same kind again.
 */
#include "shell/search/session_search_catalogue.h"

#include "foundation/zan_object.h"
#include "platform/dmo/database.h"
#include "platform/dmo/query_results.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"

namespace tessaly::shell {

namespace {

// Refreshes the collection and then copies its items, which are numbered from 1 to Count().
template <class T>
QList<std::shared_ptr<dmo::SchemaObject>> Upcast(dmo::Collection<T>& collection)
{
    collection.Refresh(true);
    QList<std::shared_ptr<dmo::SchemaObject>> items;
    for (int i = 1; i <= collection.Count(); ++i)
        items.append(collection.Item(i));
    return items;
}

bool Passes(int filter, bool systemObject)
{
    // Filter 0 passes every object, 1 only system objects, and any other value only non-system
    // ones. For example filter 2 with a system object gives (false) == true, which is false.
    return filter == 0 || (filter == 1) == systemObject;
}

} // namespace

void SessionSearchCatalogue::BeginDatabase(const QString& database)
{
    m_databaseName = database;
    // Resetting m_database makes the next ObjectsOf look the database up again.
    m_database.reset();
    m_objects.clear();
    m_byName.clear();
}

const SessionSearchCatalogue::Objects* SessionSearchCatalogue::ObjectsOf(const QString& database, int kind,
                                                                         QString& error)
{
    // The lookup is also repeated when an earlier lookup failed and left m_database empty.
    if (database != m_databaseName || !m_database) {
        BeginDatabase(database);
        m_database = m_session.FindDatabase(database);
        if (!m_database) {
            error = m_session.ErrorMessage();
            if (error.isEmpty())
                error = QStringLiteral("Cannot find database '") + database + QLatin1Char('\'');
            return nullptr;
        }
    }
    auto cached = m_objects.constFind(kind);
    if (cached != m_objects.constEnd())
        return &cached.value();
    try {
        Objects objects;
        switch (kind) {
        case ObjectKind::Table: objects = Upcast(m_database->Tables()); break;
        case ObjectKind::View: objects = Upcast(m_database->Views()); break;
        case ObjectKind::StoredProcedure: objects = Upcast(m_database->StoredProcedures()); break;
        case ObjectKind::UserDefinedFunction:
            // On servers with version code 8 or lower the function list stays empty, so the kind
            // lists no names instead of failing.
            if (m_session.VersionCode() > 8)
                objects = Upcast(m_database->UserDefinedFunctions());
            break;
        default:
            error = QStringLiteral("Cannot list objects of kind %1").arg(kind);
            return nullptr;
        }
        // Keys are trimmed and upper-cased for lookups that ignore case; a later object with the
        // same key replaces the earlier one.
        auto& byName = m_byName[kind];
        for (const auto& object : objects)
            byName.insert(object->Name.trimmed().toUpper(), object);
        return &m_objects.insert(kind, objects).value();
    } catch (...) {
        error = CurrentExceptionMessage();
        return nullptr;
    }
}

std::shared_ptr<dmo::SchemaObject> SessionSearchCatalogue::Find(const QString& database, int kind, const QString& name,
                                                                QString& error)
{
    if (!ObjectsOf(database, kind, error))
        return nullptr;
    // A failure to load the list returns ObjectsOf's error; a name that is not in the map returns
    // the generic message.
    auto object = m_byName.value(kind).value(name.trimmed().toUpper());
    if (!object)
        error = QStringLiteral("cannot find the database object");
    return object;
}

bool SessionSearchCatalogue::ListObjects(const QString& database, int kind, int filter, QStringList& names,
                                         QString& error)
{
    names.clear();
    const Objects* objects = ObjectsOf(database, kind, error);
    if (!objects)
        return false;
    for (const auto& object : *objects)
        if (Passes(filter, object->SystemObject))
            names.append(object->Name);
    return true;
}

bool SessionSearchCatalogue::ListMembers(const QString& database, const QString& table, int memberKind,
                                         QStringList& names, QString& error)
{
    names.clear();
    const auto object = std::dynamic_pointer_cast<dmo::Table>(Find(database, ObjectKind::Table, table, error));
    if (!object) {
        // Member errors are prefixed with the table's name, so the window's message box can tell
        // the tables apart.
        error = QStringLiteral("Table: %1. %2").arg(table, error);
        return false;
    }
    try {
        // The trigger kind lists the table's triggers and -14 runs the query below; any other
        // value lists the columns.
        if (memberKind == ObjectKind::Trigger) {
            for (const auto& trigger : object->Triggers().items())
                names.append(trigger->Name);
        } else if (memberKind == -14) {
            // Indexes and keys, not the statistics the server keeps as index rows.
            const dmo::QueryResults rows = m_database->ExecuteWithResults(
                QStringLiteral("SELECT name FROM sysindexes WHERE id = %1 AND indid BETWEEN 1 AND 254 "
                               "AND (status & 64) = 0 ORDER BY indid")
                    .arg(object->ID));
            // Query rows and columns are numbered from 1; column 1 is the name.
            for (int r = 1; r <= rows.Rows(); ++r)
                names.append(rows.GetColumnString(r, 1));
        } else {
            for (const auto& column : object->Columns().items())
                names.append(column->Name);
        }
        return true;
    } catch (...) {
        error = QStringLiteral("Table: %1. %2").arg(table, CurrentExceptionMessage());
        return false;
    }
}

bool SessionSearchCatalogue::ObjectText(const QString& database, int kind, const QString& name, const QString& table,
                                        QString& text, QString& error)
{
    text.clear();
    try {
        std::shared_ptr<dmo::SchemaObject> object;
        // A trigger is found by name among its owning table's triggers, so two tables may have
        // triggers with the same name.
        if (kind == ObjectKind::Trigger) {
            const auto owner = std::dynamic_pointer_cast<dmo::Table>(Find(database, ObjectKind::Table, table, error));
            if (!owner)
                return false;
            object = owner->Triggers().ItemByName(name);
            if (!object) {
                error = QStringLiteral("cannot find the database object");
                return false;
            }
        } else {
            object = Find(database, kind, name, error);
            if (!object)
                return false;
        }
        text = object->Text();
        return true;
    } catch (...) {
        error = CurrentExceptionMessage();
        return false;
    }
}

} // namespace tessaly::shell
