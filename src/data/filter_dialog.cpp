/*
 * Builds the "Filter Field" dialog and keeps its controls in step with the chosen criterion,
 * leaving the criteria lists, the initial state and the value checks to filter_rules. SetField
 * must run before the dialog is shown, because it stores the field type that UpdateControls,
 * ClauseValue and Verify all branch on and fills the criteria. A boolean field swaps the value
 * line edit for a False/True combo in a stacked layout. Accepting runs Verify and keeps the dialog
 * open, showing the error, while it fails.
 */
#include "data/filter_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "data/filter_rules.h"

namespace tessaly {

TfrmFilterClause::TfrmFilterClause(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFilterClause"));
    setWindowTitle(QStringLiteral("Filter Field"));
    resize(376, 129);
    auto* group = new QGroupBox(QStringLiteral("Filter"), this);
    auto* form = new QFormLayout(group);
    m_cbCriteria = new QComboBox(group);
    m_cbCriteria->setObjectName(QStringLiteral("cbCriteria"));
    form->addRow(QStringLiteral("Criteria:"), m_cbCriteria);
    auto* valueHost = new QWidget(group);
    // Page 0 is the line edit and page 1 the boolean combo; SetField picks the page by these
    // indexes, so the order of addWidget matters.
    auto* stack = new QStackedLayout(valueHost);
    m_value = new QLineEdit(valueHost);
    m_value->setObjectName(QStringLiteral("Value"));
    m_value->setMaxLength(300);
    m_cbBoolValues = new QComboBox(valueHost);
    m_cbBoolValues->setObjectName(QStringLiteral("cbBoolValues"));
    // The item index is the boolean value itself, 0 for False and 1 for True, and ClauseValue
    // returns it unchanged.
    m_cbBoolValues->addItems({QStringLiteral("False"), QStringLiteral("True")});
    stack->addWidget(m_value);
    stack->addWidget(m_cbBoolValues);
    form->addRow(QStringLiteral("Value:"), valueHost);
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setObjectName(QStringLiteral("btnOk"));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(m_btnOk, &QPushButton::clicked, this, &TfrmFilterClause::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &TfrmFilterClause::reject);
    connect(m_cbCriteria, &QComboBox::activated, this, &TfrmFilterClause::CriterionChosen);
    connect(m_cbBoolValues, &QComboBox::activated, this, [this] {
        UpdateControls();
        m_btnOk->setFocus();
    });
    connect(m_value, &QLineEdit::textChanged, this, &TfrmFilterClause::UpdateControls);
    // Setting the trimmed text also fires textChanged, so the OK button's state follows the
    // trimmed value.
    connect(m_value, &QLineEdit::editingFinished, this, [this] { m_value->setText(m_value->text().trimmed()); });
}

void TfrmFilterClause::SetField(const QString& displayName, TFieldType type, const TSQLCommandClause* clause,
                                const QVariant& current, const QString& displayText)
{
    m_type = type;
    setWindowTitle(QStringLiteral("Field: ") + displayName);
    const bool boolean = type == ftBoolean;
    // The stacked layout is reached through the line edit's parent, the value host widget built in
    // the constructor.
    static_cast<QStackedLayout*>(m_value->parentWidget()->layout())->setCurrentIndex(boolean ? 1 : 0);
    m_cbCriteria->clear();
    m_cbCriteria->addItems(filter_rules::CriteriaFor(type));
    const filter_rules::InitialState state = filter_rules::InitialFor(type, clause, current, displayText);
    // A criterion that is not in the list makes findText return -1, which falls back to the first
    // entry.
    m_cbCriteria->setCurrentIndex(std::max(0, m_cbCriteria->findText(state.Criterion)));
    m_value->setText(state.Value);
    m_cbBoolValues->setCurrentIndex(state.BoolIndex);
    UpdateControls();
    m_btnOk->setFocus();
}

QString TfrmFilterClause::Criterion() const { return m_cbCriteria->currentText(); }

QVariant TfrmFilterClause::ClauseValue() const
{
    if (m_type == ftBoolean)
        return QVariant(m_cbBoolValues->currentIndex());
    return QVariant(m_value->text());
}

void TfrmFilterClause::UpdateControls()
{
    const bool nullTest = filter_rules::IsNullTest(Criterion());
    // A null test uses no value, so the value control is disabled and OK stays enabled even with
    // empty text.
    QWidget* valueControl = m_type == ftBoolean ? static_cast<QWidget*>(m_cbBoolValues) : m_value;
    valueControl->setEnabled(!nullTest);
    // For a text field OK needs at least one character; with criterion "=" and empty text OK is
    // disabled.
    const bool hasValue = m_type == ftBoolean ? m_cbBoolValues->currentIndex() >= 0 : !m_value->text().isEmpty();
    m_btnOk->setEnabled(nullTest || hasValue);
}

void TfrmFilterClause::CriterionChosen()
{
    UpdateControls();
    if (filter_rules::IsNullTest(Criterion()))
        m_btnOk->setFocus();
    else
        (m_type == ftBoolean ? static_cast<QWidget*>(m_cbBoolValues) : m_value)->setFocus();
}

bool TfrmFilterClause::Verify()
{
    m_error.Clear();
    // Trimming here makes the checked text the same text that ClauseValue later returns.
    m_value->setText(m_value->text().trimmed());
    const QString message = filter_rules::Verify(m_type, Criterion(), m_value->text());
    if (!message.isEmpty())
        m_error.SetError(ErrorCode::Failure, message);
    return message.isEmpty();
}

void TfrmFilterClause::accept()
{
    // Mirrors the OK button's state, so an accept while OK is disabled does nothing.
    if (!m_btnOk->isEnabled())
        return;
    if (!Verify()) {
        m_error.Show();
        // Focus goes back to the line edit, the only control whose text Verify checks.
        m_value->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace tessaly
