#include "controls/uKCLBitmap.h"

#include "controls/uKCLBitmapCodec.h"
#include "platform/win/OSError.h"

namespace kx {

namespace {
constexpr StringView kBitmapUnit = u"kx/kcl/uKCLBitmap";
}  // namespace

void TKxBitmap::ConvertToIcon(TIcon& AIcon) {
  // A bitmap without pixels has no handle worth the name here: its surface is empty.
  if (!Handle() || Empty()) return;
  TBitmap mask;
  mask.SetHandle(MaskHandle());
  AIcon.SetFromBitmaps(*this, mask.Empty() ? nullptr : &mask);
}

void TKxBitmap::ConvertFromIcon(TIcon* AIcon) {
  Assert(AIcon != nullptr, kBitmapUnit, 88);
  // An icon without an image has no information to read: the system call fails.
  if (AIcon->Empty()) RaiseLastOSError();
  TBitmap color;
  TBitmap mask;
  AIcon->ToBitmaps(color, mask);
  SetHandle(color.ReleaseHandle());
  SetMaskHandle(mask.ReleaseHandle());
  SetPixelFormat(pf32bit);
}

void TKxBitmap::ConvertBitmapToIcon(const TBitmap& ABitmap, TIcon& AIcon) {
  TKxBitmap bitmap;
  bitmap.Assign(&ABitmap);
  bitmap.ConvertToIcon(AIcon);
}

void TKxBitmap::ConvertIconToBitmap(TIcon* AIcon, TBitmap& ABitmap) {
  TKxBitmap bitmap;
  bitmap.ConvertFromIcon(AIcon);
  ABitmap.Assign(&bitmap);
}

void ValidateBitmapBytes(const TBytes& ABitmap) {
  TBytesStream stream(ABitmap);
  TKxBitmap bitmap;
  bitmap.LoadFromStream(stream);
}

TBytes BitmapBytesToIconBytes(const TBytes& ABitmap) {
  TBytesStream in(ABitmap);
  TKxBitmap bitmap;
  bitmap.LoadFromStream(in);
  TIcon icon;
  bitmap.ConvertToIcon(icon);
  TBytesStream out;
  icon.SaveToStream(out);
  TBytes bytes = out.Bytes();
  bytes.resize(static_cast<std::size_t>(out.Size()));
  return bytes;
}

}  // namespace kx
