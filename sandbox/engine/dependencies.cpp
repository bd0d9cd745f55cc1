// sysdepends rows: what a view, procedure, function or trigger names in its own database.
#include "sandbox/engine/dependencies.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// One referenced object with flags set by each use of its name in the text; a name both written
// and read gets both flags.
struct Reference {
    ObjectInfo object;
    bool written = false;
    bool read = false;
};

// A multi-part name starting at `i` (name tokens joined by "."); `*end` is the token after it.
QStringList nameAt(const QList<Token>& tokens, int i, int* end)
{
    QStringList parts;
    // Two dots in a row add an empty part, so a..b yields a, empty, b.
    int k = i;
    while (k < tokens.size() && (tokens[k].isName() || (tokens[k].isOp(".") && k + 1 < tokens.size()))) {
        if (tokens[k].isOp(".")) {
            if (k + 1 < tokens.size() && tokens[k + 1].isOp("."))
                parts.append(QString());
            ++k;
            continue;
        }
        parts.append(tokens[k].text);
        ++k;
        // The name ends at the first part not followed by a dot, so `a b` yields only a.
        if (k >= tokens.size() || !tokens[k].isOp("."))
            break;
    }
    *end = k;
    return parts;
}

bool writesTarget(const QList<Token>& tokens, int nameStart)
{
    // Looks back past one optional INTO or FROM. `DELETE FROM t`, `INSERT INTO t` and `UPDATE t`
    // mark t written. `SELECT x FROM t` finds x before FROM, so t is read.
    int p = nameStart - 1;
    if (p >= 0 && (tokens[p].isWord("INTO") || tokens[p].isWord("FROM")))
        --p;
    return p >= 0 && (tokens[p].isWord("INSERT") || tokens[p].isWord("UPDATE") || tokens[p].isWord("DELETE"));
}

} // namespace

void clearDependencies(sqlite3* db, const QString& schema, qint64 objectId)
{
    // Removes every row with this id from the sysdepends of the given attached schema.
    Statement s(db, QStringLiteral("DELETE FROM %1.sysdepends WHERE id = ?1").arg(quoteId(schema)));
    s.bind(1, objectId);
    s.run();
}

void recordDependencies(sqlite3* db, const QString& schema, qint64 objectId, const QList<Token>& tokens, int fromToken)
{
    QMap<qint64, Reference> references; // by object id, in id order
    QSet<QString> words;                // every plain name the text uses, lower-case
    QHash<QString, ObjectInfo> looked;
    bool selectsAll = false;
    for (int i = qMax(0, fromToken); i < tokens.size() && tokens[i].kind != Token::End;) {
        const Token& t = tokens[i];
        // A * after SELECT, a dot or a comma anywhere in the text sets selectsAll, and it then
        // applies to every table the text reads.
        if (t.isOp("*") && i > 0 && (tokens[i - 1].isWord("SELECT") || tokens[i - 1].isOp(".") || tokens[i - 1].isOp(",")))
            selectsAll = true;
        if (!t.isName()) {
            ++i;
            continue;
        }
        int end = i;
        const QStringList parts = nameAt(tokens, i, &end);
        for (const QString& p : parts)
            words.insert(p.toLower());
        // names of other databases (db.owner.name) are not recorded
        const bool local = parts.size() <= 2 || (parts.size() == 3 && parts.first().isEmpty());
        if (local && !parts.isEmpty() && !parts.last().isEmpty()) {
            // Lookups are cached by the lower-cased last part, found or not, so findObject runs
            // once per distinct name in each call.
            const QString key = parts.last().toLower();
            auto it = looked.constFind(key);
            if (it == looked.constEnd())
                it = looked.insert(key, findObject(db, schema, parts.last()));
            const ObjectInfo& o = *it;
            static const QSet<QString> kinds = {"U", "V", "S", "P", "FN", "IF", "TF"};
            // Only the listed xtype codes are recorded, and never the object itself; a name with
            // no object yet records nothing.
            if (o.valid() && o.id != objectId && kinds.contains(o.xtype)) {
                Reference& r = references[o.id];
                r.object = o;
                if (writesTarget(tokens, i))
                    r.written = true;
                else
                    r.read = true;
            }
        }
        // Goes on after the whole name, and always at least one token forward.
        i = qMax(end, i + 1);
    }
    const QString q = quoteId(schema);
    Statement insert(db, QStringLiteral("INSERT INTO %1.sysdepends (id, depid, number, depnumber, status, deptype, depdbid, depsiteid, "
                                        "selall, resultobj, readobj) VALUES (?1, ?2, 0, ?3, 1, 1, 0, 0, ?4, ?5, ?6)").arg(q));
    // Every row shares the id, number 0 and fixed status and type values; only depid, column and
    // the three flags vary.
    auto add = [&](qint64 depid, int column, bool all, bool written, bool read) {
        insert.reset();
        insert.bindAll({objectId, depid, column, all ? 1 : 0, written ? 1 : 0, read ? 1 : 0});
        insert.run();
    };
    for (const Reference& r : references) {
        const bool table = r.object.xtype == QLatin1String("U") || r.object.xtype == QLatin1String("V")
                           || r.object.xtype == QLatin1String("S");
        // Objects other than U, V and S get one row with column 0, marked read only.
        if (!table) {
            add(r.object.id, 0, false, false, true);
            continue;
        }
        // With a select-all that reads the table, every column gets a row. Otherwise a column gets
        // a row when its name appears anywhere in the text as a plain name part,
        // case-insensitively, not only next to the table's name.
        const bool all = selectsAll && r.read;
        for (const ColumnDef& c : tableColumns(db, schema, r.object.id))
            if (all || words.contains(c.name.toLower()))
                add(r.object.id, c.colid, all, r.written, r.read);
    }
}

} // namespace tessaly::sandbox
