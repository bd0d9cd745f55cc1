#pragma once

#include <memory>
#include <QString>

#include "platform/dmo/collection.h"
#include "platform/dmo/query_results.h"
#include "platform/dmo/schema_objects.h"

namespace tessaly::dmo {

// One database of the server with its collections. Every collection is one catalogue query in
// the database's context.
class Database {
public:
    Database(ConnectionPtr connection, QString name);

    QString Name;
    QString Owner;
    bool SystemObject = false;
    int ID = 0;

    Collection<Table>& Tables();
    Collection<View>& Views();
    Collection<StoredProcedure>& StoredProcedures();
    Collection<Rule>& Rules();
    Collection<Default>& Defaults();
    Collection<UserDefinedFunction>& UserDefinedFunctions();
    Collection<User>& Users();
    Collection<DatabaseRole>& DatabaseRoles();
    Collection<UserDefinedDatatype>& UserDefinedDatatypes();
    Collection<SystemDatatype>& SystemDatatypes();

    // Runs a batch in the database; throws dmo::Error with the server's error text on failure.
    QueryResults ExecuteWithResults(const QString& command);
    // The same, and the texts of every message the batch produced (PRINT and errors) in `messages`.
    QueryResults ExecuteWithResultsAndMessages(const QString& command, QString* messages);
    void ExecuteImmediate(const QString& command);

    // The name of the database user a login maps to, empty when it has none.
    QString UserNameOfLogin(const QString& login);
    // Whether the connected login is a db_owner member, and whether it is the database's dbo.
    bool IsDbOwnerMember();
    bool IsDbo();

    const DatabaseContext& context() const { return m_context; }

private:
    template <class T>
    std::unique_ptr<Collection<T>> objectCollection(const QString& typeFilter);

    DatabaseContext m_context;
    std::unique_ptr<Collection<Table>> m_tables;
    std::unique_ptr<Collection<View>> m_views;
    std::unique_ptr<Collection<StoredProcedure>> m_procedures;
    std::unique_ptr<Collection<Rule>> m_rules;
    std::unique_ptr<Collection<Default>> m_defaults;
    std::unique_ptr<Collection<UserDefinedFunction>> m_functions;
    std::unique_ptr<Collection<User>> m_users;
    std::unique_ptr<Collection<DatabaseRole>> m_roles;
    std::unique_ptr<Collection<UserDefinedDatatype>> m_userTypes;
    std::unique_ptr<Collection<SystemDatatype>> m_systemTypes;
};

} // namespace tessaly::dmo
