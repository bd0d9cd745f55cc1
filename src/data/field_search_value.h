#pragma once

#include <atomic>
#include <QDateTime>
#include <QThread>
#include <QVariant>

#include "foundation/zan_object.h"
#include "platform/ado/recordset.h"
#include "sqltext/field_type.h"

namespace tessaly {

// The value a column is searched for, converted once to the column's class (integer, date, float,
// string) so that walking the records compares without converting again.
class TFieldSearchValue : public TZanObject {
public:
    TFieldSearchValue() { Clear(); }
    QString ClassName() const override { return QStringLiteral("TFieldSearchValue"); }
    void Clear() override;

    QString FieldName;
    TFieldType FieldType = ftUnknown;
    qint32 IntValue = 0;
    double FloatValue = 0;
    QDateTime DateValue;
    QString StrValue;
    QVariant Value;
    bool Valid = true;
    bool IsInteger = false;
    bool IsDate = false;
    bool IsFloat = false;
    bool IsString = false;

    void SetFieldType(TFieldType type);
    void SetValue(const QVariant& value);
    QString ValueText() const { return Value.isValid() ? Value.toString() : QString(); }
    bool IsEmpty() const { return !Value.isValid(); }
    // Whether a cell of the searched column holds the value (floats within 0.0001, text without
    // regard to case).
    bool Matches(const QVariant& cell) const;

private:
    void Convert();
};

// How a search ended: the record it stands on and the status text (empty when found).
struct TValueSearchResult {
    bool Found = false;
    QString Message;
    QString Error;
};

// Find Value: the first record whose field begins with the value, any letter case.
TValueSearchResult FindFirstValue(ado::Recordset& query, const TFieldSearchValue& value);
// Find Next Value: walks from the record after the current one while `searching` holds; without a
// match it returns to the start record, and at the end it says " Reached the end of the recordset".
TValueSearchResult FindNextValue(ado::Recordset& query, const TFieldSearchValue& value, const std::atomic<bool>& searching);

// Runs a value search on its own thread; Done arrives queued.
class TValueSearchThread : public QThread {
    Q_OBJECT
public:
    TValueSearchThread(ado::Recordset& query, const TFieldSearchValue& value, bool findFirst, const std::atomic<bool>& searching);
    TValueSearchResult Result;

signals:
    void Done();

protected:
    void run() override;

private:
    ado::Recordset& m_query;
    const TFieldSearchValue& m_value;
    bool m_findFirst;
    const std::atomic<bool>& m_searching;
};

} // namespace tessaly
