#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "server/sql_server_tables.h"

namespace tessaly {

// What the index dialog edits: one index, or the primary key, of a table; new when no name is
// given. Columns are indexed in the order they were checked.
class IndexDialogModel {
public:
    enum class Kind { PrimaryKey, Index };

    struct ColumnRow {
        QString name;
        QString type;
        QString size;
        bool nulls = false;
    };

    IndexDialogModel(TSQLServerTables& tables, Kind kind, QString database, QString table, QString name = QString());

    Kind IndexKind() const { return m_kind; }
    bool IsNew() const { return m_new; }
    QString Title() const;
    QString Database() const { return m_database; }
    QString Table() const { return m_table; }

    // Loads the table's columns, the file groups, the login's right to change indexes and, when
    // altering, the index itself; false with the session's message.
    bool Open();
    const QString& ErrorText() const { return m_error; }

    const QList<ColumnRow>& Columns() const { return m_columns; }
    const QStringList& FileGroups() const { return m_fileGroups; }
    bool CanManage() const { return m_canManage; }

    QString Name() const { return m_name; }
    void SetName(const QString& name);
    void SetChecked(const QString& column, bool checked);
    bool IsChecked(const QString& column) const;
    const QStringList& CheckedColumns() const { return m_checked; }
    // "1", "2", … for checked columns in check order, empty otherwise.
    QString OrderText(const QString& column) const;

    enum class IndexOption { Clustered, IgnoreDuplicates, PadIndex, RecomputeStatistics, Unique, FillFactor, FileGroup };
    bool IsOptionEnabled(IndexOption option) const;
    bool IsOptionSet(IndexOption option) const;
    void SetOption(IndexOption option, bool value);
    int FillFactor() const { return m_fillFactor; }
    void SetFillFactor(int value);
    QString FileGroup() const { return m_fileGroup; }
    void SetFileGroup(const QString& group);

    bool IsModified() const { return m_modified; }
    bool CanApply() const;
    // Creates or updates the index (or the key) from what is shown; false with the message.
    bool Apply();

private:
    void Touch() { m_modified = true; }
    bool ShowIndex(const TZanIndex& index, bool clustered, bool noRecompute);

    TSQLServerTables& m_tables;
    Kind m_kind;
    bool m_new;
    QString m_database;
    QString m_table;
    QString m_name;
    QList<ColumnRow> m_columns;
    QStringList m_fileGroups;
    QStringList m_checked;
    bool m_canManage = false;
    bool m_clustered = false;
    bool m_ignoreDuplicates = false;
    bool m_padIndex = false;
    bool m_recompute = true;
    bool m_unique = false;
    bool m_fillFactorOn = false;
    int m_fillFactor = 80;
    QString m_fileGroup;
    bool m_modified = false;
    QString m_error;
};

} // namespace tessaly
