#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <QString>
#include <QStringList>

class QSettings;

namespace tessaly::settings {

// Raised when the settings file cannot be written, or when a strict read finds no value of the
// asked type. Storages let it through; their owners catch it where they need to.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The root a key path is relative to. Each root is a separate tree of the per-user settings file;
// the program only uses CurrentUser. None is the unset root a storage validates against.
enum class RootKey { None, CurrentUser, LocalMachine };

// The per-user settings store, shaped like a registry: keys hold sub-keys and named values
// (32-bit integers, booleans stored as integers 1/0, strings).
//
// Key paths are backslash-separated ("Software\Korvane\Tessaly\3.4\Work\Main Form"). A path that
// begins with a backslash is taken from the root; any other path is relative to the open key, or
// to the root when no key is open. Key names and value names compare without regard to letter
// case: an existing key or value keeps the spelling it was first written with.
//
// The store is an INI file (QSettings) in the per-user configuration folder: one section per key,
// written back through a temporary file and a rename. LocalMachine keys go to a second file beside
// it ("<name>.machine.ini"). A file that cannot be fully read is copied to "<name>.damaged" before
// anything is written to it. A key lives in the file while it holds a value
// or a sub-key; opening a key with `canCreate` and writing nothing leaves no trace.
//
// Value names are listed in the file's order, which is not the order they were written in: read
// numbered values ("0", "1", …) by name.
//
// One Registry is used by one thread at a time. Several Registry objects on the same file see each
// other's writes.
class Registry {
public:
    // The settings file of the current user: <config>/Tessaly/registry.ini, where <config> is the
    // generic configuration folder (XDG_CONFIG_HOME, or ~/.config; the test location in
    // QStandardPaths' test mode). The folder is created with owner-only access.
    static QString DefaultFilePath();

    explicit Registry(const QString& filePath = DefaultFilePath());
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    QString FileName() const { return m_filePath; }

    RootKey GetRootKey() const { return m_root; }
    // Changing the root closes the open key.
    void SetRootKey(RootKey root);

    // Opens a key; with `canCreate` a missing key is created (see above), otherwise a missing key
    // gives false and leaves the open key as it was. An empty path opens the root.
    bool OpenKey(const QString& key, bool canCreate);
    // Writes pending changes and closes the key. Raises ERegistryException when the file cannot be
    // written.
    void CloseKey();
    bool HasCurrentKey() const { return m_hasCurrentKey; }
    // The open key's path from the root, in the stored spelling, without a leading backslash.
    QString CurrentPath() const;

    bool KeyExists(const QString& key) const;
    // Deletes the key, its values and all its sub-keys; false when it does not exist.
    bool DeleteKey(const QString& key);
    // Names of the open key's sub-keys.
    QStringList GetKeyNames() const;

    // Values of the open key (of the root when none is open).
    QStringList GetValueNames() const;
    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    bool IsIntegerValue(const QString& name) const;

    // Strict reads: a missing value, or one that is not a 32-bit integer, raises ERegistryException;
    // ReadString of a missing value gives an empty string.
    std::int32_t ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const;
    QString ReadString(const QString& name) const;

    // Lenient reads: the default when the value is missing or not of the type asked for.
    std::int32_t ReadInteger(const QString& name, std::int32_t defaultValue) const;
    bool ReadBool(const QString& name, bool defaultValue) const;
    QString ReadString(const QString& name, const QString& defaultValue) const;

    void WriteInteger(const QString& name, std::int32_t value);
    void WriteBool(const QString& name, bool value);
    void WriteString(const QString& name, const QString& value);

private:
    // Settings-group path of a key given as the caller spells it; existing segments are matched
    // without regard to case. Empty optional-like result (ok = false) when a segment is missing and
    // `create` is false.
    QString resolveKey(const QString& key, bool create, bool* ok) const;
    QString currentGroup() const;
    // Settings key of an existing value of the open key (case-insensitive), or empty.
    QString findValueKey(const QString& name) const;
    void flush();

    QString m_filePath;
    RootKey m_root = RootKey::CurrentUser; // before m_settings: the constructor opens the root's file
    std::unique_ptr<QSettings> m_settings;
    bool m_hasCurrentKey = false;
    QString m_currentGroup; // relative to the root group, '/'-separated, segments encoded
};

// A setting declared once: its value name, its type and its default. Reads come from the open key
// of a Registry and fall back to the default when the value is missing or of another type.
template <typename T>
struct Setting {
    const char* name;
    T defaultValue;

    T Read(const Registry& registry) const
    {
        const QString valueName = QString::fromUtf8(name);
        if constexpr (std::is_same_v<T, bool>)
            return registry.ReadBool(valueName, defaultValue);
        else if constexpr (std::is_same_v<T, QString>)
            return registry.ReadString(valueName, defaultValue);
        else
            return static_cast<T>(registry.ReadInteger(valueName, static_cast<std::int32_t>(defaultValue)));
    }

    void Write(Registry& registry, const T& value) const
    {
        const QString valueName = QString::fromUtf8(name);
        if constexpr (std::is_same_v<T, bool>)
            registry.WriteBool(valueName, value);
        else if constexpr (std::is_same_v<T, QString>)
            registry.WriteString(valueName, value);
        else
            registry.WriteInteger(valueName, static_cast<std::int32_t>(value));
    }
};

// Key paths joined with one backslash between them ("Software\Korvane" + "Tessaly").
QString JoinKey(const QString& parent, const QString& child);

} // namespace tessaly::settings
