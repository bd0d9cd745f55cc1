// Transact-SQL cursors: DECLARE … CURSOR, OPEN, FETCH, CLOSE, DEALLOCATE and WHERE CURRENT OF.
#include <sqlite3.h>

#include "sandbox/engine/cursors.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

SqlError notExists(const QString& name)
{
    return SqlError(16916, 16, QStringLiteral("A cursor with the name '%1' does not exist.").arg(name));
}

} // namespace

// ---------------------------------------------------------------- the session's side

std::shared_ptr<Cursor> EngineSession::findCursor(const QString& name, bool global) const
{
    const QString key = name.toLower();
    if (!global && !m_localCursors.isEmpty()) {
        const auto it = m_localCursors.last().constFind(key);
        if (it != m_localCursors.last().constEnd())
            return *it;
    }
    return m_globalCursors.value(key);
}

void EngineSession::pushCursorScope()
{
    m_localCursors.append(QHash<QString, std::shared_ptr<Cursor>>());
}

void EngineSession::popCursorScope()
{
    if (!m_localCursors.isEmpty())
        m_localCursors.removeLast();
}

void EngineSession::runCursorStatement(Plan& plan, sql::ResultSink& sink)
{
    if (plan.kind == Plan::DeclareCursor) {
        auto c = std::make_shared<Cursor>();
        c->name = plan.option;
        c->selectText = plan.text;
        const QStringList& o = plan.values;
        c->global = !o.contains(QStringLiteral("LOCAL"));
        for (const char* kind : {"STATIC", "KEYSET", "DYNAMIC", "FAST_FORWARD"})
            if (o.contains(QLatin1String(kind)))
                c->kind = QLatin1String(kind);
        if (o.contains(QStringLiteral("INSENSITIVE")))
            c->kind = QStringLiteral("STATIC");
        if (o.contains(QStringLiteral("FAST_FORWARD")) && o.contains(QStringLiteral("SCROLL")))
            throw SqlError(1048, 15, QStringLiteral("Conflicting cursor options FAST_FORWARD and SCROLL."), Abort::Batch);
        // a STATIC, KEYSET or DYNAMIC cursor scrolls unless it is declared FORWARD_ONLY
        c->scroll = o.contains(QStringLiteral("SCROLL"))
                    || (!o.contains(QStringLiteral("FORWARD_ONLY")) && (c->kind == QLatin1String("STATIC") || c->kind == QLatin1String("KEYSET")
                                                                       || c->kind == QLatin1String("DYNAMIC")));
        c->readOnly = o.contains(QStringLiteral("READ_ONLY")) || c->kind == QLatin1String("STATIC")
                      || c->kind == QLatin1String("FAST_FORWARD");
        auto& scope = c->global || m_localCursors.isEmpty() ? m_globalCursors : m_localCursors.last();
        if (c->global != (&scope == &m_globalCursors))
            c->global = true;
        if (scope.contains(c->name.toLower()))
            throw SqlError(16915, 16, QStringLiteral("A cursor with the name '%1' already exists.").arg(c->name));
        scope.insert(c->name.toLower(), c);
        return;
    }
    const std::shared_ptr<Cursor> c = findCursor(plan.option, plan.unique);
    if (!c)
        throw notExists(plan.option);
    switch (plan.kind) {
    case Plan::OpenCursor:
        if (c->open)
            throw SqlError(16905, 16, QStringLiteral("The cursor is already open."));
        openCursor(*c);
        return;
    case Plan::CloseCursor:
        if (!c->open)
            throw SqlError(16917, 16, QStringLiteral("Cursor is not open."));
        c->open = false;
        c->rows.clear();
        c->rowids.clear();
        return;
    case Plan::DeallocateCursor: {
        const QString key = c->name.toLower();
        if (!m_localCursors.isEmpty() && m_localCursors.last().value(key) == c)
            m_localCursors.last().remove(key);
        else
            m_globalCursors.remove(key);
        return;
    }
    case Plan::FetchCursor:
        fetchCursor(*c, plan, sink);
        return;
    default:
        return;
    }
}

void EngineSession::openCursor(Cursor& c)
{
    const QList<Token> tokens = tokenize(c.selectText);
    QStringList table;
    const int from = singleTableFrom(tokens, &table);
    auto run = [&](const QString& text, bool withRowid) {
        const QList<Token> queryTokens = tokenize(text);
        m_params.clear();
        m_paramIndex.clear();
        Translator t(queryTokens, text, this);
        Plan query = t.select(true);
        if (!t.atEnd() && !t.peek().isWord("FOR"))
            t.syntaxError(t.peek());
        const auto checked = prepareChecked(query.sql);
        Statement& s = *checked;
        s.bindAll(m_params);
        bool hasRow = s.step();
        QList<sql::ColumnInfo> columns = describe(s.handle(), &query);
        const int n = int(columns.size()) - (withRowid ? 1 : 0);
        if (n < 1)
            throw SqlError(40000, 16, QStringLiteral("The cursor's query returns no columns."));
        columns.resize(n);
        QList<QList<QVariant>> rows;
        QList<qint64> rowids;
        while (hasRow) {
            QList<QVariant> row(n);
            for (int i = 0; i < n; ++i)
                row[i] = s.value(i);
            rows.append(row);
            if (withRowid)
                rowids.append(s.integer(n));
            if ((rows.size() & 255) == 0)
                checkInterrupted();
            hasRow = s.step();
        }
        c.columns = columns;
        c.rows = rows;
        c.rowids = rowids;
        c.baseTable = withRowid ? table : QStringList();
    };
    bool done = false;
    if (from >= 0) {
        // the rowid of each row goes along as a last, hidden column
        QString text = c.selectText;
        text.insert(tokens[from].offset, QStringLiteral(", _rowid_ "));
        try {
            run(text, true);
            done = true;
        } catch (const SqlError&) {
        } catch (const SqliteFailure&) {
        }
    }
    if (!done)
        run(c.selectText, false);
    c.open = true;
    c.position = -1;
    // dynamic and fast-forward cursors do not know their size in advance
    m_cursorRows = c.kind == QLatin1String("STATIC") || c.kind == QLatin1String("KEYSET") ? c.rows.size() : -1;
    m_rowcount = c.kind == QLatin1String("STATIC") || c.kind == QLatin1String("KEYSET") ? c.rows.size() : 0;
}

