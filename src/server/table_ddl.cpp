/*
 * Builds T-SQL statement text for table changes: creating, altering, renaming and dropping
 * columns, adding or binding defaults, primary keys, and creating, dropping and rebuilding
 * indexes. Names are bracket-quoted with QuoteName and literals with QuoteString. Column text is
 * put together from pieces for the type, the size, identity or row-guid marks and nullability, and
 * each piece ends in a space that the caller trims. The functions only return strings; running
 * them is left to the caller.
 */
#include "server/table_ddl.h"

#include "platform/dmo/quoting.h"

namespace tessaly::TableDdl {

using dmo::QuoteName;
using dmo::QuoteString;

namespace {

// Table and column are quoted separately and then joined, giving the "[t].[c]" form that the
// stored-procedure texts below wrap in a string literal.
QString qualifiedColumn(const QString& table, const QString& column)
{
    return QuoteName(table) + QLatin1Char('.') + QuoteName(column);
}

QString nullsText(const TZanColumn& column)
{
    return column.AllowNulls() ? QStringLiteral("NULL ") : QStringLiteral("NOT NULL ");
}

// The size without the nulls: "(50) ", "(10,2) " or " ".
QString sizeOnly(const TZanColumn& column)
{
    // User-defined types carry their own size, and so does a column with no type, so both get just
    // a space. Numeric is checked before length: precision 10 and scale 2 gives "(10,2) ", and
    // length 50 gives "(50) ".
    const TZanDataType* type = column.DataType();
    if (type && !type->IsUserDefined()) {
        if (column.IsNumeric())
            return QStringLiteral("(%1,%2) ").arg(column.Precision()).arg(column.Scale());
        if (column.TakesLength())
            return QStringLiteral("(%1) ").arg(column.Length());
    }
    return QStringLiteral(" ");
}

// Whether an expression stays inside the parentheses it is put in and holds one statement's part
// only: balanced parentheses outside quotes, no comment and no statement separator.
bool isEnclosableExpression(const QString& text)
{
    // Quoted text is skipped up to its closing character, with '[' closed by ']'. So "'a;b'"
    // passes because the semicolon is quoted, "(a)+(b" fails with depth 1, and "1 -- x" fails at
    // the comment.
    int depth = 0;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth < 0)
            return false;
        else if (c == QLatin1Char(';'))
            return false;
        else if ((c == QLatin1Char('-') || c == QLatin1Char('/')) && i + 1 < text.size()
                 && (text.at(i + 1) == (c == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('*'))))
            return false;
    }
    // An unclosed quote or parenthesis is rejected as well.
    return depth == 0 && quote.isNull();
}

} // namespace

QString TypeText(const TZanDataType& type)
{
    // Only user-defined type names are bracket-quoted; built-in names such as int are written as
    // they are.
    return type.IsUserDefined() ? QuoteName(type.Name) : type.Name;
}

QString SizePart(const TZanColumn& column)
{
    // The nullability comes last, e.g. "(50) NOT NULL ".
    return sizeOnly(column) + nullsText(column);
}

QString DefaultValue(const TZanColumn& column, QString* error)
{
    const QString text = column.Default();
    // Text-type defaults become a string literal whatever they hold, so they skip the expression
    // check. Any other default must pass it and is wrapped in parentheses, e.g. getdate() gives
    // "(getdate())".
    if (column.IsTextType())
        return QuoteString(text);
    if (!isEnclosableExpression(text)) {
        // An empty result means rejection whether or not an error pointer was given.
        if (error)
            *error = QStringLiteral("The default value of the column '") + column.Name()
                     + QStringLiteral("' is not a single expression");
        return QString();
    }
    return QLatin1Char('(') + text + QLatin1Char(')');
}

QString ColumnDefinition(const TZanColumn& column, bool inlineDefault)
{
    QString text = QuoteName(column.Name()) + QLatin1Char(' ')
                   + (column.DataType() ? TypeText(*column.DataType()) : QString()) + QLatin1Char(' ') + SizePart(column);
    // No error pointer is passed, so a rejected default is simply left out of the definition.
    if (inlineDefault && !column.Default().isEmpty()) {
        const QString value = DefaultValue(column);
        if (!value.isEmpty())
            text += QStringLiteral("DEFAULT ") + value + QLatin1Char(' ');
    }
    // Trimming removes the trailing space left by the last piece.
    return text.trimmed();
}

QString CreateColumnDefinition(const TZanColumn& column)
{
    // Table-creation order is type, size, IDENTITY, ROWGUIDCOL, then nullability, with no default,
    // e.g. "[id] int IDENTITY (1, 1) NOT NULL".
    QString text = QuoteName(column.Name()) + QLatin1Char(' ')
                   + (column.DataType() ? TypeText(*column.DataType()) : QString()) + QLatin1Char(' ') + sizeOnly(column);
    if (column.Identity())
        text += QStringLiteral("IDENTITY (%1, %2) ").arg(column.IdentitySeed()).arg(column.IdentityIncrement());
    if (column.RowGuid())
        text += QStringLiteral("ROWGUIDCOL ");
    text += nullsText(column);
    return text.trimmed();
}

QString CreateTableText(const QString& table, const QList<const TZanColumn*>& columns)
{
    QStringList definitions;
    for (const TZanColumn* column : columns)
        definitions.append(CreateColumnDefinition(*column));
    return QStringLiteral("CREATE TABLE ") + QuoteName(table) + QStringLiteral(" (") + definitions.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

QString AddColumnsText(const QString& table, const QStringList& definitions)
{
    // An empty string when there is nothing to add, so the caller can skip the statement.
    if (definitions.isEmpty())
        return QString();
    return QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" ADD ") + definitions.join(QLatin1Char(','));
}

