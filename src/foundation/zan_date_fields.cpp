/*
 * Sets one display format on every date-time field of an open dataset, recording any failure in
 * the object's error instead of letting it propagate.
 */
#include "foundation/zan_date_fields.h"

#include <QLocale>

namespace tessaly {

TZanDateFields::TZanDateFields()
    : m_displayFormat(QLocale::system().dateFormat(QLocale::ShortFormat))
{
}

void TZanDateFields::SetDisplayFormat(const QString& format)
{
    if (!format.isEmpty())
        m_displayFormat = format;
}

bool TZanDateFields::Apply()
{
    // The error is cleared first, so a successful run never reports an earlier failure.
    Error().Clear();
    try {
        if (!DataSet || !DataSet->IsOpen())
            return true;
        const int count = DataSet->FieldCount();
        for (int i = 0; i < count; ++i) {
            if (DataSet->FieldKind(i) == TFieldKind::DateTime)
                DataSet->SetDisplayFormat(i, m_displayFormat);
        }
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot format date/time fields. %s"),
                                                   {CurrentExceptionMessage()}));
        return false;
    }
}

} // namespace tessaly
