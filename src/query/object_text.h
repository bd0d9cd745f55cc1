#pragma once

#include <QString>

namespace tessaly {

// The text of a server object as it is altered: a text that begins (after blanks and comments)
// with CREATE begins with ALTER instead; any other text is returned as it is.
QString AlterObjectText(const QString& text);

// The text a new object of a kind starts from ("OWNER" when `owner` is empty); empty for a kind
// that has none. A trigger's owner and table are bracket-quoted.
QString ObjectTemplate(int kind, const QString& owner, const QString& table);

} // namespace tessaly
