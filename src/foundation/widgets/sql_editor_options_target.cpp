/*
 * Copies the stored editor options onto one SQL editor control: indent, gutter, line numbers,
 * background picture and print settings.
 */
#include "foundation/widgets/sql_editor_options_target.h"

#include "foundation/options/plus_memo_options.h"
#include "platform/editor/sql_editor.h"

namespace tessaly {

void SqlEditorOptionsTarget::ApplyMemoOptions(const TPlusMemoOptions& options)
{
    m_editor.Indenter().SetIndentCount(options.BlockIndent());
    m_editor.SetGutterVisible(options.ShowGutter());
    m_editor.SetLineNumbersVisible(options.LineNumbers());
    // Index 1 is the editor's built-in picture and index 2 loads BackImageFile. Any other index
    // sets an empty pixmap, which clears the background.
    switch (options.BackImageIndex()) {
    case 1:
        m_editor.SetBackgroundPicture(editor::SqlEditor::BuiltInPicture());
        break;
    case 2:
        m_editor.SetBackgroundPicture(QPixmap(options.BackImageFile()));
        break;
    default:
        m_editor.SetBackgroundPicture(QPixmap());
        break;
    }
    // PrintSettings() is written through directly, so these values take effect on the editor's
    // next print.
    m_editor.PrintSettings().lineNumbers = options.PrintLineNumbers();
    m_editor.PrintSettings().plainText = options.PrintPlainText();
}

} // namespace tessaly
