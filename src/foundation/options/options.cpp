/*
 * Holds the application options and loads and saves them through the registry under two keys.
 * Directories, memo colour and view type go under AbsoluteFullKey, and provider, timeouts and
 * flags go under a General key beside it. TOptions owns the editor options and the font storage
 * and passes root and subkey changes on to both of them. Load and Save run in a fixed order: the
 * base class first, then the two keys, then the editor options, then the font. The date-time
 * format comes from the system locale and is recomputed whenever AlwaysShowTime changes.
 */
#include "foundation/options/options.h"

#include <QLocale>

namespace tessaly {

namespace {
// These are value names in the registry, so renaming one leaves values stored under the old name
// unread.
const QString kWorkingDir = QStringLiteral("Working Dir");
const QString kBackupDir = QStringLiteral("Backup Dir");
const QString kMemoColor = QStringLiteral("Memo Color");
const QString kObjectsViewType = QStringLiteral("Objects View Type");
const QString kGeneral = QStringLiteral("General");
const QString kProvider = QStringLiteral("Provider");
const QString kConnectionTimeout = QStringLiteral("Connection Timeout");
const QString kCommandTimeout = QStringLiteral("Command Timeout");
const QString kAlwaysShowTime = QStringLiteral("Always Show Time");
const QString kSaveConnections = QStringLiteral("Save Connections");
const QString kSQLAssistant = QStringLiteral("SQL Assistant");
const QString kImplicitTransaction = QStringLiteral("Implicit Transaction");
const QString kShowGridBands = QStringLiteral("Show Grid Bands");
const QString kGridBandsColor1 = QStringLiteral("Grid Bands Color1");
const QString kGridBandsColor2 = QStringLiteral("Grid Bands Color2");
const QString kHighlightServerObjects = QStringLiteral("Highlight server objects");

// Taken from the system locale on each call, so DateTimeFormat follows the user's locale setting.
QString shortDateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}
} // namespace

QString TOptions::DefaultSubKey()
{
    return QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Options");
}

// Starting from the short date format alone matches m_alwaysShowTime being false at first.
TOptions::TOptions() : m_dateTimeFormat(shortDateFormat())
{
    // The options object is its own target. The font storage targets the Font member, and both
    // sub-storages share SubKey, so their keys lie beside the options. Clear runs last and resets
    // only values, not these keys.
    SetTargetObject(this, ApplicationTitle());
    m_fontStorage.SetTarget(&Font, QStringLiteral("Font"));
    m_fontStorage.SetSection(QStringLiteral("Font"));
    m_editorOptions.SetSubKey(SubKey());
    m_fontStorage.SetSubKey(SubKey());
    Clear();
}

void TOptions::Clear()
{
    Error().Clear();
    // Same first-run value for both directories.
    WorkingDir = QStringLiteral("c:\\");
    BackupDir = QStringLiteral("c:\\");
    MemoColor = Colors::Window;
    ObjectsViewType = 0;
    Font = TFont{};
    Provider = QStringLiteral("SQLOLEDB.1");
    // The first-run connection timeout is 30, but Load uses 15 when the General key exists without
    // the value.
    ConnectionTimeout = 30;
    CommandTimeout = 30;
    m_alwaysShowTime = false;
    SaveConnections = true;
    SQLAssistant = true;
    ShowGridBands = true;
    GridBandsColor1 = 16777215;
    GridBandsColor2 = 16777164;
    ImplicitTransaction = false;
    HighlightServerObjects = true;
    // The editor options go back to their defaults too. The font storage keeps its target and
    // keys.
    m_editorOptions.Clear();
}

void TOptions::SetAlwaysShowTime(bool value)
{
    m_alwaysShowTime = value;
    m_dateTimeFormat = shortDateFormat();
    if (value)
        m_dateTimeFormat += QLatin1Char(' ') + QLocale::system().timeFormat(QLocale::LongFormat);
}

// Forwarded so that all three storages address the same registry branch. Changing only the base
// class would leave the editor options and the font reading elsewhere.
void TOptions::SetRootKey(settings::RootKey root)
{
    TZanObjectStorage::SetRootKey(root);
    m_editorOptions.SetRootKey(root);
    m_fontStorage.SetRootKey(root);
}

// The same forwarding as for the root key, for the same reason.
void TOptions::SetSubKey(const QString& key)
{
    TZanObjectStorage::SetSubKey(key);
    m_editorOptions.SetSubKey(key);
    m_fontStorage.SetSubKey(key);
}

// Only the editor options take the new section. The font storage keeps the "Font" section it was
// given in the constructor.
void TOptions::SetSection(const QString& name)
{
    TZanObjectStorage::SetSection(name);
    m_editorOptions.SetSection(name);
}

void TOptions::SetEditor(MemoOptionsTarget* editor)
{
    // Only stored here. The editor options use it when Apply hands them to the editor.
    m_editor = editor;
    m_editorOptions.SetMemo(editor);
}

QString TOptions::generalKey() const
{
    // The General key hangs off SubKey directly, not off FullKey, so it does not depend on the
    // section.
    return u'\\' + settings::JoinKey(SubKey(), kGeneral);
}

