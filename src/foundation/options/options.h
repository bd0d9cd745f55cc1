#pragma once

#include <cstdint>

#include "foundation/font.h"
#include "foundation/font_storage.h"
#include "foundation/options/plus_memo_options.h"

namespace tessaly {

// The user's application options for the whole run, under "…\Options\Tessaly" and
// "…\Options\General", with the editor options ("…\Options\Editor") and the editor font
// ("…\Options\Font").
class TOptions : public TZanObjectStorage {
public:
    TOptions();
    QString ClassName() const override { return QStringLiteral("TOptions"); }

    // The defaults of a first run; keys and the bound editor stay.
    void Clear() override;
    bool Load() override;
    // Failures are left in the error record.
    bool Save() override;
    void AssignTo(TPersistent& dest) const override;

    void SetRootKey(settings::RootKey root) override;
    void SetSubKey(const QString& key) override;
    void SetSection(const QString& name) override;

    // Binds the options dialog's sample editor to these options and to the editor options.
    void SetEditor(MemoOptionsTarget* editor);
    MemoOptionsTarget* Editor() const { return m_editor; }

    QString WorkingDir;
    QString BackupDir;
    TColor MemoColor = Colors::Window;
    std::uint8_t ObjectsViewType = 0;
    TFont Font;
    QString Provider;
    std::int16_t ConnectionTimeout = 30;
    std::int16_t CommandTimeout = 30;
    bool SaveConnections = true;
    bool SQLAssistant = true;
    bool ShowGridBands = true;
    TColor GridBandsColor1 = 16777215;
    TColor GridBandsColor2 = 16777164;
    bool ImplicitTransaction = false;
    bool HighlightServerObjects = true;

    bool AlwaysShowTime() const { return m_alwaysShowTime; }
    // Also recomputes DateTimeFormat: the short date format, and the long time format after a
    // blank when the time is always shown.
    void SetAlwaysShowTime(bool value);
    QString DateTimeFormat() const { return m_dateTimeFormat; }

    TPlusMemoOptions& EditorOptions() { return m_editorOptions; }
    const TPlusMemoOptions& EditorOptions() const { return m_editorOptions; }
    TFontStorage& FontStorage() { return m_fontStorage; }

    // "Software\Korvane\Tessaly\3.4\Options": where the options dialog keeps them.
    static QString DefaultSubKey();

private:
    QString generalKey() const;

    MemoOptionsTarget* m_editor = nullptr;
    bool m_alwaysShowTime = false;
    QString m_dateTimeFormat;
    TPlusMemoOptions m_editorOptions;
    TFontStorage m_fontStorage;
};

} // namespace tessaly
