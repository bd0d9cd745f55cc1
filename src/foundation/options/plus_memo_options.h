#pragma once

#include <cstdint>

#include "foundation/options/memo_options_target.h"
#include "foundation/zan_object_storage.h"

namespace tessaly {

// The SQL editor's options, kept under "…\Options\Editor".
class TPlusMemoOptions : public TZanObjectStorage {
public:
    TPlusMemoOptions();
    QString ClassName() const override { return QStringLiteral("TPlusMemoOptions"); }

    // The defaults: indent 1, gutter and line numbers shown, the built-in picture, no printing
    // options. Keys and the bound editor stay.
    void Clear() override;
    // Fails with "unassigned memo object" when no editor is bound (Apply needs one).
    bool Validate() override;
    // Need no editor; a bound editor takes the loaded options.
    bool Load() override;
    bool Save() override;
    void AssignTo(TPersistent& dest) const override;

    virtual void SetMemo(MemoOptionsTarget* memo);
    MemoOptionsTarget* Memo() const { return m_memo; }
    // Hands the options to the bound editor.
    bool Apply();

    std::uint8_t BlockIndent() const { return m_blockIndent; }
    void SetBlockIndent(std::uint8_t value) { m_blockIndent = value; }
    bool ShowGutter() const { return m_showGutter; }
    void SetShowGutter(bool value) { m_showGutter = value; }
    bool LineNumbers() const { return m_lineNumbers; }
    void SetLineNumbers(bool value) { m_lineNumbers = value; }
    // 0 no picture, 1 the built-in picture, 2 a picture file.
    std::uint8_t BackImageIndex() const { return m_backImageIndex; }
    // Any index but 2 empties the file name.
    void SetBackImageIndex(std::uint8_t index);
    QString BackImageFile() const { return m_backImageFile; }
    // Stored trimmed; an empty name sets the index to 0.
    void SetBackImageFile(const QString& name);
    bool PrintLineNumbers() const { return m_printLineNumbers; }
    void SetPrintLineNumbers(bool value) { m_printLineNumbers = value; }
    bool PrintPlainText() const { return m_printPlainText; }
    void SetPrintPlainText(bool value) { m_printPlainText = value; }

private:
    MemoOptionsTarget* m_memo = nullptr;
    std::uint8_t m_blockIndent = 1;
    bool m_showGutter = true;
    bool m_lineNumbers = true;
    std::uint8_t m_backImageIndex = 1;
    QString m_backImageFile;
    bool m_printLineNumbers = false;
    bool m_printPlainText = false;
};

} // namespace tessaly
