// The arguments of a system procedure call, given by position or as @name = value.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace tessaly::sandbox {

// The arguments of a system procedure call, given by position or as @name = value.
class ProcedureArguments {
public:
    explicit ProcedureArguments(const QList<QPair<QString, QVariant>>& args) : m_args(args) {}

    QVariant value(int index, const char* name) const
    {
        const QString wanted = QStringLiteral("@") + QLatin1String(name);
        for (const auto& a : m_args)
            if (a.first.compare(wanted, Qt::CaseInsensitive) == 0)
                return a.second;
        if (index < m_args.size() && m_args[index].first.isEmpty())
            return m_args[index].second;
        return QVariant();
    }
    QString text(int index, const char* name) const { return value(index, name).toString(); }
    bool given(int index, const char* name) const
    {
        const QVariant v = value(index, name);
        return v.isValid() && !v.isNull();
    }

private:
    const QList<QPair<QString, QVariant>>& m_args;
};

} // namespace tessaly::sandbox
