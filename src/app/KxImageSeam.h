// The image services the application, driver and backend layers need of the visual layer, over
// bytes: whether a stream holds a bitmap or an icon (KCLGraphic), and a bitmap codec that decodes
// a bitmap's header and turns a bitmap into an icon. The visual layer installs its own codec with
// SetBitmapCodec; until then the built-in one answers.
//
// The built-in codec reads only what the header says and converts only uncompressed bitmaps with
// an information header of 40 bytes or more (1 to 32 bits a pixel): the icon holds the bitmap's
// pixels unchanged and an all-opaque mask. Anything else raises EInvalidGraphic "Bitmap image is
// not valid".
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/GraphicErrors.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"

namespace kx {

// Recognises an image by its first bytes; the stream's position is restored.
struct KCLGraphic {
  KCLGraphic() = delete;
  // The stream starts with the bitmap signature "BM".
  static bool IsItBmp(TStream& AStream);
  // The stream starts with an icon header: reserved 0, type 1, at least one image.
  static bool IsItIco(TStream& AStream);
};

struct TKxBitmapInfo {
  std::int32_t Width = 0;
  // Positive for a bitmap stored bottom-up, negative for top-down.
  std::int32_t Height = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t Compression = 0;
};

class IKxBitmapCodec : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{737390E7-8BED-47B6-B228-3A5BA27F1BED}");
  // The header of a bitmap file's bytes; raises when they are not a bitmap.
  virtual TKxBitmapInfo DecodeBitmap(const TBytes& ABitmap) = 0;
  // The bytes of an icon file holding the bitmap's image.
  virtual TBytes ConvertBitmapToIcon(const TBytes& ABitmap) = 0;
};

// The installed codec, the built-in one when none is installed (or after SetBitmapCodec(nullptr)).
Ref<IKxBitmapCodec> BitmapCodec();
void SetBitmapCodec(Ref<IKxBitmapCodec> ACodec);

}  // namespace kx
