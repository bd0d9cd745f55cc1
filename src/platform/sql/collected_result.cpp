#include "platform/sql/collected_result.h"

namespace tessaly::sql {

void CollectedResult::columns(const QList<ColumnInfo>& cols)
{
    resultSets.append(ResultSet{cols, {}});
    events.append({EventKind::ResultSet, int(resultSets.size() - 1)});
}

void CollectedResult::row(const QList<QVariant>& values)
{
    if (resultSets.isEmpty())
        resultSets.append(ResultSet{});
    resultSets.last().rows.append(values);
}

void CollectedResult::rowCount(qint64 count)
{
    rowCounts.append(count);
    events.append({EventKind::RowCount, int(rowCounts.size() - 1)});
}

void CollectedResult::message(const ServerMessage& m)
{
    messages.append(m);
    events.append({EventKind::Message, int(messages.size() - 1)});
}

void CollectedResult::returnStatus(int s)
{
    status = s;
    events.append({EventKind::ReturnStatus, s});
}

void CollectedResult::outputParameter(const QString& name, const QVariant& value)
{
    outputs.append({name, value});
    events.append({EventKind::OutputParameter, int(outputs.size() - 1)});
}

bool CollectedResult::hasErrors() const
{
    for (const auto& m : messages)
        if (m.isError())
            return true;
    return false;
}

QString CollectedResult::errorText() const
{
    QStringList texts;
    for (const auto& m : messages)
        if (m.isError())
            texts << m.text;
    return texts.join(QStringLiteral("\r\n"));
}

QVariant CollectedResult::scalar() const
{
    if (resultSets.isEmpty() || resultSets.first().rows.isEmpty() || resultSets.first().rows.first().isEmpty())
        return {};
    return resultSets.first().rows.first().first();
}

void CollectedResult::clear()
{
    *this = CollectedResult();
}

} // namespace tessaly::sql
