// Rules and defaults: the expressions of CREATE RULE and CREATE DEFAULT, and their checks.
#pragma once

#include <QString>

namespace tessaly::sandbox {

// The expression of a CREATE RULE or CREATE DEFAULT text: what follows its AS. A text that is not
// such a statement (a DEFAULT constraint's "(0)") comes back as it is.
QString bindableExpression(const QString& createText);

// Checks the expression of a CREATE RULE (one variable) or CREATE DEFAULT (a constant expression);
// throws the server's error when it is not one.
void checkBindableText(bool rule, const QString& createText);

// The prefix of the SQLite triggers that check a rule bound to a column.
inline constexpr const char* RuleCheckPrefix = "tsql_rule_";

} // namespace tessaly::sandbox
