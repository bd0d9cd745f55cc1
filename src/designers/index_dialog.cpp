/*
 * The index and primary-key dialog: a form over an IndexDialogModel that holds the index's state
 * and talks to the server. Open connects for the manager's connection, gets the table operations,
 * builds and opens the model, and ShowModel copies it into the widgets. Each widget handler writes
 * its change back into the model and refreshes the OK button, while m_filling is raised whenever
 * this code writes to widgets so those handlers do not feed the model its own values. Apply hands
 * the work to the model and marks the dialog done.
 */
#include "designers/index_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "designers/table_session.h"
#include "server/sql_server.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"

namespace tessaly {

using IndexOption = IndexDialogModel::IndexOption;

TfrmIndex::TfrmIndex(IndexDialogModel::Kind kind, QWidget* parent) : TfrmSQLServerDialog(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("frmIndex"));
    setWindowTitle(QStringLiteral("Index"));
    BuildControls();
}

TfrmIndex::~TfrmIndex() = default;

void TfrmIndex::BuildControls()
{
    auto* where = new QFormLayout;
    m_server = new QLabel(this);
    m_database = new QLabel(this);
    m_table = new QLabel(this);
    where->addRow(QStringLiteral("Server"), m_server);
    where->addRow(QStringLiteral("Database"), m_database);
    where->addRow(QStringLiteral("Table"), m_table);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("IndxName"));
    // 128 characters is the limit placed on the typed name.
    m_name->setMaxLength(128);
    auto* nameLabel = new QLabel(QStringLiteral("Index &Name"), this);
    nameLabel->setBuddy(m_name);
    where->addRow(nameLabel, m_name);
    Body()->addLayout(where);

    m_columns = new QTreeWidget(this);
    m_columns->setObjectName(QStringLiteral("lvColumns"));
    m_columns->setRootIsDecorated(false);
    m_columns->setHeaderLabels({QStringLiteral("Columns"), QStringLiteral("Index Order"), QStringLiteral("Data Type"),
                                QStringLiteral("Size"), QStringLiteral("Nulls")});
    m_columns->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Body()->addWidget(m_columns, 1);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* grid = new QGridLayout(options);
    // Order matters: box i is read as IndexOption(i), in the toggle handler, ShowModel and
    // Option(), so the captions must follow that enum's order.
    const QStringList captions{QStringLiteral("&Clustered Index"), QStringLiteral("&Ignore Duplicate Values"),
                               QStringLiteral("&Pad Index"), QStringLiteral("&Recompute Statistics"),
                               QStringLiteral("&Unique Values"), QStringLiteral("&Fill Factor")};
    for (int i = 0; i < captions.size(); ++i) {
        auto* box = new QCheckBox(captions[i], options);
        // Two boxes per row: the six boxes fill rows 0 to 2, so Fill Factor (i = 5) lands at row
        // 2, column 1, beside its spin box at column 2.
        grid->addWidget(box, i / 2, i % 2 == 0 ? 0 : 1);
        m_options.append(box);
        connect(box, &QCheckBox::toggled, this, [this, i](bool checked) {
            if (m_filling)
                return;
            m_model->SetOption(IndexOption(i), checked);
            // Re-read from the model after every toggle, so the spin box follows the model's Fill
            // Factor state even when another option's change affects it.
            m_fillFactor->setEnabled(m_model->IsOptionSet(IndexOption::FillFactor));
            UpdateOkButton();
        });
    }
    m_fillFactor = new QSpinBox(options);
    m_fillFactor->setRange(1, 100);
    // Only an initial value; ShowModel replaces it with the model's fill factor.
    m_fillFactor->setValue(80);
    grid->addWidget(m_fillFactor, 2, 2);
    m_fileGroups = new QComboBox(options);
    m_fileGroups->setObjectName(QStringLiteral("cbFileGroups"));
    auto* groupLabel = new QLabel(QStringLiteral("File &Group"), options);
    groupLabel->setBuddy(m_fileGroups);
    grid->addWidget(groupLabel, 3, 0);
    grid->addWidget(m_fileGroups, 3, 1, 1, 2);
    Body()->addWidget(options);

    // textEdited fires only for user typing, not for setText in ShowModel, so this handler needs
    // no m_filling check.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->SetName(text);
        UpdateOkButton();
    });
    connect(m_columns, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Only the check box in column 0 counts; ShowOrder's writes to column 1 are also silenced
        // by m_filling.
        if (m_filling || column != 0)
            return;
        m_model->SetChecked(item->text(0), item->checkState(0) == Qt::Checked);
        ShowOrder();
        UpdateOkButton();
    });
    connect(m_fillFactor, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_filling)
            return;
        m_model->SetFillFactor(value);
        UpdateOkButton();
    });
    connect(m_fileGroups, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_filling)
            return;
        m_model->SetFileGroup(text);
        UpdateOkButton();
    });
    resize(520, 520);
}

