// The triggers of each table as the executor fires them, read once from the catalogue and kept until DDL changes them.
#include "sandbox/engine/trigger_catalog.h"

#include "sandbox/engine/errors.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/translator.h"
#include "sandbox/engine/trigger_status.h"

namespace tessaly::sandbox {

TriggerHeader readTriggerHeader(const QList<Token>& tokens, const QString& text, int start)
{
    TriggerHeader h;
    Translator t(tokens, text, nullptr);
    t.setPosition(start);
    if (!t.acceptWord("CREATE"))
        t.expectWord("ALTER");
    t.expectWord("TRIGGER");
    h.name = t.multipartName();
    t.expectWord("ON");
    h.table = t.multipartName();
    if (t.acceptWord("WITH") && !t.acceptWord("ENCRYPTION"))
        t.syntaxError(t.peek());
    if (t.acceptWord("INSTEAD")) {
        t.expectWord("OF");
        h.status |= trigger_status::InsteadOf;
    } else if (!t.acceptWord("FOR")) {
        t.expectWord("AFTER");
    }
    do {
        if (t.acceptWord("INSERT"))
            h.status |= trigger_status::Insert;
        else if (t.acceptWord("UPDATE"))
            h.status |= trigger_status::Update;
        else if (t.acceptWord("DELETE"))
            h.status |= trigger_status::Delete;
        else
            t.syntaxError(t.peek());
    } while (t.acceptOp(","));
    if (t.acceptWord("WITH"))
        t.expectWord("APPEND");
    if (t.acceptWord("NOT")) {
        t.expectWord("FOR");
        t.expectWord("REPLICATION");
    }
    t.expectWord("AS");
    h.bodyOffset = t.peek().kind == Token::End ? int(text.size()) : t.peek().offset;
    return h;
}

const QList<TriggerDef>& TriggerCatalog::triggers(sqlite3* db, const QString& schema, qint64 tableId, int actionBit, bool insteadOf,
                                                  quint64 factsVersion)
{
    if (factsVersion != m_version) {
        m_byTable.clear();
        m_version = factsVersion;
    }
    const QString key = schema + u'/' + QString::number(tableId) + u'/' + QString::number(actionBit) + (insteadOf ? u'i' : u'a');
    auto it = m_byTable.find(key);
    if (it == m_byTable.end()) {
        it = m_byTable.insert(key, read(db, schema, tableId, actionBit, insteadOf));
        m_readSinceSnapshot = m_readSinceSnapshot || factsVersion != m_snapshotVersion;
    }
    return *it;
}

void TriggerCatalog::endSnapshot()
{
    if (!m_readSinceSnapshot)
        return;
    m_byTable.clear();
    m_readSinceSnapshot = false;
}

QList<TriggerDef> TriggerCatalog::read(sqlite3* db, const QString& schema, qint64 tableId, int actionBit, bool insteadOf) const
{
    QList<TriggerDef> out;
    const QString q = quoteId(schema);
    Statement s(db, QStringLiteral("SELECT o.id, o.name, o.status, (SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments c "
                                   "WHERE c.id = o.id ORDER BY colid)) FROM %1.sysobjects o WHERE o.parent_obj = ?1 AND o.xtype = 'TR' "
                                   "AND (o.status & ?2) <> 0 AND (o.status & ?3) = 0 AND (o.status & ?4) = ?5 ORDER BY o.id").arg(q));
    s.bind(1, tableId).bind(2, actionBit).bind(3, trigger_status::Disabled).bind(4, trigger_status::InsteadOf)
        .bind(5, insteadOf ? trigger_status::InsteadOf : 0);
    while (s.step()) {
        TriggerDef d;
        d.id = s.integer(0);
        d.name = s.text(1);
        d.status = int(s.integer(2));
        const QString text = s.text(3);
        try {
            const QList<Token> tokens = tokenize(text);
            // the body keeps its place in the text (the header blanked), so that messages give lines
            // as the trigger's text counts them
            const int bodyOffset = readTriggerHeader(tokens, text, 0).bodyOffset;
            d.body = text;
            for (int i = 0; i < bodyOffset && i < d.body.size(); ++i)
                if (d.body[i] != u'\n')
                    d.body[i] = u' ';
        } catch (const SqlError&) {
            throw SqlError(40000, 16, QStringLiteral("The text of trigger '%1' cannot be read.").arg(d.name));
        }
        out.append(d);
    }
    return out;
}

} // namespace tessaly::sandbox
