/*
 * Keeps lists of equally sized images cut from bitmap strips, draws them plain, greyed or scaled
 * for a display density, and streams them as a short header followed by one PNG strip. The images
 * sit in a shared store that can be handed over as a handle; edits to them end in Change, which
 * reaches the registered links first and the list's own event last. Finer drawings for higher
 * densities lie in the same store under the same indexes and are loaded when first needed. A
 * separate collection holds named images in several sizes, from which a virtual list rebuilds its
 * own. Both scale through one cairo routine.
 */
#include "platform/gfx/ImgList.h"

#include <algorithm>
#include <cstring>

#include <cairo.h>

#include "platform/gfx/ByteOrder.h"
#include "platform/gfx/Resources.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Leaves the list first, so that its links_ keeps no pointer to a destroyed link.
TChangeLink::~TChangeLink() {
  if (sender_ != nullptr) sender_->UnRegisterChanges(this);
}

// The handler receives the list as sender, not the link. A link that has left its list stays
// silent.
void TChangeLink::Change() {
  if (sender_ != nullptr) OnChange(sender_);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner), store_(std::make_shared<TImageListStore>()) {}

// The size goes straight into the new store: there are no images to drop and nobody to notify yet.
TCustomImageList::TCustomImageList(TComponent* AOwner, int AWidth, int AHeight) : TCustomImageList(AOwner) {
  store_->Width = AWidth;
  store_->Height = AHeight;
}

// Links may outlive the list. Clearing sender_ keeps their destructors from calling back into it.
TCustomImageList::~TCustomImageList() {
  for (TChangeLink* link : links_) link->sender_ = nullptr;
}

void TCustomImageList::Change() {
  // Walks a copy, because a handler may register or unregister links and so change links_ during
  // the loop.
  for (TChangeLink* link : std::vector<TChangeLink*>(links_)) link->Change();
  OnChange(this);
}

// Images are never rescaled to a new size: the plain ones, the denser ones and the offered strips
// are all dropped, and the caller must add them again. A size that is zero or negative raises
// before anything is touched.
void TCustomImageList::SetSize(int AWidth, int AHeight) {
  if (AWidth == Width() && AHeight == Height()) return;
  if (AWidth <= 0 || AHeight <= 0) throw EInvalidOperation(SInvalidImageList);
  store_->Width = AWidth;
  store_->Height = AHeight;
  store_->Images.clear();
  store_->Dense.clear();
  ForgetDenseSource();
  Change();
}

// Withdraws the strips offered through SetDenseStrips but not yet taken. Drawings already cut stay
// in Dense; callers that want those gone too clear them themselves.
void TCustomImageList::ForgetDenseSource() {
  store_->DenseOffered.clear();
  store_->DenseLoader = nullptr;
  store_->DenseAsked.clear();
}

void TCustomImageList::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EInvalidOperation(SImageIndexError);
}

