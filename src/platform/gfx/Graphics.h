// Pictures: the abstract graphic, bitmaps (24 and 32 bits per pixel, a transparent colour, a
// handle and a mask a caller may swap), icons, PNG and JPEG images, and the picture that holds
// any of them and picks the class by file extension. BMP and ICO are read and written by our own
// small readers, PNG by libpng and JPEG by libjpeg.
//
// What the Linux build answers: a bitmap's pixels are a cairo ARGB32 surface in both formats; a
// 24-bit bitmap keeps its alpha at 255. Its rows, as ScanLine hands them out, are a packed copy
// (three bytes a pixel, rows padded to four bytes) whose changed bytes are written back before
// the bitmap is next used through its own operations. GIF images and metafiles are recognised (class, extension) but have no decoder: loading
// raises EInvalidGraphicOperation. BMP files compressed with RLE are refused as not valid.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/GraphicErrors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/win/MachineFacts.h"

namespace kx {

inline constexpr StringView SInvalidIcon = u"Icon image is not valid";
inline constexpr StringView SInvalidPNG = u"PNG image is not valid: %s";
inline constexpr StringView SJPEGError = u"JPEG error #%d";
inline constexpr StringView SUnknownExtension = u"Unknown picture file extension (.%s)";
inline constexpr StringView SUnknownPictureFormat = u"Unsupported picture format";
inline constexpr StringView SNoDecoder = u"%s images cannot be decoded on this platform";

KX_EXCEPTION_CLASS(EInvalidGraphicOperation, Exception);

// Surfaces stand for the platform's bitmap and icon handles.
using HBITMAP = TSurfaceRef;
using HICON = TSurfaceRef;

class TGraphic : public TPersistent {
 public:
  String ClassName() const override { return u"TGraphic"; }
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetSize(int AWidth, int AHeight);
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool AValue);
  virtual void LoadFromStream(TStream& AStream) = 0;
  virtual void SaveToStream(TStream& AStream) const = 0;
  void LoadFromFile(StringView AFileName);
  void SaveToFile(StringView AFileName) const;
  // Draws the graphic into ARect of the canvas (scaled when the sizes differ).
  virtual void Draw(TCanvas& ACanvas, const TRect& ARect) = 0;
  // A new empty graphic of the same class.
  virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

  TNotifyEvent OnChange;

 protected:
  void Changed() { OnChange(this); }
  bool transparent_ = false;
};

enum TPixelFormat : std::uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat : std::uint8_t { afIgnored, afDefined, afPremultiplied };
enum TTransparentMode : std::uint8_t { tmAuto, tmFixed };

class TIcon;

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight);
  ~TBitmap() override;
  String ClassName() const override { return u"TBitmap"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TBitmap>(); }

  bool Empty() const override { return Width() == 0 || Height() == 0; }
  int Width() const override { return surface_.Width(); }
  int Height() const override { return surface_.Height(); }
  // Keeps the pixels that still fit; new ones are black (and transparent at 32 bits).
  void SetSize(int AWidth, int AHeight) override;
  void SetWidth(int AWidth) { SetSize(AWidth, Height()); }
  void SetHeight(int AHeight) { SetSize(Width(), AHeight); }

  TPixelFormat PixelFormat() const { return pixelFormat_; }
  // pf24bit and below make every pixel opaque; pf32bit keeps the alpha.
  void SetPixelFormat(TPixelFormat AFormat);
  TAlphaFormat AlphaFormat() const { return alphaFormat_; }
  void SetAlphaFormat(TAlphaFormat AFormat) { alphaFormat_ = AFormat; }

  // tmAuto answers the pixel at the bottom-left corner; setting a colour makes the mode fixed.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor AColor);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode AMode) { transparentMode_ = AMode; }

  TCanvas& Canvas();
  HBITMAP Handle() const;
  // Takes the surface as the bitmap's pixels (an empty reference empties the bitmap).
  void SetHandle(HBITMAP AHandle);
  // The surface, the bitmap left empty.
  HBITMAP ReleaseHandle();
  // The mask: white where the picture is transparent, black where it shows. Made from the
  // transparent colour when asked for and none was set.
  HBITMAP MaskHandle();
  void SetMaskHandle(HBITMAP AMask);
  // Turns the transparent colour (or the given one) into a mask; clDefault means the
  // transparent colour.
  void Mask(TColor ATransparentColor);

  // Loads a bitmap resource of the module (Resources.h); EResNotFound when it has none.
  void LoadFromResourceName(HMODULE AInstance, StringView AResName);
  // The palette a palettised image handed over (rgb colours); empty for none. Drawing never
  // uses it: the pixels hold their colours.
  const std::vector<TColor>& Palette() const { return palette_; }
  void SetPalette(std::vector<TColor> APalette) { palette_ = std::move(APalette); }

  // Row y of the pixels: blue, green, red (and alpha at 32 bits) bytes of each pixel.
  std::uint8_t* ScanLine(int y);
  TColor Pixel(int x, int y) const;

  void Assign(const TPersistent* ASource) override;
  void LoadFromStream(TStream& AStream) override;
  // 32 bits per pixel for pf32bit, else 24.
  void SaveToStream(TStream& AStream) const override;
  void Draw(TCanvas& ACanvas, const TRect& ARect) override;

 private:
  void Rebind();
  // Writes the bytes changed through 24-bit rows back into the surface.
  void Settle() const;
  TSurfaceRef surface_;
  mutable std::vector<std::uint8_t> packed_;
  mutable std::vector<std::uint8_t> packedAtStart_;
  mutable bool packedLive_ = false;
  TSurfaceRef mask_;
  TPixelFormat pixelFormat_ = pf24bit;
  TAlphaFormat alphaFormat_ = afIgnored;
  TColor transparentColor_ = clDefault;
  TTransparentMode transparentMode_ = tmAuto;
  std::vector<TColor> palette_;
  std::unique_ptr<TCanvas> canvas_;
};

