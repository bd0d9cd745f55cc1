/*
 * Searches databases' object names, and the source text of procedures, views, functions and
 * triggers, for a piece of text. Run walks each database in turn and every search kind enabled in
 * the parameters. RunKind lists a kind's objects, or their members such as columns, and passes
 * each one to Compare. Compare tests the name, or fetches the object's text and tests that. The
 * catalogue provides the lists and the text, and every result, failure and step of progress goes
 * to the sink. A shared stop flag is checked between kinds and between objects, and once it is set
 * the search returns without further sink calls.
 */
#include "shell/search/object_search_engine.h"

#include "server/object_kinds.h"

namespace tessaly::shell {

namespace {

// Local codes used as the member and row kind of column and index results.
constexpr int Column = -13;
constexpr int Index = -14;
constexpr int SourcePicture = 14;

QString MissingObjectFormat(int kind)
{
    // Every kind not listed, triggers included, gets the trigger wording; %1 takes the object and
    // %2 the catalogue's error.
    switch (kind) {
    case ObjectKind::StoredProcedure: return QStringLiteral("Stored procedure: %1. Cannot search source: %2");
    case ObjectKind::View: return QStringLiteral("View: %1. Cannot search source: %2");
    case ObjectKind::UserDefinedFunction: return QStringLiteral("User Defined Function: %1. Cannot search source: %2");
    default: return QStringLiteral("Trigger: %1. Cannot search source: %2");
    }
}

} // namespace

const SearchKindInfo& SearchKindOf(SearchKind kind)
{
    using namespace ObjectKind;
    // The rows follow the SearchKind order and one row is read per kind, so kind must be below
    // SearchKindCount. A row with a nonzero member kind searches the members of each listed
    // object, and a row marked as source searches object text instead of names.
    static const std::array<SearchKindInfo, SearchKindCount> table = {{
        {QStringLiteral("Searching columns ..."), Table, 0, Column, false, QStringLiteral("Column"), 7, Column},
        {QStringLiteral("Searching indexes ..."), Table, 0, Index, false, QStringLiteral("Index"), 8, Index},
        {QStringLiteral("Searching stored procedures ..."), StoredProcedure, 0, 0, false, QStringLiteral("Stored Procedure"), 9, StoredProcedure},
        {QStringLiteral("Searching system tables ..."), Table, 1, 0, false, QStringLiteral("System Table"), 10, Table},
        {QStringLiteral("Searching triggers ..."), Table, 0, Trigger, false, QStringLiteral("Trigger"), 11, Trigger},
        {QStringLiteral("Searching views ..."), View, 0, 0, false, QStringLiteral("View"), 12, View},
        {QStringLiteral("Searching user tables ..."), Table, 2, 0, false, QStringLiteral("User Table"), 10, Table},
        {QStringLiteral("Searching user defined functions ..."), UserDefinedFunction, 0, 0, false, QStringLiteral("User Defined Function"), 13, UserDefinedFunction},
        {QStringLiteral("Searching stored procedures source ..."), StoredProcedure, 0, 0, true, QStringLiteral("Stored Procedure Source"), SourcePicture, StoredProcedure},
        {QStringLiteral("Searching views source ..."), View, 0, 0, true, QStringLiteral("View Source"), SourcePicture, View},
        {QStringLiteral("Searching triggers source..."), Table, 0, Trigger, true, QStringLiteral("Trigger Source"), SourcePicture, Trigger},
        {QStringLiteral("Searching user defined functions source ..."), UserDefinedFunction, 2, 0, true, QStringLiteral("User Defined Function"), SourcePicture, UserDefinedFunction},
    }};
    return table[std::size_t(kind)];
}

bool IsSourceKind(SearchKind kind)
{
    return SearchKindOf(kind).source;
}

bool SearchEngine::IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    // SQL name characters count as part of a word, so "@id" or "#tmp" is one word and "id" alone
    // does not match inside them.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '@'
           || u == '#' || u == '$';
}

