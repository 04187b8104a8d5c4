// The error of a picture that cannot be read, shared by the drawing layer and the image seam of
// the layers below it, so that a caller catches one class whichever of them decoded the bytes.
#pragma once

#include "platform/rtl/Exceptions.h"

namespace kx {

inline constexpr StringView SInvalidBitmap = u"Bitmap image is not valid";
KX_EXCEPTION_CLASS(EInvalidGraphic, Exception);

}  // namespace kx
