/*
 * Provides the error record kept by every TZanObject and the shared message helpers. SetError
 * normalizes message text, Show and ShowInfo display it in a message box, and AssignTo copies
 * errors between objects of the right type. FormatMessage and CurrentExceptionMessage together
 * build the texts that objects put into their errors.
 */
#include "foundation/zan_object.h"

#include <exception>
#include <QStringList>

#include "foundation/message_box.h"

namespace tessaly {

namespace {
bool isBlankOrControl(QChar c)
{
    // Counts every code point up to and including space as blank, as well as any Unicode control
    // character.
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

// Trims from both ends only. For example, "\tDisk full\r\n" becomes "Disk full".
QString trimBlanksAndControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlankOrControl(text[start]))
        ++start;
    while (end > start && isBlankOrControl(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}
} // namespace

void TZanError::AssignTo(TPersistent& dest) const
{
    auto* error = dynamic_cast<TZanError*>(&dest);
    if (!error)
        throw EAssignToError("TZanError.AssignTo Error: wrong destination type");
    // Goes through SetError, so the copied message is trimmed again on the way.
    error->SetError(Code, Message);
}

void TZanError::SetError(std::uint16_t code, const QString& message)
{
    Code = code;
    Message = trimBlanksAndControls(message);
}

void TZanError::Clear()
{
    Code = ErrorCode::None;
    Message.clear();
}

void TZanError::Show() const
{
    // A Notice is always shown as information, even when its message is empty, in which case
    // ShowInfo shows nothing.
    if (Code == ErrorCode::Notice) {
        ShowInfo();
        return;
    }
    if (!Message.isEmpty())
        ShowMessageBox(MessageBoxKind::Error, Message);
}

void TZanError::ShowInfo() const
{
    if (!Message.isEmpty())
        ShowMessageBox(MessageBoxKind::Information, Message);
}

void TZanObject::AssignTo(TPersistent& dest) const
{
    auto* object = dynamic_cast<TZanObject*>(&dest);
    if (!object)
        throw EAssignToError("TZanObject.AssignTo Error: wrong destination type");
    // Only the error record is copied. The destination must itself be a TZanObject, or
    // EAssignToError is thrown.
    m_error->AssignTo(*object->m_error);
}

void TZanObject::Clear()
{
    m_error->Clear();
}

// The base versions throw std::logic_error, so every class that is asked to Initialize or Validate
// must override these.
void TZanObject::Initialize()
{
    throw std::logic_error("abstract Initialize called on " + ClassName().toStdString());
}

bool TZanObject::Validate()
{
    throw std::logic_error("abstract Validate called on " + ClassName().toStdString());
}

// Must be called inside a catch handler, because it rethrows the active exception. With no active
// exception, the rethrow calls std::terminate.
QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString ReasonWithoutStop(const QString& reason)
{
    QString text = reason.trimmed();
    // Removes at most one trailing full stop after trimming, so "Disk full." becomes "Disk full".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// %s and %d both take the next argument as text, in order, and missing arguments give empty text.
// %% gives a single %, and any other % sequence, or a % at the end, is copied as it is. For
// example, "Cannot open %s: %s" with {"a.db"} gives "Cannot open a.db: ".
QString FormatMessage(const QString& format, const QStringList& args)
{
    QString result;
    result.reserve(format.size() + 64);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'%' && i + 1 < format.size()) {
            const QChar k = format[i + 1];
            if (k == u's' || k == u'd') {
                result += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
            if (k == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace tessaly
