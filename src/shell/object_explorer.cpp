#include "shell/object_explorer.h"

#include <QAction>

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/manager_window.h"
#include "shell/kind_icons.h"

namespace tessaly {

QString ExplorerTitle(int kind)
{
    switch (kind) {
    case 3: return QStringLiteral("Server Explorer");
    case 4: return QStringLiteral("Databases Explorer");
    case 5: return QStringLiteral("Database Explorer");
    case 9: return QStringLiteral("Logins Explorer");
    case 18: return QStringLiteral("Users Explorer");
    case 19: return QStringLiteral("User Explorer");
    case 20: return QStringLiteral("Roles Explorer");
    case 21: return QStringLiteral("Role Explorer");
    case 24: return QStringLiteral("Tables Explorer");
    case 25: return QStringLiteral("Table");
    case 26: return QStringLiteral("Views Explorer");
    case 27: return QStringLiteral("View Explorer");
    case 28: return QStringLiteral("Stored Procs Explorer");
    case 29: return QStringLiteral("Stored Procedure Explorer");
    case 32: return QStringLiteral("Rules Explorer");
    case 33: return QStringLiteral("Rule Explorer");
    case 34: return QStringLiteral("Defaults Explorer");
    case 35: return QStringLiteral("Default Explorer");
    case 36: return QStringLiteral("User-Defined Data Types Explorer");
    case 37: return QStringLiteral("User-Defined Data Type Explorer");
    case 38: return QStringLiteral("Job Server Explorer");
    case 44: return QStringLiteral("Server Logs Explorer");
    case 45: return QStringLiteral("Server Log Explorer");
    case 50: return QStringLiteral("Jobs Explorer");
    case 56: return QStringLiteral("Server Roles Explorer");
    case 93: return QStringLiteral("Processes Explorer");
    case 98: return QStringLiteral("Locks Explorer");
    case 101: return QStringLiteral("UDFs Explorer");
    case 102: return QStringLiteral("UDF Expolrer");
    case -11: return QStringLiteral("Management Explorer");
    case -12: return QStringLiteral("Security Explorer");
    default: return QString();
    }
}

TfrmObjectExplorer::TfrmObjectExplorer(TfrmManager* manager, QWidget* hostControl, const QString& title)
    : TStickForm(manager, hostControl)
    , m_manager(manager)
    , m_title(title)
{
    setObjectName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pageControl = new QTabWidget(this);
    layout->addWidget(m_pageControl);
    auto* page = new QWidget(m_pageControl);
    auto* pageLayout = new QVBoxLayout(page);
    m_note = new QLabel(page);
    m_note->setWordWrap(true);
    m_list = new QListWidget(page);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    pageLayout->addWidget(m_note);
    pageLayout->addWidget(m_list, 1);
    m_pageControl->addTab(page, QStringLiteral("Properties"));
    m_cmdMenu = new QMenu(QStringLiteral("Command"), this);
}

QAction* TfrmObjectExplorer::DefaultCommand() const
{
    for (QAction* action : m_cmdMenu->actions())
        if (!action->isSeparator() && action->data().toInt() == DefaultCommandTag)
            return action;
    return nullptr;
}

void TfrmObjectExplorer::SetObject(int kind, const QString& database, const QString& name, const QStringList& children)
{
    m_kind = kind;
    m_database = database;
    m_name = name;
    m_children = children;
    m_hasObject = true;
}

bool TfrmObjectExplorer::CheckObject()
{
    if (m_hasObject)
        return true;
    m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot load object. Object is not found."));
    return false;
}

void TfrmObjectExplorer::LoadProperties()
{
    m_error.Clear();
    m_list->clear();
    const int childKind = m_kind + 1;
    for (const QString& child : std::as_const(m_children))
        new QListWidgetItem(KindIcon(IsObjectFolderKind(m_kind) ? childKind : m_kind), child, m_list);
    m_note->setText(QStringLiteral("<b>%1</b> — %2<br>The full pane for this kind of object comes in a later version.")
                        .arg(m_title.toHtmlEscaped(), m_name.toHtmlEscaped()));
    if (m_manager)
        m_manager->ShowItemCount(ItemCount());
}

bool TfrmObjectExplorer::LoadFirstPage()
{
    m_error.Clear();
    if (m_pageControl->count() == 0 || !CheckObject())
        return false;
    LoadProperties();
    return true;
}

int TfrmObjectExplorer::ItemCount() const
{
    return m_list->count();
}

bool TfrmObjectExplorer::Reload()
{
    m_error.Clear();
    m_list->clear();
    m_pageControl->setCurrentIndex(0);
    const bool ok = CheckObject() ? LoadFirstPage() : false;
    if (m_manager)
        m_manager->MergeCommands();
    return ok;
}

} // namespace tessaly