void EngineSession::fetchCursor(Cursor& c, const Plan& plan, sql::ResultSink& sink)
{
    if (!c.open)
        throw SqlError(16917, 16, QStringLiteral("Cursor is not open."));
    const QString& how = plan.value;
    if (!c.scroll && how != QLatin1String("NEXT"))
        throw SqlError(16911, 16, QStringLiteral("fetch: The fetch type %1 cannot be used with forward only cursors.").arg(how));
    if (!plan.assignVariables.isEmpty() && plan.assignVariables.size() != c.columns.size())
        throw SqlError(16924, 16, QStringLiteral("Cursorfetch: The number of variables declared in the INTO list must match that of selected columns."));
    for (const QString& v : plan.assignVariables)
        if (!m_variables.contains(v.toLower()))
            throw err::mustDeclare(v);
    const qint64 n = c.rows.size();
    qint64 target = c.position;
    if (how == QLatin1String("NEXT"))
        target = c.position + 1;
    else if (how == QLatin1String("PRIOR"))
        target = c.position - 1;
    else if (how == QLatin1String("FIRST"))
        target = 0;
    else if (how == QLatin1String("LAST"))
        target = n - 1;
    else {
        const QVariant k = evaluate(plan.sql);
        if (!k.isValid() || k.isNull())
            throw SqlError(16902, 16, QStringLiteral("fetch: The fetch type %1 is not valid with a NULL row number.").arg(how));
        const qint64 offset = k.toLongLong();
        if (how == QLatin1String("ABSOLUTE"))
            target = offset > 0 ? offset - 1 : offset < 0 ? n + offset : -1;
        else
            target = c.position + offset;
        if (how == QLatin1String("ABSOLUTE") && offset == 0)
            target = -1;
    }
    QList<QVariant> row;
    if (target < 0 || target >= n) {
        c.position = target < 0 ? -1 : n;
        m_fetchStatus = -1;
    } else {
        c.position = target;
        m_fetchStatus = 0;
        row = c.rows[target];
        // a keyset cursor notices a row deleted since it was opened
        if (c.kind == QLatin1String("KEYSET") && target < c.rowids.size() && !c.baseTable.isEmpty()) {
            const TableTarget table = resolveTable(c.baseTable, false);
            if (!queryValue(m_db, QStringLiteral("SELECT 1 FROM %1 WHERE _rowid_ = ?1").arg(table.sqlName), {c.rowids[target]}).isValid()) {
                m_fetchStatus = -2;
                row.clear();
            }
        }
    }
    if (!plan.assignVariables.isEmpty()) {
        if (!row.isEmpty())
            for (int i = 0; i < plan.assignVariables.size(); ++i) {
                auto it = m_variables.find(plan.assignVariables[i].toLower());
                it->value = coerceValue(row[i], it->type, it->type.storesDecimalText(), m_dateFormat);
            }
        m_rowcount = row.isEmpty() ? 0 : 1;
        return;
    }
    // without INTO the row comes back as a result set of its own
    sink.columns(c.columns);
    if (!row.isEmpty()) {
        QList<QVariant> wire(row.size());
        for (int i = 0; i < row.size(); ++i)
            wire[i] = wireValue(row[i], c.columns[i]);
        sink.row(wire);
    }
    sink.endResultSet();
    m_rowcount = row.isEmpty() ? 0 : 1;
    if (!m_nocount)
        sink.rowCount(m_rowcount);
}

QString EngineSession::currentOfCursor(const QString& name, bool global, const QStringList& table)
{
    const std::shared_ptr<Cursor> c = findCursor(name, global);
    if (!c)
        throw notExists(name);
    if (!c->open)
        throw SqlError(16917, 16, QStringLiteral("Cursor is not open."));
    if (c->readOnly || c->baseTable.isEmpty())
        throw SqlError(16929, 16, QStringLiteral("The cursor is READ ONLY."));
    if (compareCaseInsensitive(c->baseTable.last(), table.last()) != 0)
        throw SqlError(16933, 16, QStringLiteral("The cursor does not include the table being modified or the table is not updatable through the cursor."));
    if (c->position < 0 || c->position >= c->rowids.size())
        throw SqlError(16930, 16, QStringLiteral("The requested row is not in the fetch buffer."));
    return QStringLiteral("_rowid_ = %1").arg(literal(c->rowids[c->position]));
}

} // namespace tessaly::sandbox