namespace {

// A surface's pixels read and written in place, for whole-image loops: one flush before and one
// dirty mark after, where RawPixel and SetRawPixel pay both for every pixel. Outside reads 0.
class TPixelAccess {
 public:
  // Holds only the raw surface pointer, so another reference must keep the surface alive for as
  // long as this object is used. An empty reference leaves fData null: reads then give 0 and
  // writes are ignored.
  explicit TPixelAccess(const TSurfaceRef& ASurface) : fSurface(ASurface.get()) {
    if (fSurface == nullptr) return;
    cairo_surface_flush(fSurface);
    fData = cairo_image_surface_get_data(fSurface);
    fStride = cairo_image_surface_get_stride(fSurface);
    fWidth = cairo_image_surface_get_width(fSurface);
    fHeight = cairo_image_surface_get_height(fSurface);
  }
  TPixelAccess(const TPixelAccess&) = delete;
  TPixelAccess& operator=(const TPixelAccess&) = delete;
  ~TPixelAccess() {
    // Cairo has to be told of pixels changed behind its back; a surface that was only read is left
    // unmarked.
    if (fWritten) cairo_surface_mark_dirty(fSurface);
  }
  std::uint32_t Get(int x, int y) const {
    if (fData == nullptr || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
    std::uint32_t value;
    std::memcpy(&value, fData + static_cast<std::ptrdiff_t>(y) * fStride + static_cast<std::ptrdiff_t>(x) * 4, 4);
    return value;
  }
  void Set(int x, int y, std::uint32_t AValue) {
    if (fData == nullptr || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
    std::memcpy(fData + static_cast<std::ptrdiff_t>(y) * fStride + static_cast<std::ptrdiff_t>(x) * 4, &AValue, 4);
    fWritten = true;
  }

 private:
  cairo_surface_t* fSurface;
  unsigned char* fData = nullptr;
  int fStride = 0;
  int fWidth = 0;
  int fHeight = 0;
  bool fWritten = false;
};

}  // namespace

TSurfaceRef TCustomImageList::Cut(const TSurfaceRef& AStrip, int ALeft, const TSurfaceRef* AMask, TColor AKey,
                                  bool AUseKey) const {
  return Cut(AStrip, ALeft, AMask, AKey, AUseKey, Width(), Height());
}

// Copies the window of AWidth columns that starts at ALeft out of the strip. Columns past the
// strip's right edge read as 0 and so come out transparent; rows below its bottom stay as Create
// made them.
TSurfaceRef TCustomImageList::Cut(const TSurfaceRef& AStrip, int ALeft, const TSurfaceRef* AMask, TColor AKey,
                                  bool AUseKey, int AWidth, int AHeight) const {
  TSurfaceRef image = TSurfaceRef::Create(AWidth, AHeight);
  // The key is compared in pixel form with the alpha byte masked off, so a pixel matches by its
  // stored colour whatever its alpha.
  const std::uint32_t key = ColorToPixel(AKey) & 0xFFFFFF;
  const TPixelAccess strip(AStrip);
  const bool masked = AMask != nullptr && *AMask;
  const TPixelAccess mask(masked ? *AMask : TSurfaceRef());
  TPixelAccess target(image);
  for (int y = 0; y < AHeight && y < AStrip.Height(); ++y) {
    for (int x = 0; x < AWidth; ++x) {
      std::uint32_t pixel = strip.Get(ALeft + x, y);
      if (AUseKey && (pixel & 0xFFFFFF) == key) pixel = 0;
      // Any mask colour other than pure black hides the pixel, not just white. Outside the mask
      // Get answers 0, which counts as black, so pixels a smaller mask does not reach stay
      // visible.
      if (masked && (mask.Get(ALeft + x, y) & 0xFFFFFF) != 0) pixel = 0;
      target.Set(x, y, pixel);
    }
  }
  return image;
}

namespace {

// A 24-bit strip is opaque; a 32-bit one without declared alpha is too.
TSurfaceRef StripPixels(TBitmap& AImage) {
  TSurfaceRef strip = AImage.Handle();
  if (AImage.PixelFormat() == pf32bit && AImage.AlphaFormat() == afIgnored) {
    // Works on a clone, since the handle is the caller's bitmap itself and must keep its alpha
    // bytes.
    strip = strip.Clone();
    TPixelAccess pixels(strip);
    for (int y = 0; y < strip.Height(); ++y)
      for (int x = 0; x < strip.Width(); ++x) pixels.Set(x, y, pixels.Get(x, y) | 0xFF000000u);
  }
  return strip;
}

// Rounds to the nearest pixel in integers by adding half the divisor. For 15 at 120 dpi: (15 * 120
// * 2 + 96) / 192 = 3696 / 192 = 19, where the exact value is 18.75. The product is taken in 64
// bits. A density of 0 or less means no scaling.
int ScaleToDpi(int AValue, int ADpi) {
  if (ADpi <= 0 || ADpi == 96) return AValue;
  return static_cast<int>((static_cast<long long>(AValue) * ADpi * 2 + 96) / (2 * 96));
}

// Declared ahead because ImageForDpi needs it before the scaling code further down.
TSurfaceRef ScaledImage(const TSurfaceRef& AImage, int AWidth, int AHeight);

}  // namespace

// Cuts the strip into as many whole images as its width holds and returns the index of the first,
// or -1 when there is none. With images 16 wide, a strip of 50 gives three and its last 2 columns
// are dropped. Users are notified once, after the last image is in.
int TCustomImageList::AddCut(TBitmap& AImage, TBitmap* AMask, TColor AKey, bool AUseKey) {
  const int count = Width() > 0 ? AImage.Width() / Width() : 0;
  if (count == 0 || AImage.Height() == 0) return -1;
  TSurfaceRef strip = StripPixels(AImage);
  TSurfaceRef mask = AMask != nullptr ? AMask->Handle() : TSurfaceRef();
  const int first = Count();
  for (int i = 0; i < count; ++i) store_->Images.push_back(Cut(strip, i * Width(), AMask ? &mask : nullptr, AKey, AUseKey));
  Change();
  return first;
}

int TCustomImageList::Add(TBitmap* AImage, TBitmap* AMask) {
  if (AImage == nullptr) return -1;
  return AddCut(*AImage, AMask, clNone, false);
}

// clDefault takes the key from the strip's bottom-left pixel; clNone adds the images without a
// key.
int TCustomImageList::AddMasked(TBitmap& AImage, TColor AMaskColor) {
  TColor key = AMaskColor;
  if (key == clDefault) key = AImage.Empty() ? clNone : AImage.Pixel(0, AImage.Height() - 1);
  return AddCut(AImage, nullptr, key, key != clNone);
}

int TCustomImageList::AddIcon(TIcon& AIcon) {
  if (AIcon.Empty()) return -1;
  // The icon is stretched onto a 32-bit bitmap of the list's size, so an icon of any size fits.
  // The stored image is a clone, independent of the temporary bitmap and its canvas.
  TBitmap color;
  color.SetPixelFormat(pf32bit);
  color.SetAlphaFormat(afDefined);
  color.SetSize(Width(), Height());
  color.Canvas().StretchDraw(Rect(0, 0, Width(), Height()), AIcon);
  store_->Images.push_back(color.Handle().Clone());
  Change();
  return Count() - 1;
}

// Only the leftmost image of AImage is used, whatever its width. A null image changes nothing, but
// a bad index raises even then.
void TCustomImageList::Replace(int AIndex, TBitmap* AImage, TBitmap* AMask) {
  CheckIndex(AIndex);
  if (AImage == nullptr) return;
  TSurfaceRef mask = AMask != nullptr ? AMask->Handle() : TSurfaceRef();
  store_->Images[static_cast<std::size_t>(AIndex)] = Cut(AImage->Handle(), 0, AMask ? &mask : nullptr, clNone, false);
  // The drawings for other densities showed the image replaced: the new one is scaled instead.
  for (auto& [dpi, images] : store_->Dense)
    if (AIndex < static_cast<int>(images.size())) images[static_cast<std::size_t>(AIndex)] = TSurfaceRef();
  // A strip taken later would bring the old image back.
  ForgetDenseSource();
  Change();
}

// The image is erased from every density as well, because all of them share one numbering: after
// deleting 2, the former 3 must be found at 2 everywhere.
void TCustomImageList::Delete(int AIndex) {
  CheckIndex(AIndex);
  store_->Images.erase(store_->Images.begin() + AIndex);
  for (auto& [dpi, images] : store_->Dense)
    if (AIndex < static_cast<int>(images.size())) images.erase(images.begin() + AIndex);
  // A strip taken later would be cut one image off.
  ForgetDenseSource();
  Change();
}

// The offered strips are withdrawn even when the list is already empty, so they cannot be cut
// later for images added afterwards. Users are told only when there were images to remove.
void TCustomImageList::Clear() {
  ForgetDenseSource();
  if (store_->Images.empty()) return;
  store_->Images.clear();
  store_->Dense.clear();
  Change();
}

// An index out of range draws nothing and raises nothing.
void TCustomImageList::Draw(TCanvas& ACanvas, int X, int Y, int AIndex, bool AEnabled) {
  if (AIndex < 0 || AIndex >= Count()) return;
  ACanvas.Record(u"ImageListDraw", {X, Y, AIndex, AEnabled ? 1 : 0});
  DrawImage(ACanvas, X, Y, store_->Images[static_cast<std::size_t>(AIndex)], AEnabled);
}

int TCustomImageList::WidthForDpi(int ADpi) const { return ScaleToDpi(Width(), ADpi); }
int TCustomImageList::HeightForDpi(int ADpi) const { return ScaleToDpi(Height(), ADpi); }

// Adds drawings for one density under the next free indexes of that density, which are separate
// from the plain ones: the first strip for 144 dpi starts at 0 and so matches plain image 0
// onwards. Returns the first index, or -1 when nothing was cut.
int TCustomImageList::AddMaskedForDpi(TBitmap& AImage, TColor AMaskColor, int ADpi) {
  const int first = CutDense(AImage, AMaskColor, ADpi);
  if (first >= 0) Change();
  return first;
}

// Does the cutting without notifying anyone, which lets DenseFor use it in the middle of a
// drawing. The strip must be at least as high as one scaled image, and 96 dpi or less is refused
// because the plain images serve there.
int TCustomImageList::CutDense(TBitmap& AImage, TColor AMaskColor, int ADpi) {
  if (ADpi <= 96) return -1;
  const int width = WidthForDpi(ADpi);
  const int height = HeightForDpi(ADpi);
  const int count = width > 0 ? AImage.Width() / width : 0;
  if (count == 0 || AImage.Height() < height) return -1;
  TColor key = AMaskColor;
  if (key == clDefault) key = AImage.Empty() ? clNone : AImage.Pixel(0, AImage.Height() - 1);
  const TSurfaceRef strip = StripPixels(AImage);
  std::vector<TSurfaceRef>& images = store_->Dense[ADpi];
  const int first = static_cast<int>(images.size());
  for (int i = 0; i < count; ++i) {
    TSurfaceRef cut = Cut(strip, i * width, nullptr, key, key != clNone, width, height);
    images.push_back(std::move(cut));
  }
  return first;
}

// Only notes which densities can be had; DenseFor calls the loader when one is first needed. A new
// offer replaces the earlier one, and an empty loader just withdraws it. Densities up to 96 are
// skipped because CutDense would refuse them.
void TCustomImageList::SetDenseStrips(std::vector<int> ADensities, TColor AMaskColor,
                                      std::function<bool(int ADpi, TBitmap& AStrip)> ALoader) {
  ForgetDenseSource();
  if (!ALoader) return;
  for (int dpi : ADensities)
    if (dpi > 96) store_->DenseOffered.push_back(dpi);
  store_->DenseLoader = std::move(ALoader);
  store_->DenseMaskColor = AMaskColor;
}

// Returns the density whose drawing of the image is the best source for ADpi, or 0 when only the
// plain one exists. The loop ends because each pass either returns or adds a density to
// DenseAsked, which removes it from the offers; after a failed load the next pass picks among the
// rest.
int TCustomImageList::DenseFor(int AIndex, int ADpi) const {
  TImageListStore& store = *store_;
  for (;;) {
    // The drawing made for the density, else the one made for the least higher density, else for
    // the highest; a strip offered but not yet taken counts as if it were there.
    int best = 0;
    // While the best so far is below ADpi any higher density wins; once it is high enough only a
    // lower one that still reaches ADpi does. For 144 with 120, 192 and 240 seen in that order:
    // 120, then 192, and 240 is turned down.
    const auto consider = [&](int ADense) {
      const bool better = best == 0 || (best < ADpi ? ADense > best : (ADense >= ADpi && ADense < best));
      if (better) best = ADense;
    };
    for (const auto& [dpi, images] : store.Dense)
      if (AIndex < static_cast<int>(images.size()) && images[static_cast<std::size_t>(AIndex)]) consider(dpi);
    for (int dpi : store.DenseOffered)
      if (store.DenseAsked.count(dpi) == 0) consider(dpi);
    if (best == 0 || store.DenseAsked.count(best) != 0 || !store.DenseLoader) return best;
    const auto taken = store.Dense.find(best);
    if (taken != store.Dense.end() && AIndex < static_cast<int>(taken->second.size()) &&
        taken->second[static_cast<std::size_t>(AIndex)])
      return best;
    // First needed now: taken once, quietly (the images are the same ones, only finer), so that
    // drawing does not tell the list's users of a change.
    store.DenseAsked.insert(best);
    TBitmap strip;
    bool loaded = false;
    // A copy: the loader must outlive its call whatever the call does to the list.
    const auto loader = store.DenseLoader;
    try {
      loaded = loader(best, strip);
    } catch (const Exception&) {
      // A strip that cannot be read is one not drawn: the image is scaled from another.
      loaded = false;
    }
    if (loaded) {
      // The strip replaces what the density held; one that does not cut keeps it.
      std::vector<TSurfaceRef> before;
      // CutDense appends, so the old drawings are set aside first to make the new ones start at
      // index 0. They are swapped back when nothing could be cut.
      std::swap(before, store.Dense[best]);
      if (const_cast<TCustomImageList*>(this)->CutDense(strip, store.DenseMaskColor, best) < 0) std::swap(before, store.Dense[best]);
    }
  }
}

// The index is not checked here; DrawForDpi does that before calling. At 96 dpi the result is the
// stored image itself, so it must not be written to; at other densities it is a new surface.
TSurfaceRef TCustomImageList::ImageForDpi(int AIndex, int ADpi) const {
  const TSurfaceRef& plain = store_->Images[static_cast<std::size_t>(AIndex)];
  if (ADpi <= 0 || ADpi == 96) return plain;
  const int width = WidthForDpi(ADpi);
  const int height = HeightForDpi(ADpi);
  // Scaled to the size (a drawing of the size itself is taken as it is).
  const int dense = DenseFor(AIndex, ADpi);
  const TSurfaceRef& source = dense > 0 ? store_->Dense[dense][static_cast<std::size_t>(AIndex)] : plain;
  return ScaledImage(source, width, height);
}

// Either path records the drawing once: Draw makes its own entry, so the one below is only for
// scaled images.
void TCustomImageList::DrawForDpi(TCanvas& ACanvas, int X, int Y, int AIndex, bool AEnabled, int ADpi) {
  if (ADpi <= 0 || ADpi == 96) {
    Draw(ACanvas, X, Y, AIndex, AEnabled);
    return;
  }
  if (AIndex < 0 || AIndex >= Count()) return;
  ACanvas.Record(u"ImageListDraw", {X, Y, AIndex, AEnabled ? 1 : 0});
  DrawImage(ACanvas, X, Y, ImageForDpi(AIndex, ADpi), AEnabled);
}

// The image arrives as a reference to the pixels the list may hold, so the disabled look is
// painted on a clone.
void TCustomImageList::DrawImage(TCanvas& ACanvas, int X, int Y, TSurfaceRef image, bool AEnabled) {
  if (!AEnabled) {
    image = image.Clone();
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        const std::uint32_t pixel = image.RawPixel(x, y);
        const std::uint32_t a = pixel >> 24;
        if (a == 0) continue;
        const TColorRef c = static_cast<TColorRef>(PixelToColor(pixel));
        // The grey weighs red, green and blue by 30, 59 and 11 percent. It is then moved halfway
        // to white and multiplied by the alpha, as the surfaces are premultiplied. Opaque red
        // gives 76, then (76 + 255) / 2 = 165; black at alpha 128 gives 127, then 127 * 128 / 255
        // = 63.
        const std::uint32_t grey = (static_cast<std::uint32_t>(GetRValue(c)) * 30 + GetGValue(c) * 59u + GetBValue(c) * 11u) / 100;
        const std::uint32_t light = (grey + 255) / 2 * a / 255;
        image.SetRawPixel(x, y, (a << 24) | (light << 16) | (light << 8) | light);
      }
    }
  }
  // Drawing goes through a graphic so that clipping, origin and blending are the canvas's.
  TBitmap carrier;
  // A new TBitmap is 24-bit with its alpha ignored, so it is declared 32-bit with alpha before it
  // takes the surface.
  carrier.SetPixelFormat(pf32bit);
  carrier.SetAlphaFormat(afDefined);
  carrier.SetHandle(image);
  const bool recording = ACanvas.Handle() != nullptr && ACanvas.Handle()->Recording();
  // The caller has already recorded the image drawing; recording pauses so that the bitmap drawing
  // underneath adds no second entry for it.
  if (recording) ACanvas.Handle()->SetRecording(false);
  ACanvas.Draw(X, Y, carrier);
  if (recording) ACanvas.Handle()->SetRecording(true);
}

