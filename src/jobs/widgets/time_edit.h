#pragma once

#include <QLineEdit>
#include <QTime>

namespace tessaly {

// A time of day typed as text: digits and ":" only, at most eight characters; on leaving, a time
// is rewritten "hh:mm:ss", anything else is refused at once and replaced by the current time.
class TTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTimeEdit(QWidget* parent = nullptr);
    QTime Time() const;
    void SetTime(const QTime& time);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Check();
};

} // namespace tessaly
