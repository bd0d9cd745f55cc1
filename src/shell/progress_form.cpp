/*
 * Application-modal progress dialog with an icon, a wrapping label, a bar fixed to the range 0–100
 * and a Cancel button. Callers drive it through SetPosition and SetLabel, and may hide Cancel.
 */
#include "shell/progress_form.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    // Application-modal blocks input to every other window while the dialog is shown.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_animation = new QLabel(this);
    m_animation->setPixmap(QIcon::fromTheme(QStringLiteral("document-save")).pixmap(32, 32));
    m_label = new QLabel(this);
    m_label->setMinimumWidth(320);
    m_label->setWordWrap(true);
    top->addWidget(m_animation);
    top->addWidget(m_label, 1);
    layout->addLayout(top);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Clicking Cancel only emits CancelRequested; the dialog stays open until the caller reacts to
    // the signal.
    connect(m_cancel, &QPushButton::clicked, this, &TfrmProgress::CancelRequested);
}

void TfrmProgress::SetPosition(int percent)
{
    // Out-of-range values are clamped rather than rejected, so 150 shows as 100 and -5 as 0.
    m_bar->setValue(qBound(0, percent, 100));
}

int TfrmProgress::Position() const
{
    return m_bar->value();
}

void TfrmProgress::SetLabel(const QString& text)
{
    m_label->setText(text);
}

QString TfrmProgress::Label() const
{
    return m_label->text();
}

void TfrmProgress::SetCancelVisible(bool visible)
{
    m_cancel->setVisible(visible);
}

} // namespace tessaly
