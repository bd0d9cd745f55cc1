#pragma once

#include <functional>
#include <QDialog>
#include <QPersistentModelIndex>

#include "foundation/form_params.h"

class QPlainTextEdit;

namespace tessaly {

// "Memo: …": edits one text field of the current record. Closing posts the change; Escape closes
// without posting; a post that fails asks whether to leave anyway.
class TfrmMemo : public QDialog {
    Q_OBJECT
public:
    // `cell` is the field of the record in the data grid's model.
    explicit TfrmMemo(const QModelIndex& cell, QWidget* parent = nullptr);
    ~TfrmMemo() override;

    void SetDataField(const QString& displayName);
    // Takes the place and size when valid; written back when the window goes.
    void SetParams(TFormParams* params);

    bool SaveOnClose = true;
    QPlainTextEdit* dbMemo() const { return m_memo; }
    // Asks "…Exit anyway?"; true leaves. Tests replace it.
    std::function<bool(const QString& question)> AskExitAnyway;

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Save();

    QPersistentModelIndex m_cell;
    QPlainTextEdit* m_memo = nullptr;
    QString m_original;
    TFormParams* m_params = nullptr;
};

} // namespace tessaly