QString AlterColumnText(const QString& table, const TZanColumn& column)
{
    // No space goes between the type and SizePart, so a built-in type reads "varchar(50) NOT
    // NULL". A user-defined type gets its space from sizeOnly.
    return QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" ALTER COLUMN ") + QuoteName(column.Name())
           + QLatin1Char(' ') + (column.DataType() ? TypeText(*column.DataType()) : QString()) + SizePart(column);
}

QString RenameColumnText(const QString& table, const QString& oldName, const QString& newName)
{
    // sp_rename takes the qualified old name as a string literal and the new name as a plain
    // literal, without brackets.
    return QStringLiteral("EXEC sp_rename ") + QuoteString(qualifiedColumn(table, oldName)) + QStringLiteral(", ")
           + QuoteString(newName) + QStringLiteral(", 'COLUMN'");
}

QString DropColumnText(const QString& table, const QString& column)
{
    return QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" DROP COLUMN ") + QuoteName(column);
}

QString AddDefaultText(const QString& table, const QString& column, const QString& value)
{
    // The value is inserted as given, so it must already be in the form DefaultValue returns.
    return QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" ADD DEFAULT ") + value + QStringLiteral(" FOR ")
           + QuoteName(column);
}

QString BindDefaultText(const QString& defaultName, const QString& table, const QString& column)
{
    // sp_bindefault takes the default's bracketed name and the qualified column, each as a string
    // literal.
    return QStringLiteral("EXEC sp_bindefault ") + QuoteString(QuoteName(defaultName)) + QStringLiteral(", ")
           + QuoteString(qualifiedColumn(table, column));
}

QString UnbindDefaultText(const QString& table, const QString& column)
{
    return QStringLiteral("EXEC sp_unbindefault ") + QuoteString(qualifiedColumn(table, column));
}

QString DropConstraintText(const QString& table, const QString& constraint)
{
    return QStringLiteral("ALTER TABLE ") + QuoteName(table) + QStringLiteral(" DROP CONSTRAINT ") + QuoteName(constraint);
}

namespace {

QString fileGroupText(const TZanIndex& index)
{
    const QString group = index.FileGroup.trimmed();
    // A blank or all-space file group gives no ON clause.
    return group.isEmpty() ? QString() : QStringLiteral(" ON ") + QuoteName(group);
}

} // namespace

QString PrimaryKeyText(const TTableKey& key)
{
    QString text = QStringLiteral("ALTER TABLE ") + QuoteName(key.TableName()) + QStringLiteral(" ADD CONSTRAINT ")
                   + QuoteName(key.Name) + QStringLiteral(" PRIMARY KEY ")
                   + (key.Clustered ? QStringLiteral("CLUSTERED") : QStringLiteral("NONCLUSTERED")) + QStringLiteral(" (")
                   + key.ColumnsText() + QLatin1Char(')');
    // A fill factor of 0 or less leaves the option out.
    if (key.FillFactor > 0)
        text += QStringLiteral(" WITH FILLFACTOR = %1").arg(key.FillFactor);
    return text + fileGroupText(key);
}

QString CreateIndexText(const TZanIndex& index, bool noRecompute)
{
    QString text = QStringLiteral("CREATE ");
    // Type is a set of flags that are tested separately. Unique with Clustered and fill factor 80
    // gives "CREATE UNIQUE CLUSTERED INDEX [ix] ON [t] (…) WITH FILLFACTOR = 80".
    if (index.Type & IndexType::Unique)
        text += QStringLiteral("UNIQUE ");
    text += (index.Type & IndexType::Clustered) ? QStringLiteral("CLUSTERED ") : QStringLiteral("NONCLUSTERED ");
    text += QStringLiteral("INDEX ") + QuoteName(index.Name) + QStringLiteral(" ON ") + QuoteName(index.TableName())
            + QStringLiteral(" (") + index.ColumnsText() + QLatin1Char(')');
    QStringList options;
    if (index.Type & IndexType::PadIndex)
        options << QStringLiteral("PAD_INDEX");
    if (index.FillFactor > 0)
        options << QStringLiteral("FILLFACTOR = %1").arg(index.FillFactor);
    if (index.Type & IndexType::IgnoreDupKey)
        options << QStringLiteral("IGNORE_DUP_KEY");
    if (noRecompute)
        options << QStringLiteral("STATISTICS_NORECOMPUTE");
    // The WITH clause appears only when at least one option is set, and the file group comes after
    // it.
    if (!options.isEmpty())
        text += QStringLiteral(" WITH ") + options.join(QStringLiteral(", "));
    return text + fileGroupText(index);
}

QString DropIndexText(const QString& table, const QString& index)
{
    return QStringLiteral("DROP INDEX ") + QuoteName(table) + QLatin1Char('.') + QuoteName(index);
}

QString RebuildIndexText(const QString& table, const QString& index)
{
    // The table goes in bracket-quoted and then string-quoted, while the index name is only
    // string-quoted.
    return QStringLiteral("DBCC DBREINDEX (") + QuoteString(QuoteName(table)) + QStringLiteral(", ") + QuoteString(index)
           + QLatin1Char(')');
}

} // namespace tessaly::TableDdl
