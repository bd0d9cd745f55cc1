/*
 * Builds the program's default T-SQL highlighting set and writes it to a keywords file when none
 * exists yet. Four word lists become categories through addCategory, each with its own style and
 * colour. Three more categories get no words; the highlighting code recognises them by name. The
 * total is counted once at the end because the words are appended straight into each list.
 */
#include "keywords/default_keywords.h"

#include <QFileInfo>

#include "keywords/pm_keywords.h"

namespace tessaly {

namespace {

// Words of the "Reserved Words" category, shown bold in blue.
const char* const kReservedWords[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN",
    "BREAK", "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED",
    "COALESCE", "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE",
    "CONTINUE", "CONVERT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DBCC", "DEALLOCATE", "DECLARE",
    "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT", "DISTRIBUTED", "DOUBLE", "DROP", "DUMMY",
    "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT", "FETCH",
    "FILE", "FILLFACTOR", "FOR", "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION",
    "GOTO", "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF",
    "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE",
    "LINENO", "LOAD", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF",
    "OFFSETS", "ON", "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR",
    "ORDER", "OUTER", "OVER", "PERCENT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE",
    "PUBLIC", "RAISERROR", "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE",
    "RESTRICT", "RETURN", "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE",
    "SCHEMA", "SELECT", "SESSION_USER", "SET", "SETUSER", "SHUTDOWN", "SOME", "STATISTICS",
    "SYSTEM_USER", "TABLE", "TEXTSIZE", "THEN", "TO", "TOP", "TRAN", "TRANSACTION", "TRIGGER",
    "TRUNCATE", "TSEQUAL", "UNION", "UNIQUE", "UPDATE", "UPDATETEXT", "USE", "USER", "VALUES",
    "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WRITETEXT", "GO", "NOCOUNT",
    "OUTPUT", "READONLY", "RETURNS", "ENCRYPTION", "RECOMPILE", "NOLOCK", "ISOLATION", "LEVEL",
    "COMMITTED", "UNCOMMITTED", "REPEATABLE", "SERIALIZABLE", "XACT_ABORT", "ANSI_NULLS",
    "QUOTED_IDENTIFIER", "LOCAL", "GLOBAL", "FORWARD_ONLY", "SCROLL", "STATIC", "DYNAMIC",
    "FAST_FORWARD", "NEXT", "PRIOR", "FIRST", "LAST", "ABSOLUTE", "RELATIVE",
};

// Built-in functions and the "@@" global variables, together in the "Functions" category in
// magenta.
const char* const kFunctions[] = {
    "ABS", "ACOS", "APP_NAME", "ASCII", "ASIN", "ATAN", "ATN2", "AVG", "BINARY_CHECKSUM", "CAST",
    "CEILING", "CHAR", "CHARINDEX", "CHECKSUM", "CHECKSUM_AGG", "COL_LENGTH", "COL_NAME",
    "COLUMNPROPERTY", "COS", "COT", "COUNT", "COUNT_BIG", "DATABASEPROPERTY", "DATABASEPROPERTYEX",
    "DATALENGTH", "DATEADD", "DATEDIFF", "DATENAME", "DATEPART", "DAY", "DB_ID", "DB_NAME", "DEGREES",
    "DIFFERENCE", "EXP", "FILE_ID", "FILE_NAME", "FILEGROUP_ID", "FILEGROUP_NAME", "FLOOR",
    "FORMATMESSAGE", "FULLTEXTCATALOGPROPERTY", "GETANSINULL", "GETDATE", "GETUTCDATE", "GROUPING",
    "HOST_ID", "HOST_NAME", "IDENT_CURRENT", "IDENT_INCR", "IDENT_SEED", "INDEX_COL", "INDEXPROPERTY",
    "ISDATE", "ISNULL", "ISNUMERIC", "LEN", "LOG", "LOG10", "LOWER", "LTRIM", "MAX", "MIN", "MONTH",
    "NCHAR", "NEWID", "OBJECT_ID", "OBJECT_NAME", "OBJECTPROPERTY", "PARSENAME", "PATINDEX",
    "PERMISSIONS", "PI", "POWER", "QUOTENAME", "RADIANS", "RAND", "REPLACE", "REPLICATE", "REVERSE",
    "ROUND", "RTRIM", "SCOPE_IDENTITY", "SERVERPROPERTY", "SESSIONPROPERTY", "SIGN", "SIN", "SOUNDEX",
    "SPACE", "SQRT", "SQUARE", "STATS_DATE", "STDEV", "STDEVP", "STR", "STUFF", "SUBSTRING", "SUM",
    "SUSER_SID", "SUSER_SNAME", "TAN", "TEXTPTR", "TEXTVALID", "TYPEPROPERTY", "UNICODE", "UPPER",
    "USER_ID", "USER_NAME", "VAR", "VARP", "YEAR", "@@CONNECTIONS", "@@CPU_BUSY", "@@CURSOR_ROWS",
    "@@DATEFIRST", "@@DBTS", "@@ERROR", "@@FETCH_STATUS", "@@IDENTITY", "@@IDLE", "@@IO_BUSY",
    "@@LANGID", "@@LANGUAGE", "@@LOCK_TIMEOUT", "@@MAX_CONNECTIONS", "@@MAX_PRECISION",
    "@@NESTLEVEL", "@@OPTIONS", "@@PACK_RECEIVED", "@@PACK_SENT", "@@PACKET_ERRORS", "@@PROCID",
    "@@REMSERVER", "@@ROWCOUNT", "@@SERVERNAME", "@@SERVICENAME", "@@SPID", "@@TEXTSIZE",
    "@@TIMETICKS", "@@TOTAL_ERRORS", "@@TOTAL_READ", "@@TOTAL_WRITE", "@@TRANCOUNT", "@@VERSION",
};

// Stored and extended procedures for the maroon "System Procedures" category; unlike the other
// lists these are lower case.
const char* const kSystemProcedures[] = {
    "sp_addlogin", "sp_addrole", "sp_addrolemember", "sp_addsrvrolemember", "sp_addtype",
    "sp_adduser", "sp_attach_db", "sp_bindefault", "sp_bindrule", "sp_changedbowner",
    "sp_changeobjectowner", "sp_columns", "sp_configure", "sp_databases", "sp_dboption",
    "sp_defaultdb", "sp_defaultlanguage", "sp_depends", "sp_detach_db", "sp_droplogin", "sp_droprole",
    "sp_droprolemember", "sp_dropsrvrolemember", "sp_droptype", "sp_dropuser", "sp_executesql",
    "sp_fkeys", "sp_grantdbaccess", "sp_grantlogin", "sp_help", "sp_helpconstraint", "sp_helpdb",
    "sp_helpfile", "sp_helpgroup", "sp_helpindex", "sp_helplogins", "sp_helprole",
    "sp_helprolemember", "sp_helprotect", "sp_helpsrvrole", "sp_helpsrvrolemember", "sp_helptext",
    "sp_helptrigger", "sp_helpuser", "sp_lock", "sp_monitor", "sp_password", "sp_pkeys",
    "sp_recompile", "sp_rename", "sp_renamedb", "sp_revokedbaccess", "sp_revokelogin",
    "sp_server_info", "sp_spaceused", "sp_statistics", "sp_stored_procedures", "sp_tables",
    "sp_unbindefault", "sp_unbindrule", "sp_who", "sp_who2", "sp_add_job", "sp_add_jobstep",
    "sp_add_jobschedule", "sp_add_jobserver", "sp_delete_job", "sp_help_job", "sp_start_job",
    "sp_stop_job", "sp_update_job", "sp_readerrorlog", "sp_enumerrorlogs", "xp_cmdshell",
    "xp_logininfo", "xp_msver", "xp_readerrorlog", "xp_sqlagent_enum_jobs",
};

// Type names for the "Data Types" category, in navy.
const char* const kDataTypes[] = {
    "bigint", "binary", "bit", "char", "cursor", "datetime", "decimal", "float", "image", "int",
    "money", "nchar", "ntext", "numeric", "nvarchar", "real", "smalldatetime", "smallint",
    "smallmoney", "sql_variant", "sysname", "table", "text", "timestamp", "tinyint",
    "uniqueidentifier", "varbinary", "varchar",
};

// N is deduced from the array, so no count is passed. The default options of 2 mean whole words
// only, without matching case (bit 1 set, bit 0 clear).
template <std::size_t N>
void addCategory(TPMKeywords& set, const char* name, const char* const (&words)[N], std::uint8_t style,
                 std::int32_t foreground, std::uint8_t options = 2)
{
    // AddCategory renames a category whose name is in use, so a second "Functions" would become
    // "Functions1"; BuildDefaultKeywords clears the set first, so each name here is new.
    TKeywordsCategory* category = set.AddCategory(QString::fromLatin1(name));
    for (const char* word : words)
        category->KeywordList().append(QString::fromLatin1(word));
    // The setters mask their input, style to four bits and options to two, so style 1 means bold
    // only.
    category->Attribute().SetStyle(style);
    category->Attribute().SetForeground(foreground);
    category->Attribute().SetOptions(options);
}

} // namespace

void BuildDefaultKeywords(TPMKeywords& keywords)
{
    // Clearing empties the categories and the version record, so a rebuild replaces the set
    // instead of adding renamed copies beside it.
    keywords.Clear();
    // The version record is saved with the file.
    keywords.VersionInfo().Assign(TSSVersionInfo::Program());
    // FromRgb packs as 0x00BBGGRR, so (0, 0, 255) gives 0x00FF0000, blue.
    addCategory(keywords, "Reserved Words", kReservedWords, 1, KeywordColor::FromRgb(0, 0, 255));
    addCategory(keywords, "Functions", kFunctions, 0, KeywordColor::FromRgb(255, 0, 255));
    addCategory(keywords, "System Procedures", kSystemProcedures, 0, KeywordColor::FromRgb(128, 0, 0));
    addCategory(keywords, "Data Types", kDataTypes, 0, KeywordColor::FromRgb(0, 0, 128));

    // "Comment" and "String" carry no words; the highlighting code matches these names
    // case-insensitively and turns them into start/stop pairs in their style.
    TKeywordsCategory* comment = keywords.AddCategory(QStringLiteral("Comment"));
    comment->Attribute().SetStyle(2); // italic
    comment->Attribute().SetForeground(KeywordColor::FromRgb(0, 128, 0));
    TKeywordsCategory* string = keywords.AddCategory(QStringLiteral("String"));
    // Style 0 is set explicitly because a new attribute starts bold (style 1).
    string->Attribute().SetStyle(0);
    string->Attribute().SetForeground(KeywordColor::FromRgb(255, 0, 0));
    // Left empty; the server-object highlighting finds this category by name and uses only its
    // style for the database's object names.
    TKeywordsCategory* objects = keywords.AddCategory(QStringLiteral("Server Objects"));
    objects->Attribute().SetStyle(0);
    objects->Attribute().SetForeground(KeywordColor::FromRgb(0, 128, 128));

    // Brings the set's total up to date after the direct appends; the server-object highlighting
    // truncates the editor's keywords to this total.
    keywords.CountKeywords();
}

// An existing file is accepted without reading it. On a save failure the set's message is copied
// into `error` when it is not null.
bool EnsureDefaultKeywordsFile(const QString& fileName, QString* error)
{
    if (QFileInfo::exists(fileName))
        return true;
    TPMKeywords keywords;
    BuildDefaultKeywords(keywords);
    if (!keywords.SaveToFile(fileName)) {
        if (error)
            *error = keywords.ErrorMessage();
        return false;
    }
    return true;
}

} // namespace tessaly
