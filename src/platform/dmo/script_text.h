#pragma once

#include <QString>

#include "platform/dmo/script_catalogue.h"

// Pieces shared by the scripters of each kind of object.
namespace tessaly::dmo::script_text {

// Collects a script's batches in the documented format.
class Batches {
public:
    explicit Batches(qint64 flags) : m_flags(flags) {}

    qint64 flags() const { return m_flags; }
    // A batch; `absentTest` (a condition that holds when the object does not exist yet) precedes it
    // when the flags ask for existence tests.
    void add(const QString& absentTest, const QString& statement);
    // A module's text: through EXEC (N'…') behind the test when there is one, else as it stands.
    void addModule(const QString& absentTest, const QString& moduleText);
    // A comment line for something that cannot be scripted.
    void note(const QString& comment);
    const QString& text() const { return m_text; }

private:
    qint64 m_flags;
    QString m_text;
};

// [owner].[name] with OwnerQualify, else [name].
QString objectName(const ScriptCatalogue& catalogue, const CatalogueObject& object, qint64 flags);
// OBJECT_ID(N'…') IS NULL for a name as written.
QString objectAbsent(const QString& writtenName);
// The declared type of a column or of a type's base: "int", "varchar(10)", "[PostalCode]".
QString typeText(const ScriptCatalogue& catalogue, int xusertype, int length, int precision, int scale);
// A stored expression with one pair of redundant outer parentheses taken off, so that a server that
// wraps what it stores keeps the text unchanged through a round trip.
QString unwrapDoubleParentheses(const QString& expression);

void scriptTableBody(const ScriptCatalogue& catalogue, const CatalogueObject& table, Batches& out);
void scriptForeignKeys(const ScriptCatalogue& catalogue, const CatalogueObject& table, Batches& out);
void scriptModule(const ScriptCatalogue& catalogue, const CatalogueObject& module, Batches& out);
void scriptType(const ScriptCatalogue& catalogue, const CatalogueType& type, Batches& out);
void scriptUser(const ScriptCatalogue& catalogue, const CatalogueUser& user, Batches& out);
void scriptRole(const ScriptCatalogue& catalogue, const CatalogueUser& role, Batches& out);
void scriptDatabase(const ScriptCatalogue& catalogue, Batches& out);

} // namespace tessaly::dmo::script_text
