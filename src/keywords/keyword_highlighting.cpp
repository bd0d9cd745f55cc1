/*
 * Loads a keyword set into an editor control through the KeywordEditor interface. Apply rebuilds
 * every keyword and start/stop pair between BeginKeywordUpdate and EndKeywordUpdate, then either
 * re-highlights or hands over to HighlightServerObjects. That second call relies on the editor's
 * first Total keywords being the set's own, as Apply adds them in category order.
 */
#include "keywords/keyword_highlighting.h"

#include "keywords/pm_keywords.h"

namespace tessaly {

EditorKeywordStyle KeywordHighlighting::StyleOf(const TKeywordsCategory& category)
{
    const TPMKeywordAttribute& a = category.Attribute();
    // The order follows the fields of EditorKeywordStyle; the background is -1 when the attribute
    // is transparent.
    return {a.Options(), a.Style(), a.ContextNumber(), a.Cursor(), a.EditorBackground(), a.Foreground()};
}

bool KeywordHighlighting::Apply(const TPMKeywords& keywords, KeywordEditor& editor, const QStringList* serverObjects,
                                bool highlightServerObjects, TZanError& error)
{
    error.Clear();
    // Tracks whether EndKeywordUpdate is still owed. It is cleared before the closing call, so a
    // throw from EndKeywordUpdate itself is not followed by a second call.
    bool inUpdate = false;
    try {
        editor.BeginKeywordUpdate();
        inUpdate = true;
        editor.ClearKeywords();
        editor.ClearStartStopKeys();
        for (int i = 0; i < keywords.Count(); ++i) {
            const TKeywordsCategory& category = *keywords.Categories(i);
            const EditorKeywordStyle style = StyleOf(category);
            try {
                // The category's words are still added below, so these named categories can hold
                // ordinary keywords as well as their pairs.
                if (category.Name().compare(QStringLiteral("Comment"), Qt::CaseInsensitive) == 0) {
                    editor.AddStartStopKey(QStringLiteral("--"), QStringLiteral("\n"), true, style);
                    editor.AddStartStopKey(QStringLiteral("/*"), QStringLiteral("*/"), false, style);
                } else if (category.Name().compare(QStringLiteral("String"), Qt::CaseInsensitive) == 0) {
                    editor.AddStartStopKey(QStringLiteral("\""), QStringLiteral("\""), false, style);
                    editor.AddStartStopKey(QStringLiteral("'"), QStringLiteral("'"), false, style);
                }
            } catch (...) {
                error.SetError(ErrorCode::Failure,
                               FormatMessage(QStringLiteral("Cannot set start/stop keys. %s."), {CurrentExceptionMessage()}));
                // This path returns directly, so the outer handler never runs and the update must
                // be closed here.
                editor.EndKeywordUpdate();
                return false;
            }
            for (const QString& word : category.Keywords())
                editor.AddKeyword(word, style);
        }
        inUpdate = false;
        editor.EndKeywordUpdate();
    } catch (...) {
        error.SetError(ErrorCode::Failure,
                       FormatMessage(QStringLiteral("Cannot load memo keywords. %s."), {CurrentExceptionMessage()}));
        if (inUpdate)
            editor.EndKeywordUpdate();
        return false;
    }
    // Only this branch reaches HighlightServerObjects, which re-highlights after adding the names
    // instead of the call below.
    if (serverObjects && highlightServerObjects)
        return HighlightServerObjects(keywords, editor, *serverObjects, highlightServerObjects, error);
    editor.Rehighlight();
    return true;
}

bool KeywordHighlighting::HighlightServerObjects(const TPMKeywords& keywords, KeywordEditor& editor,
                                                 const QStringList& objectNames, bool highlightServerObjects,
                                                 TZanError& error)
{
    error.Clear();
    if (!highlightServerObjects)
        return true;
    const QString format = QStringLiteral("Cannot load server objects keywords. %s.");
    const TKeywordsCategory* category = keywords.FindCategory(QStringLiteral("Server Objects"));
    if (!category) {
        error.SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("Cannot find server objects category.")}));
        return false;
    }
    try {
        // Cutting back to Total drops names added by an earlier call and keeps the set's own
        // keywords, so object names do not pile up from one database to the next.
        editor.TruncateKeywords(keywords.Total());
        const EditorKeywordStyle style = StyleOf(*category);
        for (const QString& name : objectNames)
            editor.AddKeyword(name, style);
        editor.Rehighlight();
    } catch (...) {
        error.SetError(ErrorCode::Failure, FormatMessage(format, {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

} // namespace tessaly
