#pragma once

#include <QList>
#include <QString>

#include "sqltext/sql_cmd_parser.h"

namespace tessaly {

// Decides, from the text before the caret, what the completion list offers: every table and view
// after "FROM" and a blank, or the columns of a table or view (or of an alias of one) after ".".
// The window fetches the entries and shows them.
class TSQLCmdAssistant : public TSQLCmdParser {
public:
    struct Entry {
        QString name;
        int kind = 0; // 25 table, 27 view
    };

    QString ClassName() const override { return QStringLiteral("TSQLCmdAssistant"); }

    // The object the completion is about, as the object list spells it.
    QString FoundName;
    // 25 table, 27 view; 0 when nothing was found.
    int FoundKind = 0;
    // The current database's tables and views; filled by the window.
    QList<Entry> ObjectList;
    // The next list is ObjectList itself.
    bool ShowAllObjects = false;

    // Reads the token before the caret; true when the list should be shown.
    bool Run();
    bool FindObject(const QString& name);
    // The alias is the token after an object name in the command region.
    bool FindAlias(const QString& alias);

    // The text an entry ("OrderID : int", "Order Details") puts into the editor: the part before
    // the first ":", trimmed, bracket-quoted with "]" doubled when it is not a plain name.
    static QString InsertionText(const QString& entry);
    static bool NeedsBrackets(const QString& name);
};

} // namespace tessaly
