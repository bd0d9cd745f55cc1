#pragma once

#include <QList>
#include <QString>

#include "server/zan_column.h"
#include "server/zan_index.h"

namespace tessaly::TableDdl {

// Every identifier is bracketed with "]" doubled and every text value is an N'…' literal.

// A system type's name as it stands; a user-defined type's name bracketed.
QString TypeText(const TZanDataType& type);
// "(length) " for a type with a length, "(precision,scale) " for decimal and numeric, else " ";
// then "NULL " or "NOT NULL ". A user-defined type carries its own length, so none is sent.
QString SizePart(const TZanColumn& column);
// The value of a column's default: N'…' for text types, the text as an expression in parentheses
// otherwise. Empty, with the reason in `error`, when the expression could end its parentheses
// early or hide a second statement.
QString DefaultValue(const TZanColumn& column, QString* error = nullptr);

// name type size-part [DEFAULT value], trimmed: the definition of an added column. The default is
// left out when `inlineDefault` is false (it names a default object, which is bound instead).
QString ColumnDefinition(const TZanColumn& column, bool inlineDefault = true);
// The definition of a column of a new table: with identity and row-GUID, without a default.
QString CreateColumnDefinition(const TZanColumn& column);

QString CreateTableText(const QString& table, const QList<const TZanColumn*>& columns);
QString AddColumnsText(const QString& table, const QStringList& definitions);
// "ALTER TABLE [t] ALTER COLUMN [c] type" + size part (the length follows the type name directly).
QString AlterColumnText(const QString& table, const TZanColumn& column);
QString RenameColumnText(const QString& table, const QString& oldName, const QString& newName);
QString DropColumnText(const QString& table, const QString& column);

QString AddDefaultText(const QString& table, const QString& column, const QString& value);
QString BindDefaultText(const QString& defaultName, const QString& table, const QString& column);
QString UnbindDefaultText(const QString& table, const QString& column);
QString DropConstraintText(const QString& table, const QString& constraint);

QString PrimaryKeyText(const TTableKey& key);
QString CreateIndexText(const TZanIndex& index, bool noRecompute);
QString DropIndexText(const QString& table, const QString& index);
QString RebuildIndexText(const QString& table, const QString& index);

} // namespace tessaly::TableDdl
