#pragma once

#include <cstdint>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"

namespace tessaly {

// Index-type bits as the catalogue keeps them in sysindexes.status.
namespace IndexType {
constexpr std::uint32_t IgnoreDupKey = 0x1;
constexpr std::uint32_t Unique = 0x2;
constexpr std::uint32_t Clustered = 0x10;
constexpr std::uint32_t Hypothetical = 0x20;
constexpr std::uint32_t PadIndex = 0x100;
constexpr std::uint32_t SortedData = 0x200;
constexpr std::uint32_t DRIPrimaryKey = 0x800;
constexpr std::uint32_t DRIUniqueKey = 0x1000;
constexpr std::uint32_t SortedDataReorg = 0x2000;
constexpr std::uint32_t DropExist = 0x8000;
constexpr std::uint32_t Valid = 0xa313;
constexpr std::uint32_t NoRecompute = 0x1000000;
} // namespace IndexType

// One index of a table as the index dialog edits it.
class TZanIndex : public TZanObject {
public:
    TZanIndex() = default;
    QString ClassName() const override { return QStringLiteral("TZanIndex"); }
    void Clear() override;

    QString DatabaseName;
    QString Name;
    QString FileGroup;
    int FillFactor = 80; // 0 (the server's default) to 100
    std::uint32_t Type = 0;
    QStringList Columns;

    QString TableName() const { return m_tableName; }
    virtual void SetTableName(const QString& name) { m_tableName = name.trimmed(); }

    // The fill factor kept within 0..100.
    void SetFillFactor(int value);
    // "[c],[a],[b]": the indexed columns in order, each bracketed.
    QString ColumnsText() const;

protected:
    QString m_tableName;
};

// An index proper, with the switch that keeps the server from recomputing its statistics.
class TTableIndex : public TZanIndex {
public:
    QString ClassName() const override { return QStringLiteral("TTableIndex"); }
    void Clear() override;
    bool NoRecompute = false;
};

// The primary key of a table: named "PK_" + table unless named otherwise.
class TTableKey : public TZanIndex {
public:
    QString ClassName() const override { return QStringLiteral("TTableKey"); }
    void Clear() override;
    void SetTableName(const QString& name) override;
    // Whether the key can be created: database, table, name and at least one column; the reason
    // ("Unassigned …") in the error record when not.
    bool Validate() override;

    bool Primary = true;
    bool Clustered = true;
};

// Flag sets as comma-separated words.
namespace TSQLServerColumnInfo {
QString IndexTypeText(std::uint32_t type);
QString KeyTypeText(int type);
} // namespace TSQLServerColumnInfo

// Directions of stored procedure parameters.
class TStoredProcParams {
public:
    static constexpr int Codes[4] = {1, 2, 3, 5};
    static QString DirectionName(int code) { return code == 1 ? QStringLiteral("Input/Output") : QStringLiteral("Input"); }
};

} // namespace tessaly
