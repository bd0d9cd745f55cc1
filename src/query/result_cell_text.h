#pragma once

#include <QString>
#include <QVariant>

#include "platform/ado/field.h"

namespace tessaly {

// How result windows show a cell: long binary columns as "(BLOB)", long text as "(MEMO)", date
// columns formatted, anything else as its text. The type pairs come from the server version.
class TResultCellText {
public:
    TResultCellText(int versionCode, bool alwaysShowTime, QString dateTimeFormat);

    QString Text(const QVariant& value, const ado::Field& field) const;
    // With "Always Show Time" the date-time format; otherwise the short date, and the long time
    // after it when the value has a time part.
    QString DateText(const QDateTime& value) const;

private:
    int m_binary1 = 0, m_binary2 = 0, m_date1 = 0, m_date2 = 0, m_text1 = 0, m_text2 = 0;
    bool m_alwaysShowTime = false;
    QString m_dateTimeFormat;
};

// An execution time as minutes, seconds and milliseconds, "01:01:500"; minutes do not wrap at 60.
QString FormatExecTime(qint64 milliseconds);

} // namespace tessaly
