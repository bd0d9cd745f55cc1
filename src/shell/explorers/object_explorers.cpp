// The explorers of one object of a database: a table, view, procedure or function with its
// columns or parameters, dependencies, permissions and script; a rule, default or user-defined
// data type with the columns bound to it and its script.
#include "shell/explorers/explorer_models.h"

#include <QMap>

#include "platform/dmo/dmo_error.h"
#include "platform/dmo/quoting.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"

namespace tessaly {

using namespace explorer_rows;

namespace {

// The object's own creation script, and the table's with its keys, indexes and bindings.
constexpr qint64 ObjectScriptType = 4;
constexpr qint64 TableScriptType = 336012;

// An explorer of one object found in sysobjects among `types`.
class TfrmSchemaObjectExplorer : public ExplorerModel {
public:
    // The types value is a quoted list of sysobjects type codes, such as "'U', 'S'" for tables. It
    // is handed to FindObjectId when the object has no id yet.
    TfrmSchemaObjectExplorer(const QString& title, QString types) : ExplorerModel(title), m_types(std::move(types)) {}

    bool CheckObject() override
    {
        if (!ExplorerModel::CheckObject())
            return false;
        // An id that is already set is kept. Only an object with id 0 is looked up, and a failed
        // lookup fails the check.
        return ObjectId() != 0 || FindObjectId(m_types);
    }

protected:
    // Rows of a query on the object (its id as %1) into a page's list; `cells` turns a row into cells.
    bool Fill(int page, const QString& query, const QString& failure,
              const std::function<QStringList(const dmo::QueryResults&, int)>& cells, int imageKind = -1)
    {
        // The query's %1 becomes the object id, so each query needs that placeholder. Result rows
        // are numbered from 1. Every row becomes one list row with the same image kind, where -1
        // means no icon.
        return FillList(ListOf(page), failure,
                        [&](ExplorerList& list) {
            const dmo::QueryResults rows = Query(query.arg(ObjectId()));
            for (int r = 1; r <= rows.Rows(); ++r)
                list.AddRow(cells(rows, r), imageKind);
        });
    }

    bool CanManage() const
    {
        // Without a session the answer is false. Otherwise the session decides for the object's
        // database.
        return Context().session && Context().session->CanManageDatabase(m_node.database);
    }

    // "Name", ["Key",] "Identity", "Type", "Size (Precision,Scale)", "Nulls", "Default".
    QList<ExplorerColumn> ColumnHeaders(bool withKey, const QString& sizeCaption) const
    {
        // The number is the view's column width. Key is inserted second only when withKey is set,
        // so the cell order built in LoadColumns must match these headers.
        QList<ExplorerColumn> headers{{QStringLiteral("Name"), 150}};
        if (withKey)
            headers.append({QStringLiteral("Key"), 40});
        headers << ExplorerColumn{QStringLiteral("Identity"), 55} << ExplorerColumn{QStringLiteral("Type"), 80}
                << ExplorerColumn{sizeCaption, 130} << ExplorerColumn{QStringLiteral("Nulls"), 45}
                << ExplorerColumn{QStringLiteral("Default"), 120};
        return headers;
    }

