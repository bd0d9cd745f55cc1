#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/ado/connection.h"
#include "platform/ado/field.h"
#include "platform/ado/row_cache.h"

namespace tessaly::ado {

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // a text field matches when it begins with the value
};

// A static, client-side recordset: the statement's first result set read completely into a row
// cache, navigated like a cursor (First/Next/Prior/Last, EOF/BOF, RecNo 1-based, bookmarks, Locate)
// and edited record by record. Posting an edit, an append or a delete sends one UPDATE, INSERT or
// DELETE to the base table, keyed by its primary key or a unique index when the recordset holds
// their columns, else by every original value (text, ntext and image left out); it must touch
// exactly one row, or nothing changes and the call fails with the reason.
class Recordset {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Bookmark = qint64;

    explicit Recordset(Connection& connection);

    QString SQL;
    QList<QVariant> Parameters; // positional, for "?" placeholders
    bool Prepared = false;
    int CacheSize = 30;
    // The table edits go to; taken from a single-table SELECT when left empty.
    QString BaseTable;
    // Called by Open, on the thread running it, once the result set's columns are known and before
    // its rows arrive, so that a view can show the rows while they are still being read.
    std::function<void(std::shared_ptr<RowCache> rows, const QList<Field>& fields)> OnRowsStarted;

    // Runs the statement; throws Error, with "CommandText does not return a result set" when it
    // returned none.
    void Open();
    void Close();
    bool Active() const { return m_state != State::Inactive; }
    State GetState() const { return m_state; }
    // The rows the statement reported as affected, or -1.
    qint64 RowsAffected() const { return m_rowsAffected; }

    const QList<Field>& Fields() const { return m_fields; }
    int FieldIndex(const QString& name) const; // -1 when none, any letter case
    std::shared_ptr<RowCache> Rows() const { return m_rows; }

    int RecordCount() const;
    int RecNo() const; // 0 when there are no records
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    void First();
    void Last();
    void Next();
    void Prior();
    void SetRecNo(int recNo);

    Bookmark GetBookmark() const;
    bool GotoBookmark(Bookmark bookmark);
    // Moves to the first record whose field equals the value; stays put and returns false when none.
    bool Locate(const QString& fieldName, const QVariant& value, LocateOptions options = {});

    QVariant FieldValue(int field) const;
    QVariant FieldValue(const QString& name) const { return FieldValue(FieldIndex(name)); }
    // In Edit or Insert state only; throws Error otherwise.
    void SetFieldValue(int field, const QVariant& value);

    void Edit();
    void Append();
    void Post();
    void Cancel();
    void Delete();

private:
    struct KeyInfo {
        bool loaded = false;
        QString table;
        QList<int> keyFields;      // recordset fields of the key; empty: original values
        int identityField = -1;
    };
    void requireActive() const;
    void requireBrowse() const;
    void loadKeyInfo();
    QString quotedTable() const;
    // "WHERE …" locating `original` and its parameters appended to `parameters`.
    QString locator(const QList<QVariant>& original, QList<QVariant>& parameters) const;
    // Runs `change` + `where` when exactly one row matches `where`; fails otherwise.
    void runChecked(const QString& change, const QString& where, const QList<QVariant>& changeParameters,
                    const QList<QVariant>& whereParameters, const QString& verb);

    Connection& m_connection;
    State m_state = State::Inactive;
    QList<Field> m_fields;
    std::shared_ptr<RowCache> m_rows;
    QList<Bookmark> m_bookmarks;
    Bookmark m_nextBookmark = 1;
    int m_index = 0;
    bool m_eof = true;
    bool m_bof = true;
    qint64 m_rowsAffected = -1;
    QList<QVariant> m_buffer;
    QList<bool> m_modified;
    KeyInfo m_key;
};

} // namespace tessaly::ado
