/*
 * Turns the keyword set's editor calls into highlight rules of the SQL editor control. Ordinary
 * keywords go straight to the control. After TruncateKeywords the adapter collects words into a
 * buffer instead, and FlushServerObjects hands that buffer to the control's server-object list in
 * one call, either at EndKeywordUpdate or at Rehighlight. ClearKeywords drops the control's lists
 * and any buffered words alike.
 */
#include "keywords/sql_editor_keywords.h"

#include "foundation/widgets/font_conversion.h"
#include "platform/editor/sql_editor.h"

namespace tessaly {

// Option bits: 1 match case, 2 whole words. Style bits: 1 bold, 2 italic, 4 underline, 8
// strike-out, so a style of 5 gives bold and underline. A background of -1 leaves the style's
// background unset.
editor::HighlightStyle SqlEditorKeywords::ToHighlightStyle(const EditorKeywordStyle& style)
{
    editor::HighlightStyle s;
    s.matchCase = (style.options & 1) != 0;
    s.wholeWords = (style.options & 2) != 0;
    s.bold = (style.style & 1) != 0;
    s.italic = (style.style & 2) != 0;
    s.underline = (style.style & 4) != 0;
    s.strikeOut = (style.style & 8) != 0;
    s.foreground = ToQColor(style.foreground);
    if (style.background != -1)
        s.background = ToQColor(style.background);
    return s;
}

void SqlEditorKeywords::EndKeywordUpdate()
{
    FlushServerObjects();
}

void SqlEditorKeywords::ClearKeywords()
{
    m_editor.Rules().ClearKeywords();
    m_editor.Rules().SetServerObjectNames({}, {});
    m_collectingServerObjects = false;
    m_serverObjects.clear();
}

void SqlEditorKeywords::ClearStartStopKeys()
{
    m_editor.Rules().ClearStartStopKeys();
}

void SqlEditorKeywords::AddKeyword(const QString& word, const EditorKeywordStyle& style)
{
    // The words are buffered, and the style of the last buffered word is the one the whole
    // server-object list gets at the flush.
    if (m_collectingServerObjects) {
        m_serverObjects.append(word);
        m_serverObjectStyle = style;
        return;
    }
    m_editor.Rules().AddKeyword(word, ToHighlightStyle(style));
}

void SqlEditorKeywords::AddStartStopKey(const QString& start, const QString& stop, bool endsLine,
                                        const EditorKeywordStyle& style)
{
    m_editor.Rules().AddStartStopKey(start, stop, endsLine, ToHighlightStyle(style));
}

int SqlEditorKeywords::KeywordCount() const
{
    // Buffered words are counted as well, so a count taken while collecting already includes them.
    return m_editor.Rules().KeywordCount() + m_editor.Rules().ServerObjectCount() + int(m_serverObjects.size());
}

void SqlEditorKeywords::TruncateKeywords(int count)
{
    editor::HighlightRules& rules = m_editor.Rules();
    // The rules are only ever shortened; a count at or above the current one keeps every keyword.
    if (count < rules.KeywordCount())
        rules.TruncateKeywords(count);
    // Whatever follows the set's own keywords is the server-object list, replaced as a whole.
    rules.SetServerObjectNames({}, {});
    m_serverObjects.clear();
    // Every AddKeyword from here on is buffered until the next flush.
    m_collectingServerObjects = true;
}

void SqlEditorKeywords::FlushServerObjects()
{
    // With no pending truncation nothing was buffered, and the control's server-object list stays
    // as it is.
    if (!m_collectingServerObjects)
        return;
    m_editor.Rules().SetServerObjectNames(m_serverObjects, ToHighlightStyle(m_serverObjectStyle));
    m_serverObjects.clear();
    m_collectingServerObjects = false;
}

void SqlEditorKeywords::Rehighlight()
{
    // Flushing first lets the rehighlight see the collected names.
    FlushServerObjects();
    m_editor.Rehighlight();
}

} // namespace tessaly