bool SearchEngine::NameMatches(const QString& candidate, const QString& text, bool wholeValue)
{
    const QString name = candidate.trimmed().toUpper();
    const QString wanted = text.trimmed().toUpper();
    // Blank search text never matches. Otherwise the comparison is case-insensitive on trimmed
    // values: " Orders " contains "ord".
    if (wanted.isEmpty())
        return false;
    return wholeValue ? name == wanted : name.contains(wanted);
}

bool SearchEngine::SourceContains(const QString& source, const QString& text, bool wholeWord)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return false;
    qsizetype from = 0;
    while (true) {
        // An empty search text returns false before this point, so each pass moves forward.
        const qsizetype at = source.indexOf(wanted, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        if (!wholeWord)
            return true;
        const qsizetype end = at + wanted.size();
        const bool startsWord = at == 0 || !IsWordChar(source.at(at - 1));
        const bool endsWord = end >= source.size() || !IsWordChar(source.at(end));
        if (startsWord && endsWord)
            return true;
        // The scan restarts one character on, so later hits are tried. In "userid = id", "id" at 4
        // follows 'r' and is rejected, and the one at 9 starts and ends a word and matches.
        from = at + 1;
    }
}

void SearchEngine::Run(const SearchParams& params, const std::atomic<bool>& stop)
{
    const int count = int(params.databases.size());
    for (int d = 0; d < count; ++d) {
        const QString& database = params.databases.at(d);
        // The catalogue is told which database comes next before the sink hears of it.
        m_catalogue.BeginDatabase(database);
        // The sink gets a 1-based position, so the first of three databases reports 1 of 3.
        m_sink.DatabaseStarted(database, d + 1, count);
        for (int k = 0; k < SearchKindCount; ++k) {
            if (stop.load())
                return;
            // Kinds turned off in the parameters are skipped without any sink call.
            if (params.kinds[std::size_t(k)])
                RunKind(SearchKind(k), database, params, count == 1, stop);
        }
        if (stop.load())
            return;
    }
}

void SearchEngine::RunKind(SearchKind kind, const QString& database, const SearchParams& params, bool singleDatabase,
                           const std::atomic<bool>& stop)
{
    const SearchKindInfo& info = SearchKindOf(kind);
    m_sink.KindStarted(info.actionText);
    QStringList objects;
    QString error;
    // If the kind's objects cannot be listed, the failure is reported once and the search moves on
    // to the next kind.
    if (!m_catalogue.ListObjects(database, info.listKind, info.filter, objects, error)) {
        m_sink.KindFailed(error);
        return;
    }
    // The count is sent before any Advanced call for this kind.
    m_sink.ObjectsListed(int(objects.size()));
    for (const QString& object : objects) {
        if (info.memberKind != 0) {
            QStringList members;
            // If one object's members cannot be listed, that object is reported and the search
            // goes on with the rest.
            if (!m_catalogue.ListMembers(database, object, info.memberKind, members, error)) {
                m_sink.ObjectFailed(error);
            } else {
                for (const QString& member : members)
                    if (Compare(kind, database, member, object, params))
                        m_sink.Found({member, info.typeText, database, object, info.picture, info.rowKind});
            }
        } else if (Compare(kind, database, object, QString(), params)) {
            m_sink.Found({object, info.typeText, database, QString(), info.picture, info.rowKind});
        }
        // The user tables advance the bar only on a search of one database.
        if (kind != SearchKind::UserTables || singleDatabase)
            m_sink.Advanced();
        if (stop.load())
            return;
    }
}

bool SearchEngine::Compare(SearchKind kind, const QString& database, const QString& object, const QString& table,
                           const SearchParams& params)
{
    const SearchKindInfo& info = SearchKindOf(kind);
    // Name kinds use the whole-value flag as exact equality; source kinds use the same flag as
    // whole-word matching.
    if (!info.source)
        return NameMatches(object, params.text, params.wholeValue);
    QString text;
    QString error;
    // The table is passed on so that trigger text can be found by its table; it is empty for
    // objects that are not members.
    if (!m_catalogue.ObjectText(database, info.rowKind, object, table, text, error)) {
        m_sink.ObjectFailed(MissingObjectFormat(info.rowKind).arg(object, error));
        // A missing text counts as no match, after the failure has been reported.
        return false;
    }
    return SourceContains(text, params.text, params.wholeValue);
}

} // namespace tessaly::shell
