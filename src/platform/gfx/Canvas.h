// The platform's canvas: pen, brush and font objects drawn with on a device context. Before each
// operation the canvas selects its objects into the context, so canvases sharing a context see
// each other's choices only through what they draw. Pixels are exact where the platform is exact:
// one-pixel lines leave out their end point, rectangles exclude their right and bottom edges,
// exclusive-or pens and focus rectangles undo themselves when drawn twice.
//
// Linux build: wide pens, ellipses, rounded corners and polygon interiors are drawn by cairo
// without antialiasing and may differ from the platform by a pixel at curves; hatch brushes
// paint solid. A pixel read outside the surface or the clip answers CLR_INVALID.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"

namespace kx {

inline constexpr TColor CLR_INVALID = static_cast<TColor>(0xFFFFFFFFu);

class TGraphic;

class TPen : public TPersistent {
 public:
  String ClassName() const override { return u"TPen"; }
  const TPenData& Data() const { return data_; }
  TColor Color() const { return data_.Color; }
  void SetColor(TColor AColor);
  int Width() const { return data_.Width; }
  void SetWidth(int AWidth);
  TPenStyle Style() const { return data_.Style; }
  void SetStyle(TPenStyle AStyle);
  TPenMode Mode() const { return data_.Mode; }
  void SetMode(TPenMode AMode);
  void Assign(const TPersistent* ASource) override;
  TNotifyEvent OnChange;

 private:
  void Changed() { OnChange(this); }
  TPenData data_;
};

class TBrush : public TPersistent {
 public:
  String ClassName() const override { return u"TBrush"; }
  const TBrushData& Data() const { return data_; }
  TColor Color() const { return data_.Color; }
  // A colour makes the brush solid again, as the platform does.
  void SetColor(TColor AColor);
  TBrushStyle Style() const { return data_.Style; }
  void SetStyle(TBrushStyle AStyle);
  // A pattern brush (the surface repeated); an empty reference ends the pattern.
  const TSurfaceRef& Pattern() const { return data_.Pattern; }
  void SetPattern(TSurfaceRef APattern);
  void Assign(const TPersistent* ASource) override;
  TNotifyEvent OnChange;

 private:
  void Changed() { OnChange(this); }
  TBrushData data_;
};

enum TFillStyle : std::uint8_t { fsSurface, fsBorder };
enum TGradientDirection : std::uint8_t { gdHorizontal, gdVertical };

// Copy modes (raster operations) the canvas knows.
inline constexpr int cmSrcCopy = 0x00CC0020;
inline constexpr int cmSrcPaint = 0x00EE0086;
inline constexpr int cmSrcAnd = 0x008800C6;
inline constexpr int cmSrcInvert = 0x00660046;
inline constexpr int cmDstInvert = 0x00550009;
inline constexpr int cmBlackness = 0x00000042;
inline constexpr int cmWhiteness = 0x00FF0062;

class TCanvas : public TPersistent {
 public:
  // A canvas without a context draws nothing until one is given.
  TCanvas();
  explicit TCanvas(std::shared_ptr<TDeviceContext> AContext);
  ~TCanvas() override;
  String ClassName() const override { return u"TCanvas"; }

  HDC Handle() const { return context_.get(); }
  const std::shared_ptr<TDeviceContext>& Context() const { return context_; }
  // Binds the canvas to a context (nullptr unbinds). The canvas keeps its pen, brush and font
  // unless AAdoptObjects takes them from the context, as a canvas made on a context does.
  void SetContext(std::shared_ptr<TDeviceContext> AContext, bool AAdoptObjects = false);
  bool HandleAllocated() const { return context_ != nullptr; }

