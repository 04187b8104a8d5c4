/*
 * Provides counted handles to cairo image surfaces, conversion between colours and surface pixels,
 * and a device context holding drawing state over one surface. Clip rectangles arrive in logical
 * coordinates, are shifted by the origin current at that moment and are kept as a
 * device-coordinate region. Saved states share that region by pointer, so a clip is replaced by a
 * new region instead of being edited in place. Drawing code gets the clip onto its cairo context
 * through ApplyClip.
 */
#include "platform/gfx/DeviceContext.h"

#include <algorithm>
#include <cstring>

namespace kx {

// Negative sizes become 0, giving an empty surface instead of a cairo error.
TSurfaceRef TSurfaceRef::Create(int AWidth, int AHeight) {
  return TSurfaceRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(0, AWidth), std::max(0, AHeight)));
}

// Copies the handle only: both then draw on the same pixels. Clone gives independent ones.
TSurfaceRef::TSurfaceRef(const TSurfaceRef& other) : surface_(other.surface_) {
  if (surface_ != nullptr) cairo_surface_reference(surface_);
}

TSurfaceRef& TSurfaceRef::operator=(const TSurfaceRef& other) {
  if (this != &other) {
    // The new reference is taken before the old one is released, so the count of a surface held by
    // both handles does not dip.
    if (other.surface_ != nullptr) cairo_surface_reference(other.surface_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
  }
  return *this;
}

TSurfaceRef& TSurfaceRef::operator=(TSurfaceRef&& other) noexcept {
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = other.surface_;
    // The reference moves over without a change in its count; clearing the source keeps its
    // destructor from releasing it again.
    other.surface_ = nullptr;
  }
  return *this;
}

TSurfaceRef::~TSurfaceRef() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

// A handle without a surface measures 0 by 0, so bounds checks built on the size reject each
// coordinate.
int TSurfaceRef::Width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int TSurfaceRef::Height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

// Returns the stored premultiplied ARGB value. Outside the surface the answer is 0, the same as a
// fully transparent pixel.
std::uint32_t TSurfaceRef::RawPixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  // Pending drawing must reach memory before the bytes are read directly.
  cairo_surface_flush(surface_);
  // Rows are stepped by cairo's stride, which may be larger than four bytes times the width.
  const unsigned char* row = cairo_image_surface_get_data(surface_) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
  std::uint32_t value;
  std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
  return value;
}

