#pragma once

#include "query/sql_server_memo_editor.h"
#include "shell/editor_windows.h"

namespace tessaly {

// The object editor: the text of a view, stored procedure, user-defined function or trigger (or a
// template for a new one), compiled back to the server.
class TfrmEditor : public TfrmSQLServerMemoEditor, public ObjectEditorWindow {
    Q_OBJECT
public:
    TfrmEditor(TTabSheetMDIParent* frame, const TRegisteredConnection& connection, bool connectNow = true);

    int ObjectKind = 0;
    QString ObjectName;
    QString TableName;
    bool Exists = false;
    bool NeedsCompile = false;

    // Kind, tab picture and status icon.
    void SetObject(int kind);
    // Trimmed, without square brackets.
    void SetObjectName(const QString& name);
    bool LoadObject() override;
    void LoadTemplate(const QString& owner);
    // Creates the object (new) or alters it (existing; a leading CREATE becomes ALTER); saves the
    // file too when there is one. False with the reason in Error() (shown).
    bool Compile();

    // --- ObjectEditorWindow ---
    QString EditedServer() const override { return Connection().ServerName(); }
    QString EditedDatabase() const override { return DatabaseName(); }
    QString EditedObjectName() const override { return ObjectName; }
    int EditedObjectKind() const override { return ObjectKind; }
    void PrepareObject(const QString& database, const QString& name, int kind, const QString& table) override;
    void PrepareNewObject(const QString& database, int kind, const QString& owner, const QString& table) override;
    TZanError& EditorError() override { return Error(); }

    // The save question is for text kept in a file; the object's own text is compiled instead.
    bool IsModified() const override;
    QString GetWindowCaption() const override;
    QString GetTabCaption() const override;
    int GetFileImageIndex(const QString& fileName) const override;

    QAction* actCompile = nullptr;

protected:
    QString FileFilter() const override;
    QString DefaultSuffix() const override { return QStringLiteral("sql"); }
    void TextChanged() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_loading = false;
};

class TfrmMain;

// The main window's object editor factory: an editor connected to the connection's server. Without
// a server named (no connection used yet) the editor opens unconnected, for text files, and connects
// when asked to compile. None with the reason in the main window's Error() when the connection fails.
TTabSheetMDIChild* OpenObjectEditorWindow(TfrmMain& main, const TRegisteredConnection& connection);

} // namespace tessaly