bool TOptions::Load()
{
    // If the base class refuses, every field keeps its current value.
    if (!TZanObjectStorage::Load())
        return false;
    try {
        settings::Registry& reg = Registry();
        // The key is opened without being created, so a missing key leaves these fields as they
        // were, usually the defaults from Clear.
        if (reg.OpenKey(AbsoluteFullKey(), false)) {
            // When the key exists but the value does not, a string becomes empty, while an integer
            // keeps its current value.
            WorkingDir = reg.ReadString(kWorkingDir, QString()).trimmed();
            BackupDir = reg.ReadString(kBackupDir, QString()).trimmed();
            MemoColor = reg.ReadInteger(kMemoColor, MemoColor);
            // Truncated to 8 bits, so a stored 300 reads as 44.
            ObjectsViewType = std::uint8_t(reg.ReadInteger(kObjectsViewType, ObjectsViewType));
            reg.CloseKey();
        }
        // These defaults apply only when the key exists without the value.
        if (reg.OpenKey(generalKey(), false)) {
            Provider = reg.ReadString(kProvider, QString()).trimmed();
            // Truncated to 16 bits, so a stored 40000 reads as -25536.
            ConnectionTimeout = std::int16_t(reg.ReadInteger(kConnectionTimeout, 15));
            CommandTimeout = std::int16_t(reg.ReadInteger(kCommandTimeout, 30));
            // Goes through the setter so the date-time format is rebuilt.
            SetAlwaysShowTime(reg.ReadBool(kAlwaysShowTime, true));
            SaveConnections = reg.ReadBool(kSaveConnections, true);
            SQLAssistant = reg.ReadBool(kSQLAssistant, true);
            ImplicitTransaction = reg.ReadBool(kImplicitTransaction, false);
            ShowGridBands = reg.ReadBool(kShowGridBands, true);
            GridBandsColor1 = reg.ReadInteger(kGridBandsColor1, 16777215);
            GridBandsColor2 = reg.ReadInteger(kGridBandsColor2, 16777164);
            HighlightServerObjects = reg.ReadBool(kHighlightServerObjects, true);
            reg.CloseKey();
        }
        // The sub-storage's error is copied so that callers read a single error record.
        if (!m_editorOptions.Load()) {
            Error().Assign(m_editorOptions.Error());
            return false;
        }
        // A false return with no error code is accepted, for example when no font has been stored.
        // Only a recorded error aborts the load.
        if (!m_fontStorage.Load() && m_fontStorage.ErrorCode() != ErrorCode::None) {
            Error().Assign(m_fontStorage.Error());
            return false;
        }
    } catch (...) {
        // Any exception becomes a Failure. Fields read before the throw keep their new values.
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot load application options. %s."), {CurrentExceptionMessage()}));
        return false;
    }
    return true;
}

bool TOptions::Save()
{
    if (!TZanObjectStorage::Save())
        return false;
    try {
        settings::Registry& reg = Registry();
        // Here the keys are created, unlike in Load.
        reg.OpenKey(AbsoluteFullKey(), true);
        reg.WriteString(kWorkingDir, WorkingDir);
        reg.WriteString(kBackupDir, BackupDir);
        reg.WriteInteger(kMemoColor, MemoColor);
        reg.WriteInteger(kObjectsViewType, ObjectsViewType);
        reg.CloseKey();
        reg.OpenKey(generalKey(), true);
        reg.WriteString(kProvider, Provider);
        reg.WriteInteger(kConnectionTimeout, ConnectionTimeout);
        reg.WriteInteger(kCommandTimeout, CommandTimeout);
        reg.WriteBool(kAlwaysShowTime, m_alwaysShowTime);
        reg.WriteBool(kSaveConnections, SaveConnections);
        reg.WriteBool(kSQLAssistant, SQLAssistant);
        reg.WriteBool(kImplicitTransaction, ImplicitTransaction);
        reg.WriteBool(kShowGridBands, ShowGridBands);
        reg.WriteInteger(kGridBandsColor1, GridBandsColor1);
        reg.WriteInteger(kGridBandsColor2, GridBandsColor2);
        reg.WriteBool(kHighlightServerObjects, HighlightServerObjects);
        reg.CloseKey();
        // A failure here does not stop the font from being saved. If both fail, the font's error
        // replaces the editor's.
        if (!m_editorOptions.Save())
            Error().Assign(m_editorOptions.Error());
        if (!m_fontStorage.Save())
            Error().Assign(m_fontStorage.Error());
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot save application options. %s."), {CurrentExceptionMessage()}));
        return false;
    }
    // True only when nothing, the sub-storages included, left an error in the record.
    return ErrorCode() == ErrorCode::None;
}

void TOptions::AssignTo(TPersistent& dest) const
{
    // For any other class, the base class decides what happens.
    auto* other = dynamic_cast<TOptions*>(&dest);
    if (!other) {
        TZanObjectStorage::AssignTo(dest);
        return;
    }
    // The destination's values are reset first. Its keys, bound editor and font storage stay its
    // own.
    other->Clear();
    other->WorkingDir = WorkingDir;
    other->BackupDir = BackupDir;
    other->MemoColor = MemoColor;
    other->ObjectsViewType = ObjectsViewType;
    other->Font = Font;
    other->Provider = Provider;
    other->ConnectionTimeout = ConnectionTimeout;
    other->CommandTimeout = CommandTimeout;
    // Goes through the setter so the destination's date-time format is rebuilt.
    other->SetAlwaysShowTime(m_alwaysShowTime);
    other->SaveConnections = SaveConnections;
    other->SQLAssistant = SQLAssistant;
    other->ShowGridBands = ShowGridBands;
    other->GridBandsColor1 = GridBandsColor1;
    other->GridBandsColor2 = GridBandsColor2;
    other->ImplicitTransaction = ImplicitTransaction;
    other->HighlightServerObjects = HighlightServerObjects;
    // Copies through TPlusMemoOptions::AssignTo, keeping the order of file before index.
    other->m_editorOptions.Assign(m_editorOptions);
}

} // namespace tessaly
