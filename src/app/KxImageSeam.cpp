/*
 * Reads bitmap headers, turns a bitmap into a one-image icon, and recognises picture formats by
 * their first bytes or by a class name to create the matching graphic. BitmapCodec() hands out the
 * installed codec or else the built-in one, which works on byte arrays alone. KCLGraphic goes a
 * separate way: it compares signatures from a stream, maps the match to a graphic type and lets
 * NewGraphic build the object. Recognition looks at the signature only, so damaged contents show
 * up first when the graphic is loaded.
 */
#include "app/KxImageSeam.h"

#include <span>
#include <utility>

#include "app/KxInstalled.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLStreams.h"
#include "platform/gfx/Graphics.h"

namespace kx {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;

// Neither reader checks bounds: the caller must have made sure that AAt plus 2 or 4 bytes lies
// within the data.
std::uint16_t U16(const TBytes& A, std::size_t AAt) { return static_cast<std::uint16_t>(A[AAt] | (A[AAt + 1] << 8)); }
std::uint32_t U32(const TBytes& A, std::size_t AAt) {
  // Each byte is widened to unsigned before the shift, as a plain byte becomes a signed int and
  // 0x80 or more shifted by 24 would reach its sign bit.
  return static_cast<std::uint32_t>(A[AAt]) | (static_cast<std::uint32_t>(A[AAt + 1]) << 8) |
         (static_cast<std::uint32_t>(A[AAt + 2]) << 16) | (static_cast<std::uint32_t>(A[AAt + 3]) << 24);
}
void Put16(TBytes& A, std::uint16_t AValue) {
  // The low byte goes first whatever the machine's byte order, as the icon format wants it.
  A.push_back(static_cast<std::uint8_t>(AValue));
  A.push_back(static_cast<std::uint8_t>(AValue >> 8));
}
void Put32(TBytes& A, std::uint32_t AValue) {
  for (int i = 0; i < 4; ++i) A.push_back(static_cast<std::uint8_t>(AValue >> (8 * i)));
}

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidBitmap); }

class TBuiltInBitmapCodec : public TInterfacedObject, public IKxBitmapCodec {
  KX_IMPLEMENTS(TInterfacedObject, IKxBitmapCodec)
 public:
  String ClassName() const override { return u"TBuiltInBitmapCodec"; }

  // Reads the headers only; whether the pixels are present is checked in ConvertBitmapToIcon.
  TKxBitmapInfo DecodeBitmap(const TBytes& ABitmap) override {
    // The 26 bytes asked for here cover the whole short header, whose last field read ends at byte
    // 25, and the header size at byte 14 that decides between the two layouts.
    if (ABitmap.size() < kFileHeaderSize + 12 || ABitmap[0] != 'B' || ABitmap[1] != 'M') Invalid();
    TKxBitmapInfo info;
    const std::uint32_t headerSize = U32(ABitmap, kFileHeaderSize);
    // The short header stores width and height in 16 bits without a sign and has no compression
    // field, so info.Compression keeps its initial value.
    if (headerSize == 12) {
      info.Width = U16(ABitmap, kFileHeaderSize + 4);
      info.Height = U16(ABitmap, kFileHeaderSize + 6);
      info.BitCount = U16(ABitmap, kFileHeaderSize + 10);
    } else {
      // Sizes between the two layouts, such as 16, are refused. Longer headers pass, since their
      // first 40 bytes have the same fields.
      if (headerSize < kInfoHeaderSize || ABitmap.size() < kFileHeaderSize + kInfoHeaderSize) Invalid();
      info.Width = static_cast<std::int32_t>(U32(ABitmap, kFileHeaderSize + 4));
      info.Height = static_cast<std::int32_t>(U32(ABitmap, kFileHeaderSize + 8));
      info.BitCount = U16(ABitmap, kFileHeaderSize + 14);
      info.Compression = U32(ABitmap, kFileHeaderSize + 16);
    }
    // A negative height is valid and marks rows stored from the top down, so only zero is refused.
    if (info.Width <= 0 || info.Height == 0) Invalid();
    switch (info.BitCount) {
      case 1:
      case 4:
      case 8:
      case 16:
      case 24:
      case 32:
        break;
      default:
        Invalid();
    }
    return info;
  }

