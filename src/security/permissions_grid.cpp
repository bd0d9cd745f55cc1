/*
 * Holds the permissions grid as rows of cells under a list of (title, code) headers, and fills it
 * from permission records through adapters for each object kind. An adapter's InitLayout joins its
 * leading headers (code 0) with its privilege headers (a privilege code each). It sets the column
 * indexes and leaves one empty data row under the header row 0. Fill resets the grid, then writes
 * one row per shown record, and RecordOfRow finds the record behind a row by its name text.
 * MakePermissionsGrid chooses the adapter by object kind, server version and function type.
 */
#include "security/permissions_grid.h"

#include "server/object_kinds.h"

namespace tessaly {

void TPermissionsGridData::SetHeaders(const QList<QPair<QString, int>>& headers)
{
    m_headers = headers;
    // Rows that already exist are widened or cut to the new column count.
    for (auto& row : m_rows)
        row.resize(headers.size());
}

void TPermissionsGridData::SetRowCount(int rows)
{
    // At least one row is kept, the header row 0, so a count of 0 or below still leaves one.
    m_rows.resize(std::max(rows, 1));
    for (auto& row : m_rows)
        row.resize(m_headers.size());
}

const TGridCell& TPermissionsGridData::Cell(int col, int row) const
{
    // Out-of-range reads get a shared default cell instead of failing.
    static const TGridCell empty;
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return empty;
    return m_rows[row][col];
}

TGridCell& TPermissionsGridData::Cell(int col, int row)
{
    // Out-of-range writes go to a shared cell that is emptied on each such call, so they change
    // nothing in the grid.
    static TGridCell scratch;
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount()) {
        scratch = TGridCell();
        return scratch;
    }
    return m_rows[row][col];
}

void TPermissionsGridData::Clear()
{
    m_headers.clear();
    m_rows.clear();
}

TPermissionsGrid::TPermissionsGrid(TPermissionsGridData* grid) : m_grid(grid) {}

QList<QPair<QString, int>> TPermissionsGrid::LeadingHeaders() const
{
    return {{QString(), 0}, {QStringLiteral("Object Name"), 0}, {QStringLiteral("Object Type"), 0}};
}

void TPermissionsGrid::InitLayout()
{
    KindColumn = 0;
    NameColumn = 1;
    TypeColumn = 2;
    FirstPrivilegeColumn = 3;
    // The header codes are how a column is known later: HeaderCode is 0 for the three leading
    // columns and a privilege code for the rest.
    m_grid->SetHeaders(LeadingHeaders() + PrivilegeHeaders());
    // Two rows: the header and one empty data row, which Fill reuses for its first record.
    m_grid->SetRowCount(2);
}

void TPermissionsGrid::Reset()
{
    if (!m_grid)
        return;
    m_grid->Clear();
    InitLayout();
    // The current cell starts on the name column of the first data row.
    m_grid->CurrentRow = 1;
    m_grid->CurrentCol = 1;
}

int TPermissionsGrid::CellState(int col, int row) const
{
    switch (m_grid->Cell(col, row).Image) {
    case GridImage::Denied: return PrivilegeState::Denied;
    case GridImage::NotSet: return PrivilegeState::NotSet;
    // Every image other than Denied and NotSet, including ones that are not states at all, reads
    // as Granted.
    default: return PrivilegeState::Granted;
    }
}

int TPermissionsGrid::NextStateImage(int image)
{
    // From NotSet the cycle goes back to Granted. Any other image moves to the next image code, so
    // the cycle follows the image codes' order.
    return image == GridImage::NotSet ? GridImage::Granted : image + 1;
}

int TPermissionsGrid::StateImage(int state)
{
    return state == PrivilegeState::Denied ? GridImage::Denied : state == PrivilegeState::NotSet ? GridImage::NotSet : GridImage::Granted;
}

int TPermissionsGrid::KindImage(int kind)
{
    switch (kind) {
    case ObjectKind::User: return GridImage::User;
    case ObjectKind::Role: return GridImage::Role;
    case ObjectKind::Table: return GridImage::Table;
    case ObjectKind::View: return GridImage::View;
    case ObjectKind::StoredProcedure: return GridImage::StoredProcedure;
    case ObjectKind::UserDefinedFunction: return GridImage::Function;
    default: return GridImage::Other;
    }
}

