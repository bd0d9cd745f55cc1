/*
 * Keeps the SQL editor's options in the registry and hands them to a bound editor. Load and Save
 * check only the keys, through the base Validate, while Apply also needs a bound editor. Two
 * setters keep the background picture consistent: an empty file name sets the index to 0, and any
 * index other than 2 empties the file name. Loading and assigning therefore set the file first and
 * the index second. A picture file that cannot be found falls back to the built-in picture and is
 * reported through the message-box hook.
 */
#include "foundation/options/plus_memo_options.h"

#include <QFileInfo>

#include "foundation/message_box.h"

namespace tessaly {

namespace {
const QString kBlockIndent = QStringLiteral("Block Indent");
const QString kShowGutter = QStringLiteral("Show Gutter");
const QString kLineNumbers = QStringLiteral("Line Numbers");
const QString kBackImageIndex = QStringLiteral("Back Image Index");
const QString kBackImageFile = QStringLiteral("Back Image File");
const QString kPrintLineNumbers = QStringLiteral("Print Line Numbers");
const QString kPrintPlainText = QStringLiteral("Print Plain Text");
} // namespace

TPlusMemoOptions::TPlusMemoOptions()
{
    // The options are what is stored; the editor only takes them.
    SetTargetObject(this, QStringLiteral("Editor"));
    SetSection(QStringLiteral("Editor"));
    // Runs after the target and section are set, and resets only the option values.
    Clear();
}

void TPlusMemoOptions::Clear()
{
    Error().Clear();
    m_blockIndent = 1;
    m_showGutter = true;
    m_lineNumbers = true;
    m_backImageIndex = 1;
    m_backImageFile.clear();
    m_printLineNumbers = false;
    m_printPlainText = false;
}

bool TPlusMemoOptions::Validate()
{
    // The missing editor is checked before the base checks, so it is the error reported.
    if (!m_memo) {
        SetError(ErrorCode::Failure, QStringLiteral("unassigned memo object"));
        return false;
    }
    return TZanObjectStorage::Validate();
}

void TPlusMemoOptions::SetMemo(MemoOptionsTarget* memo)
{
    m_memo = memo;
}

bool TPlusMemoOptions::Apply()
{
    // Goes through its own Validate, which also checks the base keys.
    if (!Validate())
        return false;
    m_memo->ApplyMemoOptions(*this);
    return true;
}

void TPlusMemoOptions::SetBackImageIndex(std::uint8_t index)
{
    m_backImageIndex = index;
    // For example, index 1 empties the file name, while index 2 keeps it.
    if (index != 2)
        m_backImageFile.clear();
}

// A non-empty name does not set the index to 2. For example, "  " trims to empty and sets the
// index to 0.
void TPlusMemoOptions::SetBackImageFile(const QString& name)
{
    m_backImageFile = name.trimmed();
    if (m_backImageFile.isEmpty())
        m_backImageIndex = 0;
}

// Loading and saving need only the keys: the options are read at start, before any editor exists,
// and handed to each editor when it opens. Only Apply needs the bound editor.
bool TPlusMemoOptions::Load()
{
    Error().Clear();
    // Calls the base check, not this class's Validate, so no bound editor is needed here.
    if (!TZanObjectStorage::Validate())
        return false;
    // Reset first so that any value missing from the key takes its default rather than a leftover
    // one.
    Clear();
    try {
        settings::Registry& reg = Registry();
        // Opened with create set, so a missing key is created and every value reads as its
        // default.
        reg.OpenKey(AbsoluteFullKey(), true);
        m_blockIndent = std::uint8_t(reg.ReadInteger(kBlockIndent, m_blockIndent));
        m_showGutter = reg.ReadBool(kShowGutter, m_showGutter);
        m_lineNumbers = reg.ReadBool(kLineNumbers, m_lineNumbers);
        // Both read before either is set: the file first, then the index, so that the defaults
        // (the built-in picture, no file) survive a key without these values.
        const auto index = std::uint8_t(reg.ReadInteger(kBackImageIndex, m_backImageIndex));
        const QString file = reg.ReadString(kBackImageFile, m_backImageFile);
        SetBackImageFile(file);
        // With neither value stored, the file "" sets the index to 0, then index 1 empties the
        // file again, which gives the built-in picture. With index 2 and a file "a.png" stored,
        // both are kept.
        SetBackImageIndex(index);
        m_printLineNumbers = reg.ReadBool(kPrintLineNumbers, false);
        m_printPlainText = reg.ReadBool(kPrintPlainText, false);
        reg.CloseKey();
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot load memo options: %s"), {CurrentExceptionMessage()}));
        return false;
    }
    // Checked after the registry is closed. The name is kept first because SetBackImageIndex(1)
    // empties it.
    if (m_backImageIndex == 2 && (m_backImageFile.isEmpty() || !QFileInfo(m_backImageFile).isFile())) {
        const QString missing = m_backImageFile;
        SetBackImageIndex(1);
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Cannot find image file: ") + missing);
    }
    // No Validate call here: a bound editor is optional and takes the options only when one is
    // bound.
    if (m_memo)
        m_memo->ApplyMemoOptions(*this);
    return true;
}

bool TPlusMemoOptions::Save()
{
    Error().Clear();
    if (!TZanObjectStorage::Validate())
        return false;
    try {
        settings::Registry& reg = Registry();
        reg.OpenKey(AbsoluteFullKey(), true);
        reg.WriteInteger(kBlockIndent, m_blockIndent);
        reg.WriteBool(kShowGutter, m_showGutter);
        reg.WriteBool(kLineNumbers, m_lineNumbers);
        reg.WriteInteger(kBackImageIndex, m_backImageIndex);
        // Written even when empty, so an earlier file name does not survive the save.
        reg.WriteString(kBackImageFile, m_backImageFile);
        reg.WriteBool(kPrintLineNumbers, m_printLineNumbers);
        reg.WriteBool(kPrintPlainText, m_printPlainText);
        reg.CloseKey();
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot save memo options: %s"), {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

void TPlusMemoOptions::AssignTo(TPersistent& dest) const
{
    auto* other = dynamic_cast<TPlusMemoOptions*>(&dest);
    if (!other) {
        // Error is not const, so the cast is needed inside this const method. A wrong destination
        // is reported and shown, not thrown.
        auto& error = const_cast<TPlusMemoOptions*>(this)->Error();
        error.SetError(ErrorCode::Failure, QStringLiteral("Cannot assign memo options: wrong destination type."));
        error.Show();
        return;
    }
    // The destination's keys and bound editor stay, and its editor is not told of the change.
    other->Clear();
    other->m_blockIndent = m_blockIndent;
    other->m_showGutter = m_showGutter;
    other->m_lineNumbers = m_lineNumbers;
    // The file before the index, as when loading.
    other->SetBackImageFile(m_backImageFile);
    other->SetBackImageIndex(m_backImageIndex);
    other->m_printLineNumbers = m_printLineNumbers;
    other->m_printPlainText = m_printPlainText;
}

} // namespace tessaly