    bool LoadColumns(bool withKey, const QString& failure)
    {
        // For each column, in column order, the query selects the name and a 1 or 0 for whether an
        // index with status bit 2048 covers it. It then selects IsIdentity, the user type name,
        // length, precision, scale and nullability. Last comes the default: its object name when
        // the default has no parent object, otherwise its first text row, and empty when there is
        // none.
        const QString query = QStringLiteral(
            "SELECT c.name, CASE WHEN EXISTS (SELECT * FROM sysindexes i JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
            "WHERE i.id = c.id AND k.colid = c.colid AND (i.status & 2048) <> 0) THEN 1 ELSE 0 END, "
            "COLUMNPROPERTY(c.id, c.name, 'IsIdentity'), TYPE_NAME(c.xusertype), c.length, c.xprec, c.xscale, c.isnullable, "
            "ISNULL((SELECT CASE WHEN d.parent_obj = 0 THEN d.name ELSE (SELECT TOP 1 m.text FROM syscomments m "
            "WHERE m.id = d.id ORDER BY m.colid) END FROM sysobjects d WHERE d.id = c.cdefault), N'') "
            "FROM syscolumns c WHERE c.id = %1 ORDER BY c.colid");
        // Result positions are fixed: 1 is the name, 2 the key flag, 3 identity, 4 type, 5 to 7
        // length, precision and scale, 8 nullability and 9 the default. SizeText also receives the
        // type name.
        return Fill(0, query, failure, [withKey](const dmo::QueryResults& rows, int r) {
            QStringList cells{rows.GetColumnString(r, 1)};
            if (withKey)
                cells << (rows.GetColumnLong(r, 2) ? QStringLiteral("PK") : QString());
            // Identity reads true only when the property is exactly 1, so a NULL or any other
            // value shows as false.
            cells << BoolText(rows.GetColumnLong(r, 3) == 1) << rows.GetColumnString(r, 4)
                  << SizeText(rows.GetColumnString(r, 4), int(rows.GetColumnLong(r, 5)), int(rows.GetColumnLong(r, 6)),
                              int(rows.GetColumnLong(r, 7)))
                  << BoolText(rows.GetColumnLong(r, 8) != 0) << rows.GetColumnString(r, 9);
            return cells;
        });
    }

private:
    QString m_types;
};

class TfrmTableExplorer : public TfrmSchemaObjectExplorer {
public:
    TfrmTableExplorer() : TfrmSchemaObjectExplorer(QStringLiteral("Table"), QStringLiteral("'U', 'S'"))
    {
        // The page order here fixes the page indices, and Columns must come first because
        // LoadColumns fills page 0. Loading it also refreshes m_canManage, so the manage commands
        // stay disabled until this page has loaded once.
        AddListPage(QStringLiteral("Columns"), ColumnHeaders(true, QStringLiteral("Size (Precision,Scale)")), [this] {
            m_canManage = CanManage();
            return LoadColumns(true, QStringLiteral("Cannot load table properties. %1"));
        });
        AddDependenciesPage(QStringLiteral("Cannot get table dependencies %1"));
        AddPermissionsPage();
        AddListPage(QStringLiteral("Indexes"),
                    {{QStringLiteral("Name"), 150}, {QStringLiteral("Type"), 120}, {QStringLiteral("Columns"), 200},
                     {QStringLiteral("Used Space (KB)"), 90, SortTag::Integer}},
                    [this] { return LoadIndexes(false); });
        AddListPage(QStringLiteral("Triggers"), {{QStringLiteral("Name"), 200}, {QStringLiteral("Create Date"), 130, SortTag::Date}},
                    [this] {
                        // Pages after the first are found by caption, so a caption change must be
                        // matched in every PageIndex call that names it.
                        return Fill(PageIndex(QStringLiteral("Triggers")),
                                    QStringLiteral("SELECT o.name, o.crdate FROM sysobjects o WHERE o.xtype = 'TR' AND o.parent_obj = %1 ORDER BY o.name"),
                                    QStringLiteral("Cannot load table triggers. %1"),
                                    [](const dmo::QueryResults& rows, int r) {
                                        // crdate goes to DateText as a raw value, and every row
                                        // gets the trigger icon.
                                        return QStringList{rows.GetColumnString(r, 1), DateText(rows.GetColumnValue(r, 2))};
                                    }, ObjectKind::Trigger);
                    });
        // Both loaders fill the same list: primary and unique keys come first, then foreign keys.
        // Key rows have five cells, with the two referenced cells empty for keys that are not
        // foreign, so the rows align.
        AddListPage(QStringLiteral("Keys"),
                    {{QStringLiteral("Name"), 150}, {QStringLiteral("Type"), 80}, {QStringLiteral("Columns"), 150},
                     {QStringLiteral("Referenced Table"), 120}, {QStringLiteral("Referenced Key"), 120}},
                    [this] { return LoadIndexes(true) && LoadForeignKeys(); });
        AddListPage(QStringLiteral("Checks"),
                    {{QStringLiteral("Name"), 150}, {QStringLiteral("Text"), 250}, {QStringLiteral("Checked"), 60}},
                    [this] {
                        return Fill(PageIndex(QStringLiteral("Checks")),
                                    QStringLiteral("SELECT o.name, ISNULL((SELECT TOP 1 m.text FROM syscomments m WHERE m.id = o.id "
                                                   "ORDER BY m.colid), N''), OBJECTPROPERTY(o.id, N'CnstIsDisabled') "
                                                   "FROM sysobjects o WHERE o.xtype = 'C' AND o.parent_obj = %1 ORDER BY o.name"),
                                    QStringLiteral("Cannot load table checks. %1"),
                                    [](const dmo::QueryResults& rows, int r) {
                                        // Checked reads true unless CnstIsDisabled is exactly 1,
                                        // so a NULL property also shows as checked.
                                        return QStringList{rows.GetColumnString(r, 1), rows.GetColumnString(r, 2),
                                                           BoolText(rows.GetColumnLong(r, 3) != 1)};
                                    });
                    });
        // Only the table explorer uses TableScriptType; the others use ObjectScriptType.
        AddScriptPage(TableScriptType, QStringLiteral("Cannot generate the script %1."));
    }

