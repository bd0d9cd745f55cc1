// Exact arithmetic on decimal, numeric and money text.
#pragma once

#include "platform/sql/types.h"

namespace tessaly::sandbox {

// Exact `a op b` ('+', '-', '*', '/') for decimal, numeric and money operands, with the result at
// `scale` digits after the point. Products are rounded half away from zero to that scale, quotients
// are cut, as the server does. Returns false when the result needs more than `precision` digits;
// the caller checks for a zero divisor first.
bool decimalArithmetic(char op, const sql::Decimal& a, const sql::Decimal& b, int precision, int scale, sql::Decimal* out);

} // namespace tessaly::sandbox
