/*
 * By default assignment refuses with EConvertError, naming both classes. Assign turns round to
 * source.AssignTo, so the source class decides what it can copy.
 */
#include "foundation/persistent.h"

namespace tessaly {

void TPersistent::AssignTo(TPersistent& dest) const
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(ClassName(), dest.ClassName())
                            .toStdString());
}

void TPersistent::DefineProperties(TPropertyFiler&) {}

void TPersistent::Assign(const TPersistent& source)
{
    source.AssignTo(*this);
}

} // namespace tessaly