QCheckBox* TfrmIndex::Option(IndexOption option) const
{
    // An option past the boxes built gives null.
    return int(option) < m_options.size() ? m_options.at(int(option)) : nullptr;
}

bool TfrmIndex::Open(TfrmManager& manager, const QString& table, const QString& name)
{
    Error().Clear();
    SetManager(&manager);
    // Read after SetManager so the database name is the manager's current one.
    const QString database = DatabaseName();
    if (!ConnectFor(&manager.Connection()))
        return false;
    m_tables = TableOperationsOf(Server(), Error());
    if (!m_tables)
        return false;
    m_model = std::make_unique<IndexDialogModel>(*m_tables, m_kind, database, table, name);
    // The processing text is cleared again whether the model opens or not.
    manager.SetProcessingText(QStringLiteral("Loading ..."));
    const bool ok = m_model->Open();
    manager.SetProcessingText(QString());
    if (!ok) {
        Error().SetError(ErrorCode::Failure, m_model->ErrorText());
        return false;
    }
    setWindowTitle(m_model->Title());
    m_server->setText(manager.Connection().ServerName());
    m_database->setText(database);
    m_table->setText(table);
    ShowModel();
    return true;
}

void TfrmIndex::ShowModel()
{
    m_filling = true;
    m_name->setText(m_model->Name());
    // An existing index keeps its name; only a new one can be renamed.
    m_name->setEnabled(m_model->IsNew());
    m_columns->clear();
    for (const auto& row : m_model->Columns()) {
        auto* item = new QTreeWidgetItem(m_columns, {row.name, QString(), row.type, row.size,
                                                     row.nulls ? QStringLiteral("Yes") : QString()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, m_model->IsChecked(row.name) ? Qt::Checked : Qt::Unchecked);
    }
    for (int i = 0; i < m_options.size(); ++i) {
        m_options[i]->setChecked(m_model->IsOptionSet(IndexOption(i)));
        m_options[i]->setEnabled(m_model->IsOptionEnabled(IndexOption(i)));
    }
    m_fillFactor->setValue(m_model->FillFactor());
    m_fillFactor->setEnabled(m_model->IsOptionSet(IndexOption::FillFactor));
    m_fileGroups->clear();
    m_fileGroups->addItems(m_model->FileGroups());
    m_fileGroups->setCurrentText(m_model->FileGroup());
    // Lowered before ShowOrder, which raises and lowers the flag itself.
    m_filling = false;
    ShowOrder();
    if (m_model->IsNew())
        m_name->setFocus();
    else
        m_columns->setFocus();
    UpdateOkButton();
}

void TfrmIndex::ShowOrder()
{
    m_filling = true;
    for (int i = 0; i < m_columns->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_columns->topLevelItem(i);
        // Each row's order text comes from the model by the column name in column 0; unchecked
        // columns get whatever the model returns for them.
        item->setText(1, m_model->OrderText(item->text(0)));
    }
    m_filling = false;
}

bool TfrmIndex::Apply()
{
    Error().Clear();
    if (!m_model->Apply()) {
        Error().SetError(ErrorCode::Failure, m_model->ErrorText());
        return false;
    }
    // Set only after the model applied the change.
    m_done = true;
    return true;
}

bool OpenIndexDialog(TfrmMain& main, TfrmManager& manager, const QString& table, const QString& name, bool primaryKey)
{
    TfrmIndex dialog(primaryKey ? IndexDialogModel::Kind::PrimaryKey : IndexDialogModel::Kind::Index, &main);
    // A failed open copies the dialog's message to the main window as Failure and never shows the
    // dialog.
    if (!dialog.Open(manager, table, name)) {
        main.Error().SetError(ErrorCode::Failure, dialog.Error().Message);
        return false;
    }
    dialog.exec();
    // True once the dialog was shown, whether or not anything was applied.
    return true;
}

} // namespace tessaly
