#pragma once

#include <cstdint>
#include <QString>

#include "foundation/zan_object.h"
#include "platform/settings/registry.h"

namespace tessaly {

// The program's title: the default section of a storage and the section of the application options.
QString ApplicationTitle();

// Base of the settings storages: knows where in the settings store (root, `SubKey`, `Section`) the
// state of one target object is kept. Descendants bind a typed target and write one kind of thing.
//
// Every Load and Save opens its key and closes it before returning; no key is held between calls.
// Exceptions of the settings store (settings::ERegistryException) are not caught here; owners that
// need to wrap them do so.
class TZanObjectStorage : public TZanObject {
public:
    // Root CurrentUser, `SubKey` "Software\Zan Development", `Section` the application title.
    TZanObjectStorage();
    QString ClassName() const override { return QStringLiteral("TZanObjectStorage"); }

    // Empties the target, `SubKey`, `Section`, `FullKey` and the error record.
    void Clear() override;
    // In order: a target is bound, a root is set, `SubKey` is set, `Section` is set.
    bool Validate() override;

    virtual void SetRootKey(settings::RootKey root);
    // Stores a key that differs without regard to case, and recomputes `FullKey`.
    virtual void SetSubKey(const QString& key);
    // Trims the name; a non-empty name that differs (case ignored) replaces `Section`; an empty one
    // takes the target's component name when a target is bound. `FullKey` is always recomputed.
    virtual void SetSection(const QString& name);
    // The base clears the error and validates.
    virtual bool Save();
    virtual bool Load();

    settings::RootKey RootKey() const { return m_registry.GetRootKey(); }
    const QString& SubKey() const { return m_subKey; }
    const QString& Section() const { return m_section; }
    const QString& FullKey() const { return m_fullKey; }
    bool HasTarget() const { return m_target != nullptr; }
    const QString& TargetName() const { return m_targetName; }

    settings::Registry& Registry() { return m_registry; }
    const settings::Registry& Registry() const { return m_registry; }

    // Reading aids on the open key: the stored value when one of that name exists, else the default.
    bool ReadBool(const QString& name, bool defaultValue) const;
    std::int32_t ReadInteger(const QString& name, std::int32_t defaultValue) const;
    // Whether a key (trimmed) exists below the root.
    bool KeyExists(const QString& key) const;

protected:
    // Descendants bind their typed target through this: the object (or null) and its component
    // name, which an empty section takes.
    void SetTargetObject(const void* target, const QString& componentName);
    // The full key as an absolute path for the settings store.
    QString AbsoluteFullKey() const;
    QString AbsoluteKey(const QString& below) const;

private:
    void updateFullKey();

    settings::Registry m_registry;
    const void* m_target = nullptr;
    QString m_targetName;
    QString m_subKey;
    QString m_section;
    QString m_fullKey;
};

} // namespace tessaly
