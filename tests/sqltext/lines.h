#pragma once

#include <initializer_list>
#include <QString>
#include <QStringList>

// Test texts written as their lines; joined with CR LF like an editor's text.
inline QString JoinCrLf(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list.join(QStringLiteral("\r\n"));
}