    QList<ExplorerCommand> Commands() const override
    {
        // Each entry lists, in order: the id, the caption, the "tooltip|status" hint, the default
        // flag, the page on which a double click runs it, and the enabled flag. Open Data is the
        // default command. The manage commands follow m, which is read when Commands() is called.
        const bool m = m_canManage;
        return {
            {ExplorerCommandId::OpenData, QStringLiteral("Open Data"), QStringLiteral("Open Data|Open table data"), true},
            {ExplorerCommandId::DesignTable, QStringLiteral("Design Table"), QStringLiteral("Design Table|Design the table"), false, {}, m},
            {ExplorerCommandId::Delete, QStringLiteral("Delete Table"), QStringLiteral("Delete Table|Delete the table"), false, {}, m},
            {ExplorerCommandId::NewTrigger, QStringLiteral("New Trigger"), QStringLiteral("New Trigger|Create new trigger"), false, {}, m},
            {ExplorerCommandId::AlterTrigger, QStringLiteral("Alter Trigger"), QStringLiteral("Alter Trigger|Edit the trigger"), false, QStringLiteral("Triggers"), m},
            {ExplorerCommandId::DeleteTrigger, QStringLiteral("Delete Trigger"), QStringLiteral("Delete Trigger|Delete the trigger"), false, {}, m},
            {ExplorerCommandId::NewIndex, QStringLiteral("New Index ..."), QStringLiteral("New Index|Create new index"), false, {}, m},
            {ExplorerCommandId::AlterIndex, QStringLiteral("Alter Index ..."), QStringLiteral("Alter Index|Change the index"), false, QStringLiteral("Indexes"), m},
            {ExplorerCommandId::DeleteIndex, QStringLiteral("Delete Index"), QStringLiteral("Delete Index|Delete the index"), false, {}, m},
            {ExplorerCommandId::RebuildIndex, QStringLiteral("Rebuild Index"), QStringLiteral("Rebuild Index|Rebuild the index"), false, {}, m},
            {ExplorerCommandId::NewKey, QStringLiteral("New Key ..."), QStringLiteral("New Key|Create new key"), false, {}, m},
            {ExplorerCommandId::AlterKey, QStringLiteral("Alter Key ..."), QStringLiteral("Alter Key|Change the key"), false, QStringLiteral("Keys"), m},
            {ExplorerCommandId::DeleteKey, QStringLiteral("Delete Key"), QStringLiteral("Delete Key|Delete the key"), false, {}, m},
            {ExplorerCommandId::RebuildKey, QStringLiteral("Rebuild Key"), QStringLiteral("Rebuild Key|Rebuild the key"), false, {}, m},
            {ExplorerCommandId::ImportData, QStringLiteral("Import Data ..."), QStringLiteral("Import Data|Import data from a file"), false, {}, m},
        };
    }

private:
    // Indexes (every index but statistics), or only the primary and unique keys for the Keys page.
    bool LoadIndexes(bool keysOnly)
    {
        // One loader serves both pages: keysOnly picks the target page, the failure text and the
        // row filter.
        const int page = PageIndex(keysOnly ? QStringLiteral("Keys") : QStringLiteral("Indexes"));
        return FillList(ListOf(page), keysOnly ? QStringLiteral("Cannot load table keys. %1") : QStringLiteral("Cannot load table indexes. %1"),
                        [&](ExplorerList& list) {
            // The range 1 to 254 leaves out indid 0 and 255. The query returns one row per key
            // column, ordered by index and then by key position.
            const dmo::QueryResults rows = Query(
                QStringLiteral("SELECT i.name, i.indid, i.status, i.used, COL_NAME(k.id, k.colid) FROM sysindexes i "
                               "JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid "
                               "WHERE i.id = %1 AND i.indid BETWEEN 1 AND 254 ORDER BY i.indid, k.keyno").arg(ObjectId()));
            QList<int> order;
            QMap<int, QStringList> columns;
            QMap<int, QStringList> heads; // name, type, used
            for (int r = 1; r <= rows.Rows(); ++r) {
                const int indid = int(rows.GetColumnLong(r, 2));
                // An index's header comes from its first row. Later rows with the same indid only
                // add their column name.
                if (!heads.contains(indid)) {
                    const qint64 status = rows.GetColumnLong(r, 3);
                    // The code reads bit 2048 as primary and bit 2 or 4096 as unique.
                    const bool primary = status & 2048, unique = (status & 2) || (status & 4096);
                    // The Keys page keeps an index only when it is primary or has bit 4096, so a
                    // unique index with only bit 2 is left out. A skipped index never enters
                    // heads, so each of its later rows is checked and skipped again, and none of
                    // its columns is collected.
                    if (keysOnly && !primary && !(status & 4096))
                        continue;
                    QString type = keysOnly ? (primary ? QStringLiteral("Primary") : QStringLiteral("Unique"))
                                            : (indid == 1 ? QStringLiteral("Clustered") : QStringLiteral("Nonclustered"));
                    if (!keysOnly && primary)
                        type += QStringLiteral(", Primary Key");
                    else if (!keysOnly && unique)
                        type += QStringLiteral(", Unique");
                    // The used value is multiplied by 8 for the KB column, so 25 gives "200". Only
                    // the Indexes page shows it.
                    heads.insert(indid, {rows.GetColumnString(r, 1), type, QString::number(rows.GetColumnLong(r, 4) * 8)});
                    order.append(indid);
                }
                columns[indid].append(rows.GetColumnString(r, 5));
            }
            // Indexes are emitted in the order first met. Each index becomes one row with its key
            // columns joined, so columns a and b give "a, b".
            for (int indid : std::as_const(order)) {
                const QStringList& head = heads[indid];
                if (keysOnly)
                    list.AddRow({head[0], head[1], columns[indid].join(QStringLiteral(", ")), QString(), QString()});
                else
                    list.AddRow({head[0], head[1], columns[indid].join(QStringLiteral(", ")), head[2]});
            }
        });
    }

