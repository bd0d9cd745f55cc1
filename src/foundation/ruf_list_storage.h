#pragma once

#include <QStringList>

#include "foundation/zan_object_storage.h"

namespace tessaly {

// Saves and restores the recently used files: one string per entry under `FullKey`, named by its
// index in decimal ("0" is the most recent).
class TRUFListStorage : public TZanObjectStorage {
public:
    QString ClassName() const override { return QStringLiteral("TRUFListStorage"); }

    // The list is not owned; `name` is what an empty section takes.
    virtual void SetTarget(QStringList* list, const QString& name = QString());
    QStringList* List() const { return m_list; }
    void Clear() override;

    // Reads the entries in the order of their numbers, trimmed, each file once, empty ones skipped.
    bool Load() override;
    // Writes entry i under the name i and removes numbered entries left from a longer list.
    bool Save() override;

private:
    QStringList* m_list = nullptr;
};

} // namespace tessaly
