// Kept out of unity batches: the application layer's image seam and the drawing layer declare an
// exception class of the same name, so this unit sees only the seam's.
#include "controls/uKCLBitmapCodec.h"

#include "app/KxImageSeam.h"

namespace kx {

namespace {

class TKxBitmapCodec : public TInterfacedObject, public IKxBitmapCodec {
  KX_IMPLEMENTS(TInterfacedObject, IKxBitmapCodec)
 public:
  explicit TKxBitmapCodec(Ref<IKxBitmapCodec> AHeaderReader) : fHeaderReader(std::move(AHeaderReader)) {}
  String ClassName() const override { return u"TKxBitmapCodec"; }

  TKxBitmapInfo DecodeBitmap(const TBytes& ABitmap) override {
    const TKxBitmapInfo info = fHeaderReader->DecodeBitmap(ABitmap);
    Guarded([&] { ValidateBitmapBytes(ABitmap); });
    return info;
  }
  TBytes ConvertBitmapToIcon(const TBytes& ABitmap) override {
    (void)fHeaderReader->DecodeBitmap(ABitmap);
    TBytes icon;
    Guarded([&] { icon = BitmapBytesToIconBytes(ABitmap); });
    return icon;
  }
  Ref<IKxBitmapCodec> HeaderReader() const { return fHeaderReader; }

 private:
  // Whatever the reader refuses reaches the seam's callers as the seam's own error.
  template <typename F>
  static void Guarded(F&& AProc) {
    try {
      AProc();
    } catch (const Exception&) {
      throw EInvalidGraphic(SInvalidBitmap);
    }
  }
  Ref<IKxBitmapCodec> fHeaderReader;
};

Ref<IKxBitmapCodec>& Previous() {
  static Ref<IKxBitmapCodec> previous;
  return previous;
}

}  // namespace

void InstallKxBitmapCodec() {
  Ref<IKxBitmapCodec> current = BitmapCodec();
  Previous() = current;
  SetBitmapCodec(MakeRef<TKxBitmapCodec>(current));
}

void UninstallKxBitmapCodec() {
  SetBitmapCodec(Previous());
  Previous() = nullptr;
}

}  // namespace kx