  TPen& Pen() { return pen_; }
  TBrush& Brush() { return brush_; }
  TFont& Font() { return font_; }
  TPoint PenPos() const;
  void SetPenPos(TPoint APos);
  int CopyMode() const { return copyMode_; }
  void SetCopyMode(int AMode) { copyMode_ = AMode; }

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Polyline(const std::vector<TPoint>& APoints);
  // ACounts[i] points of APoints make line i.
  void PolyPolyline(const std::vector<TPoint>& APoints, const std::vector<int>& ACounts);
  void Polygon(const std::vector<TPoint>& APoints);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& ARect) { Rectangle(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void FillRect(const TRect& ARect);
  // A one-pixel frame in the brush's colour.
  void FrameRect(const TRect& ARect);
  // Inverts every other pixel of the rectangle's edge.
  void DrawFocusRect(const TRect& ARect);
  // From (X, Y): fsBorder fills up to pixels of AColor, fsSurface fills the pixels of AColor.
  void FloodFill(int X, int Y, TColor AColor, TFillStyle AFillStyle);
  TColor Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, TColor AColor);
  // Copies ASource's ASourceRect into ADest (scaled when the sizes differ) by CopyMode.
  void CopyRect(const TRect& ADest, TCanvas& ASource, const TRect& ASourceRect);
  void Draw(int X, int Y, TGraphic& AGraphic);
  void StretchDraw(const TRect& ARect, TGraphic& AGraphic);

  void TextOut(int X, int Y, StringView AText);
  void TextRect(const TRect& ARect, int X, int Y, StringView AText);
  // Draws by DrawText flags; with tfCalcRect only measures into ARect.
  void TextRect(TRect& ARect, StringView AText, TTextFormat AFormat);
  TSize TextExtent(StringView AText);
  int TextWidth(StringView AText) { return TextExtent(AText).cx; }
  int TextHeight(StringView AText) { return TextExtent(AText).cy; }

  TRect ClipRect() const;
  void ExcludeClipRect(const TRect& ARect);
  void IntersectClipRect(const TRect& ARect);

  // Selects the pen, brush and font into the context (as every drawing operation does first).
  void RequiredState();
  // Adds a call to the context's record when it records.
  void Record(StringView AOperation, std::vector<int> AArgs, StringView AText = u"");

  TNotifyEvent OnChange;

 private:
  void Changed() { OnChange(this); }
  void LinePixels(TPoint AFrom, TPoint ATo, int& APhase);
  void PlotPen(int X, int Y, int& APhase);
  void WidePath(const std::vector<TPoint>& APoints, bool AClosed);
  template <typename Fn>
  void WithCairo(Fn&& AFn);

  std::shared_ptr<TDeviceContext> context_;
  TPen pen_;
  TBrush brush_;
  TFont font_;
  int copyMode_ = cmSrcCopy;
};

// Fills ARect with colours running from AStart to AEnd, row by row (vertical) or column by
// column (horizontal).
void GradientFillCanvas(TCanvas& ACanvas, TColor AStart, TColor AEnd, const TRect& ARect, TGradientDirection ADirection);

// The platform's functions on a context.
bool DrawFocusRect(HDC ADC, const TRect& ARect);
void FillRect(HDC ADC, const TRect& ARect, const TBrushData& ABrush);

// Three-dimensional edges: an outer and an inner border, each raised or sunken, on the sides the
// flags name. The top and left lines are drawn first, so the corners they share with the bottom
// and right lines take the darker colour of a raised edge.
inline constexpr unsigned BDR_RAISEDOUTER = 0x1;
inline constexpr unsigned BDR_SUNKENOUTER = 0x2;
inline constexpr unsigned BDR_RAISEDINNER = 0x4;
inline constexpr unsigned BDR_SUNKENINNER = 0x8;
inline constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr unsigned BF_LEFT = 0x1;
inline constexpr unsigned BF_TOP = 0x2;
inline constexpr unsigned BF_RIGHT = 0x4;
inline constexpr unsigned BF_BOTTOM = 0x8;
inline constexpr unsigned BF_TOPLEFT = BF_TOP | BF_LEFT;
inline constexpr unsigned BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
inline constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr unsigned BF_MIDDLE = 0x800;
inline constexpr unsigned BF_SOFT = 0x1000;
inline constexpr unsigned BF_ADJUST = 0x2000;
inline constexpr unsigned BF_FLAT = 0x4000;
inline constexpr unsigned BF_MONO = 0x8000;
// BF_MIDDLE fills what is left in clBtnFace; BF_ADJUST leaves that rectangle in ARect; BF_FLAT
// and BF_MONO draw both borders in one colour each; BF_SOFT changes nothing.
bool DrawEdge(HDC ADC, TRect& ARect, unsigned AEdge, unsigned AFlags);

}  // namespace kx
