// Parses a batch into statements and control-of-flow blocks, checking its syntax.
#include "sandbox/engine/batch_parser.h"

#include <QSet>

#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

namespace {

// Parses a batch into statements and blocks, checking its syntax.
class BatchParser {
public:
    // m_tokens is a reference, so the token list must outlive the parser, as it does inside
    // parseBatch.
    BatchParser(const QList<Token>& tokens, const QString& text) : m_tokens(tokens), m_t(tokens, text, nullptr) {}

    // Stray semicolons between statements are skipped. An END or ELSE at the top level is a syntax
    // error, since no block or IF is open. Labels are checked only after the whole batch is read,
    // so a GOTO may name a label that comes later.
    QList<std::shared_ptr<BatchNode>> parse()
    {
        QList<std::shared_ptr<BatchNode>> nodes;
        while (!m_t.atEnd()) {
            if (m_t.acceptOp(";"))
                continue;
            if (m_t.peek().isWord("END") || m_t.peek().isWord("ELSE"))
                m_t.syntaxError(m_t.peek());
            // Taken before statement() runs, and only counting nodes, so leading semicolons do not
            // make a later CREATE VIEW the second statement.
            const bool first = nodes.isEmpty();
            auto node = statement(0);
            if (node->kind == BatchNode::Statement) {
                const Token& t = m_tokens[node->begin];
                // Only top-level plain statements are checked; a CREATE inside BEGIN … END belongs
                // to a Block node. "SELECT 1; CREATE VIEW v AS …" raises error 111 at the CREATE's
                // line.
                if (!first && (t.isWord("CREATE") || t.isWord("ALTER"))) {
                    const Token& k = m_tokens[node->begin + 1];
                    for (const char* w : {"VIEW", "PROCEDURE", "PROC", "TRIGGER", "FUNCTION", "RULE", "DEFAULT"})
                        if (k.isWord(w)) {
                            SqlError e(111, 15, QStringLiteral("'%1 %2' must be the first statement in a query batch.").arg(t.text.toUpper(), k.text.toUpper()),
                                       Abort::Batch);
                            e.line = t.line;
                            throw e;
                        }
                }
            }
            nodes.append(node);
        }
        checkLabels();
        return nodes;
    }

private:
    // Returns one node covering the tokens from begin up to end. Nesting deeper than 64 raises
    // error 191. Leading semicolons are skipped so that begin and line point at the first real
    // token.
    std::shared_ptr<BatchNode> statement(int depth)
    {
        if (depth > 64)
            throw SqlError(191, 15, QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."), Abort::Batch);
        while (m_t.acceptOp(";")) {
        }
        auto node = std::make_shared<BatchNode>();
        node->begin = m_t.position();
        node->line = m_t.peek().line;
        const Token& t = m_t.peek();
        // BEGIN followed by TRAN, TRANSACTION or DISTRIBUTED starts a transaction statement and is
        // parsed as an ordinary statement, not a block.
        if (t.isWord("BEGIN") && !(m_t.peek(1).isWord("TRAN") || m_t.peek(1).isWord("TRANSACTION")
                                   || (m_t.peek(1).isName() && m_t.peek(1).text.compare(QLatin1String("DISTRIBUTED"), Qt::CaseInsensitive) == 0))) {
            m_t.expectWord("BEGIN");
            node->kind = BatchNode::Block;
            while (!m_t.peek().isWord("END")) {
                // Running out of tokens before END is a syntax error reported at the current
                // token.
                if (m_t.atEnd())
                    m_t.syntaxError(m_t.peek());
                if (m_t.acceptOp(";"))
                    continue;
                node->children.append(statement(depth + 1));
            }
            m_t.expectWord("END");
        } else if (t.isWord("IF")) {
            m_t.expectWord("IF");
            node->kind = BatchNode::If;
            // The condition's token range is kept so the condition can be found again without the
            // keyword.
            node->condBegin = m_t.position();
            m_t.expression();
            node->condEnd = m_t.position();
            node->children.append(statement(depth + 1));
            // Semicolons before ELSE are skipped, so "IF x SELECT 1; ELSE SELECT 2" keeps its
            // ELSE; children then holds one or two entries.
            while (m_t.acceptOp(";")) {
            }
            if (m_t.acceptWord("ELSE"))
                node->children.append(statement(depth + 1));
        } else if (t.isWord("WHILE")) {
            m_t.expectWord("WHILE");
            node->kind = BatchNode::While;
            node->condBegin = m_t.position();
            m_t.expression();
            node->condEnd = m_t.position();
            node->children.append(statement(depth + 1));
        } else if (t.kind == Token::Identifier && m_t.peek(1).isOp(":") && !isReservedWord(t.text)) {
            m_t.setPosition(m_t.position() + 2);
            node->kind = BatchNode::Label;
            node->label = t.text;
            if (m_labels.contains(t.text.toLower())) {
                SqlError e(132, 15, QStringLiteral("The label '%1' has already been declared. Label names must be unique within a query batch or stored procedure.").arg(t.text), Abort::Batch);
                e.line = t.line;
                throw e;
            }
            m_labels.insert(t.text.toLower());
        } else if (t.isWord("GOTO")) {
            m_t.expectWord("GOTO");
            node->kind = BatchNode::Goto;
            node->label = m_t.name();
            // Recorded with its line so that checkLabels can report it after the whole batch, as
            // forward jumps are allowed.
            m_gotos.append({node->label, node->line});
        } else {
            node->kind = BatchNode::Statement;
            m_t.statement();
        }
        node->end = m_t.position();
        return node;
    }

    // every GOTO names a label of the same batch
    void checkLabels() const
    {
        // The first GOTO without a matching label, compared lower-cased, raises error 133 at that
        // GOTO's line.
        for (const auto& [label, line] : m_gotos)
            if (!m_labels.contains(label.toLower())) {
                SqlError e(133, 15, QStringLiteral("A GOTO statement references the label '%1' but the label has not been declared.").arg(label), Abort::Batch);
                e.line = line;
                throw e;
            }
    }

    const QList<Token>& m_tokens;
    Translator m_t;
    // Covers the whole batch, nested blocks included, so a label must be unique across the batch.
    QSet<QString> m_labels; // lower-case
    QList<QPair<QString, int>> m_gotos;
};

} // namespace

QList<std::shared_ptr<BatchNode>> parseBatch(const QList<Token>& tokens, const QString& text)
{
    return BatchParser(tokens, text).parse();
}

// Tokenizes and parses only to raise the first syntax error; the nodes are discarded.
void checkBatchSyntax(const QString& batch)
{
    const QList<Token> tokens = tokenize(batch);
    parseBatch(tokens, batch);
}

// Searches depth-first and stops at the first match. A Label node has no children, so it answers
// from its own name, compared case-insensitively.
bool containsLabel(const BatchNode& node, const QString& label)
{
    if (node.kind == BatchNode::Label)
        return compareCaseInsensitive(node.label, label) == 0;
    for (const auto& child : node.children)
        if (containsLabel(*child, label))
            return true;
    return false;
}

} // namespace tessaly::sandbox
