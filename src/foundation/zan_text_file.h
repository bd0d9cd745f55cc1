#pragma once

#include <memory>
#include <QString>

#include "foundation/zan_object.h"

class QSaveFile;

namespace tessaly {

// A text file written line by line (the base of the exporters): UTF-8, each line ended by CR LF.
// The lines go to a temporary file beside the target, which replaces it on Close; until then an
// existing file keeps its content.
class TZanTextFile : public TZanObject {
public:
    TZanTextFile();
    ~TZanTextFile() override;
    QString ClassName() const override { return QStringLiteral("TZanTextFile"); }

    // Clears the error; false with "Unassigned file name." when no name is set.
    bool Validate() override;

    // Creates the file, or starts replacing an existing one, for writing.
    bool OpenForWriting();
    // Writes `Line` and CR LF.
    bool WriteLine();
    // Closes the file when open; true at once when it is not.
    bool Close();

    bool IsOpen() const { return m_isOpen; }
    const QString& FileName() const { return m_fileName; }
    // Stores the name trimmed; ignored while the file is open.
    void SetFileName(const QString& name);

    QString Line;

private:
    bool m_isOpen = false;
    QString m_fileName;
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace tessaly