bool TPermissionsGrid::Fill(const TObjPermissionList& records)
{
    Reset();
    int row = 0;
    // Hidden records take no row. With records A (shown), B (hidden) and C (shown), A fills the
    // reset's row 1. C raises the count to 3 and fills row 2. With no shown record, the grid keeps
    // its one empty row.
    for (const auto& record : records) {
        if (!IsShown(*record))
            continue;
        ++row;
        if (row > 1)
            m_grid->SetRowCount(row + 1);
        FillRow(row, *record);
    }
    return true;
}

void TPermissionsGrid::FillRow(int row, const TObjPermission& record)
{
    m_grid->Cell(KindColumn, row).Image = KindImage(record.GranteeKind);
    m_grid->Cell(NameColumn, row).Text = record.GranteeName;
    m_grid->Cell(TypeColumn, row).Text = record.GranteeKindName;
    // The nth privilege of the record goes to the nth privilege column, so the record's privileges
    // are taken to be in header order.
    for (std::size_t n = 0; n < record.Privileges.size(); ++n)
        m_grid->Cell(FirstPrivilegeColumn + int(n), row).Image = StateImage(record.Privileges[n].State);
}

TObjPermission* TPermissionsGrid::RecordOfRow(const TObjPermissionList& records, int row) const
{
    const QString name = m_grid->Cell(NameColumn, row).Text;
    // The first record whose grantee name matches the row's name without regard to case is
    // returned.
    for (const auto& record : records)
        if (record->GranteeName.compare(name, Qt::CaseInsensitive) == 0)
            return record.get();
    return nullptr;
}

QList<QPair<QString, int>> TTablePermissionsGrid::PrivilegeHeaders() const
{
    return {{QStringLiteral("SELECT"), Privilege::Select}, {QStringLiteral("INSERT"), Privilege::Insert},
            {QStringLiteral("UPDATE"), Privilege::Update}, {QStringLiteral("DELETE"), Privilege::Delete},
            {QStringLiteral("DRI"), Privilege::References}};
}

QList<QPair<QString, int>> TViewPermissionsGrid::PrivilegeHeaders() const
{
    return {{QStringLiteral("SELECT"), Privilege::Select}, {QStringLiteral("INSERT"), Privilege::Insert},
            {QStringLiteral("UPDATE"), Privilege::Update}, {QStringLiteral("DELETE"), Privilege::Delete}};
}

QList<QPair<QString, int>> TStoredProcPermissionsGrid::PrivilegeHeaders() const
{
    return {{QStringLiteral("EXECUTE"), Privilege::Execute}};
}

QList<QPair<QString, int>> TScalarUDFPermissionsGrid::PrivilegeHeaders() const
{
    return {{QStringLiteral("EXECUTE"), Privilege::Execute}, {QStringLiteral("DRI"), Privilege::References}};
}

QList<QPair<QString, int>> TDbPermissionsGrid::PrivilegeHeaders() const
{
    return {{QStringLiteral("CREATE TABLE"), Privilege::CreateTable},   {QStringLiteral("CREATE VIEW"), Privilege::CreateView},
            {QStringLiteral("CREATE SP"), Privilege::CreateProcedure},  {QStringLiteral("CREATE DEFAULT"), Privilege::CreateDefault},
            {QStringLiteral("CREATE RULE"), Privilege::CreateRule},     {QStringLiteral("BACKUP DB"), Privilege::BackupDatabase},
            {QStringLiteral("BACKUP LOG"), Privilege::BackupLog}};
}

QList<QPair<QString, int>> TDb2000PermissionsGrid::PrivilegeHeaders() const
{
    auto headers = TDbPermissionsGrid::PrivilegeHeaders();
    // Inserted at position 5 of the privilege list, after CREATE RULE and before BACKUP DB. With
    // the three leading columns it becomes column 8.
    headers.insert(5, {QStringLiteral("CREATE FUNCTION"), Privilege::CreateFunction}); // header index 8
    return headers;
}

