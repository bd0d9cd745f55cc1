// Scripts of tables: columns, declared constraints, indexes, bindings and triggers.
#include "platform/dmo/quoting.h"
#include "platform/dmo/script_flags.h"
#include "platform/dmo/script_text.h"

namespace tessaly::dmo::script_text {

namespace {

// Bits of CatalogueIndex::status tested below; an index with either of the first two bits set is a
// key and is written as a constraint instead of an index.
constexpr int PrimaryKeyStatus = 0x800;
constexpr int UniqueKeyStatus = 0x1000;
constexpr int UniqueStatus = 0x2;
constexpr int ClusteredStatus = 0x10;
constexpr int IgnoreDupKeyStatus = 0x1;

// A column that the catalogue cannot find is written as its number, so colid 3 becomes the quoted
// name "3" instead of being dropped from a key list.
QString columnName(const ScriptCatalogue& catalogue, int table, int colid)
{
    const CatalogueColumn* column = catalogue.Column(table, colid);
    return QuoteName(column ? column->name : QString::number(colid));
}

// Quoted names joined by ", " in the order of colids, e.g. {1, 2} on columns A and B gives "[A],
// [B]".
QString keyColumns(const ScriptCatalogue& catalogue, int table, const QList<int>& colids)
{
    QStringList names;
    for (int colid : colids)
        names << columnName(catalogue, table, colid);
    return names.join(QStringLiteral(", "));
}

// Index id 1 counts as clustered whatever its status bits say; any other index needs the clustered
// bit.
bool isClustered(const CatalogueIndex& index)
{
    return index.indid == 1 || (index.status & ClusteredStatus);
}

QString clusteredWord(const CatalogueIndex& index)
{
    return isClustered(index) ? QStringLiteral("CLUSTERED") : QStringLiteral("NONCLUSTERED");
}

// Key indexes go inside CREATE TABLE as constraints, so scriptIndexes skips them.
bool isKey(const CatalogueIndex& index)
{
    return index.status & (PrimaryKeyStatus | UniqueKeyStatus);
}

// The declared constraint of a sort (a default or a check) of one object.
QString constraintText(const ScriptCatalogue& catalogue, const CatalogueObject& constraint, const char* keyword)
{
    // The stored text is used as it stands after trimming, so a default kept as "(0)" gives
    // "CONSTRAINT [DF_T_A] DEFAULT (0)".
    return QStringLiteral("CONSTRAINT %1 %2 %3")
        .arg(QuoteName(constraint.name), QLatin1String(keyword), catalogue.Text(constraint.id).trimmed());
}

QString columnLine(const ScriptCatalogue& catalogue, const CatalogueObject& table, const CatalogueColumn& column,
                   qint64 flags)
{
    QString line = QuoteName(column.name);
    // A computed column is only its name and expression: no type, identity, nullability or inline
    // constraint follows.
    if (column.computed)
        return line + QStringLiteral(" AS ")
            + unwrapDoubleParentheses(catalogue.ComputedText(table.id, column.colid).trimmed());
    line += QLatin1Char(' ') + typeText(catalogue, column.xusertype, column.length, column.precision, column.scale);
    // An empty seed or increment is written as 1, so a column with neither kept reads IDENTITY (1,
    // 1).
    if (column.identity)
        line += QStringLiteral(" IDENTITY (%1, %2)")
                    .arg(column.seed.isEmpty() ? QStringLiteral("1") : column.seed,
                         column.increment.isEmpty() ? QStringLiteral("1") : column.increment);
    if (column.rowGuid)
        line += QStringLiteral(" ROWGUIDCOL");
    line += column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    // Only a default whose parent is this table is a declared constraint and goes inline; a
    // default with parent 0 is a bound default and is left to scriptBindings.
    if (column.defaultId && ScriptFlag::writesConstraint(flags, ScriptFlag::DRIDefaults)) {
        const CatalogueObject* declared = catalogue.Object(column.defaultId);
        if (declared && declared->parent == table.id)
            line += QLatin1Char(' ') + constraintText(catalogue, *declared, "DEFAULT");
    }
    // Checks tied to this column (info equal to its colid) go on its line; the others are written
    // at table level in scriptTableBody.
    if (ScriptFlag::writesConstraint(flags, ScriptFlag::DRIChecks))
        for (const CatalogueObject* check : catalogue.Children(table.id, QStringLiteral("C")))
            if (check->info == column.colid)
                line += QLatin1Char(' ') + constraintText(catalogue, *check, "CHECK");
    return line;
}

void scriptIndexes(const ScriptCatalogue& catalogue, const CatalogueObject& table, const QString& tableName,
                   Batches& out)
{
    const qint64 flags = out.flags();
    for (const CatalogueIndex& index : catalogue.Indexes(table.id)) {
        if (isKey(index))
            continue;
        // The clustered or non-clustered flag, picked by the index's own kind, decides whether it
        // is written; neither depends on PrimaryObject, so indexes can be scripted without their
        // table.
        if (!(flags & (isClustered(index) ? ScriptFlag::ClusteredIndexes : ScriptFlag::NonClusteredIndexes)))
            continue;
        QStringList options;
        if (index.status & IgnoreDupKeyStatus)
            options << QStringLiteral("IGNORE_DUP_KEY");
        // A fill factor of 0 is left out; the ignore-dup bit with fill factor 90 gives WITH
        // IGNORE_DUP_KEY, FILLFACTOR = 90.
        if (index.fillFactor > 0)
            options << QStringLiteral("FILLFACTOR = %1").arg(index.fillFactor);
        QString statement = QStringLiteral("CREATE %1%2 INDEX %3 ON %4 (%5)")
                                .arg((index.status & UniqueStatus) ? QStringLiteral("UNIQUE ") : QString(),
                                     clusteredWord(index), QuoteName(index.name), tableName,
                                     keyColumns(catalogue, table.id, index.keys));
        if (!options.isEmpty())
            statement += QStringLiteral(" WITH ") + options.join(QStringLiteral(", "));
        // Each index is its own batch, guarded by a sysindexes lookup on the table's name as
        // written and the index's name.
        out.add(QStringLiteral("NOT EXISTS (SELECT * FROM dbo.sysindexes WHERE id = OBJECT_ID(%1) AND name = %2)")
                    .arg(QuoteString(tableName), QuoteString(index.name)),
                statement);
    }
}

// sp_bindrule and sp_bindefault for the columns whose rule or bound default is their own rather
// than their type's.
void scriptBindings(const ScriptCatalogue& catalogue, const CatalogueObject& table, const QString& tableName,
                    Batches& out)
{
    for (const CatalogueColumn& column : catalogue.Columns(table.id)) {
        const CatalogueType* type = catalogue.Type(column.xusertype);
        // The binding target is one string literal: the written table name, a dot, and the quoted
        // column name.
        const QString target = QuoteString(tableName + QLatin1Char('.') + QuoteName(column.name));
        const CatalogueObject* boundDefault = catalogue.Object(column.defaultId);
        // A bound default has parent 0. A column that shares its default or rule with its type is
        // skipped, and with no type found every bound default and rule is bound.
        if (boundDefault && boundDefault->parent == 0 && (!type || type->defaultId != column.defaultId))
            out.add(QString(), QStringLiteral("EXEC sp_bindefault %1, %2")
                                   .arg(QuoteString(objectName(catalogue, *boundDefault, out.flags())), target));
        const CatalogueObject* rule = catalogue.Object(column.ruleId);
        if (rule && (!type || type->ruleId != column.ruleId))
            out.add(QString(), QStringLiteral("EXEC sp_bindrule %1, %2")
                                   .arg(QuoteString(objectName(catalogue, *rule, out.flags())), target));
    }
}

} // namespace

// Writes CREATE TABLE, then the indexes, the bindings and the triggers, in that order and each as
// its own batch; foreign keys are left to scriptForeignKeys so that a caller can run every table
// first.
void scriptTableBody(const ScriptCatalogue& catalogue, const CatalogueObject& table, Batches& out)
{
    const qint64 flags = out.flags();
    const QString tableName = objectName(catalogue, table, flags);
    if (flags & ScriptFlag::PrimaryObject) {
        QStringList lines;
        for (const CatalogueColumn& column : catalogue.Columns(table.id))
            lines << columnLine(catalogue, table, column, flags);
        // Primary and unique keys depend only on DRIIndexes and NoDRI; choosing DRIChecks,
        // DRIDefaults or DRIForeignKeys does not affect them.
        if (flags & ScriptFlag::DRIIndexes && !(flags & ScriptFlag::NoDRI))
            for (const CatalogueIndex& index : catalogue.Indexes(table.id))
                if (isKey(index))
                    lines << QStringLiteral("CONSTRAINT %1 %2 %3 (%4)")
                                 .arg(QuoteName(index.name),
                                      (index.status & PrimaryKeyStatus) ? QStringLiteral("PRIMARY KEY")
                                                                        : QStringLiteral("UNIQUE"),
                                      clusteredWord(index), keyColumns(catalogue, table.id, index.keys));
        // A check whose info names no column of this table, such as info 0, is a table-level
        // constraint and goes after the columns and keys.
        if (ScriptFlag::writesConstraint(flags, ScriptFlag::DRIChecks))
            for (const CatalogueObject* check : catalogue.Children(table.id, QStringLiteral("C")))
                if (!catalogue.Column(table.id, check->info))
                    lines << constraintText(catalogue, *check, "CHECK");
        // Columns, keys and table checks each sit on their own indented line, separated by commas,
        // and the whole statement is guarded by the table's absence.
        out.add(objectAbsent(tableName),
                QStringLiteral("CREATE TABLE %1 (\n    ").arg(tableName) + lines.join(QStringLiteral(",\n    "))
                    + QStringLiteral("\n)"));
    }
    scriptIndexes(catalogue, table, tableName, out);
    if (flags & ScriptFlag::Bindings)
        scriptBindings(catalogue, table, tableName, out);
    // Triggers come after the table's indexes and bindings and take the module path, so each is
    // wrapped in EXEC when existence tests are on.
    if (flags & ScriptFlag::Triggers)
        for (const CatalogueObject* trigger : catalogue.Children(table.id, QStringLiteral("TR")))
            scriptModule(catalogue, *trigger, out);
}

void scriptForeignKeys(const ScriptCatalogue& catalogue, const CatalogueObject& table, Batches& out)
{
    const qint64 flags = out.flags();
    // Nothing is written under NoDRI, or when other constraint sorts are chosen but foreign keys
    // are not.
    if (!ScriptFlag::writesConstraint(flags, ScriptFlag::DRIForeignKeys))
        return;
    const QString tableName = objectName(catalogue, table, flags);
    for (const CatalogueForeignKey& key : catalogue.ForeignKeys(table.id)) {
        const CatalogueObject* constraint = catalogue.Object(key.constid);
        const CatalogueObject* referenced = catalogue.Object(key.rkeyid);
        // A key whose constraint or referenced table the catalogue cannot find is skipped instead
        // of being written with missing names.
        if (!constraint || !referenced)
            continue;
        QList<int> own, theirs;
        // The first member of each pair is a column of this table and the second a column of the
        // referenced table; both lists keep the pairs' order so the columns line up.
        for (const auto& [fkey, rkey] : key.columns) {
            own << fkey;
            theirs << rkey;
        }
        QString statement = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (%5)")
                                .arg(tableName, QuoteName(constraint->name), keyColumns(catalogue, table.id, own),
                                     objectName(catalogue, *referenced, flags),
                                     keyColumns(catalogue, referenced->id, theirs));
        if (constraint->deleteCascade)
            statement += QStringLiteral(" ON DELETE CASCADE");
        if (constraint->updateCascade)
            statement += QStringLiteral(" ON UPDATE CASCADE");
        // The existence test uses the constraint's own written name, which under OwnerQualify
        // carries the constraint's owner.
        out.add(objectAbsent(objectName(catalogue, *constraint, flags)), statement);
    }
}

} // namespace tessaly::dmo::script_text
