/*
 * Keeps the script window's state without its widgets: two object lists, the checked "All" kinds
 * and the database box. LoadAvailableObjects fills the available list from one catalogue read.
 * Add, Remove and SetAllChecked move items between the lists and re-sort both. Generate reads the
 * catalogue again and scripts the database flag and the selected items. Failures are recorded with
 * SetError instead of being thrown.
 */
#include "scripting/script_generation.h"

#include <algorithm>

#include "platform/dmo/script_generator.h"
#include "server/sql_server_error.h"

namespace tessaly {

namespace {

// Orders by name, then by owner, both case-insensitive, then by kind code, so two objects of
// different kinds with the same name and owner keep a fixed order.
bool byNameThenOwner(const ScriptListItem& a, const ScriptListItem& b)
{
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0;
    const int byOwner = a.owner.compare(b.owner, Qt::CaseInsensitive);
    return byOwner != 0 ? byOwner < 0 : a.kind < b.kind;
}

} // namespace

bool TScriptGeneration::LoadAvailableObjects()
{
    Clear();
    m_available.clear();
    m_selected.clear();
    m_allChecked.clear();
    m_database = false;
    // The first kind's failure text is taken before the read, so any failure is reported with
    // "Cannot load available tables: %s", whichever kind failed.
    const QString firstFailure = ScriptWindowKinds().first().loadFailure;
    try {
        dmo::Scripter scripter(m_context);
        scripter.LoadObjects();
        for (const ScriptObjectKind& kind : ScriptWindowKinds()) {
            if (kind.type == dmo::ScriptObjectType::UserDefinedFunction && !OffersFunctions())
                continue;
            for (const dmo::ScriptTarget& target : scripter.Objects(kind.type))
                m_available.append({kind.kind, kind.picture, target.name, target.owner});
        }
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(firstFailure, {TSQLServerError::Clean(CurrentExceptionMessage())}));
        return false;
    }
    sortLists();
    return true;
}

bool TScriptGeneration::Add(int availableIndex)
{
    if (availableIndex < 0 || availableIndex >= m_available.size())
        return false;
    // takeAt removes the item from the source list, so an item is never in both lists.
    m_selected.append(m_available.takeAt(availableIndex));
    sortLists();
    return true;
}

bool TScriptGeneration::Remove(int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= m_selected.size())
        return false;
    m_available.append(m_selected.takeAt(selectedIndex));
    sortLists();
    return true;
}

void TScriptGeneration::SetAllChecked(int kind, bool checked)
{
    QList<ScriptListItem>& from = checked ? m_available : m_selected;
    QList<ScriptListItem>& to = checked ? m_selected : m_available;
    // Walking backwards keeps the indices still to be visited valid while takeAt removes items.
    for (qsizetype i = from.size() - 1; i >= 0; --i)
        if (from[i].kind == kind)
            to.append(from.takeAt(i));
    // removeAll before append keeps each kind in m_allChecked at most once, however often its box
    // is toggled.
    m_allChecked.removeAll(kind);
    if (checked)
        m_allChecked.append(kind);
    sortLists();
}

bool TScriptGeneration::Generate(QString& script, const std::function<void(int done)>& progress)
{
    Clear();
    script.clear();
    if (!CanGenerate())
        return true;
    try {
        dmo::Scripter scripter(m_context);
        scripter.LoadAll();
        dmo::ScriptRequest request;
        request.database = m_database;
        for (const ScriptListItem& item : std::as_const(m_selected))
            if (const ScriptObjectKind* kind = ScriptWindowKind(item.kind))
                request.objects.append({kind->type, item.owner, item.name});
        script = dmo::GenerateScript(scripter, request, progress);
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot generate SQL script. %s"), {TSQLServerError::Clean(CurrentExceptionMessage())}));
        return false;
    }
    return true;
}

void TScriptGeneration::sortLists()
{
    std::sort(m_available.begin(), m_available.end(), byNameThenOwner);
    std::sort(m_selected.begin(), m_selected.end(), byNameThenOwner);
}

} // namespace tessaly
