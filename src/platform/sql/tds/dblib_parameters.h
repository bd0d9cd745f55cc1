#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/sql/session.h"
#include "platform/sql/tds/dblib.h"

namespace tessaly::sql::tds {

// One parameter ready for dbrpcparam.
struct RpcValue {
    QByteArray name;       // "@p1", UTF-8
    int type = SYBVARCHAR; // db-lib type
    DBINT maxLength = -1;  // for output parameters of variable length; -1 otherwise
    QByteArray data;       // the value's bytes; empty with isNull
    bool isNull = false;
    bool output = false;
};

// The parameter's name: its own, or "@pN" for the N-th (1-based) when it has none.
QString parameterName(const Parameter& parameter, int position);

// The SQL Server type id a parameter travels as: its own, or one taken from its value.
int effectiveTypeId(const Parameter& parameter);

// Its declaration in sp_executesql's parameter list: "@p1 int", "@p2 nvarchar(4000) OUTPUT".
QString parameterDeclaration(const Parameter& parameter, int position);

// Encodes a parameter's value as db-lib sends it; false with a reason when it cannot be.
bool encodeParameter(const Parameter& parameter, int position, RpcValue* out, QString* error);

// The statement text itself, sp_executesql's first argument (always Unicode).
RpcValue statementValue(const QString& name, const QString& text);

} // namespace tessaly::sql::tds
