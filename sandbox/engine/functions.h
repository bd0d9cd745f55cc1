// The built-in T-SQL functions registered on each connection, and the conversions of values between types and texts.
#pragma once

#include <string_view>

#include <QDateTime>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_context;

namespace tessaly::sandbox {

struct SqlError;
struct TypeSpec;

// What the T-SQL functions registered on a session's connection need to know of the session.
class FunctionHost {
public:
    virtual ~FunctionHost() = default;
    virtual QString currentDatabase() const = 0;
    // The SQLite schema a database is attached as, or empty when it is not attached.
    virtual QString attachedSchema(const QString& database) const = 0;
    virtual int spid() const = 0;
    virtual QString login() const = 0;
    virtual bool isSysadmin() const = 0;
    virtual QString serverName() const = 0;
    virtual QString dateFormat() const = 0; // "mdy", "dmy", "ymd" …
    virtual sqlite3* connection() const = 0;
    // Next identity value for a table during an INSERT (the engine reserves them).
    virtual QVariant nextIdentity(const QString& schema, qint64 objectId) = 0;
};

// Registers the T-SQL functions and the case-insensitive collation on `db`.
void registerFunctions(sqlite3* db, FunctionHost* host);

// The collation used for every character column: case-insensitive beyond ASCII, accent-sensitive.
inline constexpr const char* CollationName = "TSQL_CI";
// Orders exact numbers kept as decimal text ("-12.3400") by value.
inline constexpr const char* DecimalCollationName = "TSQL_DECIMAL";
int compareCaseInsensitive(const QString& a, const QString& b);

// Reports an engine error from inside a SQLite function; the executor decodes it from the message.
void resultError(sqlite3_context* context, const SqlError& error);
// Decodes an error raised by resultError(); false for an ordinary SQLite message.
bool decodeError(const QString& sqliteMessage, SqlError* out);

// Date-times are stored as "yyyy-MM-dd HH:mm:ss.zzz": fixed width, so SQLite's text comparison
// keeps their order, and read back by position without parsing.
QString formatStoredDateTime(const QDateTime& value);
// The stored form read back; false for any other text.
bool readStoredDateTime(QStringView text, QDateTime* out);
bool readStoredDateTime(std::string_view text, QDateTime* out); // ASCII, straight from the store
// Whether text has the stored form's shape (digits and separators), valid date or not.
bool hasStoredDateTimeShape(QStringView text);
bool parseDateTime(const QString& text, const QString& dateFormat, QDateTime* out);
QString formatDateTime(const QDateTime& value, int style);

// Converts a value (SQLite storage form in a QVariant) to `type`; `forStorage` makes truncation of
// strings an error (8152) rather than silent. Throws SqlError.
QVariant coerceValue(const QVariant& value, const TypeSpec& type, bool forStorage, const QString& dateFormat,
                     int style = -1);

// The text the server uses for a value converted to a character type.
QString valueToText(const QVariant& value);

} // namespace tessaly::sandbox
