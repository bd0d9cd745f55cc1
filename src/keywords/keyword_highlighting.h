#pragma once

#include <QStringList>

#include "foundation/zan_object.h"
#include "keywords/keyword_editor.h"

namespace tessaly {

class TPMKeywords;
class TKeywordsCategory;

// Hands a keyword set to an editor control; failures are left in `error`.
class KeywordHighlighting {
public:
    // The set's categories become the editor's keywords; "Comment" adds "--" to the end of the line
    // and "/*" "*/", "String" the double-quote and apostrophe pairs. With `serverObjects` and
    // `highlightServerObjects`, the object names are highlighted too; otherwise the editor
    // re-highlights its text.
    static bool Apply(const TPMKeywords& keywords, KeywordEditor& editor, const QStringList* serverObjects,
                      bool highlightServerObjects, TZanError& error);

    // Replaces the names of the previous database's objects (every keyword after the set's own
    // Total) with `objectNames`, in the style of the "Server Objects" category.
    static bool HighlightServerObjects(const TPMKeywords& keywords, KeywordEditor& editor,
                                       const QStringList& objectNames, bool highlightServerObjects,
                                       TZanError& error);

    static EditorKeywordStyle StyleOf(const TKeywordsCategory& category);
};

} // namespace tessaly
