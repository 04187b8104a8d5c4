#include "app/KxImageSeam.h"

#include <utility>

#include "app/KxInstalled.h"

namespace kx {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;

// Reads the first ACount bytes and puts the position back.
TBytes Peek(TStream& AStream, std::int64_t ACount) {
  const std::int64_t position = AStream.Position();
  TBytes head(static_cast<std::size_t>(ACount));
  const std::int64_t read = AStream.Read(head.data(), ACount);
  AStream.SetPosition(position);
  head.resize(static_cast<std::size_t>(read < 0 ? 0 : read));
  return head;
}

std::uint16_t U16(const TBytes& A, std::size_t AAt) { return static_cast<std::uint16_t>(A[AAt] | (A[AAt + 1] << 8)); }
std::uint32_t U32(const TBytes& A, std::size_t AAt) {
  return static_cast<std::uint32_t>(A[AAt]) | (static_cast<std::uint32_t>(A[AAt + 1]) << 8) |
         (static_cast<std::uint32_t>(A[AAt + 2]) << 16) | (static_cast<std::uint32_t>(A[AAt + 3]) << 24);
}
void Put16(TBytes& A, std::uint16_t AValue) {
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

  TKxBitmapInfo DecodeBitmap(const TBytes& ABitmap) override {
    if (ABitmap.size() < kFileHeaderSize + 12 || ABitmap[0] != 'B' || ABitmap[1] != 'M') Invalid();
    TKxBitmapInfo info;
    const std::uint32_t headerSize = U32(ABitmap, kFileHeaderSize);
    if (headerSize == 12) {
      info.Width = U16(ABitmap, kFileHeaderSize + 4);
      info.Height = U16(ABitmap, kFileHeaderSize + 6);
      info.BitCount = U16(ABitmap, kFileHeaderSize + 10);
    } else {
      if (headerSize < kInfoHeaderSize || ABitmap.size() < kFileHeaderSize + kInfoHeaderSize) Invalid();
      info.Width = static_cast<std::int32_t>(U32(ABitmap, kFileHeaderSize + 4));
      info.Height = static_cast<std::int32_t>(U32(ABitmap, kFileHeaderSize + 8));
      info.BitCount = U16(ABitmap, kFileHeaderSize + 14);
      info.Compression = U32(ABitmap, kFileHeaderSize + 16);
    }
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
    if (headerSize < kInfoHeaderSize || info.Compression != kUncompressed || info.Height < 0) Invalid();
    const std::uint32_t width = static_cast<std::uint32_t>(info.Width);
    const std::uint32_t height = static_cast<std::uint32_t>(info.Height);
    const std::uint32_t pixelOffset = U32(ABitmap, 10);
    const std::uint64_t xorStride = ((static_cast<std::uint64_t>(width) * info.BitCount + 31) / 32) * 4;
    const std::uint64_t xorSize = xorStride * height;
    const std::uint64_t andStride = ((static_cast<std::uint64_t>(width) + 31) / 32) * 4;
    const std::uint64_t andSize = andStride * height;
    // The colour table sits between the information header and the pixels.
    const std::uint64_t tableStart = kFileHeaderSize + headerSize;
    if (pixelOffset < tableStart || pixelOffset + xorSize > ABitmap.size()) Invalid();
    const std::uint64_t tableSize = pixelOffset - tableStart;
    const std::uint64_t imageSize = kInfoHeaderSize + tableSize + xorSize + andSize;
    if (imageSize > 0x7FFFFFFF) Invalid();

    TBytes icon;
    icon.reserve(static_cast<std::size_t>(22 + imageSize));
    Put16(icon, 0);  // reserved
    Put16(icon, 1);  // icon
    Put16(icon, 1);  // one image
    icon.push_back(static_cast<std::uint8_t>(width >= 256 ? 0 : width));
    icon.push_back(static_cast<std::uint8_t>(height >= 256 ? 0 : height));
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
    for (int i = 0; i < 4; ++i) icon[22 + 8 + i] = static_cast<std::uint8_t>(doubled >> (8 * i));
    for (int i = 0; i < 4; ++i) icon[22 + 16 + i] = 0;  // uncompressed
    for (int i = 0; i < 4; ++i) icon[22 + 20 + i] = static_cast<std::uint8_t>((xorSize + andSize) >> (8 * i));
    icon.insert(icon.end(), ABitmap.begin() + static_cast<std::ptrdiff_t>(tableStart),
                ABitmap.begin() + static_cast<std::ptrdiff_t>(pixelOffset + xorSize));
    icon.insert(icon.end(), static_cast<std::size_t>(andSize), 0);
    return icon;
  }
};

TKxInstalled<Ref<IKxBitmapCodec>>& InstalledCodec() {
  static TKxInstalled<Ref<IKxBitmapCodec>> codec;
  return codec;
}

}  // namespace

bool KCLGraphic::IsItBmp(TStream& AStream) {
  const TBytes head = Peek(AStream, 2);
  return head.size() == 2 && head[0] == 'B' && head[1] == 'M';
}

bool KCLGraphic::IsItIco(TStream& AStream) {
  const TBytes head = Peek(AStream, 6);
  return head.size() == 6 && U16(head, 0) == 0 && U16(head, 2) == 1 && U16(head, 4) > 0;
}

Ref<IKxBitmapCodec> BitmapCodec() {
  Ref<IKxBitmapCodec> codec = InstalledCodec().Get();
  return codec ? codec : MakeRef<TBuiltInBitmapCodec>();
}

void SetBitmapCodec(Ref<IKxBitmapCodec> ACodec) { InstalledCodec().Set(std::move(ACodec)); }

}  // namespace kx
