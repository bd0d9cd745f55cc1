/*
 * Shows a database's size figures from the server and sends the chosen shrink. Apply uses the
 * database name that a successful Load stores, and it puts the free-space percent and the position
 * of the checked mode into TShrinkParams.
 */
#include "designers/shrink_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "server/sql_server.h"
#include "shell/manager_window.h"

namespace tessaly {

namespace {

QString megabytes(double value)
{
    // Uses two decimals in the user's locale, so 1234.5 shows as "1,234.50 (MB)" in an English
    // locale.
    return QLocale().toString(value, 'f', 2) + QStringLiteral(" (MB)");
}

} // namespace

TfrmShrinkDb::TfrmShrinkDb(QWidget* parent) : TfrmDbSessionDialog(parent)
{
    setObjectName(QStringLiteral("frmShrinkDb"));
    setWindowTitle(QStringLiteral("Shrink Database"));
    auto* form = new QFormLayout;
    m_databaseLabel = new QLabel(this);
    m_size = new QLabel(this);
    m_available = new QLabel(this);
    form->addRow(QStringLiteral("Database:"), m_databaseLabel);
    form->addRow(QStringLiteral("Size:"), m_size);
    form->addRow(QStringLiteral("Space Available:"), m_available);
    m_freeSpace = new QSpinBox(this);
    m_freeSpace->setRange(0, 100);
    m_freeSpace->setSuffix(QStringLiteral(" %"));
    form->addRow(QStringLiteral("Free space for future growth after shrinking"), m_freeSpace);
    Body()->addLayout(form);
    auto* modes = new QGroupBox(this);
    auto* modesLayout = new QVBoxLayout(modes);
    // The radio order is the mode number that TruncateMode returns: 0, 1 and 2.
    const char* texts[] = {"Default Shrink", "No Truncate Shrink", "Truncate Only Shrink"};
    for (int i = 0; i < 3; ++i) {
        m_modes[i] = new QRadioButton(QString::fromLatin1(texts[i]), modes);
        modesLayout->addWidget(m_modes[i]);
    }
    m_modes[0]->setChecked(true);
    Body()->addWidget(modes);
}

bool TfrmShrinkDb::Load(const QString& database)
{
    Error().Clear();
    TSQLServer* session = Session();
    double size = 0, available = 0;
    if (!session || !session->GetDatabaseSpace(database, size, available)) {
        // Without a session there is no session message to read, so a fixed text is used.
        Error().SetError(ErrorCode::Failure, session ? session->ErrorMessage() : QStringLiteral("Cannot load database details. Server is not connected."));
        return false;
    }
    // The name is stored only after the figures load, so a failed Load keeps the earlier database.
    m_database = database;
    m_databaseLabel->setText(database);
    m_size->setText(megabytes(size));
    m_available->setText(megabytes(available));
    return true;
}

int TfrmShrinkDb::TruncateMode() const
{
    for (int i = 0; i < 3; ++i)
        if (m_modes[i]->isChecked())
            return i;
    // Mode 0 is the fallback when no radio is checked.
    return 0;
}

bool TfrmShrinkDb::Apply()
{
    Error().Clear();
    TSQLServer* session = Session();
    TShrinkParams params;
    params.DatabaseName = m_database;
    params.FreeSpacePercent = m_freeSpace->value();
    params.TruncateMode = std::int16_t(TruncateMode());
    if (!session->ShrinkDatabase(params)) {
        Error().SetError(ErrorCode::Failure, session->ErrorMessage());
        return false;
    }
    return true;
}

} // namespace tessaly
