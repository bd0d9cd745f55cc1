/*
 * Turns result cells into display text. The constructor looks up, once, the column type codes that
 * the server version uses for long binary, long text and date columns. Text then compares each
 * field's column type with those codes and otherwise falls back to the row cache model's plain
 * text. FormatExecTime is a separate helper for durations.
 */
#include "query/result_cell_text.h"

#include <QDateTime>
#include <QLocale>

#include "platform/ado/row_cache_model.h"
#include "platform/dmo/query_results.h"
#include "server/object_kinds.h"

namespace tessaly {

TResultCellText::TResultCellText(int versionCode, bool alwaysShowTime, QString dateTimeFormat)
    : m_alwaysShowTime(alwaysShowTime), m_dateTimeFormat(std::move(dateTimeFormat))
{
    TSQLServerObjectType types;
    // Only 8 and 16 go to SetVersion; any other code is treated as 16, so 12 resolves the same
    // pairs as 16.
    types.SetVersion(versionCode == 8 || versionCode == 16 ? versionCode : 16);
    m_binary1 = types.BinaryType1;
    m_binary2 = types.BinaryType2;
    m_date1 = types.DateType1;
    m_date2 = types.DateType2;
    m_text1 = types.TextType1;
    m_text2 = types.TextType2;
}

QString TResultCellText::DateText(const QDateTime& value) const
{
    const QLocale locale = QLocale::system();
    QString text;
    if (m_alwaysShowTime && !m_dateTimeFormat.isEmpty())
        text = value.toString(m_dateTimeFormat);
    else if (value.time() != QTime(0, 0))
        text = value.toString(locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ')
                              + locale.timeFormat(QLocale::LongFormat).remove(QStringLiteral(" t")));
    else
        text = value.toString(locale.dateFormat(QLocale::ShortFormat));
    // If the chosen format produces blank text, for example from an empty locale or user format,
    // the ISO date is used instead.
    return text.trimmed().isEmpty() ? value.toString(Qt::ISODate) : text.trimmed();
}

QString TResultCellText::Text(const QVariant& value, const ado::Field& field) const
{
    const int code = dmo::ColumnTypeOf(field.Column.typeId);
    // A column type code of 0 never matches, so such a column falls through to plain text even if
    // a resolved pair member is also 0.
    if (code != 0 && (code == m_date1 || code == m_date2)) {
        if (!value.isValid() || value.isNull())
            return QString();
        return DateText(value.toDateTime());
    }
    if (code != 0 && (code == m_binary1 || code == m_binary2))
        return QStringLiteral("(BLOB)");
    if (code != 0 && (code == m_text1 || code == m_text2))
        return QStringLiteral("(MEMO)");
    return ado::RowCacheModel::PlainText(value, field);
}

QString FormatExecTime(qint64 milliseconds)
{
    // Negative durations clamp to zero. For example 3,725,042 ms gives 62 minutes, 3725 % 60 = 5
    // seconds and 42 ms, so "62:05:042".
    milliseconds = std::max<qint64>(0, milliseconds);
    return QStringLiteral("%1:%2:%3")
        .arg(milliseconds / 60000, 2, 10, QLatin1Char('0'))
        .arg((milliseconds / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace tessaly
