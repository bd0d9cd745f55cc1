#pragma once

#include "designers/db_events_dialog.h"

class QLabel;
class QRadioButton;
class QSpinBox;

namespace tessaly {

// Shrinks a database, leaving a percentage free, in one of three modes.
class TfrmShrinkDb : public TfrmDbSessionDialog {
    Q_OBJECT
public:
    explicit TfrmShrinkDb(QWidget* parent = nullptr);

    // Shows the database's size and free space; false with the error when it cannot.
    bool Load(const QString& database);
    bool Apply() override;
    bool IsModified() const override { return true; }
    // 0 default shrink, 1 no truncation, 2 truncate only: the chosen mode.
    int TruncateMode() const;

    QSpinBox* seFreeSpace() const { return m_freeSpace; }
    QRadioButton* rbMode(int mode) const { return m_modes[mode]; }
    QLabel* lbSize() const { return m_size; }
    QLabel* lbAvailable() const { return m_available; }

private:
    QString m_database;
    QLabel* m_databaseLabel = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_available = nullptr;
    QSpinBox* m_freeSpace = nullptr;
    QRadioButton* m_modes[3] = {};
};

} // namespace tessaly
