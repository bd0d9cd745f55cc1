#pragma once

#include <array>
#include <atomic>
#include <QString>
#include <QStringList>

namespace tessaly::shell {

// The twelve things an object search looks at, in the order they run for one database: eight
// kinds of names, then four kinds of source text.
enum class SearchKind {
    Columns,
    Indexes,
    StoredProcedures,
    SystemTables,
    Triggers,
    Views,
    UserTables,
    UserDefinedFunctions,
    StoredProcedureSource,
    ViewSource,
    TriggerSource,
    UserDefinedFunctionSource,
};
constexpr int SearchKindCount = 12;

// How one search kind lists and compares: the objects it lists (a kind code and the system-object
// filter), the members of each table it compares (columns -13, indexes -14, triggers -10, or none),
// whether it reads source text, and how its rows look.
struct SearchKindInfo {
    QString actionText;
    int listKind = 0;
    int filter = 0;
    int memberKind = 0;
    bool source = false;
    QString typeText;
    int picture = 0;
    int rowKind = 0;
};
const SearchKindInfo& SearchKindOf(SearchKind kind);
bool IsSourceKind(SearchKind kind);

// One result row.
struct SearchHit {
    QString name;
    QString typeText;
    QString database;
    QString table;
    int picture = 0;
    int rowKind = 0;
    bool operator==(const SearchHit&) const = default;
};

// What a search reads from a server. Each call answers for one database; false with the reason.
class SearchCatalogue {
public:
    virtual ~SearchCatalogue() = default;
    // Called before the first question about a database.
    virtual void BeginDatabase(const QString& database) { (void)database; }
    // Tables 25, views 27, stored procedures 29 or user-defined functions 102 passing the
    // system-object filter (0 every object, 1 system only, 2 user only).
    virtual bool ListObjects(const QString& database, int kind, int filter, QStringList& names, QString& error) = 0;
    // The columns (-13), indexes (-14) or triggers (-10) of a table.
    virtual bool ListMembers(const QString& database, const QString& table, int memberKind, QStringList& names,
                             QString& error) = 0;
    // The source of a view, procedure, function or (with its table) trigger.
    virtual bool ObjectText(const QString& database, int kind, const QString& name, const QString& table,
                            QString& text, QString& error) = 0;
};

// Where a running search reports; called on the thread that runs the search.
class SearchSink {
public:
    virtual ~SearchSink() = default;
    virtual void DatabaseStarted(const QString& database, int number, int count) = 0;
    virtual void KindStarted(const QString& actionText) = 0;
    virtual void ObjectsListed(int count) = 0;
    virtual void Advanced() = 0;
    virtual void Found(const SearchHit& hit) = 0;
    // A whole kind failed (its list could not be read): the next kind runs.
    virtual void KindFailed(const QString& message) = 0;
    // One object could not be searched: it is skipped.
    virtual void ObjectFailed(const QString& message) = 0;
};

struct SearchParams {
    QString text;
    QStringList databases;
    bool wholeValue = false;
    std::array<bool, SearchKindCount> kinds{};
};

// The object search as logic: walks databases and kinds, compares names and sources and reports
// through the sink. A raised stop flag ends it after the current object.
class SearchEngine {
public:
    SearchEngine(SearchCatalogue& catalogue, SearchSink& sink) : m_catalogue(catalogue), m_sink(sink) {}

    void Run(const SearchParams& params, const std::atomic<bool>& stop);

    // Trimmed and compared without regard to case: equal with `wholeValue`, else contained.
    static bool NameMatches(const QString& candidate, const QString& text, bool wholeValue);
    // Whether the trimmed text occurs in the source without regard to case; with `wholeWord` only
    // where neither neighbour is a word character (letters, digits, '_', '@', '#', '$').
    static bool SourceContains(const QString& source, const QString& text, bool wholeWord);
    static bool IsWordChar(QChar c);

private:
    void RunKind(SearchKind kind, const QString& database, const SearchParams& params, bool singleDatabase,
                 const std::atomic<bool>& stop);
    bool Compare(SearchKind kind, const QString& database, const QString& object, const QString& table,
                 const SearchParams& params);

    SearchCatalogue& m_catalogue;
    SearchSink& m_sink;
};

} // namespace tessaly::shell
