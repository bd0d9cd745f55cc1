#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <QString>

#include "foundation/persistent.h"

namespace tessaly {

// Raised by AssignTo when the destination is of the wrong class: a programming error.
class EAssignToError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Error codes of the failure convention.
namespace ErrorCode {
constexpr std::uint16_t None = 0;
constexpr std::uint16_t Failure = 1;
constexpr std::uint16_t NoDatabase = 785;
constexpr std::uint16_t Notice = 2000;
} // namespace ErrorCode

// The error record of a model object: a code and a message ready to show.
class TZanError : public TPersistent {
public:
    std::uint16_t Code = ErrorCode::None;
    QString Message;

    void AssignTo(TPersistent& dest) const override;
    QString ClassName() const override { return QStringLiteral("TZanError"); }

    // Stores the code and the message without leading or trailing blanks and control characters.
    virtual void SetError(std::uint16_t code, const QString& message);
    void Clear();

    // Code 2000 shows an information box; anything else an error box. An empty message shows nothing.
    void Show() const;
    void ShowInfo() const;
};

// Base of nearly every model object: operations return success and leave the reason in `Error`.
class TZanObject : public TPersistent {
public:
    TZanObject() : m_error(std::make_unique<TZanError>()) {}
    TZanObject(const TZanObject&) = delete;
    TZanObject& operator=(const TZanObject&) = delete;
    ~TZanObject() override = default;

    void AssignTo(TPersistent& dest) const override;
    QString ClassName() const override { return QStringLiteral("TZanObject"); }

    virtual void Clear();
    // Computes default settings; a descendant with defaults overrides it and calls it from its
    // constructor. Calling the base is a programming error.
    virtual void Initialize();
    // Checks that the inputs of the object's work are present; sets code 1 and a reason when not.
    virtual bool Validate();
    virtual std::uint16_t ErrorCode() const { return m_error->Code; }
    virtual QString ErrorMessage() const { return m_error->Message; }

    void SetError(std::uint16_t code, const QString& message) { m_error->SetError(code, message); }
    const TZanError& Error() const { return *m_error; }
    TZanError& Error() { return *m_error; }

protected:
    // For a descendant whose error record is of a class of its own (the server session's strips the
    // transport's prefixes); the record is created here once and never replaced.
    explicit TZanObject(std::unique_ptr<TZanError> record) : m_error(std::move(record)) {}

private:
    std::unique_ptr<TZanError> m_error;
};

// The reason text of a caught exception: its message, or "Unknown error" for anything that is not
// a std::exception. Use inside a catch block: `catch (...) { reason = CurrentExceptionMessage(); }`.
QString CurrentExceptionMessage();

// Formats a failure template ("Cannot open the file: %s\r\n%s") with Qt-style positional
// replacement of each "%s" and "%d" in order.
QString FormatMessage(const QString& format, const QStringList& args);
// A reason to be put into a format that ends its own sentence: trimmed, without its final full stop.
QString ReasonWithoutStop(const QString& reason);

} // namespace tessaly
