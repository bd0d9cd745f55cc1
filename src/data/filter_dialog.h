#pragma once

#include <QDialog>
#include <QVariant>

#include "foundation/zan_object.h"
#include "sqltext/field_type.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tessaly {

class TSQLCommandClause;

// "Filter Field": the criterion and the value of one field's filter clause.
class TfrmFilterClause : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilterClause(QWidget* parent = nullptr);

    // Sets the dialog up for a field: its clause when it has one, else its current value.
    void SetField(const QString& displayName, TFieldType type, const TSQLCommandClause* clause,
                  const QVariant& current, const QString& displayText);

    QString Criterion() const;
    // The clause value: the boolean entry's index (-1 none) or the value text.
    QVariant ClauseValue() const;
    TZanError& Error() { return m_error; }

    QComboBox* cbCriteria() const { return m_cbCriteria; }
    QLineEdit* Value() const { return m_value; }
    QComboBox* cbBoolValues() const { return m_cbBoolValues; }
    QPushButton* btnOk() const { return m_btnOk; }

    // Checks the value; false with the message in Error().
    bool Verify();

public slots:
    void accept() override;

private:
    void UpdateControls();
    void CriterionChosen();

    QComboBox* m_cbCriteria = nullptr;
    QLineEdit* m_value = nullptr;
    QComboBox* m_cbBoolValues = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    TFieldType m_type = ftUnknown;
    TZanError m_error;
};

} // namespace tessaly