// One colour of a picture and the colour it becomes (a system colour is resolved when used).
struct TColorMapEntry {
  TColor From;
  TColor To;
};

// A 24-bit bitmap of the module's resource AResName with every pixel of a From colour turned
// into its To colour, as the platform loads a mapped bitmap resource. The resource is a bitmap
// (a BMP file) or, when the module has none of that name, a PNG image kept as raw data. A module
// without either, or a resource that does not decode, gives an empty bitmap (its height 0), not
// an error: the caller decides.
std::unique_ptr<TBitmap> CreateMappedRes(HMODULE AInstance, StringView AResName,
                                         const std::vector<TColorMapEntry>& AColorMap);

// A graphic whose pixels are one surface with alpha: icons, PNG and JPEG images.
class TSurfaceGraphic : public TGraphic {
 public:
  bool Empty() const override { return !image_; }
  int Width() const override { return image_.Width(); }
  int Height() const override { return image_.Height(); }
  TSurfaceRef Handle() const { return image_; }
  void Draw(TCanvas& ACanvas, const TRect& ARect) override;

 protected:
  // Copies a graphic of the same class (nil empties); false for any other source.
  bool AssignSame(const TPersistent* ASource);
  TSurfaceRef image_;
};

class TIcon : public TSurfaceGraphic {
 public:
  String ClassName() const override { return u"TIcon"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TIcon>(); }
  // Takes an ARGB32 surface whose alpha says what shows.
  void SetHandle(HICON AHandle);
  // An icon from a colour bitmap and a mask (white where transparent), as the platform makes
  // icons; the mask may be empty when the colour bitmap carries alpha.
  void SetFromBitmaps(const TBitmap& AColor, const TBitmap* AMask);
  // The colour bitmap (32 bits with alpha) and the mask of the icon.
  void ToBitmaps(TBitmap& AColor, TBitmap& AMask) const;

  void Assign(const TPersistent* ASource) override;
  // The largest image of an ICO stream; an entry may be a device-independent bitmap or a PNG.
  void LoadFromStream(TStream& AStream) override;
  // One 32-bit entry with its mask.
  void SaveToStream(TStream& AStream) const override;
};

// The header chunk of a PNG image (IHDR) and how the image is transparent: not at all, by one
// colour or palette entries fully transparent (bit), or by alpha per pixel (partial).
struct TPngHeader {
  int Width = 0;
  int Height = 0;
  int BitDepth = 0;
  int ColorType = 0;  // 0 grey, 2 rgb, 3 palette, 4 grey with alpha, 6 rgb with alpha
  int CompressionMethod = 0;
  int FilterMethod = 0;
  int InterlaceMethod = 0;
};
enum TPNGTransparencyMode : std::uint8_t { ptmNone, ptmBit, ptmPartial };

