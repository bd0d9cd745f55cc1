// The explorers of a database's object folders: one list of the folder's objects that pass the
// system-object filter, each read in one catalogue query.
#include "shell/explorers/explorer_models.h"

#include "platform/dmo/dmo_error.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"

namespace tessaly {

using namespace explorer_rows;

namespace {

// A cell of a folder list: where it comes from in the query's row.
enum class Cell { Text, Date, SystemType, Flag };

// Maps one list column to the query field it reads and to how that field becomes text.
struct FolderColumn {
    ExplorerColumn column;
    int field;   // 1-based column of the query; for SystemType the system flag's column
    Cell cell = Cell::Text;
};

// The list of one folder: the first field of the query is the system flag, the second the name.
class TfrmObjectsListExplorer : public ExplorerModel {
public:
    // Headers and cells are both built from m_columns in the same order, so each column's header
    // and cells line up; the single Properties page loads through LoadProperties.
    TfrmObjectsListExplorer(const QString& title, int childKind, QList<FolderColumn> columns, QString query,
                            QString failure, QString newHint = QString())
        : ExplorerModel(title), m_childKind(childKind), m_columns(std::move(columns)), m_query(std::move(query)),
          m_failure(std::move(failure)), m_newHint(std::move(newHint))
    {
        QList<ExplorerColumn> headers;
        for (const FolderColumn& column : std::as_const(m_columns))
            headers.append(column.column);
        AddListPage(QStringLiteral("Properties"), headers, [this] { return LoadProperties(); });
    }

    QList<ExplorerCommand> Commands() const override
    {
        if (m_newHint.isEmpty())
            return {};
        // New is enabled only after a load has succeeded and the session allows managing the
        // node's database; before the first load m_canManage is false.
        return {{ExplorerCommandId::New, QStringLiteral("New"), m_newHint, false, QString(), m_canManage}};
    }

    bool BeforeRefresh() override
    {
        Error().Clear();
        return true; // the list is read anew on every load
    }

private:
    bool LoadProperties()
    {
        // A throw from the query or from a cell read empties the list and sets the error from
        // m_failure, e.g. "Cannot load tables properties. %1" filled with the reason.
        const bool filled = FillList(ListOf(0), m_failure, [this](ExplorerList& list) {
            const dmo::QueryResults rows = Query(m_query);
            // Result rows count from 1 up to Rows() inclusive.
            for (int r = 1; r <= rows.Rows(); ++r) {
                // Field 1 is the system flag; the rule, default and data-type queries select a
                // constant 0 there, so with filter 1 (system only) those lists come out empty.
                const bool system = rows.GetColumnLong(r, 1) != 0;
                if (!Passes(system))
                    continue;
                QStringList cells;
                for (const FolderColumn& column : std::as_const(m_columns)) {
                    switch (column.cell) {
                    case Cell::Date: cells << DateText(rows.GetColumnValue(r, column.field)); break;
                    case Cell::SystemType:
                        // Reads the flag column again: a non-zero value shows System, and zero
                        // shows User.
                        cells << (rows.GetColumnLong(r, column.field) ? QStringLiteral("System") : QStringLiteral("User"));
                        break;
                    // Used for Allow Nulls: a non-zero field shows True.
                    case Cell::Flag: cells << BoolText(rows.GetColumnLong(r, column.field) != 0); break;
                    // Numeric fields such as Rows and Size are read as strings here too.
                    default: cells << rows.GetColumnString(r, column.field); break;
                    }
                }
                // Every row carries the folder's child kind, such as Table for the tables folder.
                list.AddRow(cells, m_childKind);
            }
        });
        if (!filled)
            return false;
        // This is computed only after a successful fill, so a failed load keeps the previous state
        // of New.
        m_canManage = !m_newHint.isEmpty() && Context().session && Context().session->CanManageDatabase(m_node.database);
        return true;
    }

