/*
 * Maps recordset field kinds to the data window's type codes and groups those codes into the
 * classes that filtering, searching, sorting and memo editing test against; it also parses
 * user-typed date-times. The class tests build on each other: filterable is the union of string,
 * filter-integer (search-integer plus boolean), float and date, and sortable is filterable plus
 * bytes.
 */
#include "data/field_types.h"

#include <QLocale>

namespace tessaly {

TFieldType FieldTypeOf(const ado::Field& field, bool identity)
{
    using ado::FieldKind;
    switch (field.Kind) {
    case FieldKind::String: return ftString;
    case FieldKind::WideString: return ftWideString;
    case FieldKind::Memo: return ftMemo;
    case FieldKind::Blob: return ftBlob;
    case FieldKind::Bytes: return ftBytes;
    // Only the four integer kinds become ftAutoInc when identity is set; an identity flag on any
    // other kind has no effect.
    case FieldKind::SmallInt: return identity ? ftAutoInc : ftSmallint;
    case FieldKind::Word: return identity ? ftAutoInc : ftWord;
    case FieldKind::Integer: return identity ? ftAutoInc : ftInteger;
    case FieldKind::LargeInt: return identity ? ftAutoInc : ftLargeint;
    case FieldKind::Boolean: return ftBoolean;
    case FieldKind::Float: return ftFloat;
    case FieldKind::Currency: return ftCurrency;
    case FieldKind::BCD: return ftBCD;
    case FieldKind::DateTime: return ftDateTime;
    case FieldKind::Guid: return ftGuid;
    case FieldKind::Variant: return ftVariant;
    // Unknown leaves the switch and returns ftUnknown, which none of the class tests accept, so
    // such a field can be neither filtered nor sorted.
    case FieldKind::Unknown: break;
    }
    return ftUnknown;
}

bool IsStringClass(TFieldType type) { return type == ftString || type == ftWideString; }

bool IsSearchIntegerClass(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint;
}

bool IsFilterIntegerClass(TFieldType type) { return IsSearchIntegerClass(type) || type == ftBoolean; }
bool IsFloatClass(TFieldType type) { return type == ftFloat || type == ftCurrency || type == ftBCD; }
bool IsDateClass(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

bool IsFilterableType(TFieldType type)
{
    return IsStringClass(type) || IsFilterIntegerClass(type) || IsFloatClass(type) || IsDateClass(type);
}

bool IsSortableType(TFieldType type)
{
    return IsFilterableType(type) || type == ftBytes;
}

QDateTime ParseDateTime(const QString& input)
{
    const QString text = input.trimmed();
    // The formats are tried in order and the first valid parse wins; "2024-02-29 13:45" fails the
    // first two and matches the third.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime when = QDateTime::fromString(text, QString::fromLatin1(format));
        if (when.isValid())
            return when;
    }
    // A bare ISO date such as "2024-02-29" becomes midnight of that day.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    // The locale's short form is tried last; a short date without a time again gets midnight, and
    // text that matches nothing returns an invalid QDateTime.
    QDateTime when = QLocale().toDateTime(text, QLocale::ShortFormat);
    if (!when.isValid()) {
        const QDate local = QLocale().toDate(text, QLocale::ShortFormat);
        if (local.isValid())
            when = QDateTime(local, QTime(0, 0));
    }
    return when;
}

bool IsMemoType(TFieldType type) { return type == ftMemo || type == ftFmtMemo || type == ftBlob; }

} // namespace tessaly
