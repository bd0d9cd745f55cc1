#pragma once

#include "sqltext/sql_parser.h"
#include "sqltext/sql_server_obj_info.h"

namespace tessaly {

// Reads, from the head of a CREATE or ALTER text, the kind of object it makes (its second word)
// and the one-, two- or three-part name that follows. The server session owns one and binds it to
// the text of its editor.
class TSQLServerObjectNameExtractor : public TSQLParser {
public:
    TSQLServerObjectNameExtractor();

    QString ClassName() const override { return QStringLiteral("TSQLServerObjectNameExtractor"); }
    void Clear() override;

    TSQLServerObjInfo ObjInfo;
    // The number of name parts the text announces.
    int PartCount = 0;

    // On success ObjInfo holds the kind and the name; on failure the error record says why
    // ("Cannot extract object name", or "unassigned memo" without an editor).
    bool Extract();

    // The steps of Extract.
    bool DetectKind();
    bool SkipToNextToken();
    bool CountNameParts();
    bool ExtractName();
    bool ReadRestOfPart();

private:
    bool IsKeywordEndingAt(qsizetype index) const;
    bool FindNextPartStart(bool& failed);
};

} // namespace tessaly
