/*
 * Holds an explorer list's rows and sorts them on header clicks. Each column keeps a tag whose
 * kind bit chooses text, integer or date comparison and whose direction bit flips on every click.
 * The constructor starts each tag at the column's kind plus Forward, SortByColumn toggles the
 * direction and sorts, and Compare applies the tag. Removing or sorting rows resets the selection,
 * since a stored row index would then point at another row.
 */
#include "shell/explorers/explorer_list.h"

#include <algorithm>
#include <QDateTime>
#include <QLocale>

namespace tessaly {

ExplorerList::ExplorerList(QString name, QList<ExplorerColumn> columns)
    : m_name(std::move(name))
    , m_columns(std::move(columns))
{
    // Every column starts Forward, so its first header click switches it to Reversed.
    for (const ExplorerColumn& column : std::as_const(m_columns))
        m_tags.append(column.sortKind + SortTag::Forward);
}

bool ExplorerList::RemoveRow(const QString& name)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].cells.value(0) == name) {
            m_rows.removeAt(i);
            m_selected = -1;
            return true;
        }
    return false;
}

namespace {

int KindOfTag(int tag)
{
    // A bare Forward (16, with no kind bit) sorts as text. The text bit outranks the others, then
    // integer outranks date.
    if (tag == SortTag::Forward || (tag & SortTag::Text))
        return SortTag::Text;
    if (tag & SortTag::Integer)
        return SortTag::Integer;
    if (tag & SortTag::Date)
        return SortTag::Date;
    return SortTag::Text;
}

QDateTime ParseDate(const QString& text)
{
    // The locale's short format is tried first, then three fixed patterns, and finally ISO
    // parsing.
    const QLocale locale;
    for (const QString& format : {locale.dateTimeFormat(QLocale::ShortFormat), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime parsed = locale.toDateTime(text, format);
        if (parsed.isValid())
            return parsed;
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

int ExplorerList::Compare(const QString& a, const QString& b, int tag)
{
    int result = 0;
    switch (KindOfTag(tag)) {
    case SortTag::Integer: {
        bool okA = false, okB = false;
        const qlonglong x = a.toLongLong(&okA), y = b.toLongLong(&okB);
        // The integer comparison runs the other way round from the text and date ones.
        if (okA || okB)
            result = x < y ? 1 : (x > y ? -1 : 0);
        break;
    }
    case SortTag::Date: {
        const QDateTime x = ParseDate(a), y = ParseDate(b);
        result = x < y ? -1 : (y < x ? 1 : 0);
        break;
    }
    default:
        // Letter case decides only between otherwise equal texts, as the desktop's own lists sort.
        result = QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
        if (result == 0)
            result = QString::localeAwareCompare(a, b);
        break;
    }
    return (tag & SortTag::Reversed) ? -result : result;
}

void ExplorerList::SortByColumn(int column)
{
    if (column < 0 || column >= m_tags.size())
        return;
    const int tag = m_tags[column];
    const int kind = KindOfTag(tag);
    // A Date column starts at 4+16=20. The first click makes it 4+8=12, which negates the date
    // comparison; the next click restores 20.
    const int direction = (tag & SortTag::Forward) ? SortTag::Reversed : SortTag::Forward;
    m_tags[column] = kind + direction;
    const int newTag = m_tags[column];
    m_selected = -1;
    // stable_sort keeps tied rows in their previous order. A row with fewer cells than the column
    // sorts as an empty text.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const ExplorerRow& x, const ExplorerRow& y) {
        return Compare(x.cells.value(column), y.cells.value(column), newTag) < 0;
    });
}

} // namespace tessaly
