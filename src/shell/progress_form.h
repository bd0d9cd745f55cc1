#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly {

// A small window showing a long operation's progress: a label, a bar from 0 to 100 and a cancel
// button that callers may hide.
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    void SetPosition(int percent);
    int Position() const;
    void SetLabel(const QString& text);
    QString Label() const;
    void SetCancelVisible(bool visible);

    QProgressBar* ProgressBar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

signals:
    void CancelRequested();

private:
    QLabel* m_animation = nullptr;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tessaly
