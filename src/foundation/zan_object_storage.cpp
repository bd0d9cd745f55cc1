/*
 * Keeps the place in the settings store where one target object's state lives: a root, a sub key
 * and a section, joined into the full key whenever the sub key or section changes. Descendants
 * bind a target with SetTargetObject, then their Load or Save run Validate first; the reading aids
 * and the absolute-key helpers work on the wrapped registry.
 */
#include "foundation/zan_object_storage.h"

namespace tessaly {

QString ApplicationTitle()
{
    return QStringLiteral("Tessaly");
}

// The full key is derived at once, so FullKey is ready before any setter runs.
TZanObjectStorage::TZanObjectStorage()
    : m_subKey(QStringLiteral("Software\\Zan Development"))
    , m_section(ApplicationTitle())
{
    m_registry.SetRootKey(settings::RootKey::CurrentUser);
    updateFullKey();
}

void TZanObjectStorage::Clear()
{
    TZanObject::Clear();
    m_target = nullptr;
    m_targetName.clear();
    m_subKey.clear();
    m_section.clear();
    m_fullKey.clear();
}

bool TZanObjectStorage::Validate()
{
    Error().Clear();
    // Only the first missing input is reported; with no target and an empty section, for example,
    // the reason names the target.
    if (!m_target)
        SetError(ErrorCode::Failure, QStringLiteral("unassigned store object"));
    else if (m_registry.GetRootKey() == settings::RootKey::None)
        SetError(ErrorCode::Failure, QStringLiteral("unassigned registry root key"));
    else if (m_subKey.isEmpty())
        SetError(ErrorCode::Failure, QStringLiteral("unassigned registry sub key"));
    else if (m_section.isEmpty())
        SetError(ErrorCode::Failure, QStringLiteral("unassigned sub key section"));
    return ErrorCode() == ErrorCode::None;
}

void TZanObjectStorage::SetRootKey(settings::RootKey root)
{
    if (root != m_registry.GetRootKey())
        m_registry.SetRootKey(root);
}

void TZanObjectStorage::SetSubKey(const QString& key)
{
    // A key equal apart from case leaves both SubKey and FullKey as they were.
    if (key.compare(m_subKey, Qt::CaseInsensitive) == 0)
        return;
    m_subKey = key;
    updateFullKey();
}

void TZanObjectStorage::SetSection(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        if (trimmed.compare(m_section, Qt::CaseInsensitive) != 0)
            m_section = trimmed;
    } else if (m_target) {
        // With a blank name and no target bound, Section keeps its previous value.
        m_section = m_targetName;
    }
    updateFullKey();
}

bool TZanObjectStorage::Save()
{
    Error().Clear();
    return Validate();
}

bool TZanObjectStorage::Load()
{
    Error().Clear();
    return Validate();
}

bool TZanObjectStorage::ReadBool(const QString& name, bool defaultValue) const
{
    return m_registry.ReadBool(name, defaultValue);
}

std::int32_t TZanObjectStorage::ReadInteger(const QString& name, std::int32_t defaultValue) const
{
    return m_registry.ReadInteger(name, defaultValue);
}

bool TZanObjectStorage::KeyExists(const QString& key) const
{
    // The leading backslash turns the trimmed key into an absolute path below the root, as
    // AbsoluteFullKey does for the full key.
    return m_registry.KeyExists(u'\\' + key.trimmed());
}

void TZanObjectStorage::SetTargetObject(const void* target, const QString& componentName)
{
    m_target = target;
    m_targetName = target ? componentName : QString();
}

QString TZanObjectStorage::AbsoluteFullKey() const
{
    return u'\\' + m_fullKey;
}

QString TZanObjectStorage::AbsoluteKey(const QString& below) const
{
    return u'\\' + settings::JoinKey(m_fullKey, below);
}

void TZanObjectStorage::updateFullKey()
{
    m_fullKey = settings::JoinKey(m_subKey, m_section);
}

} // namespace tessaly