// Hands out a clone, so changes to the bitmap do not reach the list. A bad index answers false
// here, where GetIcon raises.
bool TCustomImageList::GetBitmap(int AIndex, TBitmap& AImage) const {
  if (AIndex < 0 || AIndex >= Count()) return false;
  AImage.SetPixelFormat(pf32bit);
  AImage.SetAlphaFormat(afDefined);
  AImage.SetHandle(store_->Images[static_cast<std::size_t>(AIndex)].Clone());
  return true;
}

void TCustomImageList::GetIcon(int AIndex, TIcon& AIcon) const {
  CheckIndex(AIndex);
  AIcon.SetHandle(store_->Images[static_cast<std::size_t>(AIndex)].Clone());
}

// Takes over the store itself, not a copy: another list holding the same handle sees later edits,
// but only this list's links and event are notified. An empty handle gives the list a new empty
// store.
void TCustomImageList::SetHandle(HIMAGELIST AHandle) {
  store_ = AHandle ? std::move(AHandle) : std::make_shared<TImageListStore>();
  Change();
}

// A link follows one list at a time, so it leaves its former list first. Registering it twice
// still gives one notification per change.
void TCustomImageList::RegisterChanges(TChangeLink* ALink) {
  if (ALink == nullptr) return;
  if (ALink->sender_ != nullptr && ALink->sender_ != this) ALink->sender_->UnRegisterChanges(ALink);
  ALink->sender_ = this;
  if (std::find(links_.begin(), links_.end(), ALink) == links_.end()) links_.push_back(ALink);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* ALink) {
  links_.erase(std::remove(links_.begin(), links_.end(), ALink), links_.end());
  // sender_ is cleared only when it names this list, so a link that belongs to another keeps its
  // connection.
  if (ALink != nullptr && ALink->sender_ == this) ALink->sender_ = nullptr;
}

