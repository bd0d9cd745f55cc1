// The permissions grid and its adapters: which columns a kind of securable shows, how records fill
// the rows, and how a privilege cell cycles granted → denied → not set.
#pragma once

#include <memory>
#include <vector>
#include <QList>
#include <QPair>
#include <QString>

#include "server/obj_permission.h"

namespace tessaly {

// Image positions of the grid's image list.
namespace GridImage {
constexpr int None = -1;
constexpr int Table = 3;
constexpr int View = 4;
constexpr int StoredProcedure = 5;
constexpr int Function = 6;
constexpr int Other = 7;
constexpr int User = 8;
constexpr int Role = 9;
constexpr int Granted = 10;
constexpr int Denied = 11;
constexpr int NotSet = 12;
} // namespace GridImage

struct TGridCell {
    QString Text;
    int Image = GridImage::None;
};

// A string grid with one fixed header row: row 0 holds the headers, each with the privilege code
// of its column (0 for the others).
class TPermissionsGridData {
public:
    int RowCount() const { return int(m_rows.size()); }
    int ColCount() const { return int(m_headers.size()); }
    void SetHeaders(const QList<QPair<QString, int>>& headers);
    void SetRowCount(int rows);
    QString Header(int col) const { return col >= 0 && col < ColCount() ? m_headers[col].first : QString(); }
    int HeaderCode(int col) const { return col >= 0 && col < ColCount() ? m_headers[col].second : 0; }
    const TGridCell& Cell(int col, int row) const;
    TGridCell& Cell(int col, int row);
    void Clear();
    int CurrentRow = 1;
    int CurrentCol = 1;

private:
    QList<QPair<QString, int>> m_headers;
    std::vector<std::vector<TGridCell>> m_rows;
};

class TPermissionsGrid {
public:
    explicit TPermissionsGrid(TPermissionsGridData* grid);
    virtual ~TPermissionsGrid() = default;

    TPermissionsGridData* Grid() const { return m_grid; }
    int KindColumn = 0;
    int NameColumn = 1;
    int TypeColumn = 2;
    int FirstPrivilegeColumn = 3;
    bool ShowAll = true;

    virtual void InitLayout();
    // The headers after the first three, with their privilege codes.
    virtual QList<QPair<QString, int>> PrivilegeHeaders() const = 0;
    virtual bool Fill(const TObjPermissionList& records);
    // Grantee rows match the name column by grantee; object rows by owner and name.
    virtual TObjPermission* RecordOfRow(const TObjPermissionList& records, int row) const;

    void Reset();
    int CellState(int col, int row) const;
    static int NextStateImage(int image);
    static int StateImage(int state);
    static int KindImage(int kind);
    bool IsPrivilegeColumn(int col) const { return col >= FirstPrivilegeColumn; }
    bool IsShown(const TObjPermission& record) const { return ShowAll || record.HasAnySet(); }

protected:
    virtual QList<QPair<QString, int>> LeadingHeaders() const;
    virtual void FillRow(int row, const TObjPermission& record);

private:
    TPermissionsGridData* m_grid;
};

class TTablePermissionsGrid : public TPermissionsGrid {
public:
    using TPermissionsGrid::TPermissionsGrid;
    QList<QPair<QString, int>> PrivilegeHeaders() const override;
};
class TViewPermissionsGrid : public TPermissionsGrid {
public:
    using TPermissionsGrid::TPermissionsGrid;
    QList<QPair<QString, int>> PrivilegeHeaders() const override;
};
class TStoredProcPermissionsGrid : public TPermissionsGrid {
public:
    using TPermissionsGrid::TPermissionsGrid;
    QList<QPair<QString, int>> PrivilegeHeaders() const override;
};
class TScalarUDFPermissionsGrid : public TPermissionsGrid {
public:
    using TPermissionsGrid::TPermissionsGrid;
    QList<QPair<QString, int>> PrivilegeHeaders() const override;
};
class TDbPermissionsGrid : public TPermissionsGrid {
public:
    using TPermissionsGrid::TPermissionsGrid;
    QList<QPair<QString, int>> PrivilegeHeaders() const override;
};
class TDb2000PermissionsGrid : public TDbPermissionsGrid {
public:
    using TDbPermissionsGrid::TDbPermissionsGrid;
    QList<QPair<QString, int>> PrivilegeHeaders() const override;
};

// Rows are the securables a user or role may hold permissions on, with their owner.
class TUserRolePermissionsGrid : public TPermissionsGrid {
public:
    using TPermissionsGrid::TPermissionsGrid;
    int OwnerColumn = 3;
    void InitLayout() override;
    QList<QPair<QString, int>> PrivilegeHeaders() const override;
    TObjPermission* RecordOfRow(const TObjPermissionList& records, int row) const override;

protected:
    QList<QPair<QString, int>> LeadingHeaders() const override;
    void FillRow(int row, const TObjPermission& record) override;
};

// The adapter for an edited kind (database, user, role, table, view, procedure, function).
std::unique_ptr<TPermissionsGrid> MakePermissionsGrid(int kind, bool server2000, int functionType,
                                                      TPermissionsGridData* grid);

} // namespace tessaly
