#pragma once

#include "foundation/options/memo_options_target.h"

namespace tessaly {

namespace editor {
class SqlEditor;
}

// The editor options applied to the SQL editor control: block indent, gutter, line numbers, the
// background picture (none, the built-in one, or a picture file) and the print options.
class SqlEditorOptionsTarget : public MemoOptionsTarget {
public:
    explicit SqlEditorOptionsTarget(editor::SqlEditor& editor) : m_editor(editor) {}
    void ApplyMemoOptions(const TPlusMemoOptions& options) override;

private:
    editor::SqlEditor& m_editor;
};

} // namespace tessaly
