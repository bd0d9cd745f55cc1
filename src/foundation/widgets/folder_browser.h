#pragma once

#include <QString>

class QWidget;

namespace tessaly {

// Lets the user pick a folder with the system's folder dialog.
class TFolderBrowser {
public:
    // Empties `Folder`, shows the dialog (starting in the folder chosen before) with `Title` as its
    // caption; true with `Folder` set when the user chose one.
    bool Execute(QWidget* owner);
    // `Folder` with one trailing separator ("/"), unless it already ends with one.
    QString FolderWithSlash() const;

    QString Title = QStringLiteral("Select Folder");
    QString Folder;
};

} // namespace tessaly
