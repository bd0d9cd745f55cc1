// Parses a batch into statements and control-of-flow blocks (IF, WHILE, BEGIN … END, labels, GOTO).
#pragma once

#include <memory>
#include <QList>
#include <QString>

#include "sandbox/engine/lexer.h"

namespace tessaly::sandbox {

// A statement or a control-of-flow construct of a batch, as token ranges.
struct BatchNode {
    enum Kind { Statement, Block, If, While, Label, Goto };
    Kind kind = Statement;
    QString label; // Label, Goto: the label's name
    int begin = 0;
    int end = 0;
    int line = 1;
    int condBegin = 0;
    int condEnd = 0;
    QList<std::shared_ptr<BatchNode>> children; // Block: statements; If: then [, else]; While: body
};

// The batch's top-level statements and blocks; throws the first syntax error.
QList<std::shared_ptr<BatchNode>> parseBatch(const QList<Token>& tokens, const QString& text);

// Whether `label` stands anywhere in the node or the nodes under it.
bool containsLabel(const BatchNode& node, const QString& label);

} // namespace tessaly::sandbox