QList<QPair<QString, int>> TUserRolePermissionsGrid::LeadingHeaders() const
{
    return TPermissionsGrid::LeadingHeaders() + QList<QPair<QString, int>>{{QStringLiteral("Owner"), 0}};
}

void TUserRolePermissionsGrid::InitLayout()
{
    TPermissionsGrid::InitLayout();
    // The owner header makes four leading columns, so the privilege columns start one further
    // right than in the base layout.
    OwnerColumn = 3;
    FirstPrivilegeColumn = 4;
}

QList<QPair<QString, int>> TUserRolePermissionsGrid::PrivilegeHeaders() const
{
    return {{QStringLiteral("SELECT"), Privilege::Select},   {QStringLiteral("INSERT"), Privilege::Insert},
            {QStringLiteral("UPDATE"), Privilege::Update},   {QStringLiteral("DELETE"), Privilege::Delete},
            {QStringLiteral("EXECUTE"), Privilege::Execute}, {QStringLiteral("DRI"), Privilege::References}};
}

void TUserRolePermissionsGrid::FillRow(int row, const TObjPermission& record)
{
    auto* grid = Grid();
    grid->Cell(KindColumn, row).Image = KindImage(record.ObjectKind);
    grid->Cell(NameColumn, row).Text = record.ObjectName;
    grid->Cell(TypeColumn, row).Text = record.ObjectKindName;
    grid->Cell(OwnerColumn, row).Text = record.ObjectOwner;
    // Each privilege is looked up by the column's header code, not by its position. Rows for
    // objects of different kinds fill only the columns they have, and the other cells keep the
    // image the reset gave them.
    for (int col = FirstPrivilegeColumn; col < grid->ColCount(); ++col)
        if (const TPrivilege* p = record.FindPrivilege(grid->HeaderCode(col)))
            grid->Cell(col, row).Image = StateImage(p->State);
}

TObjPermission* TUserRolePermissionsGrid::RecordOfRow(const TObjPermissionList& records, int row) const
{
    // Two owners may each have an object of one name: the row is the pair.
    const QString name = Grid()->Cell(NameColumn, row).Text;
    const QString owner = Grid()->Cell(OwnerColumn, row).Text;
    for (const auto& record : records)
        if (record->ObjectName.compare(name, Qt::CaseInsensitive) == 0
            && record->ObjectOwner.compare(owner, Qt::CaseInsensitive) == 0)
            return record.get();
    return nullptr;
}

std::unique_ptr<TPermissionsGrid> MakePermissionsGrid(int kind, bool server2000, int functionType, TPermissionsGridData* grid)
{
    std::unique_ptr<TPermissionsGrid> adapter;
    switch (kind) {
    case ObjectKind::Database:
        // The variant for server2000 adds the CREATE FUNCTION column.
        adapter = server2000 ? std::make_unique<TDb2000PermissionsGrid>(grid) : std::make_unique<TDbPermissionsGrid>(grid);
        break;
    case ObjectKind::User:
    case ObjectKind::Role:
        adapter = std::make_unique<TUserRolePermissionsGrid>(grid);
        break;
    case ObjectKind::View:
        // On server2000 views use the table columns, which include DRI. Otherwise they use the
        // view columns.
        adapter = server2000 ? std::unique_ptr<TPermissionsGrid>(std::make_unique<TTablePermissionsGrid>(grid))
                             : std::make_unique<TViewPermissionsGrid>(grid);
        break;
    case ObjectKind::StoredProcedure:
        adapter = std::make_unique<TStoredProcPermissionsGrid>(grid);
        break;
    case ObjectKind::UserDefinedFunction:
        // Function types 2 and 3 get the table columns. Any other function type gets the EXECUTE
        // and DRI columns.
        adapter = functionType == 2 || functionType == 3 ? std::unique_ptr<TPermissionsGrid>(std::make_unique<TTablePermissionsGrid>(grid))
                                                         : std::make_unique<TScalarUDFPermissionsGrid>(grid);
        break;
    default:
        adapter = std::make_unique<TTablePermissionsGrid>(grid);
        break;
    }
    // The reset gives the shared grid this adapter's headers and one empty row before the adapter
    // is returned.
    adapter->Reset();
    return adapter;
}

} // namespace tessaly
