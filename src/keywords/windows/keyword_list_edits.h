#pragma once

#include <QString>

namespace tessaly {

class TPMKeywords;
class TKeywordsCategory;

// What finishing a caption edit in the keywords editor does to the set. Each returns false with
// the refusal text in `message` and leaves the set as it was.
namespace KeywordListEdits {

// A category takes the new name unless another category has it (compared without regard to case).
bool RenameCategory(TPMKeywords& keywords, TKeywordsCategory& category, const QString& newName, QString& message);

// A keyword caption: trimmed; refused when blank or held by any category. The word whose text was
// `oldCaption` is replaced (looked up by its text: the sorted list shows words in another order
// than the category keeps them); a caption that is no word of the category yet (a new item) is
// added.
bool FinishKeywordEdit(TPMKeywords& keywords, TKeywordsCategory& category, const QString& oldCaption,
                       const QString& newText, QString& message);

} // namespace KeywordListEdits

} // namespace tessaly
