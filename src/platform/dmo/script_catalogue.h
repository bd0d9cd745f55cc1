#pragma once

#include <functional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "platform/dmo/schema_objects.h"

namespace tessaly::dmo {

// One row of sysobjects as scripting needs it.
struct CatalogueObject {
    int id = 0;
    QString name;
    int uid = 0;
    QString type;     // trimmed: "U", "V", "P", "FN", "IF", "TF", "TR", "R", "D", "C", "F", "PK", "UQ"
    int parent = 0;
    int status = 0;
    int info = 0;     // a column constraint's column id
    bool shipped = false;
    bool deleteCascade = false;
    bool updateCascade = false;
};

struct CatalogueUser {
    int uid = 0;
    QString name;
    bool isRole = false;
    bool isAppRole = false;
    QString login;
};

struct CatalogueType {
    int xusertype = 0;
    QString name;
    int xtype = 0;
    int length = 0;
    int precision = 0;
    int scale = 0;
    bool allowNulls = true;
    int defaultId = 0; // tdefault
    int ruleId = 0;    // domain
};

struct CatalogueColumn {
    int colid = 0;
    QString name;
    int xtype = 0;
    int xusertype = 0;
    int length = 0;
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    bool computed = false;
    bool rowGuid = false;
    int defaultId = 0; // cdefault
    int ruleId = 0;    // domain
    bool identity = false;
    QString seed;
    QString increment;
};

struct CatalogueIndex {
    int indid = 0;
    QString name;
    int status = 0;
    int fillFactor = 0;
    QList<int> keys; // column ids in key order
};

struct CatalogueForeignKey {
    int constid = 0;
    int fkeyid = 0;
    int rkeyid = 0;
    QList<QPair<int, int>> columns; // (foreign column id, referenced column id) in key order
};

struct CatalogueFile {
    int fileid = 0;
    int groupid = 0;
    qint64 size = 0;    // in 8 KB pages
    qint64 maxsize = 0; // in pages, -1 unlimited
    qint64 growth = 0;  // in pages, or a percentage when status has 0x100000
    int status = 0;
    QString name;
    QString filename;
    QString groupName;
};

// What a script is made from: the catalogue tables of one database, each read by one query for the
// whole database (or for the objects asked for and what they need), so that scripting n objects costs
// the same number of round trips as scripting one. Owners come from sysusers once.
class ScriptCatalogue {
public:
    explicit ScriptCatalogue(DatabaseContext context);

    // Reads every catalogue table of the database: two round trips.
    void LoadAll();
    // Reads the objects, users, types and files only (no columns, texts or indexes): one round trip.
    void LoadObjects();
    // Reads sysobjects and the small tables whole, and the per-object tables (columns, texts,
    // indexes) only for the objects `wanted` selects and the tables their keys refer to.
    void LoadFor(const std::function<bool(const CatalogueObject&)>& wanted);

    // Batches sent to the server by the loads.
    int RoundTrips() const { return m_roundTrips; }
    const QString& DatabaseName() const { return m_context.database; }

    QString OwnerName(int uid) const;
    const CatalogueObject* Object(int id) const;
    // The first object of one of `types` with this owner and name (names compared case-insensitively;
    // an empty owner matches any owner, dbo first).
    const CatalogueObject* Find(const QStringList& types, const QString& owner, const QString& name) const;
    QList<const CatalogueObject*> ObjectsOfType(const QStringList& types) const; // by name, then owner
    QList<const CatalogueObject*> Children(int parent, const QString& type) const; // by id

    const QList<CatalogueUser>& Users() const { return m_users; }
    const CatalogueUser* User(int uid) const;
    // The roles `uid` is a direct member of, by uid.
    QList<int> RolesOf(int uid) const;

    const CatalogueType* Type(int xusertype) const;
    const QList<CatalogueType>& Types() const { return m_types; }

    QList<CatalogueColumn> Columns(int id) const { return m_columns.value(id); }
    const CatalogueColumn* Column(int id, int colid) const;
    // A module's text (all its syscomments rows), or a computed column's expression.
    QString Text(int id) const { return m_texts.value(id); }
    QString ComputedText(int id, int colid) const { return m_computed.value(qint64(id) << 16 | colid); }
    QList<CatalogueIndex> Indexes(int id) const { return m_indexes.value(id); }
    QList<CatalogueForeignKey> ForeignKeys(int fkeyid) const { return m_foreignKeys.value(fkeyid); }
    const QList<CatalogueFile>& Files() const { return m_files; }

private:
    void loadShared();
    void loadPerObject(const QString& idFilter);

    DatabaseContext m_context;
    int m_roundTrips = 0;
    QHash<int, CatalogueObject> m_objects;
    QHash<QString, QList<int>> m_byName;   // lower-cased name → ids
    QHash<int, QList<int>> m_children;     // parent → ids, ascending
    QList<CatalogueUser> m_users;
    QList<QPair<int, int>> m_members; // (member, role)
    QList<CatalogueType> m_types;
    QHash<int, QList<CatalogueColumn>> m_columns;
    QHash<int, QString> m_texts;
    QHash<qint64, QString> m_computed;
    QHash<int, QList<CatalogueIndex>> m_indexes;
    QHash<int, QList<CatalogueForeignKey>> m_foreignKeys;
    QList<CatalogueFile> m_files;
};

} // namespace tessaly::dmo
