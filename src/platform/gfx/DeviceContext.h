// Device contexts: what a drawing goes to (an image surface, an origin on it, a clip) and the
// objects selected into it (pen, brush, font, text and background colours). Several canvases may
// share one context, as controls share their window's: what one selects the next one sees.
// SaveDC and RestoreDC keep a stack of the whole state.
//
// A context can record the calls made on it by its canvases, so tests check what was drawn as
// well as the pixels. Surfaces are cairo ARGB32 image surfaces; a pixel outside the surface or
// outside the clip is never touched.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Strings.h"

namespace kx {

// A counted reference to a cairo image surface.
class TSurfaceRef {
 public:
  TSurfaceRef() = default;
  // Takes over the reference the caller holds.
  explicit TSurfaceRef(cairo_surface_t* ASurface) : surface_(ASurface) {}
  static TSurfaceRef Create(int AWidth, int AHeight);
  TSurfaceRef(const TSurfaceRef& other);
  TSurfaceRef& operator=(const TSurfaceRef& other);
  TSurfaceRef(TSurfaceRef&& other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }
  TSurfaceRef& operator=(TSurfaceRef&& other) noexcept;
  ~TSurfaceRef();

  cairo_surface_t* get() const { return surface_; }
  explicit operator bool() const { return surface_ != nullptr; }
  int Width() const;
  int Height() const;
  // Pixel (x, y) as stored ($AARRGGBB premultiplied); 0 outside.
  std::uint32_t RawPixel(int x, int y) const;
  void SetRawPixel(int x, int y, std::uint32_t value);
  // A new surface with the same pixels.
  TSurfaceRef Clone() const;

 private:
  cairo_surface_t* surface_ = nullptr;
};

// Stored pixel of a colour (opaque) and back (alpha ignored, premultiplication undone).
std::uint32_t ColorToPixel(TColor AColor);
TColor PixelToColor(std::uint32_t APixel);
// The straight blue, green, red and alpha bytes of a stored pixel.
void UnpremultiplyPixel(std::uint32_t APixel, std::uint8_t AOut[4]);

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TPenMode : std::uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
  pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle : std::uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

struct TPenData {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  friend bool operator==(const TPenData&, const TPenData&) = default;
};

struct TBrushData {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  // A pattern brush paints this surface repeated from the context's origin.
  TSurfaceRef Pattern;
};

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// One drawing call as a canvas recorded it: the operation, its numbers, its text and the colours
// it drew with.
struct TCanvasCall {
  String Operation;
  std::vector<int> Args;
  String Text;
  TColor PenColor = clBlack;
  TColor BrushColor = clWhite;
  TColor FontColor = clBlack;
  TFontStyles FontStyle;
};

class TDeviceContext {
 public:
  explicit TDeviceContext(TSurfaceRef ASurface);
  // A context over a new white surface of that size.
  static std::shared_ptr<TDeviceContext> Create(int AWidth, int AHeight);

  const TSurfaceRef& Surface() const { return surface_; }
  int Width() const { return surface_.Width(); }
  int Height() const { return surface_.Height(); }

  // Logical (0, 0) lies at Origin on the surface.
  TPoint Origin() const { return state_.origin; }
  void SetOrigin(TPoint AOrigin) { state_.origin = AOrigin; }

  const TPenData& Pen() const { return state_.pen; }
  void SelectPen(const TPenData& APen) { state_.pen = APen; }
  const TBrushData& Brush() const { return state_.brush; }
  void SelectBrush(const TBrushData& ABrush) { state_.brush = ABrush; }
  const TFontData& Font() const { return state_.font; }
  void SelectFont(const TFontData& AFont) { state_.font = AFont; }
  TColor TextColor() const { return state_.textColor; }
  TColor SetTextColor(TColor AColor);
  TColor BkColor() const { return state_.bkColor; }
  TColor SetBkColor(TColor AColor);
  int BkMode() const { return state_.bkMode; }
  int SetBkMode(int AMode);
  TPoint PenPos() const { return state_.penPos; }
  void SetPenPos(TPoint APos) { state_.penPos = APos; }

  // Clip, in logical coordinates of the moment of the call. Without any, the whole surface.
  void IntersectClipRect(const TRect& ARect);
  void ExcludeClipRect(const TRect& ARect);
  void SelectClipRect(const TRect* ARect);  // nullptr: no clip
  bool HasClip() const { return state_.clip != nullptr; }
  // The clip's bounding box in logical coordinates (the surface when there is no clip).
  TRect ClipBox() const;
  // Whether the surface pixel (x, y) may be drawn.
  bool DevicePixelVisible(int x, int y) const;
  // Limits cr to the clip (surface coordinates).
  void ApplyClip(cairo_t* cr) const;

  // Saves the whole state; the new depth. RestoreDC(-1) restores the last, a positive number
  // that saved state; false when there is none.
  int SaveDC();
  bool RestoreDC(int ASaved);

  bool Recording() const { return recording_; }
  void SetRecording(bool AOn) { recording_ = AOn; }
  std::vector<TCanvasCall>& Calls() { return calls_; }

 private:
  struct Region;
  struct State {
    TPoint origin;
    TPenData pen;
    TBrushData brush;
    TFontData font;
    TColor textColor = clBlack;
    TColor bkColor = clWhite;
    int bkMode = OPAQUE;
    TPoint penPos;
    std::shared_ptr<Region> clip;  // shared between saved states until changed
  };
  std::shared_ptr<Region> ClipForChange();

  TSurfaceRef surface_;
  State state_;
  std::vector<State> saved_;
  bool recording_ = false;
  std::vector<TCanvasCall> calls_;
};

using HDC = TDeviceContext*;

}  // namespace kx
