/*
 * Builds a deterministic T-SQL script of at least the requested size: a comment header, a CREATE
 * TABLE batch, then one commented INSERT per row, with a block comment and a GO before every 500th
 * row, and a closing COUNT query. Lines end in CRLF. Text that looks like syntax sits inside
 * string literals.
 */
#include "script_generator.h"

namespace tessaly::bench {

QByteArray GenerateInsertScript(qsizetype bytes)
{
    QByteArray out;
    // The extra 4096 bytes leave room for the last row and the closing lines written after the
    // size is reached.
    out.reserve(bytes + 4096);
    out += "-- Orders of the demo shop, generated for the editor benchmark\r\n"
           "/* The table is created first,\r\n   then filled row by row. */\r\n"
           "SET NOCOUNT ON\r\nGO\r\n"
           "CREATE TABLE [dbo].[Orders] (\r\n"
           "    [OrderID] int NOT NULL PRIMARY KEY,\r\n"
           "    [CustomerName] nvarchar(60) NOT NULL,\r\n"
           "    [Note] varchar(200) NULL,\r\n"
           "    [Amount] money NOT NULL,\r\n"
           "    [OrderDate] datetime NOT NULL\r\n"
           ")\r\nGO\r\n";
    // The doubled quote is an escaped apostrophe inside the N'…' literal.
    static const char* const names[] = {"Alfreds Futterkiste", "Berglunds snabbköp", "Centro comercial", "O''Brien & Sons",
                                        "Du monde entier"};
    // The size is checked before each row, so the script ends just past bytes plus the closing
    // lines.
    for (int row = 1; out.size() < bytes; ++row) {
        // Before rows 500, 1000 and so on, a block comment numbered row / 500 and a GO are
        // written; row 1000 is preceded by batch 2.
        if (row % 500 == 0)
            out += "/* batch " + QByteArray::number(row / 500) + "\r\n   checkpoint of the load */\r\nGO\r\n";
        out += "INSERT INTO [dbo].[Orders] ([OrderID], [CustomerName], [Note], [Amount], [OrderDate]) VALUES (";
        out += QByteArray::number(row);
        out += ", N'";
        out += names[row % 5];
        out += "', '";
        // Every seventh row's note holds "--" inside a string literal, not as a comment.
        out += (row % 7 == 0) ? "call first -- then ship" : "standard delivery";
        out += "', ";
        // The two parts are joined without padding: row 1234 gives 234.34 and row 1205 gives
        // 205.5.
        out += QByteArray::number(row % 1000) + "." + QByteArray::number(row % 100);
        out += ", '2024-";
        // Row 1234 gives month 1234 % 12 + 1 = 11 and day 1234 % 28 + 1 = 3, so the date is
        // 2024-11-03. The day never exceeds 28, so every month is valid.
        out += QByteArray::number(row % 12 + 1).rightJustified(2, '0');
        out += "-";
        out += QByteArray::number(row % 28 + 1).rightJustified(2, '0');
        out += "') -- row " + QByteArray::number(row) + "\r\n";
    }
    out += "GO\r\nSELECT COUNT(*) FROM [dbo].[Orders]\r\n";
    return out;
}

} // namespace tessaly::bench