    bool LoadForeignKeys()
    {
        return FillList(ListOf(PageIndex(QStringLiteral("Keys"))), QStringLiteral("Cannot load table keys. %1"),
                        [&](ExplorerList& list) {
            // The query returns one row per foreign-key column, ordered by constraint id and then
            // key position. Referenced Key is the name of the index the reference uses, or empty
            // when none matches.
            const dmo::QueryResults rows = Query(
                QStringLiteral("SELECT OBJECT_NAME(f.constid), COL_NAME(f.fkeyid, f.fkey), OBJECT_NAME(f.rkeyid), "
                               "ISNULL((SELECT i.name FROM sysindexes i WHERE i.id = r.rkeyid AND i.indid = r.rkeyindid), N''), f.constid "
                               "FROM sysforeignkeys f JOIN sysreferences r ON r.constid = f.constid "
                               "WHERE f.fkeyid = %1 ORDER BY f.constid, f.keyno").arg(ObjectId()));
            int last = 0;
            for (int r = 1; r <= rows.Rows(); ++r) {
                const int constid = int(rows.GetColumnLong(r, 5));
                // Consecutive rows with the same constid form one key. The first adds a row, and
                // later ones append their column to its Columns cell. For example, constraint 77
                // over a and b gives one row with "a, b".
                if (constid == last) {
                    list.Rows().last().cells[2] += QStringLiteral(", ") + rows.GetColumnString(r, 2);
                    continue;
                }
                last = constid;
                list.AddRow({rows.GetColumnString(r, 1), QStringLiteral("Foreign"), rows.GetColumnString(r, 2),
                             rows.GetColumnString(r, 3), rows.GetColumnString(r, 4)});
            }
        });
    }

    bool m_canManage = false;
};

class TfrmViewExplorer : public TfrmSchemaObjectExplorer {
public:
    TfrmViewExplorer() : TfrmSchemaObjectExplorer(QStringLiteral("View Explorer"), QStringLiteral("'V'"))
    {
        // The view's Columns page has no Key column, and its size caption has no space before the
        // parenthesis.
        AddListPage(QStringLiteral("Columns"), ColumnHeaders(false, QStringLiteral("Size(Precision,Scale)")), [this] {
            m_canManage = CanManage();
            return LoadColumns(false, QStringLiteral("Cannot load view columns. %1"));
        });
        AddDependenciesPage(QStringLiteral("Cannot get view dependencies %1"));
        AddPermissionsPage();
        AddScriptPage(ObjectScriptType, QStringLiteral("Cannot generate the script %1."));
    }

