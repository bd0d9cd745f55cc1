/*
 * Resets a window's remembered bounds and checks them; a zero or negative value fails Validate.
 */
#include "foundation/form_params.h"

namespace tessaly {

void TFormParams::Clear()
{
    TZanObject::Clear();
    Left = Top = Height = Width = 0;
}

bool TFormParams::Validate()
{
    return Left >= 1 && Top >= 1 && Height >= 1 && Width >= 1;
}

} // namespace tessaly
