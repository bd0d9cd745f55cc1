#pragma once

#include <vector>
#include <QString>

namespace tessaly {

// Object-kind codes: tree folders (even) and the objects inside them (the next odd number).
namespace ObjectKind {
constexpr int SecurityFolder = -12;
constexpr int ManagementFolder = -11;
constexpr int Trigger = -10;
constexpr int Server = 3;
constexpr int DatabasesFolder = 4;
constexpr int Database = 5;
constexpr int LoginsFolder = 9;
constexpr int UsersFolder = 18;
constexpr int User = 19;
constexpr int RolesFolder = 20;
constexpr int Role = 21;
constexpr int TablesFolder = 24;
constexpr int Table = 25;
constexpr int ViewsFolder = 26;
constexpr int View = 27;
constexpr int StoredProceduresFolder = 28;
constexpr int StoredProcedure = 29;
constexpr int RulesFolder = 32;
constexpr int Rule = 33;
constexpr int DefaultsFolder = 34;
constexpr int Default = 35;
constexpr int UserDefinedDataTypesFolder = 36;
constexpr int UserDefinedDataType = 37;
constexpr int SqlServerAgent = 38;
constexpr int ServerLogsFolder = 44;
constexpr int ServerLog = 45;
constexpr int JobsFolder = 50;
constexpr int ServerRolesFolder = 56;
constexpr int Processes = 93;
constexpr int Locks = 98;
constexpr int UserDefinedFunctionsFolder = 101;
constexpr int UserDefinedFunction = 102;
constexpr int Field = 180;
} // namespace ObjectKind

class TSQLServer;

// What the manager's tree and its commands do with a kind, as bits of ObjectKindInfo::flags.
namespace KindFlag {
constexpr unsigned ServerLevel = 0x01;   // lives outside any database
constexpr unsigned ObjectFolder = 0x02;  // a folder of a database whose children come from the catalogue
constexpr unsigned Relistable = 0x04;    // Refresh lists its children again
constexpr unsigned CanCreate = 0x08;     // the manager's New
constexpr unsigned HasProperties = 0x10; // the manager's Properties
constexpr unsigned CanDelete = 0x20;     // the manager's Delete
constexpr unsigned CanDetach = 0x40;     // the manager's Detach
constexpr unsigned Since2000 = 0x80;     // shown on SQL Server 2000 connections only
} // namespace KindFlag

// A catalogue list operation of the session that fills its name list for one database.
using CatalogueCall = bool (TSQLServer::*)(const QString& database);

// Everything the program knows of one object kind, in one row: adding a kind adds a row here and
// the kind's own classes (its explorer, its dialogs).
struct ObjectKindInfo {
    int kind = 0;
    int image = 1;                                // position in the main image list
    int libraryType = 16384;                      // the management library's object-type code
    const char16_t* name = u"Unknown";            // "Table"
    const char16_t* explorer = u"";               // the explorer's title ("Tables Explorer"); empty: the server's
    const char16_t* folderCaption = u"";          // the caption of an object folder under a database ("Tables")
    unsigned flags = 0;                           // KindFlag bits
    CatalogueCall listCall = nullptr;             // lists an object folder's children
    int createKind = 0;                           // the kind a folder's New creates in an editor
    const char16_t* deleteNoun = u"";             // "table", in the delete question
    const char16_t* inUseText = u"";              // "The table is currently in use."
};

// The row of a kind; a row of defaults (image 1, "Unknown") for kinds the table does not name.
const ObjectKindInfo& ObjectKindInfoOf(int kind);
// Every row, in ascending kind order.
const std::vector<ObjectKindInfo>& ObjectKindTable();
inline bool HasKindFlag(int kind, unsigned flag) { return (ObjectKindInfoOf(kind).flags & flag) != 0; }

// The position in the main image list of the image that shows a kind; 1 for any kind not known.
int ObjectKindImageIndex(int kind);

// The management library's object-type code for a kind and its display name; 16384 and "Unknown"
// for kinds without one.
constexpr int UnknownLibraryType = 16384;
int ObjectKindLibraryType(int kind);
QString ObjectKindName(int kind);

// Translates kind codes for the session, the permissions model and the query data window.
class TSQLServerObjectType {
public:
    TSQLServerObjectType() = default;

    int Kind() const { return m_kind; }
    int LibraryType() const { return m_libraryType; }
    QString Name() const { return m_name; }
    int Version() const { return m_version; }

    void SetKind(int kind);
    // 8 or 16 set the three pairs of result-column type codes; any other version zeroes them.
    void SetVersion(int version);

    // Result-column type codes shown as "(BLOB)", formatted as dates, shown as "(MEMO)".
    int BinaryType1 = 0, BinaryType2 = 0;
    int DateType1 = 0, DateType2 = 0;
    int TextType1 = 0, TextType2 = 0;

    bool IsDateType(int columnType) const;
    bool IsBinaryType(int columnType) const;
    bool IsTextType(int columnType) const;

private:
    int m_kind = 0;
    int m_libraryType = UnknownLibraryType;
    QString m_name;
    int m_version = 0;
};

// The server view of the main window, the manager and the object editors: the image of a kind.
class TSQLServer7View {
public:
    int ImageIndex(int kind) const { return ObjectKindImageIndex(kind); }
};

} // namespace tessaly
