/*
 * Keeps a keyword set as an ordered list of owned categories, each with a name, a word list and a
 * display attribute. Categories point back to their set, so a change in their word count updates
 * the set's running total, which the server-object highlighting relies on. Adding or renaming a
 * category checks the name for clashes and against the storage format's rules. Categories created
 * by loading or copying skip those checks. The set owns its storage object, which also keeps the
 * version record.
 */
#include "keywords/pm_keywords.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "platform/storage/cfb_format.h"

namespace tessaly {

namespace {
const QString kVerInfo = QStringLiteral("VerInfo");

// Why a name cannot be a category of the keywords file, or empty when it can.
QString categoryNameProblem(const QString& name)
{
    // The comparison ignores case, so "verinfo" is refused as well.
    if (name.compare(kVerInfo, Qt::CaseInsensitive) == 0)
        return QStringLiteral("the name is reserved for the version record");
    return storage::cfbNameProblem(name);
}
} // namespace

// ---- TKeywordsCategory -------------------------------------------------------------------------

TKeywordsCategory::TKeywordsCategory(TPMKeywords* owner) : m_owner(owner) {}

void TKeywordsCategory::Clear()
{
    TZanObject::Clear();
    m_name.clear();
    m_keywords.clear();
    m_attribute.Clear();
    wordsChanged();
}

bool TKeywordsCategory::SetName(const QString& name)
{
    Error().Clear();
    const QString trimmed = name.trimmed();
    // A name that differs only in case counts as the same, and the old spelling is kept: renaming
    // "Functions" to "FUNCTIONS" returns true and changes nothing.
    if (trimmed.compare(m_name, Qt::CaseInsensitive) == 0)
        return true;
    QString problem = categoryNameProblem(trimmed);
    // This is reached only when the name differs from this category's own name ignoring case, so a
    // category found here is another one.
    if (problem.isEmpty() && m_owner && m_owner->CategoryExists(trimmed))
        problem = QStringLiteral("another category has that name");
    if (!problem.isEmpty()) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot rename category: %s\r\n%s"), {trimmed, problem}));
        return false;
    }
    m_name = trimmed;
    m_modified = true;
    return true;
}

void TKeywordsCategory::wordsChanged()
{
    if (m_owner)
        m_owner->CountKeywords();
}

void TKeywordsCategory::AddKeyword(const QString& word)
{
    // The word is appended as given, untrimmed and without a duplicate check.
    m_keywords.append(word);
    m_modified = true;
    wordsChanged();
}

bool TKeywordsCategory::DeleteKeyword(const QString& word)
{
    Error().Clear();
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty()) {
        SetError(ErrorCode::Failure, QStringLiteral("blank keyword"));
        return false;
    }
    // Matching is exact and case-sensitive; only the first occurrence is removed.
    const qsizetype index = m_keywords.indexOf(trimmed);
    if (index < 0) {
        SetError(ErrorCode::Failure, QStringLiteral("Keyword: ") + trimmed + QStringLiteral(" does not exist"));
        return false;
    }
    m_keywords.removeAt(index);
    m_modified = true;
    wordsChanged();
    return true;
}

bool TKeywordsCategory::RenameKeyword(int index, const QString& text)
{
    if (index < 0 || index >= m_keywords.size())
        return false;
    // The count does not change, so no recount is needed; the text is stored untrimmed and
    // unchecked.
    m_keywords[index] = text;
    m_modified = true;
    return true;
}

void TKeywordsCategory::ClearModified()
{
    m_modified = false;
    m_attribute.SetModified(false);
}

// ---- TPMKeywords -------------------------------------------------------------------------------

TPMKeywords::TPMKeywords() : m_storage(std::make_unique<TPMKeywordsStorage>(this)) {}

TPMKeywords::~TPMKeywords() = default;

QString TPMKeywords::DefaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tessaly/mssql.kwd");
}

void TPMKeywords::Clear()
{
    TZanObject::Clear();
    m_categories.clear();
    m_total = 0;
    m_nextKeywordNumber = 1;
    m_storage->VersionInfo().Clear();
}

void TPMKeywords::AssignTo(TPersistent& dest) const
{
    auto* other = dynamic_cast<TPMKeywords*>(&dest);
    if (!other)
        throw EAssignToError("TPMKeywords.AssignTo Error: wrong destination type");
    // Categories are recreated through addLoadedCategory, which skips the name checks because the
    // names come from an existing set.
    other->Clear();
    for (const auto& c : m_categories) {
        TKeywordsCategory* copy = other->addLoadedCategory(c->Name());
        copy->m_keywords = c->m_keywords;
        copy->m_attribute.Assign(c->m_attribute);
    }
    other->m_storage->VersionInfo().Assign(m_storage->VersionInfo());
    other->m_total = m_total;
    // The total is recomputed from the copied words, and the destination then reads as unmodified.
    other->CountKeywords();
    other->ClearModified();
}

TKeywordsCategory* TPMKeywords::Categories(int index) const
{
    return index >= 0 && index < Count() ? m_categories[std::size_t(index)].get() : nullptr;
}