// The value is stored as it is, so the caller must have premultiplied its channels. Coordinates
// outside the surface are ignored.
void TSurfaceRef::SetRawPixel(int x, int y, std::uint32_t value) {
  if (!surface_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  cairo_surface_flush(surface_);
  unsigned char* row = cairo_image_surface_get_data(surface_) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
  std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &value, 4);
  // Tells cairo that the pixel changed behind its back; otherwise it could go on using cached
  // contents.
  cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

// Without a surface the result is an empty 0 by 0 surface, not a null handle.
TSurfaceRef TSurfaceRef::Clone() const {
  TSurfaceRef copy = Create(Width(), Height());
  if (surface_) {
    cairo_t* cr = cairo_create(copy.get());
    // SOURCE copies the alpha along with the colour instead of blending over the target.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  return copy;
}

// Swaps red and blue, since a TColor has red in the low byte and the pixel has it above green:
// clRed, 0x0000FF, becomes 0xFFFF0000. The result is opaque, so premultiplying would change
// nothing.
std::uint32_t ColorToPixel(TColor AColor) {
  const auto c = static_cast<TColorRef>(ColorToRGB(AColor));
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
}

// Writes blue, green, red, alpha in that order. Each channel is scaled by 255 / alpha with
// rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
void UnpremultiplyPixel(std::uint32_t APixel, std::uint8_t AOut[4]) {
  const std::uint32_t a = APixel >> 24;
  std::uint32_t r = (APixel >> 16) & 0xFF, g = (APixel >> 8) & 0xFF, b = APixel & 0xFF;
  // Alpha 0 would divide by zero and 255 needs no scaling, so both keep their channels. The cap
  // below matters for a channel larger than its alpha, which would not fit a byte.
  if (a != 0 && a != 255) {
    r = std::min(255u, (r * 255 + a / 2) / a);
    g = std::min(255u, (g * 255 + a / 2) / a);
    b = std::min(255u, (b * 255 + a / 2) / a);
  }
  AOut[0] = static_cast<std::uint8_t>(b);
  AOut[1] = static_cast<std::uint8_t>(g);
  AOut[2] = static_cast<std::uint8_t>(r);
  AOut[3] = static_cast<std::uint8_t>(a);
}

// The alpha is dropped after scaling: 0x80400000 becomes 0x000080, clMaroon, and a wholly clear
// pixel of 0 becomes black.
TColor PixelToColor(std::uint32_t APixel) {
  std::uint8_t bgra[4];
  UnpremultiplyPixel(APixel, bgra);
  return static_cast<TColor>(RGB(bgra[2], bgra[1], bgra[0]));
}

// Sole owner of a cairo region. It cannot be copied, because two owners would destroy the region
// twice; states share it through a shared_ptr instead.
struct TDeviceContext::Region {
  cairo_region_t* region;
  explicit Region(cairo_region_t* r) : region(r) {}
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  ~Region() { cairo_region_destroy(region); }
};

// A new context holds the font new fonts start from, so a canvas made on it starts there too.
TDeviceContext::TDeviceContext(TSurfaceRef ASurface) : surface_(std::move(ASurface)) { state_.font = DefaultFontData(); }

std::shared_ptr<TDeviceContext> TDeviceContext::Create(int AWidth, int AHeight) {
  TSurfaceRef surface = TSurfaceRef::Create(AWidth, AHeight);
  cairo_t* cr = cairo_create(surface.get());
  // Covers the new surface with opaque white, so a context made this way does not start out
  // transparent.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return std::make_shared<TDeviceContext>(std::move(surface));
}

// Returns the previous colour so that a caller can put it back. The colour is kept as given, with
// a system colour left unresolved.
TColor TDeviceContext::SetTextColor(TColor AColor) {
  const TColor old = state_.textColor;
  state_.textColor = AColor;
  return old;
}

TColor TDeviceContext::SetBkColor(TColor AColor) {
  const TColor old = state_.bkColor;
  state_.bkColor = AColor;
  return old;
}

int TDeviceContext::SetBkMode(int AMode) {
  const int old = state_.bkMode;
  state_.bkMode = AMode;
  return old;
}

// Gives the current state a region of its own before an edit. States pushed by SaveDC hold the
// same pointer, and editing in place would change their clip too. Without a clip the copy starts
// as the whole surface, so the result is not null.
std::shared_ptr<TDeviceContext::Region> TDeviceContext::ClipForChange() {
  cairo_region_t* copy = nullptr;
  if (state_.clip) {
    copy = cairo_region_copy(state_.clip->region);
  } else {
    const cairo_rectangle_int_t all{0, 0, Width(), Height()};
    copy = cairo_region_create_rectangle(&all);
  }
  state_.clip = std::make_shared<Region>(copy);
  return state_.clip;
}

namespace {
// Swapped edges are put in order first, so the width and height are not negative: (10, 5, 2, 1)
// with origin (100, 0) gives x 102, y 1, width 8, height 4.
cairo_rectangle_int_t DeviceRect(const TRect& r, TPoint origin) {
  const TRect n{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
  return {n.Left + origin.X, n.Top + origin.Y, n.Width(), n.Height()};
}
}  // namespace

void TDeviceContext::IntersectClipRect(const TRect& ARect) {
  const cairo_rectangle_int_t r = DeviceRect(ARect, state_.origin);
  cairo_region_intersect_rectangle(ClipForChange()->region, &r);
}

void TDeviceContext::ExcludeClipRect(const TRect& ARect) {
  const cairo_rectangle_int_t r = DeviceRect(ARect, state_.origin);
  cairo_region_subtract_rectangle(ClipForChange()->region, &r);
}

// Replaces the clip instead of narrowing it, and a null pointer removes it. A new Region is made,
// so saved states keep theirs.
void TDeviceContext::SelectClipRect(const TRect* ARect) {
  if (ARect == nullptr) {
    state_.clip.reset();
    return;
  }
  const cairo_rectangle_int_t r = DeviceRect(*ARect, state_.origin);
  state_.clip = std::make_shared<Region>(cairo_region_create_rectangle(&r));
}

// Only the bounding box: areas cut out by ExcludeClipRect may lie inside it. It is limited to the
// surface and shifted back to logical coordinates.
TRect TDeviceContext::ClipBox() const {
  TRect box{0, 0, Width(), Height()};
  if (state_.clip) {
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(state_.clip->region, &extents);
    box = IntersectRect(box, Bounds(extents.x, extents.y, extents.width, extents.height));
  }
  box.Offset(-state_.origin.X, -state_.origin.Y);
  return box;
}

// Takes device coordinates, so the origin is not applied.
bool TDeviceContext::DevicePixelVisible(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  return !state_.clip || cairo_region_contains_point(state_.clip->region, x, y);
}

// The rectangles are in device coordinates, so cr must not carry a transform at this point.
// cairo_clip narrows the clip cr already has, so calls add up.
void TDeviceContext::ApplyClip(cairo_t* cr) const {
  if (!state_.clip) return;
  const int n = cairo_region_num_rectangles(state_.clip->region);
  // Drops any path left on cr, which would otherwise join the clip.
  cairo_new_path(cr);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(state_.clip->region, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  // A region with no rectangles hides everything, unlike a missing clip, which returned above
  // without limiting anything.
  if (n == 0) cairo_rectangle(cr, 0, 0, 0, 0);
  cairo_clip(cr);
}

// The returned depth, counted from 1, is the number RestoreDC takes for this state.
int TDeviceContext::SaveDC() {
  saved_.push_back(state_);
  return static_cast<int>(saved_.size());
}

// A negative number counts back from the newest: with three saved states, -1 means 3 and -2 means
// 2. Restoring 2 also discards 3, leaving one saved state. Zero or a number beyond the depth
// changes nothing and returns false.
bool TDeviceContext::RestoreDC(int ASaved) {
  const int depth = static_cast<int>(saved_.size());
  const int target = ASaved < 0 ? depth + ASaved + 1 : ASaved;
  if (target < 1 || target > depth) return false;
  state_ = saved_[static_cast<std::size_t>(target - 1)];
  saved_.resize(static_cast<std::size_t>(target - 1));
  return true;
}

}  // namespace kx