  TBytes ConvertBitmapToIcon(const TBytes& ABitmap) override {
    const TKxBitmapInfo info = DecodeBitmap(ABitmap);
    const std::uint32_t headerSize = U32(ABitmap, kFileHeaderSize);
    // The pixels are copied unchanged, so only uncompressed rows stored from the bottom up will
    // do. The short header is refused because the icon needs the 40-byte one.
    if (headerSize < kInfoHeaderSize || info.Compression != kUncompressed || info.Height < 0) Invalid();
    const std::uint32_t width = static_cast<std::uint32_t>(info.Width);
    const std::uint32_t height = static_cast<std::uint32_t>(info.Height);
    const std::uint32_t pixelOffset = U32(ABitmap, 10);
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which round up to 8 units of
    // 32 bits, or 32 bytes. The 64-bit arithmetic holds even the largest width, height and depth,
    // so the sums below cannot wrap round.
    const std::uint64_t xorStride = ((static_cast<std::uint64_t>(width) * info.BitCount + 31) / 32) * 4;
    const std::uint64_t xorSize = xorStride * height;
    // The mask has one bit for each pixel with the same padding, so a width of 10 takes 4 bytes.
    const std::uint64_t andStride = ((static_cast<std::uint64_t>(width) + 31) / 32) * 4;
    const std::uint64_t andSize = andStride * height;
    // The colour table sits between the information header and the pixels.
    const std::uint64_t tableStart = kFileHeaderSize + headerSize;
    // The first test keeps the subtraction for tableSize from going below zero, the second keeps
    // the copy of the pixels inside the input.
    if (pixelOffset < tableStart || pixelOffset + xorSize > ABitmap.size()) Invalid();
    // With a 40-byte header and 256 colours of 4 bytes, the pixels start at 1078 and the table
    // takes 1078 - 54 = 1024 bytes.
    const std::uint64_t tableSize = pixelOffset - tableStart;
    const std::uint64_t imageSize = kInfoHeaderSize + tableSize + xorSize + andSize;
    if (imageSize > 0x7FFFFFFF) Invalid();

    TBytes icon;
    // The image follows 22 bytes: 6 for the icon directory and 16 for its single entry. The same
    // 22 is written below as the image's offset.
    icon.reserve(static_cast<std::size_t>(22 + imageSize));
    Put16(icon, 0);  // reserved
    Put16(icon, 1);  // icon
    Put16(icon, 1);  // one image
    // One byte cannot hold 256, and the format reads 0 as 256. Larger sizes are written as 0 too.
    icon.push_back(static_cast<std::uint8_t>(width >= 256 ? 0 : width));
    icon.push_back(static_cast<std::uint8_t>(height >= 256 ? 0 : height));
    // The colour count is 2 for 1 bit and 16 for 4 bits; from 8 bits on it does not fit the byte
    // and is 0.
    icon.push_back(static_cast<std::uint8_t>(info.BitCount < 8 ? 1u << info.BitCount : 0));
    icon.push_back(0);
    Put16(icon, 1);
    Put16(icon, info.BitCount);
    Put32(icon, static_cast<std::uint32_t>(imageSize));
    Put32(icon, 22);
    // The information header with the height of the pixels and the mask together.
    const auto header = ABitmap.begin() + static_cast<std::ptrdiff_t>(kFileHeaderSize);
    icon.insert(icon.end(), header, header + kInfoHeaderSize);
    const std::uint32_t doubled = height * 2;
    // The height field lies 8 bytes into the information header, so a bitmap 32 rows high gets 64
    // here. The entry above keeps the real 32.
    for (int i = 0; i < 4; ++i) icon[22 + 8 + i] = static_cast<std::uint8_t>(doubled >> (8 * i));
    for (int i = 0; i < 4; ++i) icon[22 + 16 + i] = 0;  // uncompressed
    for (int i = 0; i < 4; ++i) icon[22 + 20 + i] = static_cast<std::uint8_t>((xorSize + andSize) >> (8 * i));
    // The colour table and the pixels are taken in one run, together with any gap between them,
    // which tableSize has counted.
    icon.insert(icon.end(), ABitmap.begin() + static_cast<std::ptrdiff_t>(tableStart),
                ABitmap.begin() + static_cast<std::ptrdiff_t>(pixelOffset + xorSize));
    // Zero bits in the mask make every pixel opaque.
    icon.insert(icon.end(), static_cast<std::size_t>(andSize), 0);
    return icon;
  }
};