    int m_childKind;
    QList<FolderColumn> m_columns;
    QString m_query;
    QString m_failure;
    QString m_newHint;
    bool m_canManage = false;
};

// Marks an object as system when it is a system table ('S') or when OBJECTPROPERTY reports it as
// IsMSShipped; it is the first selected column of the code folders and the tables folder.
const QString systemFlag = QStringLiteral("CASE WHEN o.xtype = 'S' OR OBJECTPROPERTY(o.id, N'IsMSShipped') = 1 THEN 1 ELSE 0 END");

// Name, Owner, Type, Create Date of sysobjects of some types.
std::unique_ptr<ExplorerModel> CodeFolder(const QString& title, int childKind, const QString& types,
                                          const QString& failure, const QString& newHint)
{
    // types goes into IN (...) as given, so callers pass quoted codes such as "'P', 'X'"; the Type
    // column reads field 1 again.
    return std::make_unique<TfrmObjectsListExplorer>(
        title, childKind,
        QList<FolderColumn>{{{QStringLiteral("Name"), 200}, 2},
                            {{QStringLiteral("Owner"), 80}, 3},
                            {{QStringLiteral("Type"), 60}, 1, Cell::SystemType},
                            {{QStringLiteral("Create Date"), 130, SortTag::Date}, 4, Cell::Date}},
        QStringLiteral("SELECT %1, o.name, USER_NAME(o.uid), o.crdate FROM sysobjects o WHERE o.xtype IN (%2) ORDER BY o.name")
            .arg(systemFlag, types),
        failure, newHint);
}

// Name, Owner, Create Date, Value of the free-standing rules or defaults.
std::unique_ptr<ExplorerModel> BindableFolder(const QString& title, int childKind, const QString& type,
                                              const QString& failure)
{
    // The query wraps type in quotes itself, so callers pass a bare code such as "R". parent_obj =
    // 0 keeps only objects with no parent object. Value is the first syscomments row by colid, or
    // empty when there is none.
    return std::make_unique<TfrmObjectsListExplorer>(
        title, childKind,
        QList<FolderColumn>{{{QStringLiteral("Name"), 150}, 2},
                            {{QStringLiteral("Owner"), 80}, 3},
                            {{QStringLiteral("Create Date"), 130, SortTag::Date}, 4, Cell::Date},
                            {{QStringLiteral("Value"), 250}, 5}},
        QStringLiteral("SELECT 0, o.name, USER_NAME(o.uid), o.crdate, "
                       "ISNULL((SELECT TOP 1 c.text FROM syscomments c WHERE c.id = o.id ORDER BY c.colid), N'') "
                       "FROM sysobjects o WHERE o.xtype = '%1' AND o.parent_obj = 0 ORDER BY o.name")
            .arg(type),
        failure);
}

} // namespace

// Titles must match exactly; any other title gives nullptr, so MakeExplorerModel tries the next
// family.
std::unique_ptr<ExplorerModel> MakeFolderExplorer(const QString& title)
{
    // Rows takes the largest rowcnt among entries with indid below 2. Size sums the reserved pages
    // of indid 0, 1 and 255 and multiplies by 8, so 25 pages show as 200 KB. Both fall back to 0
    // through ISNULL.
    if (title == QLatin1String("Tables Explorer"))
        return std::make_unique<TfrmObjectsListExplorer>(
            title, ObjectKind::Table,
            QList<FolderColumn>{{{QStringLiteral("Name"), 200}, 2},
                                {{QStringLiteral("Rows"), 70, SortTag::Integer}, 3},
                                {{QStringLiteral("Size (KB)"), 70, SortTag::Integer}, 4},
                                {{QStringLiteral("Owner"), 80}, 5},
                                {{QStringLiteral("Type"), 60}, 1, Cell::SystemType},
                                {{QStringLiteral("Create Date"), 130, SortTag::Date}, 6, Cell::Date}},
            QStringLiteral("SELECT %1, o.name, "
                           "ISNULL((SELECT MAX(i.rowcnt) FROM sysindexes i WHERE i.id = o.id AND i.indid < 2), 0), "
                           "ISNULL((SELECT SUM(i.reserved) FROM sysindexes i WHERE i.id = o.id AND i.indid IN (0, 1, 255)), 0) * 8, "
                           "USER_NAME(o.uid), o.crdate FROM sysobjects o WHERE o.xtype IN ('U', 'S') ORDER BY o.name")
                .arg(systemFlag),
            QStringLiteral("Cannot load tables properties. %1"), QStringLiteral("New Table|Create new table"));
    // Views, stored procedures and functions share CodeFolder and differ only in their type codes,
    // kind and texts.
    if (title == QLatin1String("Views Explorer"))
        return CodeFolder(title, ObjectKind::View, QStringLiteral("'V'"), QStringLiteral("Cannot load views properties. %1"),
                          QStringLiteral("New View|Create new view"));
    if (title == QLatin1String("Stored Procs Explorer"))
        return CodeFolder(title, ObjectKind::StoredProcedure, QStringLiteral("'P', 'X'"),
                          QStringLiteral("Cannot load stored procedures properties. %1"),
                          QStringLiteral("New Stored Procedure|Create new stored procedure"));
    if (title == QLatin1String("UDFs Explorer"))
        return CodeFolder(title, ObjectKind::UserDefinedFunction, QStringLiteral("'FN', 'IF', 'TF'"),
                          QStringLiteral("Cannot load functions properties. %1"),
                          QStringLiteral("New User Defined Function|Create new user defined function"));
    // Rules and defaults get no hint, so their folders offer no New command.
    if (title == QLatin1String("Rules Explorer"))
        return BindableFolder(title, ObjectKind::Rule, QStringLiteral("R"), QStringLiteral("Cannot load rules properties. %1"));
    if (title == QLatin1String("Defaults Explorer"))
        return BindableFolder(title, ObjectKind::Default, QStringLiteral("D"), QStringLiteral("Cannot load defaults properties. %1"));
    // The query puts 0 in the flag field, so every type counts as a user object. Length shows the
    // raw length field, not SizeText. An unbound default or rule shows as an empty cell, and with
    // no hint there is no New command.
    if (title == QLatin1String("User-Defined Data Types Explorer"))
        return std::make_unique<TfrmObjectsListExplorer>(
            title, ObjectKind::UserDefinedDataType,
            QList<FolderColumn>{{{QStringLiteral("Name"), 150}, 2},
                                {{QStringLiteral("Owner"), 80}, 3},
                                {{QStringLiteral("Base Type"), 80}, 4},
                                {{QStringLiteral("Length"), 60, SortTag::Integer}, 5},
                                {{QStringLiteral("Allow Nulls"), 70}, 6, Cell::Flag},
                                {{QStringLiteral("Default"), 100}, 7},
                                {{QStringLiteral("Rule"), 100}, 8}},
            QStringLiteral("SELECT 0, t.name, USER_NAME(t.uid), TYPE_NAME(t.xtype), t.length, t.allownulls, "
                           "ISNULL(OBJECT_NAME(t.tdefault), N''), ISNULL(OBJECT_NAME(t.domain), N'') "
                           "FROM systypes t WHERE t.xusertype > 256 ORDER BY t.name"),
            QStringLiteral("Cannot load user-defined data type properties. %1"));
    return nullptr;
}

} // namespace tessaly
