#pragma once

#include <functional>
#include <QList>
#include <QString>

#include "foundation/zan_object.h"
#include "platform/dmo/schema_objects.h"
#include "scripting/script_object_kinds.h"

namespace tessaly {

// An object of the script window's lists: its kind, picture, name and owner.
struct ScriptListItem {
    int kind = 0;
    int picture = 0;
    QString name;
    QString owner;

    bool operator==(const ScriptListItem& other) const = default;
};

// What the script window does without its controls: the available and selected lists, the "All"
// and "Database" boxes, and the script of the choice. Both lists stay sorted by name, then owner.
class TScriptGeneration : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TScriptGeneration"); }

    // "All Functions" is offered on SQL Server 2000 (version code 16) only.
    void SetVersionCode(int code) { m_versionCode = code; }
    bool OffersFunctions() const { return m_versionCode == 16; }
    void SetDatabase(dmo::DatabaseContext context) { m_context = std::move(context); }
    const QString& DatabaseName() const { return m_context.database; }

    // Empties both lists, unchecks every box, and lists the database's objects of the window's kinds
    // with their owners (one catalogue read). False with "Cannot load available tables: %s" etc.
    bool LoadAvailableObjects();

    const QList<ScriptListItem>& Available() const { return m_available; }
    const QList<ScriptListItem>& Selected() const { return m_selected; }
    // Moves one item (by position) to the other list; false when the position is not in the list.
    bool Add(int availableIndex);
    bool Remove(int selectedIndex);
    // Checking an "All" box moves every item of its kind to the selected list; unchecking moves them back.
    void SetAllChecked(int kind, bool checked);
    bool AllChecked(int kind) const { return m_allChecked.contains(kind); }
    void SetDatabaseChecked(bool checked) { m_database = checked; }
    bool DatabaseChecked() const { return m_database; }
    // OK is enabled when the database is checked or something is selected.
    bool CanGenerate() const { return m_database || !m_selected.isEmpty(); }

    // The script of the choice, read afresh from the server: the database's creation text when it is
    // checked, then the selected objects; objects dropped since the lists were loaded give nothing.
    // `progress` gets the number of objects done after each. Empty and true when nothing is chosen.
    // False with "Cannot generate SQL script. %s" on failure.
    bool Generate(QString& script, const std::function<void(int done)>& progress = {});

private:
    void sortLists();

    int m_versionCode = 16;
    dmo::DatabaseContext m_context;
    QList<ScriptListItem> m_available;
    QList<ScriptListItem> m_selected;
    QList<int> m_allChecked;
    bool m_database = false;
};

} // namespace tessaly
