/*
 * Opens one grid cell's text in a plain text editor and writes a change back through the recordset
 * model when the dialog closes. Every close goes through done, which saves unless SaveOnClose was
 * cleared; Escape, whether pressed in the editor or the dialog, clears it first so nothing is
 * posted. A failed save asks AskExitAnyway and keeps the window open on No. The destructor stores
 * the final geometry in the params given to SetParams.
 */
#include "data/memo_window.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ado/recordset_model.h"

namespace tessaly {

TfrmMemo::TfrmMemo(const QModelIndex& cell, QWidget* parent)
    : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("frmMemo"));
    setWindowTitle(QStringLiteral("Memo:"));
    resize(346, 241);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("dbMemo"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    const QVariant value = cell.data(Qt::EditRole);
    // Byte arrays are shown as space-separated hex, so bytes 0x0A 0xFF read "0a ff".
    m_original = value.typeId() == QMetaType::QByteArray ? QString::fromLatin1(value.toByteArray().toHex(' ')) : value.toString();
    m_memo->setPlainText(m_original);
    // Binary large objects are shown, not edited.
    m_memo->setReadOnly(value.typeId() == QMetaType::QByteArray || !(cell.flags() & Qt::ItemIsEnabled));
    AskExitAnyway = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

TfrmMemo::~TfrmMemo()
{
    if (m_params) {
        m_params->Left = geometry().left();
        m_params->Top = geometry().top();
        m_params->Height = height();
        m_params->Width = width();
    }
}

void TfrmMemo::SetDataField(const QString& displayName)
{
    setWindowTitle(QStringLiteral("Memo: ") + displayName);
}

void TfrmMemo::SetParams(TFormParams* params)
{
    m_params = params;
    // The geometry is applied only when Validate passes, but the pointer is kept either way, so
    // the destructor still writes back.
    if (params && params->Validate())
        setGeometry(params->Left, params->Top, params->Width, params->Height);
}

bool TfrmMemo::Save()
{
    // A read-only or unchanged memo needs no post, so closing goes ahead.
    if (m_memo->isReadOnly() || m_memo->toPlainText() == m_original)
        return true;
    auto* model = qobject_cast<ado::RecordsetModel*>(const_cast<QAbstractItemModel*>(m_cell.model()));
    // A persistent index becomes invalid when its row leaves the model; this reason covers that
    // case and a model of another type.
    QString reason = QStringLiteral("the record is no longer shown");
    if (model && m_cell.isValid()) {
        if (model->setData(m_cell, m_memo->toPlainText(), Qt::EditRole))
            return true;
        reason = model->LastError();
    }
    return AskExitAnyway(QStringLiteral("Cannot save memo changes: %1\r\nExit anyway?").arg(reason));
}

void TfrmMemo::done(int result)
{
    if (SaveOnClose && !Save())
        return;
    QDialog::done(result);
}

void TfrmMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        SaveOnClose = false;
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmMemo::eventFilter(QObject* watched, QEvent* event)
{
    // The editor gets Escape before the dialog, so it is caught here; returning true keeps the
    // editor from handling it.
    if (watched == m_memo && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        SaveOnClose = false;
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tessaly
