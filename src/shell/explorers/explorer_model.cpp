/*
 * Keeps an explorer's pages and fills them on demand: Reload empties every page and loads the
 * first, and ActivatePage loads any other page, each through that page's own load function.
 * Derived explorers add pages with the Add…Page methods and override CheckObject to look their
 * object up, often through FindObjectId or LookUpObject, which also set the id that later queries
 * use. Every failure goes into the shared error through Fail or FailWith and comes back as false,
 * so callers read Error() after a false result.
 */
#include "shell/explorers/explorer_model.h"

#include "platform/dmo/dependencies.h"
#include "platform/dmo/dmo_error.h"
#include "platform/dmo/quoting.h"
#include "platform/dmo/sql_server.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"

namespace tessaly {

ExplorerModel::ExplorerModel(QString title)
    : m_title(std::move(title))
{
}

ExplorerModel::~ExplorerModel() = default;

void ExplorerModel::SetObject(const ExplorerNode& node)
{
    // This only marks the node as given; the id goes back to 0 so the next check looks the object
    // up afresh instead of reusing the previous node's id.
    m_node = node;
    m_hasObject = true;
    m_objectId = 0;
}

int ExplorerModel::PageIndex(const QString& caption) const
{
    for (int i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].caption == caption)
            return i;
    return -1;
}

bool ExplorerModel::CheckObject()
{
    // LookUpObject and FindObjectId clear the flag when the server has no such object, so this
    // base check then fails until SetObject runs again.
    if (m_hasObject)
        return true;
    return Fail(QStringLiteral("Cannot load object. Object is not found."));
}

bool ExplorerModel::Reload()
{
    m_error.Clear();
    // Pages left over from the previous object stay empty until they are activated again.
    for (ExplorerPage& page : m_pages) {
        for (ExplorerList& list : page.lists)
            list.Clear();
        page.text.clear();
    }
    m_currentPage = 0;
    m_selectedRow = -1;
    return CheckObject() && LoadFirstPage();
}

bool ExplorerModel::LoadFirstPage()
{
    m_error.Clear();
    if (m_pages.isEmpty() || !CheckObject())
        return false;
    m_currentPage = 0;
    // A page without a load function, such as the permissions page, counts as loaded.
    return !m_pages[0].load || m_pages[0].load();
}

bool ExplorerModel::ActivatePage(int index)
{
    if (index < 0 || index >= m_pages.size())
        return false;
    m_currentPage = index;
    // The first page goes through LoadFirstPage, which runs CheckObject but leaves its lists as
    // they are; other pages are emptied here first.
    if (index == 0)
        return LoadFirstPage();
    m_error.Clear();
    ExplorerPage& page = m_pages[index];
    for (ExplorerList& list : page.lists)
        list.Clear();
    page.text.clear();
    return !page.load || page.load();
}

bool ExplorerModel::BeforeRefresh()
{
    m_error.Clear();
    return true;
}

int ExplorerModel::ItemCount() const
{
    // Pages without lists, such as the script page, give 0.
    if (m_currentPage < 0 || m_currentPage >= m_pages.size() || m_pages[m_currentPage].lists.isEmpty())
        return 0;
    return int(m_pages[m_currentPage].lists.first().Rows().size());
}

ExplorerList& ExplorerModel::AddListPage(const QString& caption, const QList<ExplorerColumn>& columns,
                                         std::function<bool()> load)
{
    ExplorerPage page;
    page.caption = caption;
    page.lists.append(ExplorerList(caption, columns));
    page.load = std::move(load);
    m_pages.append(std::move(page));
    // The reference points into m_pages and may dangle once another page is appended.
    return m_pages.last().lists.last();
}

void ExplorerModel::AddScriptPage(qint64 flags, QString failure)
{
    ExplorerPage page;
    page.caption = QStringLiteral("Script");
    page.kind = PageKind::Script;
    // The index is taken before the append, so it is the new page's own position; the loader
    // captures it together with this, so pages must keep their order once added.
    const int index = int(m_pages.size());
    page.load = [this, index, flags, failure] { return GenerateScript(index, flags, failure); };
    m_pages.append(std::move(page));
}

void ExplorerModel::AddDependenciesPage(QString failure)
{
    ExplorerPage page;
    page.caption = QStringLiteral("Dependencies");
    page.kind = PageKind::Dependencies;
    page.lists.append(ExplorerList(QStringLiteral("lvChildDependencies"),
                                   {{QStringLiteral("Used By"), 200}, {QStringLiteral("Owner"), 100},
                                    {QStringLiteral("Sequence"), 70, SortTag::Integer}}));
    page.lists.append(ExplorerList(QStringLiteral("lvParentsDependencies"),
                                   {{QStringLiteral("Depends On"), 200}, {QStringLiteral("Owner"), 100},
                                    {QStringLiteral("Sequence"), 70, SortTag::Integer}}));
    const int index = int(m_pages.size());
    page.load = [this, index, failure] { return LoadDependencies(index, failure); };
    m_pages.append(std::move(page));
}

void ExplorerModel::AddPermissionsPage()
{
    ExplorerPage page;
    page.caption = QStringLiteral("Permissions");
    page.kind = PageKind::Permissions;
    m_pages.append(std::move(page));
}

bool ExplorerModel::GenerateScript(int page, qint64 flags, const QString& failure)
{
    // The check's own message is nested inside, e.g. "Cannot load the script. Cannot load object.
    // Object is not found."
    if (!CheckObject())
        return Fail(QStringLiteral("Cannot load the script. %1").arg(m_error.Message));
    if (!m_context.scripter)
        return Fail(failure.arg(QStringLiteral("The script engine is not available yet")));
    try {
        const ObjectRef object{m_context.session, m_node.database, m_node.owner, m_node.name, m_node.kind};
        m_pages[page].text = m_context.scripter(object, flags).trimmed();
        return true;
    } catch (...) {
        return FailWith(failure);
    }
}