namespace {
// Two letters and eleven 16-bit fields, as WriteData puts them: 2 + 11 * 2 = 24. ReadData relies
// on the count at offset 4, the width at 10 and the height at 12, so the order of the writes is
// part of the format.
constexpr std::size_t kHeaderSize = 24;
}  // namespace

void TCustomImageList::WriteData(TStream& AStream) const {
  TBytes out{'I', 'L'};
  gfx_bytes::Put16(out, 0x0101);
  gfx_bytes::Put16(out, static_cast<std::uint32_t>(Count()));
  gfx_bytes::Put16(out, static_cast<std::uint32_t>(Count()));
  gfx_bytes::Put16(out, 4);
  gfx_bytes::Put16(out, static_cast<std::uint32_t>(Width()));
  gfx_bytes::Put16(out, static_cast<std::uint32_t>(Height()));
  gfx_bytes::Put16(out, 0xFFFF);
  gfx_bytes::Put16(out, 0xFFFF);
  gfx_bytes::Put16(out, 0);
  gfx_bytes::Put16(out, 0);
  gfx_bytes::Put16(out, 0);
  if (Count() > 0) {
    // All images go side by side into one strip: three of 16 x 16 make a PNG of 48 x 16. Drawings
    // for other densities are not written. An empty list is the header alone.
    TSurfaceRef strip = TSurfaceRef::Create(Width() * Count(), Height());
    for (int i = 0; i < Count(); ++i) {
      const TSurfaceRef& image = store_->Images[static_cast<std::size_t>(i)];
      for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x) strip.SetRawPixel(i * Width() + x, y, image.RawPixel(x, y));
    }
    const TBytes png = WritePng(strip);
    out.insert(out.end(), png.begin(), png.end());
  }
  AStream.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
}