    QList<ExplorerCommand> Commands() const override
    {
        // Open Data is the default command. Edit and Delete follow m_canManage, which is set when
        // Columns loads.
        return {{ExplorerCommandId::Edit, QStringLiteral("Edit"), QStringLiteral("Edit|Edit the view"), false, {}, m_canManage},
                {ExplorerCommandId::OpenData, QStringLiteral("Open Data"), QStringLiteral("Open Data|Open view data"), true},
                {ExplorerCommandId::Delete, QStringLiteral("Delete"), QStringLiteral("Delete|Delete the view"), false, {}, m_canManage}};
    }

private:
    bool m_canManage = false;
};

// A procedure's or function's parameters, its dependencies, permissions and script.
class TfrmRoutineExplorer : public TfrmSchemaObjectExplorer {
public:
    TfrmRoutineExplorer(const QString& title, const QString& types, bool procedure)
        : TfrmSchemaObjectExplorer(title, types), m_procedure(procedure)
    {
        // Procedures get a Direction column and name the first one Parameter. Length sorts as an
        // integer.
        QList<ExplorerColumn> headers{{procedure ? QStringLiteral("Parameter") : QStringLiteral("Name"), 150},
                                      {QStringLiteral("Type"), 100},
                                      {QStringLiteral("Length"), 60, SortTag::Integer}};
        if (procedure)
            headers.append({QStringLiteral("Direction"), 70});
        AddListPage(QStringLiteral("Parameters"), headers, [this] { return LoadParameters(); });
        AddDependenciesPage(procedure ? QStringLiteral("Cannot get stored procedure dependencies %1")
                                      : QStringLiteral("Cannot get user-defined function dependencies: %1"));
        AddPermissionsPage();
        // The routine's script page is given no failure text.
        AddScriptPage(ObjectScriptType);
    }

    QList<ExplorerCommand> Commands() const override
    {
        const QString noun = m_procedure ? QStringLiteral("stored procedure") : QStringLiteral("function");
        // Edit is the default command and is always enabled. Only Delete waits for m_canManage.
        return {{ExplorerCommandId::Edit, QStringLiteral("Edit"), QStringLiteral("Edit|Edit the ") + noun, true, {}, true},
                {ExplorerCommandId::Delete, QStringLiteral("Delete"), QStringLiteral("Delete|Delete the ") + noun, false, {}, m_canManage}};
    }

private:
    bool LoadParameters()
    {
        // The permission flag is refreshed on every load of the parameters page.
        m_canManage = CanManage();
        const bool procedure = m_procedure;
        // A function's return value is the parameter without a name.
        return Fill(0,
                    QStringLiteral("SELECT c.name, TYPE_NAME(c.xusertype), c.length, c.isoutparam FROM syscolumns c "
                                   "WHERE c.id = %1 AND c.name <> N'' ORDER BY c.colid"),
                    procedure ? QStringLiteral("Cannot load stored procedure parameters. %1")
                              : QStringLiteral("Cannot load function properties. %1."),
                    [procedure](const dmo::QueryResults& rows, int r) {
                        // Length is printed as a plain number. A nonzero isoutparam reads as
                        // Output, anything else as Input.
                        QStringList cells{rows.GetColumnString(r, 1), rows.GetColumnString(r, 2),
                                          QString::number(rows.GetColumnLong(r, 3))};
                        if (procedure)
                            cells << (rows.GetColumnLong(r, 4) ? QStringLiteral("Output") : QStringLiteral("Input"));
                        return cells;
                    });
    }

    bool m_procedure;
    bool m_canManage = false;
};

// A rule, default or user-defined data type: the table columns bound to it, and its script.
class TfrmBoundColumnsExplorer : public ExplorerModel {
public:
    // The lookup value is a query with %1 standing for the object's name literal. The boundColumn
    // value is a syscolumns column name that is put into the bound-columns query.
    TfrmBoundColumnsExplorer(const QString& title, QString lookup, QString boundColumn)
        : ExplorerModel(title), m_lookup(std::move(lookup)), m_boundColumn(std::move(boundColumn))
    {
        AddListPage(QStringLiteral("Bound Columns"), {{QStringLiteral("Name"), 100}, {QStringLiteral("Data Type"), 70}},
                    [this] { return LoadBoundColumns(); });
        AddScriptPage(ObjectScriptType);
    }

