/*
 * Turns a typed-in search value into the class of the searched field, tests cells against it, and
 * finds it in a recordset, either through the recordset's Locate or by walking the cached rows
 * after the current record. SetFieldType and SetValue both rerun Convert, so the typed value and
 * Valid follow whichever was set last. TValueSearchThread runs one search off the calling thread,
 * stores Result and emits Done.
 */
#include "data/field_search_value.h"

#include <cmath>
#include <QLocale>

#include "data/field_types.h"
#include "platform/sql/types.h"

namespace tessaly {

namespace {

double DoubleOf(const QVariant& value, bool* ok)
{
    // Decimal cells go through the decimal type's own conversion; any other variant uses
    // QVariant's, which reports failure through ok.
    if (value.typeId() == qMetaTypeId<sql::Decimal>()) {
        *ok = true;
        return value.value<sql::Decimal>().toDouble();
    }
    return value.toDouble(ok);
}

// The caught exception's reason without its final full stop: the formats add their own.
QString ExceptionText()
{
    return ReasonWithoutStop(CurrentExceptionMessage());
}

} // namespace

void TFieldSearchValue::Clear()
{
    TZanObject::Clear();
    FieldName.clear();
    Value = QVariant();
    FieldType = ftUnknown;
    IntValue = 0;
    FloatValue = 0;
    DateValue = QDateTime();
    StrValue.clear();
    IsInteger = IsDate = IsFloat = IsString = false;
    Valid = true;
}

void TFieldSearchValue::SetFieldType(TFieldType type)
{
    FieldType = type;
    // The classes are tried in order (integer, date, float, string), so at most one flag is set; a
    // type in none of them leaves all false and Matches always fails.
    IsInteger = IsSearchIntegerClass(type);
    IsDate = !IsInteger && IsDateClass(type);
    IsFloat = !IsInteger && !IsDate && IsFloatClass(type);
    IsString = !IsInteger && !IsDate && !IsFloat && IsStringClass(type);
    Convert();
}

void TFieldSearchValue::SetValue(const QVariant& value)
{
    Value = value;
    Convert();
}

void TFieldSearchValue::Convert()
{
    // Valid stays false until both a type and a value are set; a string-class value is always
    // valid.
    Valid = false;
    if (FieldType == ftUnknown || !Value.isValid())
        return;
    const QString text = Value.toString().trimmed();
    bool ok = true;
    if (IsInteger) {
        IntValue = text.toInt(&ok);
    } else if (IsDate) {
        DateValue = ParseDateTime(text);
        ok = DateValue.isValid();
    } else if (IsFloat) {
        // The C-locale form is tried first, then the current locale's, so "1.5" parses everywhere
        // and a comma decimal where the locale uses one.
        FloatValue = text.toDouble(&ok);
        if (!ok)
            FloatValue = QLocale().toDouble(text, &ok);
    } else if (IsString) {
        StrValue = Value.toString();
    }
    Valid = ok;
}

bool TFieldSearchValue::Matches(const QVariant& cell) const
{
    if (!cell.isValid() || cell.isNull())
        return false;
    bool ok = true;
    if (IsInteger) {
        const qint64 v = cell.toLongLong(&ok);
        return ok && v == IntValue;
    }
    if (IsDate) {
        QDateTime when = cell.toDateTime();
        // The cell takes the search value's time spec, so only the date and time are compared.
        when.setTimeSpec(DateValue.timeSpec());
        return when == DateValue;
    }
    if (IsFloat) {
        const double v = DoubleOf(cell, &ok);
        // Floats match within 0.0001: a cell of 2.00005 matches a search for 2.
        return ok && std::fabs(v - FloatValue) < 0.0001;
    }
    if (IsString)
        return cell.toString().compare(StrValue, Qt::CaseInsensitive) == 0;
    return false;
}

TValueSearchResult FindFirstValue(ado::Recordset& query, const TFieldSearchValue& value)
{
    TValueSearchResult result;
    try {
        result.Found = query.Locate(value.FieldName, value.Value, {true, true});
        if (!result.Found)
            result.Message = QStringLiteral(" Cannot find value '") + value.ValueText() + u'\'';
    } catch (...) {
        result.Error = QStringLiteral("Cannot find first value. %1.").arg(ExceptionText());
    }
    return result;
}

TValueSearchResult FindNextValue(ado::Recordset& query, const TFieldSearchValue& value, const std::atomic<bool>& searching)
{
    TValueSearchResult result;
    try {
        const int field = query.FieldIndex(value.FieldName);
        if (field < 0)
            throw std::runtime_error(("Cannot find the field '" + value.FieldName + "'").toStdString());
        const auto mark = query.GetBookmark();
        int index = query.RecNo();
        const int count = query.RecordCount();
        // The rows are read straight from the cache: the walk moves the cursor only where it stops.
        while (index < count && !result.Found && searching) {
            ++index;
            if (index <= count && value.Matches(query.Rows()->value(index - 1, field)))
                result.Found = true;
        }
        if (result.Found) {
            query.SetRecNo(index);
        } else {
            // A stopped search reports neither a hit nor this message, and the cursor goes back to
            // where it was.
            if (index >= count)
                result.Message = QStringLiteral(" Reached the end of the recordset");
            query.GotoBookmark(mark);
        }
    } catch (...) {
        result.Error = QStringLiteral("Cannot find the value. %1.").arg(ExceptionText());
    }
    return result;
}

TValueSearchThread::TValueSearchThread(ado::Recordset& query, const TFieldSearchValue& value, bool findFirst,
                                       const std::atomic<bool>& searching)
    : m_query(query), m_value(value), m_findFirst(findFirst), m_searching(searching)
{
}

void TValueSearchThread::run()
{
    Result = m_findFirst ? FindFirstValue(m_query, m_value) : FindNextValue(m_query, m_value, m_searching);
    emit Done();
}

} // namespace tessaly
