// The triggers of each table as the executor fires them, read once from the catalogue and kept until DDL changes them.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "sandbox/engine/engine_triggers.h"
#include "sandbox/engine/lexer.h"

struct sqlite3;

namespace tessaly::sandbox {

// The header of CREATE|ALTER TRIGGER: its name, its table, its status bits and where its body starts.
struct TriggerHeader {
    QStringList name;
    QStringList table;
    int status = 0;
    int bodyOffset = 0;
};

// Reads CREATE|ALTER TRIGGER name ON table [WITH ENCRYPTION] {FOR|AFTER|INSTEAD OF} actions
// [WITH APPEND] [NOT FOR REPLICATION] AS, starting at token `start`; throws a syntax error.
TriggerHeader readTriggerHeader(const QList<Token>& tokens, const QString& text, int start);

// Every INSERT, UPDATE and DELETE asks for its table's triggers twice (INSTEAD OF, then AFTER), and
// most tables have none: the answer is kept per table and action until the instance's table facts
// move on (trigger and table DDL, renames, bindings, restores, or a transaction that did such DDL
// ending, in any session of the instance).
//
// A session reads the catalogue through its transaction's snapshot, which may predate a change
// another session has committed since: what it reads after the facts moved on since its snapshot
// began is kept only until its transaction ends.
class TriggerCatalog {
public:
    // No transaction is open: the next snapshot begins at or after `factsVersion`.
    void beginSnapshot(quint64 factsVersion) { m_snapshotVersion = factsVersion; }
    // No transaction is open any more: drops what may have been read from a stale snapshot.
    void endSnapshot();
    // The enabled triggers of `table` (by its schema and object id) firing on `actionBit`
    // (trigger_status::Insert, Update or Delete), INSTEAD OF or AFTER ones, in creation order.
    // `factsVersion` is the instance's current table-facts version.
    const QList<TriggerDef>& triggers(sqlite3* db, const QString& schema, qint64 tableId, int actionBit, bool insteadOf,
                                      quint64 factsVersion);

private:
    QList<TriggerDef> read(sqlite3* db, const QString& schema, qint64 tableId, int actionBit, bool insteadOf) const;

    QHash<QString, QList<TriggerDef>> m_byTable; // "schema/id/action/kind"
    quint64 m_version = 0;
    quint64 m_snapshotVersion = 0;
    bool m_readSinceSnapshot = false; // read while the facts were newer than the snapshot
};

} // namespace tessaly::sandbox
