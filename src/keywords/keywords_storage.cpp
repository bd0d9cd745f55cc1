/*
 * Reads and writes a keyword set as a structured storage file. A "VerInfo" stream holds the
 * version record, and every other stream is one category, named after it, holding tagged values.
 * Load adds categories to the owning set through addLoadedCategory. Save writes every category and
 * clears the modified flags only after the file is closed.
 */
#include <QFileInfo>

#include "keywords/pm_keywords.h"
#include "platform/storage/tagged_value.h"

namespace tessaly {

namespace {
const QString kVerInfo = QStringLiteral("VerInfo");
}

bool TPMKeywordsStorage::Load(const QString& fileName)
{
    Error().Clear();
    TCOMStructuredStorage::Load(fileName);
    const QString name = FileName();
    const QString format = QStringLiteral("Cannot load file: %s\r\n%s");
    if (!m_keywords) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, QStringLiteral("unassigned keywords")}));
        return false;
    }
    if (!Open())
        return false;
    // When Open reports the storage as created, there was no file to read, so the new storage is
    // dropped and the load fails.
    if (Created()) {
        Abandon();
        SetError(ErrorCode::Failure, FormatMessage(format, {name, QStringLiteral("file is not found")}));
        return false;
    }
    if (!ReadVersionInfo()) {
        // A reason already left by ReadVersionInfo is kept; the generic one is used only when it
        // left none.
        if (ErrorMessage().isEmpty())
            SetError(ErrorCode::Failure, FormatMessage(format, {name, QStringLiteral("the file has no version record")}));
        Abandon();
        return false;
    }
    bool ok = true;
    try {
        for (const storage::Element& element : Root()->elements()) {
            // Nested storages and the version record are skipped; the name is compared
            // case-insensitively.
            if (element.type != storage::ElementType::Stream
                || element.name.compare(kVerInfo, Qt::CaseInsensitive) == 0)
                continue;
            QByteArray bytes;
            // An unreadable stream is skipped without an error and adds no category.
            if (!ReadStream(element.name, bytes))
                continue;
            TKeywordsCategory* category = m_keywords->addLoadedCategory(element.name);
            storage::TaggedReader reader(bytes);
            TPMKeywordAttribute& a = category->Attribute();
            // Values are read in the order Save writes them: options, style, context number,
            // background, foreground, transparent, then strings until the stream ends.
            a.SetOptions(std::uint8_t(reader.readInteger() & 3));
            a.SetStyle(std::uint8_t(reader.readInteger() & 15));
            a.SetContextNumber(std::int16_t(reader.readInteger()));
            a.SetBackground(reader.readInteger());
            a.SetForeground(reader.readInteger());
            a.SetTransparent(reader.readBoolean());
            QStringList& words = category->KeywordList();
            while (!reader.atEnd())
                words.append(reader.readString());
            // The setters above raised the modified flags; clearing them makes a freshly loaded
            // category read as unchanged.
            category->ClearModified();
        }
    } catch (...) {
        // Categories read before the failure stay in the set.
        SetError(ErrorCode::Failure, FormatMessage(format, {name, CurrentExceptionMessage()}));
        ok = false;
    }
    Abandon();
    return ok;
}

bool TPMKeywordsStorage::Save(const QString& fileName)
{
    Error().Clear();
    const QString format = QStringLiteral("Cannot save file: %s\r\n%s");
    if (!m_keywords) {
        SetError(ErrorCode::Failure, FormatMessage(format, {fileName.trimmed(), QStringLiteral("unassigned keywords")}));
        return false;
    }
    // The base prepares a rewrite from nothing; the old file goes only when the new one is complete.
    if (!TCOMStructuredStorage::Save(fileName))
        return false;
    const QString name = FileName();
    if (!Open() || !WriteVersionInfo()) {
        Abandon();
        return false;
    }
    try {
        for (int i = 0; i < m_keywords->Count(); ++i) {
            const TKeywordsCategory& category = *m_keywords->Categories(i);
            const TPMKeywordAttribute& a = category.Attribute();
            storage::TaggedWriter writer;
            writer.writeInteger(a.Options() & 3);
            writer.writeInteger(a.Style() & 15);
            writer.writeInteger(a.ContextNumber());
            writer.writeInteger(a.Background());
            writer.writeInteger(a.Foreground());
            writer.writeBoolean(a.Transparent());
            for (const QString& word : category.Keywords())
                writer.writeString(word);
            // Throwing sends a failed write to the handler below, which records the error and
            // abandons the half-written file.
            if (!WriteStream(category.Name(), writer.bytes()))
                throw std::runtime_error(QStringLiteral("cannot write the category \"%1\": %2")
                                             .arg(category.Name(), Root()->errorString())
                                             .toStdString());
        }
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(format, {name, CurrentExceptionMessage()}));
        Abandon();
        return false;
    }
    // The flags are cleared only once Close succeeds, so a failed save leaves the set marked as
    // changed.
    if (!Close())
        return false;
    for (int i = 0; i < m_keywords->Count(); ++i)
        m_keywords->Categories(i)->ClearModified();
    return true;
}

} // namespace tessaly
