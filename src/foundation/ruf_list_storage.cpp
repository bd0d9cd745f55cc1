#include "foundation/ruf_list_storage.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tessaly {

namespace {
// The entry number a value name stands for, or -1 when the name is not a plain decimal number.
qint64 entryNumber(const QString& name)
{
    if (name.isEmpty() || name.size() > 9)
        return -1;
    for (const QChar c : name) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    return name.toLongLong();
}
} // namespace

void TRUFListStorage::SetTarget(QStringList* list, const QString& name)
{
    m_list = list;
    SetTargetObject(list, name);
}

void TRUFListStorage::Clear()
{
    TZanObjectStorage::Clear();
    m_list = nullptr;
}

bool TRUFListStorage::Load()
{
    if (!TZanObjectStorage::Load())
        return false;
    m_list->clear();
    settings::Registry& reg = Registry();
    if (!reg.OpenKey(AbsoluteFullKey(), true)) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load RUF list: %s"),
                                                   {QStringLiteral("cannot open registry key")}));
        return false;
    }
    // The store lists names in an order of its own; the entries' order is that of their numbers.
    std::vector<std::pair<qint64, QString>> entries;
    for (const QString& name : reg.GetValueNames()) {
        const qint64 number = entryNumber(name);
        if (number >= 0)
            entries.emplace_back(number, name);
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        const QString file = reg.ReadString(entry.second).trimmed();
        if (!file.isEmpty() && !m_list->contains(file))
            m_list->append(file);
    }
    reg.CloseKey();
    return true;
}

bool TRUFListStorage::Save()
{
    if (!TZanObjectStorage::Save())
        return false;
    settings::Registry& reg = Registry();
    if (!reg.OpenKey(AbsoluteFullKey(), true)) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save RUF list: %s"),
                                                   {QStringLiteral("cannot open registry key")}));
        return false;
    }
    for (qsizetype i = 0; i < m_list->size(); ++i)
        reg.WriteString(QString::number(i), m_list->at(i));
    // Entries of an earlier, longer list would come back on the next load.
    for (const QString& name : reg.GetValueNames()) {
        if (entryNumber(name) >= m_list->size())
            reg.DeleteValue(name);
    }
    reg.CloseKey();
    return true;
}

} // namespace tessaly
