#pragma once

#include <QString>

#include "foundation/persistent.h"

namespace tessaly {

// A variable made from a table column: its declaration for the script and console windows.
class TSQLVariable : public TPersistent {
public:
    TSQLVariable() = default;
    TSQLVariable(const QString& name, const QString& typeName, qint16 size);

    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name.trimmed(); }
    QString TypeName() const { return m_typeName; }
    void SetTypeName(const QString& typeName) { m_typeName = typeName.trimmed(); }
    qint16 Size = -1; // -1 when the type takes no length

    // "DECLARE @name type" followed by "(size)" when the size is 0 or more.
    QString Declaration() const;
    QString ClassName() const override { return QStringLiteral("TSQLVariable"); }

private:
    QString m_name;
    QString m_typeName;
};

} // namespace tessaly
