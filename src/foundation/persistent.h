#pragma once

#include <stdexcept>
#include <QString>

namespace tessaly {

class TPropertyFiler;

// Base of assignable, streamable objects. `Assign` on the destination asks the source to copy
// itself (`AssignTo`); a source that does not know the destination's class refuses.
class TPersistent {
public:
    virtual ~TPersistent() = default;

    virtual void AssignTo(TPersistent& dest) const;
    virtual void DefineProperties(TPropertyFiler& filer);
    virtual void Assign(const TPersistent& source);

    // The class name shown in assignment errors.
    virtual QString ClassName() const { return QStringLiteral("TPersistent"); }
};

// Raised when an assignment between two unrelated classes is attempted.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tessaly