bool ExplorerModel::LoadDependencies(int page, const QString& failure)
{
    if (!CheckObject())
        return Fail(QStringLiteral("Cannot get object dependencies. %1").arg(m_error.Message));
    try {
        if (!m_context.session || !m_context.session->ServerObject())
            throw dmo::Error(QStringLiteral("Server is not connected"));
        const dmo::DatabaseContext database{m_context.session->ServerObject()->connection(), m_node.database};
        // This relies on m_objectId having been set by the derived CheckObject; children fill list
        // 0 (Used By) and parents fill list 1 (Depends On).
        const QList<dmo::Dependency> usedBy = dmo::EnumDependencies(database, m_objectId, dmo::DependencyDirection::Children);
        const QList<dmo::Dependency> dependsOn = dmo::EnumDependencies(database, m_objectId, dmo::DependencyDirection::Parents);
        const auto fill = [](ExplorerList& list, const QList<dmo::Dependency>& rows) {
            // Each row's library type picks its icon in two steps: type 4 becomes picture 2 and
            // then kind View, while an unknown type becomes picture 0 and kind -1.
            for (const dmo::Dependency& row : rows)
                list.AddRow({row.Name, row.Owner, QString::number(row.Sequence)},
                            KindOfDependencyPicture(DependencyPicture(row.Type)));
        };
        fill(m_pages[page].lists[0], usedBy);
        fill(m_pages[page].lists[1], dependsOn);
        return true;
    } catch (...) {
        return FailWith(failure);
    }
}

bool ExplorerModel::FillList(ExplorerList& list, const QString& failure, const std::function<void(ExplorerList&)>& fill)
{
    try {
        fill(list);
        return true;
    } catch (...) {
        // Rows added before the throw are dropped, so no half-filled list sits beside the error.
        list.Clear();
        return FailWith(failure);
    }
}

bool ExplorerModel::FailWith(const QString& format)
{
    // FailWith is called only inside catch handlers here, and those handlers supply the exception
    // whose message fills %1.
    return Fail(format.arg(CurrentExceptionMessage()));
}

bool ExplorerModel::Fail(const QString& message)
{
    m_error.SetError(ErrorCode::Failure, message);
    return false;
}

dmo::QueryResults ExplorerModel::QueryIn(const QString& database, const QString& sql) const
{
    if (!m_context.session || !m_context.session->ServerObject())
        throw dmo::Error(QStringLiteral("Server is not connected"));
    return dmo::QueryResults(m_context.session->ServerObject()->connection()->runIn(database, sql));
}

QString ExplorerModel::NameLiteral() const
{
    return dmo::QuoteString(m_node.name);
}

bool ExplorerModel::Passes(bool systemObject) const
{
    // Filter 0 passes everything and 1 passes only system objects; any other value, such as 2,
    // passes only non-system ones.
    return m_context.systemFilter == 0 || (m_context.systemFilter == 1) == systemObject;
}

bool ExplorerModel::FindObjectId(const QString& typeCodes)
{
    try {
        // Without an owner the clause is dropped, and TOP 1 takes whichever owner's object the
        // server returns first.
        const dmo::QueryResults found = Query(
            QStringLiteral("SELECT TOP 1 o.id, USER_NAME(o.uid) FROM sysobjects o WHERE o.name = %1 AND o.xtype IN (%2)%3")
                .arg(NameLiteral(), typeCodes,
                     m_node.owner.isEmpty() ? QString()
                                            : QStringLiteral(" AND USER_NAME(o.uid) = ") + dmo::QuoteString(m_node.owner)));
        if (found.Rows() == 0) {
            m_hasObject = false;
            return Fail(QStringLiteral("Cannot load object. Object is not found."));
        }
        // Rows and columns count from 1; the owner found replaces the node's owner, so later
        // queries and scripts use it.
        m_objectId = int(found.GetColumnLong(1, 1));
        m_node.owner = found.GetColumnString(1, 2);
        return true;
    } catch (...) {
        return FailWith(QStringLiteral("Cannot load object. %1"));
    }
}

bool ExplorerModel::LookUpObject(const QString& query, dmo::QueryResults& found)
{
    try {
        found = Query(query);
    } catch (...) {
        return FailWith(QStringLiteral("Cannot load object. %1"));
    }
    // Query failures have already returned above; an empty result clears the object just as
    // FindObjectId does.
    if (found.Rows() > 0)
        return true;
    m_hasObject = false;
    return Fail(QStringLiteral("Cannot load object. Object is not found."));
}

int DependencyPicture(int libraryType)
{
    switch (libraryType) {
    case 1: return 6;
    case 2: case 8: return 1;
    case 4: return 2;
    case 16: return 3;
    case 64: return 5;
    case 128: return 4;
    case 256: return 8;
    case 4096: return 7;
    default: return 0;
    }
}

int KindOfDependencyPicture(int picture)
{
    // The table is indexed by DependencyPicture's result: picture 3 gives StoredProcedure, and
    // picture 0 gives -1 for no kind.
    static const int kinds[] = {-1, ObjectKind::Table, ObjectKind::View, ObjectKind::StoredProcedure, ObjectKind::Rule,
                                ObjectKind::Default, ObjectKind::UserDefinedDataType, ObjectKind::UserDefinedFunction,
                                ObjectKind::Trigger};
    return picture >= 0 && picture < int(std::size(kinds)) ? kinds[picture] : -1;
}

} // namespace tessaly
