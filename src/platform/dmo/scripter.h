#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QString>

#include "platform/dmo/script_catalogue.h"
#include "platform/dmo/script_flags.h"

namespace tessaly::dmo {

// An object to script: its kind, owner (empty: dbo first, else any) and name. A database target
// needs no name; users and roles have no owner.
struct ScriptTarget {
    ScriptObjectType type = ScriptObjectType::Table;
    QString owner;
    QString name;
};

// Output format of every script (the script window, tessaly-cli script and the explorers' script
// pages show the same text):
// - A script is a sequence of batches. Each batch holds one statement and ends with a line "GO";
//   lines end with "\n". Module texts (views, procedures, functions, triggers, rules, defaults) are
//   written as the server keeps them.
// - Identifiers are bracket-quoted with "]" doubled; with OwnerQualify objects are written
//   [owner].[name]. Literals are N'…' with "'" doubled. System types are written bare (int,
//   varchar(10), nvarchar(40), decimal(4, 2), float(24)), user-defined types bracketed.
// - With IncludeIfNotExists each batch starts with an IF line that tests the object's absence:
//   OBJECT_ID(N'…') IS NULL for objects, sysindexes for indexes, systypes for types, sysusers for
//   users and roles, master.dbo.sysdatabases for a database. Modules, whose CREATE must open a
//   batch, then run through EXEC (N'…').
// - No line inside a batch reads as a batch end: a statement whose text (a module's, a constraint's)
//   holds a line "GO" is written as EXEC (N'…') with that line split inside the literal.
// - A table is CREATE TABLE with one line per column (type, IDENTITY (seed, increment), ROWGUIDCOL,
//   NULL or NOT NULL, its named DEFAULT and CHECK constraints; a computed column as
//   "[name] AS expression"), then with DRIIndexes its PRIMARY KEY and UNIQUE constraints, then its
//   table-level CHECK constraints. After it come one batch per FOREIGN KEY (ALTER TABLE … ADD
//   CONSTRAINT), per index other than the keys (CREATE [UNIQUE] CLUSTERED|NONCLUSTERED INDEX; with
//   ClusteredIndexes and NonClusteredIndexes), per binding (sp_bindrule, sp_bindefault; with
//   Bindings, only where the column does not inherit it from its type) and, with Triggers, per
//   trigger.
// - A user-defined type is sp_addtype (plus its bindings with Bindings); a user is sp_grantdbaccess
//   and sp_addrolemember per role; a role is sp_addrole and sp_addrolemember per role it belongs to;
//   a database is CREATE DATABASE with its files from sysfiles (size, maximum size, growth).
class Scripter {
public:
    // Reads nothing yet; throws dmo::Error when the context has no connection.
    explicit Scripter(DatabaseContext context);

    // Reads the catalogue of the whole database, or only what `targets` need.
    void LoadAll();
    // Enough to list the objects (Objects, Exists), not to script them.
    void LoadObjects() { m_catalogue.LoadObjects(); }
    void LoadFor(const QList<ScriptTarget>& targets);
    const ScriptCatalogue& Catalogue() const { return m_catalogue; }

    // The object a target names, or null when the catalogue does not hold it (dropped meanwhile).
    const CatalogueObject* Resolve(const ScriptTarget& target) const;
    bool Exists(const ScriptTarget& target) const;
    // The objects of one kind, by name then owner; system objects left out.
    QList<ScriptTarget> Objects(ScriptObjectType type) const;

    // The whole script of one object; empty when it does not exist.
    QString Script(const ScriptTarget& target, qint64 flags) const;
    // A table's script without its foreign keys, and its foreign keys alone: a script of many tables
    // writes every table before any foreign key so that a key never names a table not yet made.
    QString ScriptTableBody(const ScriptTarget& target, qint64 flags) const;
    QString ScriptForeignKeys(const ScriptTarget& target, qint64 flags) const;

private:
    ScriptCatalogue m_catalogue;
};

// Scripts one object of a database with `flags` (ScriptFlag values summed). This is the entry point
// for windows that show one object's script: give the database's context (Database::context() of a
// found database, or the session's connection and the database name), the object's kind, owner and
// name, and the flags (ScriptFlag::WindowDefault for the usual choice). It reads only the catalogue
// rows of that object and of the tables its keys refer to, in two round trips. Returns the script
// text, empty when the object does not exist; throws dmo::Error with the server's message when the
// catalogue cannot be read.
QString ScriptObject(const DatabaseContext& context, const ScriptTarget& target, qint64 flags);

} // namespace tessaly::dmo
