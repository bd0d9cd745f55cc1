#pragma once

#include "keywords/keyword_editor.h"

namespace tessaly {

namespace editor {
class SqlEditor;
struct HighlightStyle;
} // namespace editor

// The keyword set's view of the SQL editor control. Keywords added after the set's own (the
// current database's object names, which come after a truncation to the set's Total) go to the
// control's server-object list, which is replaced as a whole.
class SqlEditorKeywords : public KeywordEditor {
public:
    explicit SqlEditorKeywords(editor::SqlEditor& editor) : m_editor(editor) {}

    void BeginKeywordUpdate() override {}
    void EndKeywordUpdate() override;
    void ClearKeywords() override;
    void ClearStartStopKeys() override;
    void AddKeyword(const QString& word, const EditorKeywordStyle& style) override;
    void AddStartStopKey(const QString& start, const QString& stop, bool endsLine,
                         const EditorKeywordStyle& style) override;
    int KeywordCount() const override;
    void TruncateKeywords(int count) override;
    void Rehighlight() override;

    static editor::HighlightStyle ToHighlightStyle(const EditorKeywordStyle& style);

private:
    void FlushServerObjects();

    editor::SqlEditor& m_editor;
    bool m_collectingServerObjects = false;
    QStringList m_serverObjects;
    EditorKeywordStyle m_serverObjectStyle;
};

} // namespace tessaly
