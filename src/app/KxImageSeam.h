// The image services the application, driver and backend layers need of the visual layer, over
// bytes: which image format a stream holds (KCLGraphic), and a bitmap codec that decodes
// a bitmap's header and turns a bitmap into an icon. The visual layer installs its own codec with
// SetBitmapCodec; until then the built-in one answers.
//
// The built-in codec reads only what the header says and converts only uncompressed bitmaps with
// an information header of 40 bytes or more (1 to 32 bits a pixel): the icon holds the bitmap's
// pixels unchanged and an all-opaque mask. Anything else raises EInvalidGraphic "Bitmap image is
// not valid".
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/GraphicErrors.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"

namespace kx {

// Recognises an image by its signature, at fixed positions from the stream's start whatever its
// current position, which every test puts back; or the format a graphic class name stands for
// (compared case-sensitively); and makes the matching graphic. Nothing is decoded to recognise.
//
// Choices of this build: the graphics are made in the platform graphics layer, the PNG and JPEG
// ones as the classes registered with TPicture for "png" and "jpg" (the visual layer registers
// its own there), so this layer needs nothing of the visual one; the visual layer's JPEG class is
// known here by its name.
struct KCLGraphic {
  KCLGraphic() = delete;
  enum TGraphicType : std::uint8_t { gtUnknown, gtGif, gtBmp, gtJpg, gtPng, gtIco, gtEmf };

  static bool IsItGif(TStream* AStream);
  static bool IsItBmp(TStream* AStream);
  static bool IsItJpg(TStream* AStream);
  // "PNG" at position 1, after the signature's first byte.
  static bool IsItPng(TStream* AStream);
  static bool IsItIco(TStream* AStream);
  static bool IsItEmf(TStream* AStream);
  static bool IsItGif(TStream& AStream) { return IsItGif(&AStream); }
  static bool IsItBmp(TStream& AStream) { return IsItBmp(&AStream); }
  static bool IsItJpg(TStream& AStream) { return IsItJpg(&AStream); }
  static bool IsItPng(TStream& AStream) { return IsItPng(&AStream); }
  static bool IsItIco(TStream& AStream) { return IsItIco(&AStream); }
  static bool IsItEmf(TStream& AStream) { return IsItEmf(&AStream); }
  // The icon header 00 00 01 00 in the first four bytes; shorter data is no icon.
  static bool IsItIco(const TBytes& AData);

  static bool IsItGif(const String& AClassName);
  static bool IsItBmp(const String& AClassName);
  static bool IsItJpg(const String& AClassName);
  static bool IsItPng(const String& AClassName);
  static bool IsItIco(const String& AClassName);
  static bool IsItEmf(const String& AClassName);

  static bool IsItImage(TStream* AStream);
  // The first test that holds in the order GIF, BMP, JPG, PNG, ICO, EMF.
  static TGraphicType GetImageGraphicType(TStream* AStream);
  static TGraphicType GetImageGraphicType(const String& AClassName);

  // The caller owns the graphic; nil for an unrecognised format. The stream's position is kept,
  // also when loading fails.
  static std::unique_ptr<TGraphic> NewGraphic(TStream* AStream, bool ALoadFromStream);
  static std::unique_ptr<TGraphic> NewGraphic(const String& AClassName);
  static std::unique_ptr<TGraphic> NewGraphic(TGraphicType AGraphicType);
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
