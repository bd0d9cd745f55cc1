#pragma once

#include <QByteArray>
#include <QVariant>

#include "platform/sql/tds/dblib.h"

namespace tessaly::sql::tds {

// The SQL Server type id (TypeId::…) of a column, from the type and size it has on the wire
// (nullable wire types such as intn carry their width in the size) and its user type.
int typeIdForServerType(int serverType, int serverSize, int userType);

// One value as db-lib holds it (its client-side type and bytes; `data` null for NULL) as the
// QVariant the session interface promises: exact decimals, UTC wall-clock datetimes, QUuid, bytes.
QVariant valueFromDblib(int clientType, const BYTE* data, int length);

// Date and time of db-lib's datetime / smalldatetime, without any conversion through text.
QDateTime dateTimeFromDblib(const DBDATETIME& value);
QDateTime dateTimeFromDblib(const DBDATETIME4& value);
DBDATETIME dblibDateTime(const QDateTime& value);

} // namespace tessaly::sql::tds
