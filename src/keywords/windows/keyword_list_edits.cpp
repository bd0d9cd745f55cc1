/*
 * Checks a finished caption edit against the keyword set and applies it. On refusal it fills in
 * the message and leaves the set as it was.
 */
#include "keywords/windows/keyword_list_edits.h"

#include "keywords/pm_keywords.h"

namespace tessaly::KeywordListEdits {

bool RenameCategory(TPMKeywords& keywords, TKeywordsCategory& category, const QString& newName, QString& message)
{
    message.clear();
    const QString name = newName.trimmed();
    // Finding the category itself is no conflict, so a change that differs only in case passes on
    // to SetName.
    TKeywordsCategory* other = keywords.FindCategory(name);
    if (other && other != &category) {
        message = QStringLiteral("Cannot rename category.\r\nCategory \"") + name + QStringLiteral("\" already exists.");
        return false;
    }
    if (!category.SetName(name)) {
        message = category.ErrorMessage();
        return false;
    }
    return true;
}

bool FinishKeywordEdit(TPMKeywords& keywords, TKeywordsCategory& category, const QString& oldCaption,
                       const QString& newText, QString& message)
{
    message.clear();
    const QString word = newText.trimmed();
    if (word.isEmpty()) {
        message = QStringLiteral("Cannot add blank value");
        return false;
    }
    // A word held by any category refuses the edit, this category included. Saving a word under
    // its own text again would therefore be refused, which is why the form skips unchanged
    // captions before calling this.
    const QString holder = keywords.CategoryOfKeyword(word);
    if (!holder.isEmpty()) {
        message = QStringLiteral("Cannot rename keyword.\r\nKeyword: \"") + word
                  + QStringLiteral("\"exists in the category : ") + holder;
        return false;
    }
    // No match (-1) means a new item, so the word is appended; otherwise it replaces the word in
    // the category's own order.
    const int index = int(category.Keywords().indexOf(oldCaption));
    if (index < 0)
        category.AddKeyword(word);
    else
        category.RenameKeyword(index, word);
    return true;
}

} // namespace tessaly::KeywordListEdits
