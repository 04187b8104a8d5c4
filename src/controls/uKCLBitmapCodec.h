// The application layer's image seam as the visual layer answers it: bitmaps are read by the
// platform's bitmap reader (so anything it refuses is refused here), icons are made by TKxBitmap.
// The header facts come from the codec that answered before this one was installed.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"

namespace kx {

// Installs the codec over the one answering now; UninstallKxBitmapCodec puts that one back.
void InstallKxBitmapCodec();
void UninstallKxBitmapCodec();

// The byte forms the seam hands over (TKxBitmap's, kept apart from the drawing layer's header):
// a bitmap file validated by reading it, and the icon file of a bitmap file.
void ValidateBitmapBytes(const TBytes& ABitmap);
TBytes BitmapBytesToIconBytes(const TBytes& ABitmap);

}  // namespace kx