TKxInstalled<Ref<IKxBitmapCodec>>& InstalledCodec() {
  static TKxInstalled<Ref<IKxBitmapCodec>> codec;
  return codec;
}

}  // namespace

namespace {

constexpr StringView SGraphicUnit = u"kx/kcl/iKCLGraphic";

// Length tells how many of the four bytes count; the rest are zero and not compared. View() points
// into the object itself, which must therefore outlive the span.
struct TSignature {
  std::int64_t Position;
  std::size_t Length;
  std::uint8_t Bytes[4];
  std::span<const std::uint8_t> View() const { return {Bytes, Length}; }
};
constexpr TSignature kGif{0, 4, {0x47, 0x49, 0x46, 0x38}};
constexpr TSignature kBmp{0, 2, {0x42, 0x4D}};
constexpr TSignature kJpg{0, 2, {0xFF, 0xD8}};
// The comparison starts at the second byte, since a PNG file has the byte 0x89 before these
// letters.
constexpr TSignature kPng{1, 3, {0x50, 0x4E, 0x47}};
constexpr TSignature kIco{0, 4, {0x00, 0x00, 0x01, 0x00}};
constexpr TSignature kEmf{0, 2, {0x01, 0x00}};

// KRLStream::ReadBytes puts the position back; a short stream gives fewer bytes.
TBytes ReadSignature(TStream* AStream, const TSignature& ASignature) {
  Assert(AStream != nullptr, SGraphicUnit, __LINE__);
  return KRLStream::ReadBytes(AStream, ASignature.Position, static_cast<std::int64_t>(ASignature.Length),
                              false);
}

bool Matches(TStream* AStream, const TSignature& ASignature) {
  const TBytes read = ReadSignature(AStream, ASignature);
  return KRLBytes::Compare(read, ASignature.View());
}

std::unique_ptr<TGraphic> Registered(StringView AExtension) {
  // JPEG and PNG graphics come from whatever class is registered for the extension; with none
  // registered the result is null.
  const TGraphicFactory factory = TPicture::FileFormatOf(AExtension);
  return factory == nullptr ? nullptr : factory();
}

}  // namespace

bool KCLGraphic::IsItGif(TStream* AStream) { return Matches(AStream, kGif); }
bool KCLGraphic::IsItBmp(TStream* AStream) { return Matches(AStream, kBmp); }
bool KCLGraphic::IsItJpg(TStream* AStream) { return Matches(AStream, kJpg); }
bool KCLGraphic::IsItPng(TStream* AStream) { return Matches(AStream, kPng); }
bool KCLGraphic::IsItIco(TStream* AStream) { return IsItIco(ReadSignature(AStream, kIco)); }
bool KCLGraphic::IsItEmf(TStream* AStream) { return Matches(AStream, kEmf); }

bool KCLGraphic::IsItIco(const TBytes& AData) {
  if (AData.empty()) return false;
  const TBytes head = KRLBytes::Left(AData, 4);
  return KRLBytes::Compare(head, kIco.View());
}