// A PNG image: the pixels with their alpha, read and written by libpng, and what the file said
// of itself: its chunks in order, its header, palette and transparency.
class TPngImage : public TSurfaceGraphic {
 public:
  String ClassName() const override { return u"TPngImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TPngImage>(); }
  // Also from a bitmap: its alpha when declared, else opaque.
  void Assign(const TPersistent* ASource) override;
  // Into a bitmap: 32 bits per pixel with the image's alpha.
  void AssignTo(TPersistent* ADest) const override;
  void LoadFromStream(TStream& AStream) override;
  void SaveToStream(TStream& AStream) const override;
  // Loads a PNG resource (RT_RCDATA) of the module; EResNotFound when it has none.
  void LoadFromResourceName(HMODULE AInstance, StringView AResName);

  // The chunk names of the file in order ("IHDR" first in any valid file); empty for an image
  // made from pixels.
  const std::vector<String>& Chunks() const { return chunks_; }
  const TPngHeader& Header() const { return header_; }
  TPNGTransparencyMode TransparencyMode() const;
  // The PLTE entries as colours; empty when the image has no palette.
  const std::vector<TColor>& Palette() const { return palette_; }

 private:
  void ReadChunks(const TBytes& ABytes);
  std::vector<String> chunks_;
  TPngHeader header_;
  std::vector<TColor> palette_;
  std::vector<std::uint8_t> paletteAlpha_;
  bool colorKey_ = false;
};

// A JPEG image decoded by libjpeg into opaque pixels; loaded and drawn, never written.
class TJPEGImage : public TSurfaceGraphic {
 public:
  String ClassName() const override { return u"TJPEGImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TJPEGImage>(); }
  void Assign(const TPersistent* ASource) override;
  void LoadFromStream(TStream& AStream) override;
  // Refused: the build has no JPEG writer.
  void SaveToStream(TStream& AStream) const override;
};

// Formats that exist so that they are recognised; they hold nothing, and loading or saving
// raises EInvalidGraphicOperation.
class TUndecodedGraphic : public TGraphic {
 public:
  bool Empty() const override { return true; }
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  void Assign(const TPersistent* ASource) override;
  void LoadFromStream(TStream& AStream) override;
  void SaveToStream(TStream& AStream) const override;
  void Draw(TCanvas&, const TRect&) override {}

 protected:
  virtual String FormatName() const = 0;
};

class TGIFImage : public TUndecodedGraphic {
 public:
  String ClassName() const override { return u"TGIFImage"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TGIFImage>(); }

 protected:
  String FormatName() const override { return u"GIF"; }
};

class TMetafile : public TUndecodedGraphic {
 public:
  String ClassName() const override { return u"TMetafile"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TMetafile>(); }

 protected:
  String FormatName() const override { return u"Metafile"; }
};

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

template <class T>
std::unique_ptr<TGraphic> MakeGraphic() {
  return std::make_unique<T>();
}

// The class a file's leading bytes belong to (BMP, ICO, PNG, JPEG, GIF, WMF, EMF); nullptr
// when none.
TGraphicFactory GraphicClassOfContent(const std::uint8_t* ABytes, std::size_t ACount);

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  String ClassName() const override { return u"TPicture"; }

  TGraphic* Graphic() const { return graphic_.get(); }
  // Takes a copy of AGraphic (nullptr empties the picture).
  void SetGraphic(const TGraphic* AGraphic);
  // The bitmap; a picture holding something else (or nothing) is replaced by an empty bitmap.
  TBitmap& Bitmap();
  TIcon& Icon();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // The class is chosen by the file's extension among the registered formats.
  void LoadFromFile(StringView AFileName);
  void SaveToFile(StringView AFileName) const;
  // The class is chosen by the leading bytes.
  void LoadFromStream(TStream& AStream);
  void SaveToStream(TStream& AStream) const;
  void Assign(const TPersistent* ASource) override;

  // File formats: extension without the dot, compared without regard to case.
  static void RegisterFileFormat(StringView AExtension, StringView ADescription, TGraphicFactory AFactory);
  static void UnregisterGraphicClass(TGraphicFactory AFactory);
  static TGraphicFactory FileFormatOf(StringView AExtension);
  // Back to the built-in formats (bmp, ico, png, jpg, jpeg, jpe, jfif, gif, wmf, emf).
  static void ResetFileFormats();

  TNotifyEvent OnChange;

 private:
  void GraphicChanged(void* ASender);
  void Take(std::unique_ptr<TGraphic> AGraphic);
  std::unique_ptr<TGraphic> graphic_;
};

// Readers and writers of pixels, shared by the graphic classes.
TSurfaceRef ReadBmp(const std::uint8_t* ABytes, std::size_t ACount, bool& AHasAlpha);
TBytes WriteBmp(const TSurfaceRef& ASurface, bool AWithAlpha);
TSurfaceRef ReadPng(const std::uint8_t* ABytes, std::size_t ACount);
TBytes WritePng(const TSurfaceRef& ASurface);
TSurfaceRef ReadJpeg(const std::uint8_t* ABytes, std::size_t ACount);

}  // namespace kx
