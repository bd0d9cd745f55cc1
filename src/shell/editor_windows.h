#pragma once

#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {

namespace editor {
class SqlEditor;
}

// What the main window asks of a memo editor window (the text editors and everything built on
// them): its editor control and the file it holds.
class MemoEditorWindow {
public:
    virtual ~MemoEditorWindow() = default;
    virtual editor::SqlEditor* EditorControl() const = 0;
    virtual QString EditorFileName() const = 0;
    // Loads a text file into the editor; false with the reason in the window's Error().
    virtual bool LoadEditorFile(const QString& fileName) = 0;
};

// What the main window asks of an object editor: which object it holds, and to load one.
class ObjectEditorWindow {
public:
    virtual ~ObjectEditorWindow() = default;
    virtual QString EditedServer() const = 0;
    virtual QString EditedDatabase() const = 0;
    virtual QString EditedObjectName() const = 0;
    virtual int EditedObjectKind() const = 0;
    // Database, object name and kind, and the owning table of a trigger.
    virtual void PrepareObject(const QString& database, const QString& name, int kind, const QString& table) = 0;
    // A new object of a kind in a database: its template text ("OWNER" for an empty owner; a
    // trigger's on `table`) under the name "New View", "New Stored Procedure", ….
    virtual void PrepareNewObject(const QString& database, int kind, const QString& owner, const QString& table) = 0;
    // Loads the object's text; false with the reason in EditorError().
    virtual bool LoadObject() = 0;
    virtual TZanError& EditorError() = 0;
};

// What the main window asks of a table data window: which object it shows.
class DataWindow {
public:
    virtual ~DataWindow() = default;
    virtual QString DataServer() const = 0;
    virtual QString DataDatabase() const = 0;
    virtual QString DataObjectName() const = 0;
};

// What the main window asks of a table designer: which table it designs (empty for a new one).
class TableWindow {
public:
    virtual ~TableWindow() = default;
    virtual QString DesignedServer() const = 0;
    virtual QString DesignedDatabase() const = 0;
    virtual QString DesignedTable() const = 0;
};

} // namespace tessaly