    bool CheckObject() override
    {
        if (!ExplorerModel::CheckObject())
            return false;
        // An id that is already set skips the lookup.
        if (ObjectId() != 0)
            return true;
        dmo::QueryResults found;
        // A failed lookup fails the check. Otherwise the first column of the first result row
        // becomes the object id.
        if (!LookUpObject(m_lookup.arg(NameLiteral()), found))
            return false;
        SetObjectId(int(found.GetColumnLong(1, 1)));
        return true;
    }

    QList<ExplorerCommand> Commands() const override
    {
        return {{ExplorerCommandId::Delete, QStringLiteral("Delete"), QStringLiteral("Delete|Delete the object"), false, {}, m_canManage}};
    }

private:
    bool LoadBoundColumns()
    {
        // Without a session the flag is false. Otherwise the session decides for the object's
        // database.
        m_canManage = Context().session && Context().session->CanManageDatabase(m_node.database);
        return FillList(ListOf(0), QStringLiteral("Cannot load bound columns. %1"),
                        [&](ExplorerList& list) {
            // %1 takes the column name and %2 the id. For example, a rule with id 123 gives
            // "c.domain = 123". Only columns of user tables are listed.
            const dmo::QueryResults rows = Query(
                QStringLiteral("SELECT o.name, c.name, TYPE_NAME(c.xusertype) FROM syscolumns c JOIN sysobjects o ON o.id = c.id "
                               "WHERE OBJECTPROPERTY(o.id, N'IsUserTable') = 1 AND c.%1 = %2 ORDER BY o.name, c.colid").arg(m_boundColumn).arg(ObjectId()));
            // Each row shows "table.column" with its type and gets the table icon.
            for (int r = 1; r <= rows.Rows(); ++r)
                list.AddRow({rows.GetColumnString(r, 1) + QLatin1Char('.') + rows.GetColumnString(r, 2), rows.GetColumnString(r, 3)},
                            ObjectKind::Table);
        });
    }

    QString m_lookup;      // finds the object's id by its name (%1)
    QString m_boundColumn; // the syscolumns column that points at it
    bool m_canManage = false;
};

} // namespace

// The explorer is chosen by exact title, and any other title returns nullptr. The type lists
// passed on are sysobjects codes: U and S for tables, P and X for procedures, FN, IF and TF for
// functions.
std::unique_ptr<ExplorerModel> MakeObjectExplorer(const QString& title)
{
    if (title == QLatin1String("Table"))
        return std::make_unique<TfrmTableExplorer>();
    if (title == QLatin1String("View Explorer"))
        return std::make_unique<TfrmViewExplorer>();
    if (title == QLatin1String("Stored Procedure Explorer"))
        return std::make_unique<TfrmRoutineExplorer>(title, QStringLiteral("'P', 'X'"), true);
    if (title == QLatin1String("UDF Expolrer"))
        return std::make_unique<TfrmRoutineExplorer>(title, QStringLiteral("'FN', 'IF', 'TF'"), false);
    if (title == QLatin1String("Rule Explorer"))
        return std::make_unique<TfrmBoundColumnsExplorer>(
            title, QStringLiteral("SELECT o.id FROM sysobjects o WHERE o.xtype = 'R' AND o.name = %1"), QStringLiteral("domain"));
    // Only defaults with parent_obj 0 are found here, which leaves out default constraints
    // attached to a table. Columns are matched to a default through cdefault, to a rule through
    // domain, and to a type through xusertype.
    if (title == QLatin1String("Default Explorer"))
        return std::make_unique<TfrmBoundColumnsExplorer>(
            title, QStringLiteral("SELECT o.id FROM sysobjects o WHERE o.xtype = 'D' AND o.parent_obj = 0 AND o.name = %1"),
            QStringLiteral("cdefault"));
    // User-defined types are looked up in systypes and only above xusertype 256. The id found is
    // the type's xusertype, which the bound-columns query then compares with syscolumns.xusertype.
    if (title == QLatin1String("User-Defined Data Type Explorer"))
        return std::make_unique<TfrmBoundColumnsExplorer>(
            title, QStringLiteral("SELECT t.xusertype FROM systypes t WHERE t.xusertype > 256 AND t.name = %1"),
            QStringLiteral("xusertype"));
    return nullptr;
}

} // namespace tessaly