// Class names are compared exactly, upper and lower case included.
bool KCLGraphic::IsItGif(const String& AClassName) { return AClassName == u"TGIFImage"; }
bool KCLGraphic::IsItBmp(const String& AClassName) { return AClassName == u"TBitmap"; }
bool KCLGraphic::IsItJpg(const String& AClassName) {
  // Two classes count as JPEG, so NewGraphic for either name creates the one graphic registered
  // for "jpg".
  return AClassName == u"TJPEGImage" || AClassName == u"TKxGDIPPicture";
}
bool KCLGraphic::IsItPng(const String& AClassName) { return AClassName == u"TPNGImage"; }
bool KCLGraphic::IsItIco(const String& AClassName) { return AClassName == u"TIcon"; }
bool KCLGraphic::IsItEmf(const String& AClassName) { return AClassName == u"TMetafile"; }

bool KCLGraphic::IsItImage(TStream* AStream) { return GetImageGraphicType(AStream) != gtUnknown; }

KCLGraphic::TGraphicType KCLGraphic::GetImageGraphicType(TStream* AStream) {
  // No data can match two of the signatures, so the order of these tests does not change the
  // answer.
  if (IsItGif(AStream)) return gtGif;
  if (IsItBmp(AStream)) return gtBmp;
  if (IsItJpg(AStream)) return gtJpg;
  if (IsItPng(AStream)) return gtPng;
  if (IsItIco(AStream)) return gtIco;
  if (IsItEmf(AStream)) return gtEmf;
  return gtUnknown;
}

KCLGraphic::TGraphicType KCLGraphic::GetImageGraphicType(const String& AClassName) {
  if (IsItGif(AClassName)) return gtGif;
  if (IsItBmp(AClassName)) return gtBmp;
  if (IsItJpg(AClassName)) return gtJpg;
  if (IsItPng(AClassName)) return gtPng;
  if (IsItIco(AClassName)) return gtIco;
  if (IsItEmf(AClassName)) return gtEmf;
  return gtUnknown;
}

std::unique_ptr<TGraphic> KCLGraphic::NewGraphic(TStream* AStream, bool ALoadFromStream) {
  Assert(AStream != nullptr, SGraphicUnit, __LINE__);
  // The position is kept so that the caller finds the stream where it was, on success and on an
  // exception alike.
  const std::int64_t position = AStream->Position();
  std::unique_ptr<TGraphic> graphic;
  try {
    graphic = NewGraphic(GetImageGraphicType(AStream));
    if (graphic) {
      // Loading begins at the start of the stream wherever the caller stood, so the picture must
      // be the first thing in it. Without ALoadFromStream the graphic comes back empty.
      AStream->SetPosition(0);
      if (ALoadFromStream) graphic->LoadFromStream(*AStream);
    }
  } catch (...) {
    AStream->SetPosition(position);
    throw;
  }
  AStream->SetPosition(position);
  return graphic;
}

std::unique_ptr<TGraphic> KCLGraphic::NewGraphic(const String& AClassName) {
  return NewGraphic(GetImageGraphicType(AClassName));
}

std::unique_ptr<TGraphic> KCLGraphic::NewGraphic(TGraphicType AGraphicType) {
  // There is no default branch, so a compiler that checks enum switches can report a graphic type
  // added without a case. An unknown type gives null, which callers must expect.
  switch (AGraphicType) {
    case gtGif:
      return std::make_unique<TGIFImage>();
    case gtBmp:
      return std::make_unique<TBitmap>();
    case gtJpg:
      return Registered(u"jpg");
    case gtPng:
      return Registered(u"png");
    case gtIco:
      return std::make_unique<TIcon>();
    case gtEmf:
      return std::make_unique<TMetafile>();
    case gtUnknown:
      break;
  }
  return nullptr;
}

Ref<IKxBitmapCodec> BitmapCodec() {
  Ref<IKxBitmapCodec> codec = InstalledCodec().Get();
  // The built-in codec keeps nothing between calls, so a new one each time is enough, and callers
  // do not get null.
  return codec ? codec : MakeRef<TBuiltInBitmapCodec>();
}

void SetBitmapCodec(Ref<IKxBitmapCodec> ACodec) { InstalledCodec().Set(std::move(ACodec)); }

}  // namespace kx
