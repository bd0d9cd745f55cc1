#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QString>

#include "platform/dmo/dmo_error.h"

namespace tessaly::dmo {

// A collection of the object model: filled by one catalogue query on Refresh (or on first use),
// walked by a 1-based Item, changed on the server by Add and Remove.
template <class T>
class Collection {
public:
    using Ptr = std::shared_ptr<T>;
    using Loader = std::function<QList<Ptr>()>;
    using Action = std::function<void(T&)>;

    Collection(Loader loader, Action adder = {}, Action remover = {})
        : m_loader(std::move(loader)), m_adder(std::move(adder)), m_remover(std::move(remover))
    {
    }

    // Reads the collection again from the server (one query); the argument is kept for the call's shape.
    void Refresh(bool releaseMemberObjects = true)
    {
        (void)releaseMemberObjects;
        m_items = m_loader();
        m_loaded = true;
    }

    int Count()
    {
        ensureLoaded();
        return int(m_items.size());
    }

    // The item at a 1-based index; throws dmo::Error when out of range.
    Ptr Item(int index)
    {
        ensureLoaded();
        if (index < 1 || index > m_items.size())
            throw Error(QStringLiteral("Index %1 is out of range (1 to %2)").arg(index).arg(m_items.size()));
        return m_items[index - 1];
    }

    // The first item whose name equals `name` case-insensitively, or null; names are compared as
    // they stand (callers trim when they mean to).
    Ptr ItemByName(const QString& name)
    {
        ensureLoaded();
        for (const auto& item : m_items)
            if (item->Name.compare(name, Qt::CaseInsensitive) == 0)
                return item;
        return nullptr;
    }

    // Creates the object on the server and appends it.
    void Add(const Ptr& item)
    {
        if (!m_adder)
            throw Error(QStringLiteral("Objects cannot be added to this collection"));
        m_adder(*item);
        if (m_loaded)
            m_items.append(item);
    }

    // Drops the object at a 1-based index on the server and removes it from the collection.
    void Remove(int index)
    {
        if (!m_remover)
            throw Error(QStringLiteral("Objects cannot be removed from this collection"));
        Ptr item = Item(index);
        m_remover(*item);
        m_items.removeAt(index - 1);
    }

    const QList<Ptr>& items()
    {
        ensureLoaded();
        return m_items;
    }

private:
    void ensureLoaded()
    {
        if (!m_loaded)
            Refresh(true);
    }

    Loader m_loader;
    Action m_adder;
    Action m_remover;
    QList<Ptr> m_items;
    bool m_loaded = false;
};

} // namespace tessaly::dmo
