/*
 * A line edit for a time of day that filters typing, then on Return or on losing focus rewrites a
 * parsable time in the format time_text gives, or replaces unparsable text with the current time
 * and shows an error quoting what was typed.
 */
#include "jobs/widgets/time_edit.h"

#include <QKeyEvent>

#include "foundation/message_box.h"
#include "jobs/schedule_models.h"

namespace tessaly {

TTimeEdit::TTimeEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(8);
    SetTime(QTime(0, 0));
    connect(this, &QLineEdit::returnPressed, this, &TTimeEdit::Check);
}

QTime TTimeEdit::Time() const
{
    return time_text::Parse(text());
}

void TTimeEdit::SetTime(const QTime& time)
{
    setText(time_text::Format(time));
}

void TTimeEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Keys with empty or non-printing text, such as arrows and Backspace, pass through to the line
    // edit.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !time_text::Accepts(typed.at(0))) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TTimeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    Check();
}

void TTimeEdit::Check()
{
    const QTime time = Time();
    if (time.isValid()) {
        SetTime(time);
        return;
    }
    const QString typed = text();
    SetTime(QTime::currentTime());
    ShowMessageBox(MessageBoxKind::Error, time_text::InvalidMessage(typed));
}

} // namespace tessaly
