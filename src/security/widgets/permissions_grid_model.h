// The permissions grid as a Qt table: the header row becomes the horizontal header, image cells
// become icons.
#pragma once

#include <QAbstractTableModel>

#include "security/permissions_editor.h"

namespace tessaly {

class TPermissionsGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TPermissionsGridModel(TPermissionsEditor* editor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rebuilds the view after the editor changed its grid.
    void Refresh();

    static QIcon ImageIcon(int image);

private:
    TPermissionsEditor* m_editor;
};

} // namespace tessaly