void TCustomImageList::ReadData(TStream& AStream) {
  std::uint8_t header[kHeaderSize];
  if (AStream.Read(header, kHeaderSize) != static_cast<std::int64_t>(kHeaderSize) || header[0] != 'I' || header[1] != 'L')
    throw EReadError(SImageReadFail);
  const int count = static_cast<int>(gfx_bytes::U16(header + 4));
  const int width = static_cast<int>(gfx_bytes::U16(header + 10));
  const int height = static_cast<int>(gfx_bytes::U16(header + 12));
  if (width <= 0 || height <= 0) throw EReadError(SImageReadFail);
  // The new store is filled aside and put in place only at the end, so a read that raises leaves
  // the list as it was. Success also drops the denser drawings and the offered strips, which
  // belonged to the old store.
  auto store = std::make_shared<TImageListStore>();
  store->Width = width;
  store->Height = height;
  if (count > 0) {
    // The PNG has no length field and is taken to run to the end of the stream, so nothing else
    // can follow a list that has images.
    const std::int64_t rest = AStream.Size() - AStream.Position();
    TBytes png(static_cast<std::size_t>(std::max<std::int64_t>(0, rest)));
    if (!png.empty()) AStream.ReadBuffer(png.data(), static_cast<std::int64_t>(png.size()));
    TSurfaceRef strip;
    try {
      strip = ReadPng(png.data(), png.size());
    } catch (const EInvalidGraphic&) {
      throw EReadError(SImageReadFail);
    }
    if (strip.Width() < width * count || strip.Height() < height) throw EReadError(SImageReadFail);
    for (int i = 0; i < count; ++i) {
      TSurfaceRef image = TSurfaceRef::Create(width, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetRawPixel(x, y, strip.RawPixel(i * width + x, y));
      store->Images.push_back(std::move(image));
    }
  }
  store_ = std::move(store);
  Change();
}

// Makes a deep copy: the pixels are cloned, so the two lists can then be edited apart. The loader
// and the record of densities already asked for come along, so the copy can still take the strips
// that remain.
void TCustomImageList::Assign(const TPersistent* ASource) {
  if (const auto* list = dynamic_cast<const TCustomImageList*>(ASource)) {
    if (list == this) return;
    auto store = std::make_shared<TImageListStore>();
    store->Width = list->Width();
    store->Height = list->Height();
    for (const TSurfaceRef& image : list->store_->Images) store->Images.push_back(image.Clone());
    // Empty slots are copied as empty slots, which keeps the later drawings at the indexes of
    // their plain images.
    for (const auto& [dpi, images] : list->store_->Dense)
      for (const TSurfaceRef& image : images) store->Dense[dpi].push_back(image ? image.Clone() : TSurfaceRef());
    store->DenseOffered = list->store_->DenseOffered;
    store->DenseLoader = list->store_->DenseLoader;
    store->DenseMaskColor = list->store_->DenseMaskColor;
    store->DenseAsked = list->store_->DenseAsked;
    store_ = std::move(store);
    Change();
    return;
  }
  TComponent::Assign(ASource);
}

// TImageCollection

namespace {

TSurfaceRef Scaled(const TSurfaceRef& AImage, int AWidth, int AHeight);

TSurfaceRef ScaledImage(const TSurfaceRef& AImage, int AWidth, int AHeight) { return Scaled(AImage, AWidth, AHeight); }

// Whether every pixel is either opaque or transparent (an image cut by a mask).
bool OneBitAlpha(const TSurfaceRef& AImage) {
  const TPixelAccess pixels(AImage);
  for (int y = 0; y < AImage.Height(); ++y)
    for (int x = 0; x < AImage.Width(); ++x) {
      const std::uint32_t a = pixels.Get(x, y) >> 24;
      if (a != 0 && a != 255) return false;
    }
  return true;
}

// The face colour the strips' edges are anti-aliased against (as the strips are drawn).
constexpr std::uint32_t kStripFace = 0xF0F0F0;

// As the strips themselves are drawn: a pixel at least a quarter covered becomes opaque, its
// colour what covers it over the face colour; the rest transparent.
void KeepOneBitAlpha(const TSurfaceRef& AImage) {
  TPixelAccess pixels(AImage);
  for (int y = 0; y < AImage.Height(); ++y)
    for (int x = 0; x < AImage.Width(); ++x) {
      const std::uint32_t pixel = pixels.Get(x, y);
      const std::uint32_t a = pixel >> 24;
      if (a == 255) continue;
      if (a < 64) {
        pixels.Set(x, y, 0);
        continue;
      }
      std::uint32_t out = 0xFF000000u;
      // The stored colour is already multiplied by its alpha, so only the face colour's share is
      // added to it. Black at alpha 128 gives 0 + (240 * 127 + 127) / 255 = 120 per channel, and
      // white gives 128 + 120 = 248. The cap at 255 keeps rounding from spilling into the next
      // channel.
      for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (pixel >> shift) & 0xFF;
        const std::uint32_t face = (kStripFace >> shift) & 0xFF;
        out |= std::min<std::uint32_t>(255, c + (face * (255 - a) + 127) / 255) << shift;
      }
      pixels.Set(x, y, out);
    }
}

// AImage drawn into a new AWidth x AHeight surface, scaled with cairo's best filter. The image
// surfaces are premultiplied, so a transparent pixel adds nothing to its neighbours whatever
// colour it had in the strip; an image of one-bit transparency stays one.
TSurfaceRef Scaled(const TSurfaceRef& AImage, int AWidth, int AHeight) {
  TSurfaceRef result = TSurfaceRef::Create(AWidth, AHeight);
  // Nothing to filter at equal size, but the pixels are still copied, so the caller gets a surface
  // of its own.
  if (AImage.Width() == AWidth && AImage.Height() == AHeight) {
    const TPixelAccess from(AImage);
    TPixelAccess to(result);
    for (int y = 0; y < AHeight; ++y)
      for (int x = 0; x < AWidth; ++x) to.Set(x, y, from.Get(x, y));
    return result;
  }
  // Has to be asked of the source, because the filter makes partly transparent edges in the
  // result.
  const bool oneBit = OneBitAlpha(AImage);
  cairo_surface_flush(AImage.get());
  cairo_t* cr = cairo_create(result.get());
  // The scale must be set before the source: cairo fixes the pattern to the coordinates in force
  // when the source is set.
  cairo_scale(cr, static_cast<double>(AWidth) / AImage.Width(), static_cast<double>(AHeight) / AImage.Height());
  cairo_set_source_surface(cr, AImage.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  // The edges clamp to the image: the outside is neither colour nor transparency of it.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(result.get());
  cairo_surface_mark_dirty(result.get());
  if (oneBit) KeepOneBitAlpha(result);
  return result;
}

TSurfaceRef LoadPngResource(HMODULE AInstance, StringView AName) {
  TPngImage png;
  png.LoadFromResourceName(AInstance, AName);
  return png.Handle().Clone();
}

}  // namespace

String TImageCollection::Names(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(SListIndexError, {AIndex});
  return fItems[static_cast<std::size_t>(AIndex)].Name;
}

int TImageCollection::GetIndexByName(StringView AName) const {
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (SameText(fItems[i].Name, AName)) return static_cast<int>(i);
  return -1;
}

// An image added under a known name, compared without regard to case, becomes a further size of
// that entry; a new name makes a new entry. An empty image registers the name alone. The surface
// is stored as given, not cloned.
int TImageCollection::Add(StringView AName, const TSurfaceRef& AImage) {
  int index = GetIndexByName(AName);
  if (index < 0) {
    fItems.push_back({String(AName), {}});
    index = Count() - 1;
  }
  if (AImage) fItems[static_cast<std::size_t>(index)].Variants.push_back(AImage);
  OnChange(this);
  return index;
}

// The plain resource has to exist, while the variant is optional and looked up first. Name "open"
// with suffix "_big" also tries "open_big" and files it under "open" as another size.
int TImageCollection::AddFromResource(HMODULE AInstance, StringView AResName, StringView AVariantSuffix) {
  const int index = Add(AResName, LoadPngResource(AInstance, AResName));
  const String variant = String(AResName) + String(AVariantSuffix);
  if (!AVariantSuffix.empty() && FindResource(AInstance, variant, RT_RCDATA))
    Add(AResName, LoadPngResource(AInstance, variant));
  return index;
}

// The reference points into the collection, so it must not be kept across a Clear.
const std::vector<TSurfaceRef>& TImageCollection::Variants(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(SListIndexError, {AIndex});
  return fItems[static_cast<std::size_t>(AIndex)].Variants;
}

// Picks the stored size that scales best and always returns a separate surface. For 24 x 24 out of
// 16, 32 and 48 it takes 32; for 64 x 64 it takes 48. An entry without images gives a surface of
// the requested size, while a bad index or size gives an empty reference.
TSurfaceRef TImageCollection::GetImage(int AIndex, int AWidth, int AHeight) const {
  if (AIndex < 0 || AIndex >= Count() || AWidth <= 0 || AHeight <= 0) return {};
  const TSurfaceRef* best = nullptr;
  for (const TSurfaceRef& variant : fItems[static_cast<std::size_t>(AIndex)].Variants) {
    const bool large = variant.Width() >= AWidth && variant.Height() >= AHeight;
    if (best == nullptr) {
      best = &variant;
      continue;
    }
    const bool bestLarge = best->Width() >= AWidth && best->Height() >= AHeight;
    // The smallest that is large enough, else the largest there is.
    if (large && (!bestLarge || variant.Width() < best->Width())) best = &variant;
    if (!large && !bestLarge && variant.Width() > best->Width()) best = &variant;
  }
  if (best == nullptr) return TSurfaceRef::Create(AWidth, AHeight);
  return Scaled(*best, AWidth, AHeight);
}

void TImageCollection::Clear() {
  fItems.clear();
  OnChange(this);
}

// TVirtualImageList

void TVirtualImageList::SetImageCollection(TImageCollection* AValue) {
  if (fCollection == AValue) return;
  // The free notification brings opRemove to Notification when the collection is destroyed; the
  // former collection must stop sending it once it is no longer used.
  if (fCollection != nullptr) fCollection->RemoveFreeNotification(this);
  fCollection = AValue;
  if (fCollection != nullptr) fCollection->FreeNotification(this);
  Rebuild();
}

void TVirtualImageList::SetAutoFill(bool AValue) {
  if (fAutoFill == AValue) return;
  fAutoFill = AValue;
  Rebuild();
}

// Refuses a name the collection does not have at this moment. The same name may be added more than
// once and then takes an index each time.
int TVirtualImageList::Add(StringView ACollectionName) {
  if (fCollection == nullptr || fCollection->GetIndexByName(ACollectionName) < 0) return -1;
  fNames.emplace_back(ACollectionName);
  Rebuild();
  return static_cast<int>(fNames.size()) - 1;
}

String TVirtualImageList::ImageName(int AIndex) const {
  if (AIndex < 0 || AIndex >= static_cast<int>(fNames.size())) return String();
  return fNames[static_cast<std::size_t>(AIndex)];
}

int TVirtualImageList::GetIndexByName(StringView AName) const {
  for (std::size_t i = 0; i < fNames.size(); ++i)
    if (SameText(fNames[i], AName)) return static_cast<int>(i);
  return -1;
}

void TVirtualImageList::SetSize(int AWidth, int AHeight) {
  if (AWidth == Width() && AHeight == Height()) return;
  TCustomImageList::SetSize(AWidth, AHeight);
  // The base call has just emptied the list, so the images are fetched anew at the new size. Users
  // are notified twice, first of the emptied list and then of the filled one.
  Rebuild();
}

void TVirtualImageList::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomImageList::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fCollection) {
    // Cleared before the rebuild, so that Rebuild does not read from a collection that is being
    // destroyed.
    fCollection = nullptr;
    Rebuild();
  }
}

// Fetches every image again, with fNames giving the order: name i is image i. Under auto-fill the
// names are first replaced by the collection's own, or by none without a collection.
void TVirtualImageList::Rebuild() {
  if (fAutoFill) {
    fNames.clear();
    if (fCollection != nullptr)
      for (int i = 0; i < fCollection->Count(); ++i) fNames.push_back(fCollection->Names(i));
  }
  std::vector<TSurfaceRef>& images = Handle()->Images;
  images.clear();
  for (const String& name : fNames) {
    const int index = fCollection != nullptr ? fCollection->GetIndexByName(name) : -1;
    // A name that is not found still gets a surface of its own, so the images after it keep their
    // indexes.
    images.push_back(index >= 0 ? fCollection->GetImage(index, Width(), Height()) : TSurfaceRef::Create(Width(), Height()));
  }
  Change();
}

}  // namespace kx
