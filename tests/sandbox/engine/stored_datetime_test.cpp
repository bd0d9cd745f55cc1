/*
 * Checks that formatStoredDateTime writes the fixed "yyyy-MM-dd HH:mm:ss.zzz" text, that
 * readStoredDateTime reads it back to the same value, and that the texts sort in the same order as
 * the values. It also runs a table of texts through readStoredDateTime, hasStoredDateTimeShape and
 * parseDateTime and compares each answer with the one expected.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "sandbox/engine/functions.h"

namespace tessaly::sandbox {
namespace {

// Builds every test value in UTC, so the expected text and the comparisons do not depend on the
// machine's time zone.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(StoredDateTime, ReadsBackWhatItWroteAndSortsAsText)
{
    // The values rise from 1753-01-01 to 9999-12-31 23:59:59.997 and include a leap day and the
    // milliseconds .997, .500 and .003, so the zero padding of each field is checked.
    const QList<QDateTime> ascending = {at(1753, 1, 1),           at(1899, 12, 31, 23, 59, 59, 997), at(1900, 1, 1),
                                        at(2024, 2, 29, 13, 45, 10, 500), at(2024, 3, 1, 0, 0, 0, 3), at(9999, 12, 31, 23, 59, 59, 997)};
    QString previous;
    for (const QDateTime& value : ascending) {
        const QString text = formatStoredDateTime(value);
        EXPECT_EQ(text, value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        QDateTime back;
        ASSERT_TRUE(readStoredDateTime(text, &back)) << text.toStdString();
        EXPECT_EQ(back, value);
        EXPECT_LT(previous, text); // SQLite compares the text: its order is the values' order
        previous = text;
    }
}

TEST(StoredDateTime, OtherTextsGoThroughTheGeneralReader)
{
    struct Case {
        const char* text;
        bool stored;      // read by position
        bool shape;       // shaped like the stored form
        bool parses;      // read by the general reader
    };
    // A row with the stored shape that is not read by position, such as 30 February, hour 24 or a
    // year before the first date-time, is also refused by the general reader. Texts with a leading
    // space, no time, a 'T', a month name or four fraction digits lack the shape, but the general
    // reader still accepts them.
    const Case cases[] = {
        {"2024-01-31 13:45:00.000", true, true, true},
        {"2024-02-30 00:00:00.000", false, true, false}, // no such day
        {"1700-01-01 00:00:00.000", false, true, false}, // before the first date-time
        {"2024-01-31 24:00:00.000", false, true, false},
        {" 2024-01-31 13:45:00.000", false, false, true},
        {"2024-01-31", false, false, true},
        {"2024-1-31 13:45", false, false, true},
        {"2024-01-31T13:45:00.000", false, false, true},
        {"Jan 31 2024  1:45PM", false, false, true},
        {"2024-01-31 13:45:00.0000", false, false, true},
        {"x024-01-31 13:45:00.000", false, false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        QDateTime value;
        EXPECT_EQ(readStoredDateTime(text, &value), c.stored) << c.text;
        EXPECT_EQ(hasStoredDateTimeShape(text), c.shape) << c.text;
        EXPECT_EQ(parseDateTime(text, QStringLiteral("mdy"), &value), c.parses) << c.text;
    }
}

} // namespace
} // namespace tessaly::sandbox
