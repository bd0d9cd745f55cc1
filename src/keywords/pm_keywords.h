#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QStringList>

#include "keywords/keyword_attribute.h"
#include "foundation/structured_storage.h"

namespace tessaly {

class TPMKeywords;
class TPMKeywordsStorage;

// A named category of keywords with one display attribute.
class TKeywordsCategory : public TZanObject {
public:
    explicit TKeywordsCategory(TPMKeywords* owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TKeywordsCategory"); }

    // Empties the name and the words, resets the attribute.
    void Clear() override;

    QString Name() const { return m_name; }
    // Renames when the name differs without regard to case. A name the keywords file cannot hold
    // (empty, over 31 characters, '/', '\', ':', '!', the "VerInfo" record) or that another
    // category of the set has is refused: false with the reason.
    bool SetName(const QString& name);
    const QStringList& Keywords() const { return m_keywords; }
    QStringList& KeywordList() { return m_keywords; }

    void AddKeyword(const QString& word);
    bool DeleteKeyword(const QString& word);
    bool RenameKeyword(int index, const QString& text);

    TPMKeywordAttribute& Attribute() { return m_attribute; }
    const TPMKeywordAttribute& Attribute() const { return m_attribute; }
    TPMKeywords* Owner() const { return m_owner; }

    // Its own flag or its attribute's.
    bool Modified() const { return m_modified || m_attribute.Modified(); }
    void SetModified(bool value) { m_modified = value; }
    void ClearModified();

private:
    friend class TPMKeywords;
    void wordsChanged();

    TPMKeywords* m_owner;
    QString m_name;
    QStringList m_keywords;
    TPMKeywordAttribute m_attribute;
    bool m_modified = false;
};

// The highlighting keyword set: ordered categories, each with its words and attribute.
class TPMKeywords : public TZanObject {
public:
    TPMKeywords();
    ~TPMKeywords() override;
    QString ClassName() const override { return QStringLiteral("TPMKeywords"); }

    // Frees every category; Total 0, NextKeywordNumber 1, version record cleared.
    void Clear() override;
    // The destination is cleared and gets a copy of every category; its flags end cleared.
    void AssignTo(TPersistent& dest) const override;

    int Count() const { return int(m_categories.size()); }
    TKeywordsCategory* Categories(int index) const;
    TKeywordsCategory* FindCategory(const QString& name) const;

    // Trims the name (empty: "New Category") and makes it unique with 1, 2, 3 ...; none, with the
    // reason in the error record, when the name cannot be a stream name of the keywords file.
    TKeywordsCategory* AddCategory(const QString& name);
    bool DeleteCategory(TKeywordsCategory* category);
    bool CategoryExists(const QString& name) const;
    QString CategoryOfKeyword(const QString& keyword) const;
    QString NewKeywordName();

    bool IsModified() const;
    void ClearModified();
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }

    void CountKeywords();
    int Total() const { return m_total; }
    std::int16_t NextKeywordNumber() const { return m_nextKeywordNumber; }

    bool LoadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);
    // At program end the set is written back unless its load failed and it was not changed since,
    // so a file that could not be read is not replaced by what little was read of it.
    bool ShouldSaveAtExit() const { return !m_loadFailed || IsModified(); }
    bool LoadFailed() const { return m_loadFailed; }

    QString FileName() const { return m_fileName; }
    TSSVersionInfo& VersionInfo();
    TPMKeywordsStorage& Storage() { return *m_storage; }

    // The per-user location of the keywords file: <config>/Tessaly/mssql.kwd.
    static QString DefaultFileName();

private:
    friend class TKeywordsCategory;
    friend class TPMKeywordsStorage;
    // A category with exactly this name, used when reading a file (names are unique there).
    TKeywordsCategory* addLoadedCategory(const QString& name);

    std::vector<std::unique_ptr<TKeywordsCategory>> m_categories;
    std::unique_ptr<TPMKeywordsStorage> m_storage;
    QString m_fileName;
    int m_total = 0;
    std::int16_t m_nextKeywordNumber = 1;
    bool m_modified = false;
    bool m_loadFailed = false;
};

// Reads and writes a keywords file: "VerInfo" and one stream per category.
class TPMKeywordsStorage : public TCOMStructuredStorage {
public:
    explicit TPMKeywordsStorage(TPMKeywords* keywords = nullptr) : m_keywords(keywords) {}
    QString ClassName() const override { return QStringLiteral("TPMKeywordsStorage"); }

    TPMKeywords* Keywords() const { return m_keywords; }
    void SetKeywords(TPMKeywords* keywords) { m_keywords = keywords; }

    bool Load(const QString& fileName) override;
    bool Save(const QString& fileName) override;

private:
    TPMKeywords* m_keywords;
};

// A start/stop pair handed to the editor (comments, strings).
class TPlusMemoStartStopKey : public TZanObject {
public:
    TPlusMemoStartStopKey() { Clear(); }
    QString ClassName() const override { return QStringLiteral("TPlusMemoStartStopKey"); }
    void Clear() override
    {
        TZanObject::Clear();
        StartKey.clear();
        StopKey.clear();
        Background = 0;
        EndsLine = true;
    }

    QString StartKey;
    QString StopKey;
    std::int32_t Background = 0;
    bool EndsLine = true;
};

} // namespace tessaly
