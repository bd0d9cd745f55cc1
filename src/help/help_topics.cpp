/*
 * Maps a window to a page of the user guide in two steps: a window's class name is looked up in
 * one static table to get a topic, and that topic is looked up in a second table to get a Markdown
 * page. TopicOfWidget walks the Qt meta-object chain from the window's own class up through its
 * base classes, so a subclass without an entry takes its base's topic. Both tables are built once,
 * on first use, and returned by reference. TopicOfWidget and PageOfTopic fall back to the contents
 * topic or the start page rather than returning an empty result.
 */
#include "help/help_topics.h"

#include <QMetaObject>
#include <QWidget>

namespace tessaly::help {

// Class names are compared exactly, with case, after any namespace is stripped. Several windows
// may share one topic. A topic missing from TopicPages would open the start page.
const QList<WindowTopic>& WindowTopics()
{
    static const QList<WindowTopic> topics = {
        {"TfrmMain", ContentsTopic},
        {"TfrmConnections", "Connect"},
        {"TfrmManager", "Manager"},
        {"TfrmObjectExplorer", "Manager"},
        {"TfrmModelExplorer", "Manager"},
        {"TfrmPlaceholderExplorer", "Manager"},
        {"TfrmQuery", "Console"},
        {"TfrmQueryData", "Console"},
        {"TfrmEditor", "Objects_Editor"},
        {"TfrmSQLServerMemoEditor", "Objects_Editor"},
        {"TfrmMemoEditor", "Editor"},
        {"FindReplaceDialog", "Editor"},
        {"TfrmScript", "Script"},
        {"TfrmData", "Edit_Table_Data"},
        {"TfrmFilterClause", "Edit_Table_Data"},
        {"TfrmMemo", "Edit_Table_Data"},
        {"TfrmTable", "Design_Table"},
        {"TfrmIndex", "Manage_Indexes"},
        {"TfrmDatabase", "Create_Db"},
        {"TfrmBackupDb", "Backup_Database"},
        {"TfrmRestoreDb", "Restore_Database"},
        {"TfrmAttachDb", "Attach_Db"},
        {"TfrmShrinkDb", "Shrink_Db"},
        {"TfrmProgress", "Progress"},
        {"TfrmServerProperties", "Server_Properties"},
        {"TfrmLoginDialog", "Create_Login"},
        {"TfrmWinUserGroups", "Create_Login"},
        {"TfrmPermissions", "Permissions"},
        {"TfrmUserDialog", "Users_Roles"},
        {"TfrmRoleDialog", "Users_Roles"},
        {"TfrmAddRoleMembers", "Users_Roles"},
        {"TfrmUsersList", "Users_Roles"},
        {"TfrmJobDialog", "Server_Job"},
        {"TfrmJobStep", "Server_Job"},
        {"TfrmJobSchedule", "Server_Job"},
        {"TfrmJobScheduleDetails", "Server_Job"},
        {"TfrmExportData", "Export_Data"},
        {"TfrmImportData", "Import_Data"},
        {"TfrmObjectSearch", "Object_Search"},
        {"TfrmObjectsBrowser", "Objects_Browser"},
        {"TfrmOptions", "OPTIONS"},
        {"TfrmPmOptions", "OPTIONS"},
        {"TfrmKeyWords", "Keywords"},
        {"TfrmKeywordsParams", "Keywords"},
        {"TfrmHelp", "Help"},
    };
    return topics;
}

// Topics are matched without regard to case, so "OPTIONS" also answers "Options". Two topics may
// open the same page, as backup and restore do. Some topics, such as Getting_Started and
// Command_Line, are named by no window in WindowTopics.
const QList<TopicPage>& TopicPages()
{
    static const QList<TopicPage> pages = {
        {ContentsTopic, "index.md"},
        {"Getting_Started", "getting-started.md"},
        {"Real_Servers", "real-servers.md"},
        {"Help", "help.md"},
        {"Connect", "connections.md"},
        {"Manager", "manager.md"},
        {"Console", "console.md"},
        {"Editor", "editor.md"},
        {"Objects_Editor", "object-editor.md"},
        {"Script", "scripts.md"},
        {"Edit_Table_Data", "table-data.md"},
        {"Design_Table", "table-designer.md"},
        {"Manage_Indexes", "indexes.md"},
        {"Create_Db", "databases.md"},
        {"Backup_Database", "backup-restore.md"},
        {"Restore_Database", "backup-restore.md"},
        {"Attach_Db", "database-files.md"},
        {"Shrink_Db", "database-files.md"},
        {"Progress", "long-tasks.md"},
        {"Server_Properties", "server-properties.md"},
        {"Create_Login", "logins.md"},
        {"Permissions", "permissions.md"},
        {"Command_Line", "command-line.md"},
        {"Users_Roles", "users-roles.md"},
        {"Server_Job", "jobs.md"},
        {"Export_Data", "export.md"},
        {"Import_Data", "import.md"},
        {"Object_Search", "object-search.md"},
        {"Objects_Browser", "objects-browser.md"},
        {"OPTIONS", "options.md"},
        {"Keywords", "keywords.md"},
    };
    return pages;
}

QString TopicOfClass(const QString& windowClass)
{
    // Keeps only what follows the last "::", so "tessaly::help::TfrmHelp" becomes "TfrmHelp". A
    // name without "::" stays whole.
    const QString bare = windowClass.section(QStringLiteral("::"), -1);
    for (const WindowTopic& entry : WindowTopics())
        if (bare == QLatin1String(entry.windowClass))
            return QString::fromLatin1(entry.topic);
    return {};
}

QString TopicOfWidget(const QWidget* window)
{
    // A null window starts with no meta-object, so the loop is skipped and the contents topic
    // results. Otherwise the first class up the chain with a table entry wins; for example, a
    // subclass of TfrmJobStep gets "Server_Job". Qt's own base classes match nothing and are
    // passed over.
    for (const QMetaObject* meta = window ? window->metaObject() : nullptr; meta; meta = meta->superClass()) {
        const QString topic = TopicOfClass(QString::fromLatin1(meta->className()));
        if (!topic.isEmpty())
            return topic;
    }
    return QString::fromLatin1(ContentsTopic);
}

QString PageOfTopic(const QString& topic)
{
    for (const TopicPage& entry : TopicPages())
        if (topic.compare(QLatin1String(entry.topic), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.page);
    // An unknown or empty topic opens the start page.
    return QStringLiteral("index.md");
}

} // namespace tessaly::help
