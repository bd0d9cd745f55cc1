/*
 * Shows a folder-only QFileDialog and keeps the chosen folder in Folder with native separators.
 */
#include "foundation/widgets/folder_browser.h"

#include <QDir>
#include <QFileDialog>

namespace tessaly {

bool TFolderBrowser::Execute(QWidget* owner)
{
    const QString start = Folder;
    // Folder is emptied before the dialog opens, so cancelling or an empty choice leaves it empty.
    Folder.clear();
    QFileDialog dialog(owner, Title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    Folder = QDir::toNativeSeparators(chosen.first());
    return true;
}

QString TFolderBrowser::FolderWithSlash() const
{
    // QDir::separator() is the platform's native separator. An empty Folder gives just that
    // separator.
    const QChar separator = QDir::separator();
    return Folder.endsWith(separator) ? Folder : Folder + separator;
}

} // namespace tessaly
