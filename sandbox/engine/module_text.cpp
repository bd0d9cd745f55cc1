// The text of a module (procedure, view, trigger, function) as syscomments keeps it, encrypted or not.
#include "sandbox/engine/module_text.h"

#include <QCryptographicHash>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// A keystream from the object's id: enough to keep the text from being read, not a secret.
QByteArray scramble(const QByteArray& data, qint64 id)
{
    // XOR with the same keystream both scrambles and unscrambles, so moduleText reverses
    // storeModuleText by calling this same function.
    QByteArray out = data;
    QByteArray block;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A fresh 32-byte block is made every 32 bytes from the SHA-256 of "id:blockIndex". Bytes
        // 0 to 31 use block 0 and bytes 32 to 63 use block 1.
        if (i % 32 == 0)
            block = QCryptographicHash::hash(QByteArray::number(id) + ':' + QByteArray::number(i / 32), QCryptographicHash::Sha256);
        out[i] = char(out[i] ^ block[i % 32]);
    }
    return out;
}

} // namespace

void storeModuleText(sqlite3* db, const QString& schema, qint64 id, const QString& text, bool encrypted)
{
    // Any earlier rows of the module are deleted first, so storing the text again replaces it
    // rather than adding to it.
    Statement clear(db, QStringLiteral("DELETE FROM %1.syscomments WHERE id = ?1").arg(quoteId(schema)));
    clear.bind(1, id);
    clear.run();
    if (!encrypted) {
        addComment(db, schema, id, text);
        return;
    }
    Statement ins(db, QStringLiteral("INSERT INTO %1.syscomments (id, number, colid, status, ctext, texttype, language, encrypted, "
                                     "compressed, text) VALUES (?1, 0, ?2, 0, ?3, 6, 0, 1, 0, NULL)").arg(quoteId(schema)));
    int colid = 1;
    // The text is split into chunks of 4000 characters, each stored with the next colid. For
    // example, 9000 characters give colids 1, 2 and 3 holding 4000, 4000 and 1000 characters. qMax
    // makes empty text still write one row.
    for (qsizetype at = 0; at < qMax<qsizetype>(text.size(), 1); at += 4000) {
        ins.reset();
        // Each chunk is scrambled on its own, with block numbering starting again at 0. This
        // matches moduleText, which unscrambles row by row.
        ins.bind(1, id).bind(2, colid++).bind(3, scramble(text.mid(at, 4000).toUtf8(), id));
        ins.run();
    }
}

QString moduleText(sqlite3* db, const QString& schema, qint64 id)
{
    Statement s(db, QStringLiteral("SELECT text, ctext, encrypted FROM %1.syscomments WHERE id = ?1 ORDER BY colid").arg(quoteId(schema)));
    s.bind(1, id);
    QString text;
    while (s.step())
        text += s.integer(2) != 0 ? QString::fromUtf8(scramble(s.value(1).toByteArray(), id)) : s.text(0);
    return text;
}

bool moduleEncrypted(sqlite3* db, const QString& schema, qint64 id)
{
    return queryValue(db, QStringLiteral("SELECT 1 FROM %1.syscomments WHERE id = ?1 AND encrypted = 1").arg(quoteId(schema)), {id}).isValid();
}

} // namespace tessaly::sandbox