TKeywordsCategory* TPMKeywords::FindCategory(const QString& name) const
{
    const QString trimmed = name.trimmed();
    // A blank name matches nothing; otherwise the first category whose name equals it, ignoring
    // case, is returned.
    if (trimmed.isEmpty())
        return nullptr;
    for (const auto& c : m_categories) {
        if (c->Name().compare(trimmed, Qt::CaseInsensitive) == 0)
            return c.get();
    }
    return nullptr;
}

bool TPMKeywords::CategoryExists(const QString& name) const
{
    return FindCategory(name) != nullptr;
}

// Raw insertion without trimming, name check, modified flag or recount, for the loader and
// AssignTo, whose callers recount afterwards.
TKeywordsCategory* TPMKeywords::addLoadedCategory(const QString& name)
{
    auto category = std::make_unique<TKeywordsCategory>(this);
    category->m_name = name;
    m_categories.push_back(std::move(category));
    return m_categories.back().get();
}

TKeywordsCategory* TPMKeywords::AddCategory(const QString& name)
{
    Error().Clear();
    QString base = name.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("New Category");
    QString unique = base;
    // A taken name gets the first free number appended: with "New Category" and "New Category1"
    // present, a blank name yields "New Category2".
    for (int n = 1; CategoryExists(unique); ++n)
        unique = base + QString::number(n);
    // The storage rules are checked on the final, numbered name.
    const QString problem = categoryNameProblem(unique);
    if (!problem.isEmpty()) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot add category: %s\r\n%s"), {unique, problem}));
        return nullptr;
    }
    TKeywordsCategory* category = addLoadedCategory(unique);
    m_modified = true;
    return category;
}

bool TPMKeywords::DeleteCategory(TKeywordsCategory* category)
{
    if (!category)
        return false;
    for (auto it = m_categories.begin(); it != m_categories.end(); ++it) {
        if (it->get() == category) {
            m_categories.erase(it);
            m_modified = true;
            CountKeywords();
            return true;
        }
    }
    return false;
}

QString TPMKeywords::CategoryOfKeyword(const QString& keyword) const
{
    const QString trimmed = keyword.trimmed();
    for (const auto& c : m_categories) {
        // The match is exact and case-sensitive, and the first category in order wins.
        if (c->Keywords().contains(trimmed))
            return c->Name();
    }
    return QString();
}

QString TPMKeywords::NewKeywordName()
{
    auto taken = [this](const QString& word) { return !CategoryOfKeyword(word).isEmpty(); };
    // The counter moves only past taken names and the name is not reserved: with Keyword1 and
    // Keyword2 in use, this returns "Keyword3" and leaves the counter at 3, so a second call
    // before that word is added returns "Keyword3" again.
    QString name = QStringLiteral("Keyword") + QString::number(m_nextKeywordNumber);
    while (taken(name)) {
        ++m_nextKeywordNumber;
        name = QStringLiteral("Keyword") + QString::number(m_nextKeywordNumber);
    }
    return name;
}

bool TPMKeywords::IsModified() const
{
    if (m_modified)
        return true;
    for (const auto& c : m_categories) {
        if (c->Modified())
            return true;
    }
    return false;
}

void TPMKeywords::ClearModified()
{
    m_modified = false;
    for (const auto& c : m_categories)
        c->ClearModified();
}

void TPMKeywords::CountKeywords()
{
    int total = 0;
    for (const auto& c : m_categories)
        total += int(c->Keywords().size());
    m_total = total;
}

TSSVersionInfo& TPMKeywords::VersionInfo()
{
    return m_storage->VersionInfo();
}

bool TPMKeywords::LoadFromFile(const QString& fileName)
{
    Error().Clear();
    m_fileName = fileName.trimmed();
    m_loadFailed = false;
    // This is checked before anything is cleared, so a missing file leaves the current set as it
    // was.
    if (!QFileInfo(m_fileName).isFile()) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load file: %s\r\n%s"),
                                                   {m_fileName, QStringLiteral("file is not found")}));
        return false;
    }
    bool ok = false;
    try {
        Clear();
        // Each load gets a fresh storage, built after Clear emptied the set; on failure the set
        // keeps whatever categories were read.
        m_storage = std::make_unique<TPMKeywordsStorage>(this);
        ok = m_storage->Load(m_fileName);
        if (!ok)
            Error().Assign(m_storage->Error());
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load file: %s\r\n%s"),
                                                   {m_fileName, CurrentExceptionMessage()}));
        ok = false;
    }
    m_loadFailed = !ok;
    // Recounts because loaded words were appended without the per-word recount, then marks
    // everything unmodified whether or not the load succeeded.
    CountKeywords();
    ClearModified();
    return ok;
}

bool TPMKeywords::SaveToFile(const QString& fileName)
{
    Error().Clear();
    m_fileName = fileName.trimmed();
    // On success the storage clears the categories' flags itself, which leaves only the set's own
    // flag to clear here.
    m_storage->SetKeywords(this);
    if (!m_storage->Save(m_fileName)) {
        Error().Assign(m_storage->Error());
        return false;
    }
    m_loadFailed = false;
    m_modified = false;
    return true;
}

} // namespace tessaly
