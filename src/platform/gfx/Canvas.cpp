/*
 * Draws lines, shapes, text and surface copies onto a device context's surface, either through
 * cairo (fills, wide lines, curves, plain copies) or pixel by pixel where a pen mode, a dash
 * pattern or an exact edge matters. The shape and text methods share one order: leave if there is
 * no context, push pen, brush and font into it with RequiredState, record the call if recording is
 * on, then draw. Callers give logical coordinates; the context's origin is added by a cairo
 * translation or by hand, and its clip is applied by ApplyClip or tested for each pixel. The free
 * functions at the end work on a context directly, without a canvas.
 */
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {

// ---- pen and brush

void TPen::SetColor(TColor AColor) {
  // An equal value returns early in the pen's setters, so Changed runs only for a real difference.
  if (data_.Color == AColor) return;
  data_.Color = AColor;
  Changed();
}

void TPen::SetWidth(int AWidth) {
  if (data_.Width == AWidth) return;
  data_.Width = AWidth;
  Changed();
}

void TPen::SetStyle(TPenStyle AStyle) {
  if (data_.Style == AStyle) return;
  data_.Style = AStyle;
  Changed();
}

void TPen::SetMode(TPenMode AMode) {
  if (data_.Mode == AMode) return;
  data_.Mode = AMode;
  Changed();
}

void TPen::Assign(const TPersistent* ASource) {
  if (const auto* pen = dynamic_cast<const TPen*>(ASource)) {
    // The whole record is copied at once, which gives one Changed instead of four, and gives it
    // even when nothing differs.
    data_ = pen->data_;
    Changed();
    return;
  }
  TPersistent::Assign(ASource);
}

void TBrush::SetColor(TColor AColor) {
  // The early exit also asks for bsSolid: giving a clear white brush the colour white again must
  // still make it solid. Code that sets both therefore sets the colour first and the style second,
  // or a clear style is lost.
  if (data_.Color == AColor && data_.Style == bsSolid) return;
  data_.Color = AColor;
  if (data_.Style == bsClear) data_.Style = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle AStyle) {
  if (data_.Style == AStyle) return;
  data_.Style = AStyle;
  Changed();
}

void TBrush::SetPattern(TSurfaceRef APattern) {
  // A pattern takes precedence over the colour in SetSourceBrush; a null one brings the colour
  // back.
  data_.Pattern = std::move(APattern);
  Changed();
}

void TBrush::Assign(const TPersistent* ASource) {
  if (const auto* brush = dynamic_cast<const TBrush*>(ASource)) {
    data_ = brush->data_;
    Changed();
    return;
  }
  TPersistent::Assign(ASource);
}

// ---- raster helpers

namespace {

// Combines the pen with the pixel already there, bit by bit. With pmXor, a pen of 0xFFFFFF over
// 0xFF00FF gives 0x00FF00, and drawing again restores the first colour.
std::uint32_t Rop(TPenMode mode, std::uint32_t dst, std::uint32_t pen) {
  std::uint32_t r = pen;
  switch (mode) {
    case pmBlack: r = 0; break;
    case pmWhite: r = 0xFFFFFF; break;
    case pmNop: r = dst; break;
    case pmNot: r = ~dst; break;
    case pmCopy: r = pen; break;
    case pmNotCopy: r = ~pen; break;
    case pmMergePenNot: r = pen | ~dst; break;
    case pmMaskPenNot: r = pen & ~dst; break;
    case pmMergeNotPen: r = ~pen | dst; break;
    case pmMaskNotPen: r = ~pen & dst; break;
    case pmMerge: r = pen | dst; break;
    case pmNotMerge: r = ~(pen | dst); break;
    case pmMask: r = pen & dst; break;
    case pmNotMask: r = ~(pen & dst); break;
    case pmXor: r = pen ^ dst; break;
    case pmNotXor: r = ~(pen ^ dst); break;
  }
  // The inverted modes also set the top byte, so the result is cut to 24 bits and made opaque.
  return 0xFF000000u | (r & 0xFFFFFFu);
}

// On and off runs of the cosmetic pen styles, in pixels.
const std::vector<int>& Dashes(TPenStyle style) {
  // An empty list means no gaps, which PatternOn tests before it divides by the period.
  static const std::vector<int> solid;
  static const std::vector<int> dash{18, 6};
  static const std::vector<int> dot{3, 3};
  static const std::vector<int> dashDot{9, 6, 3, 6};
  static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
  static const std::vector<int> alternate{1, 1};
  switch (style) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    case psAlternate: return alternate;
    default: return solid;
  }
}

// Tells whether the pixel at this step along the line is drawn; even entries are on, odd ones off.
// For psDash the period is 24: phase 20 is 2 past the 18 on pixels, so it is off, and phase 24
// wraps to 0 and is on.
bool PatternOn(TPenStyle style, int phase) {
  const auto& dashes = Dashes(style);
  if (dashes.empty()) return true;
  int period = 0;
  for (int d : dashes) period += d;
  int p = phase % period;
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    if (p < dashes[i]) return i % 2 == 0;
    p -= dashes[i];
  }
  return true;
}

void SetSourceColor(cairo_t* cr, TColor color) {
  // System colours are resolved to plain RGB first; the three parts then go from 0..255 to cairo's
  // 0..1.
  const TColor c = ColorToRGB(color);
  cairo_set_source_rgb(cr, GetRValue(static_cast<TColorRef>(c)) / 255.0, GetGValue(static_cast<TColorRef>(c)) / 255.0,
                       GetBValue(static_cast<TColorRef>(c)) / 255.0);
}

// Callers leave out a bsClear brush before they come here.
void SetSourceBrush(cairo_t* cr, const TBrushData& brush, TPoint origin) {
  if (brush.Pattern) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(brush.Pattern.get());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // Cancels the origin translation for the tile, which is thus anchored to the surface's corner.
    // With an origin of 10, logical x 0 reads tile column 10, so areas drawn under different
    // origins join without a seam.
    cairo_matrix_init_translate(&m, origin.X, origin.Y);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    // The cairo context holds its own reference, so ours is given up here.
    cairo_pattern_destroy(pattern);
    return;
  }
  SetSourceColor(cr, brush.Color);
}

// The pixels of a rectangle's one-pixel edge, each once, clockwise from the top-left.
std::vector<TPoint> EdgePixels(const TRect& r) {
  std::vector<TPoint> out;
  // No pixel may come twice: a second visit would undo an inverting pen or the focus rectangle,
  // and would shift the dashes. A 3 by 3 rectangle gives 3 + 2 + 2 + 1 = 8 pixels.
  if (r.IsEmpty()) return out;
  for (int x = r.Left; x < r.Right; ++x) out.push_back({x, r.Top});
  for (int y = r.Top + 1; y < r.Bottom; ++y) out.push_back({r.Right - 1, y});
  // A rectangle one row high has its bottom edge on its top edge; the test below does the same for
  // one column.
  if (r.Bottom - 1 > r.Top)
    for (int x = r.Right - 2; x >= r.Left; --x) out.push_back({x, r.Bottom - 1});
  if (r.Right - 1 > r.Left)
    for (int y = r.Bottom - 2; y > r.Top; --y) out.push_back({r.Left, y});
  return out;
}

TRect Normalized(int x1, int y1, int x2, int y2) {
  // Corners may come in any order: 10, 8, 2, 3 becomes left 2, top 3, right 10, bottom 8.
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

// ---- canvas

TCanvas::TCanvas() = default;

TCanvas::TCanvas(std::shared_ptr<TDeviceContext> AContext) { SetContext(std::move(AContext), true); }

TCanvas::~TCanvas() = default;

// When adopting, the canvas takes over the tools selected in the context. Otherwise it keeps its
// own, and they replace the context's at the next RequiredState. A null context leaves a canvas
// whose drawing calls do nothing.
void TCanvas::SetContext(std::shared_ptr<TDeviceContext> AContext, bool AAdoptObjects) {
  context_ = std::move(AContext);
  if (!context_ || !AAdoptObjects) return;
  TPenData pen = context_->Pen();
  pen_.SetColor(pen.Color);
  pen_.SetWidth(pen.Width);
  pen_.SetStyle(pen.Style);
  pen_.SetMode(pen.Mode);
  const TBrushData& brush = context_->Brush();
  brush_.SetColor(brush.Color);
  // After the colour, because SetColor turns a clear brush solid.
  brush_.SetStyle(brush.Style);
  if (brush.Pattern) brush_.SetPattern(brush.Pattern);
  font_.SetData(context_->Font());
}

// The position lives in the context, so canvases on the same context share it.
TPoint TCanvas::PenPos() const { return context_ ? context_->PenPos() : TPoint{}; }

void TCanvas::SetPenPos(TPoint APos) {
  if (context_) context_->SetPenPos(APos);
}

// Run before each drawing that uses the tools, so a pen, brush or font selected straight into the
// context in between is replaced by the canvas's own.
void TCanvas::RequiredState() {
  if (!context_) return;
  context_->SelectPen(pen_.Data());
  context_->SelectBrush(brush_.Data());
  context_->SelectFont(font_.Data());
  // As the platform's canvas: text drawn through the handle has the brush behind it, or nothing
  // when the brush is clear.
  context_->SetBkColor(brush_.Color());
  context_->SetBkMode(brush_.Style() == bsSolid ? OPAQUE : TRANSPARENT);
}

// Copies the colours and font style as they are now, so later changes to the tools do not alter
// the entry. Does nothing unless the context is recording.
void TCanvas::Record(StringView AOperation, std::vector<int> AArgs, StringView AText) {
  if (!context_ || !context_->Recording()) return;
  TCanvasCall call;
  call.Operation = String(AOperation);
  call.Args = std::move(AArgs);
  call.Text = String(AText);
  call.PenColor = pen_.Color();
  // A clear brush is logged as clNone, because its stored colour paints nothing.
  call.BrushColor = brush_.Style() == bsClear ? clNone : brush_.Color();
  call.FontColor = font_.Color();
  call.FontStyle = font_.Style();
  context_->Calls().push_back(std::move(call));
}

template <typename Fn>
void TCanvas::WithCairo(Fn&& AFn) {
  // Needs a context; callers have tested for one. A new cairo context for each call keeps clip,
  // matrix and source from leaking into the next drawing.
  cairo_t* cr = cairo_create(context_->Surface().get());
  // Applied before the translation, while coordinates are still those of the surface.
  context_->ApplyClip(cr);
  cairo_translate(cr, context_->Origin().X, context_->Origin().Y);
  // Edges fall on whole pixels and are not blended, so cairo's shapes meet those drawn pixel by
  // pixel.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  AFn(cr);
  cairo_destroy(cr);
  Changed();
}

void TCanvas::PlotPen(int X, int Y, int& APhase) {
  const TPenData& pen = pen_.Data();
  // The phase advances even for pixels that are off or clipped, so the dashes keep their place
  // when only part of a line is repainted.
  const bool on = PatternOn(pen.Style, APhase++);
  if (!on) return;
  const int dx = X + context_->Origin().X;
  const int dy = Y + context_->Origin().Y;
  if (!context_->DevicePixelVisible(dx, dy)) return;
  TSurfaceRef surface = context_->Surface();
  // The old pixel is read because the pen mode may mix with it.
  surface.SetRawPixel(dx, dy, Rop(pen.Mode, surface.RawPixel(dx, dy), ColorToPixel(pen.Color)));
}

// Bresenham's line without its end point, as the platform draws one-pixel lines.
void TCanvas::LinePixels(TPoint AFrom, TPoint ATo, int& APhase) {
  int x = AFrom.X, y = AFrom.Y;
  const int dx = std::abs(ATo.X - x), sx = x < ATo.X ? 1 : -1;
  const int dy = -std::abs(ATo.Y - y), sy = y < ATo.Y ? 1 : -1;
  int err = dx + dy;
  // Stops on reaching the end without plotting it, so joined segments draw their shared corner
  // once and a line of no length draws nothing. From 0,0 to 3,1 it plots 0,0 then 1,0 then 2,1.
  // The caller's phase runs on into the next segment.
  while (!(x == ATo.X && y == ATo.Y)) {
    PlotPen(x, y, APhase);
    // Both tests use this one value, taken before err changes, so a single pass may step in x and
    // y together.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void TCanvas::WidePath(const std::vector<TPoint>& APoints, bool AClosed) {
  if (APoints.empty()) return;
  WithCairo([&](cairo_t* cr) {
    SetSourceColor(cr, pen_.Color());
    cairo_set_line_width(cr, pen_.Width());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Half a pixel is added because cairo's whole coordinates lie between pixels; this centres the
    // stroke on the pixel the point names.
    cairo_move_to(cr, APoints[0].X + 0.5, APoints[0].Y + 0.5);
    for (std::size_t i = 1; i < APoints.size(); ++i) cairo_line_to(cr, APoints[i].X + 0.5, APoints[i].Y + 0.5);
    if (AClosed) cairo_close_path(cr);
    cairo_stroke(cr);
  });
}

namespace {
// Picks the cairo stroke, which knows neither pen modes nor dashes. A pen of width 3 in pmXor is
// not wide by this test and is drawn one pixel thick by LinePixels.
bool Wide(const TPenData& pen) { return pen.Width > 1 && pen.Mode == pmCopy && pen.Style != psClear; }
}  // namespace

void TCanvas::MoveTo(int X, int Y) {
  if (!context_) return;
  Record(u"MoveTo", {X, Y});
  context_->SetPenPos({X, Y});
}

// Starts at the context's pen position and leaves it at the end point, even when the pen is clear.
// The end pixel is left out; a following LineTo draws it as its first.
void TCanvas::LineTo(int X, int Y) {
  if (!context_) return;
  RequiredState();
  Record(u"LineTo", {X, Y});
  const TPoint from = context_->PenPos();
  if (Wide(pen_.Data())) {
    WidePath({from, {X, Y}}, false);
  } else if (pen_.Style() != psClear) {
    int phase = 0;
    LinePixels(from, {X, Y}, phase);
    Changed();
  }
  context_->SetPenPos({X, Y});
}

void TCanvas::Polyline(const std::vector<TPoint>& APoints) {
  // A single count is what makes PolyPolyline record the call under the name Polyline.
  PolyPolyline(APoints, {static_cast<int>(APoints.size())});
}

void TCanvas::PolyPolyline(const std::vector<TPoint>& APoints, const std::vector<int>& ACounts) {
  if (!context_) return;
  RequiredState();
  std::vector<int> args;
  for (const TPoint& p : APoints) {
    args.push_back(p.X);
    args.push_back(p.Y);
  }
  Record(ACounts.size() == 1 ? u"Polyline" : u"PolyPolyline", args);
  std::size_t at = 0;
  for (int count : ACounts) {
    // Counts are held to the points there are, and negative ones taken as 0: five points with
    // counts 3 and 4 give lines of 3 and 2 points.
    const std::size_t end = std::min(APoints.size(), at + static_cast<std::size_t>(std::max(0, count)));
    std::vector<TPoint> line(APoints.begin() + static_cast<std::ptrdiff_t>(at), APoints.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
    if (Wide(pen_.Data())) {
      WidePath(line, false);
    } else if (pen_.Style() != psClear) {
      // Dashes start afresh for each line but run on through its corners. The context's pen
      // position is neither used nor moved.
      int phase = 0;
      for (std::size_t i = 1; i < line.size(); ++i) LinePixels(line[i - 1], line[i], phase);
    }
  }
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& APoints) {
  if (!context_ || APoints.empty()) return;
  RequiredState();
  std::vector<int> args;
  for (const TPoint& p : APoints) {
    args.push_back(p.X);
    args.push_back(p.Y);
  }
  Record(u"Polygon", args);
  // The inside is filled first, so that the outline lies on top of it.
  if (brush_.Style() != bsClear) {
    WithCairo([&](cairo_t* cr) {
      SetSourceBrush(cr, brush_.Data(), context_->Origin());
      // Where the outline crosses itself, areas enclosed an even number of times stay empty.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_move_to(cr, APoints[0].X, APoints[0].Y);
      for (std::size_t i = 1; i < APoints.size(); ++i) cairo_line_to(cr, APoints[i].X, APoints[i].Y);
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  }
  if (Wide(pen_.Data())) {
    WidePath(APoints, true);
  } else if (pen_.Style() != psClear) {
    int phase = 0;
    // The modulo joins the last point back to the first, and as each segment omits its end, every
    // corner is plotted as the start of one segment.
    for (std::size_t i = 0; i < APoints.size(); ++i) LinePixels(APoints[i], APoints[(i + 1) % APoints.size()], phase);
    Changed();
  }
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (!context_) return;
  RequiredState();
  Record(u"Rectangle", {X1, Y1, X2, Y2});
  const TRect r = Normalized(X1, Y1, X2, Y2);
  const bool noPen = pen_.Style() == psClear;
  // Without a pen the platform fills one pixel less at the right and the bottom.
  const TRect inner = noPen ? TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1} : TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  // For 0, 0, 10, 10 the fill covers 8 by 8 pixels inside the pen's edge, or 9 by 9 without a pen.
  if (brush_.Style() != bsClear && !inner.IsEmpty()) {
    WithCairo([&](cairo_t* cr) {
      SetSourceBrush(cr, brush_.Data(), context_->Origin());
      cairo_rectangle(cr, inner.Left, inner.Top, inner.Width(), inner.Height());
      cairo_fill(cr);
    });
  }
  if (noPen) return;
  if (Wide(pen_.Data())) {
    const int w = pen_.Width();
    WithCairo([&](cairo_t* cr) {
      SetSourceColor(cr, pen_.Color());
      cairo_set_line_width(cr, w);
      // Moved in by half the width so the stroke stays inside the rectangle: width 4 on a side
      // from 0 to 20 puts the path at 2 to 18, and the ink reaches exactly 0 and 20.
      cairo_rectangle(cr, r.Left + w / 2.0, r.Top + w / 2.0, r.Width() - w, r.Height() - w);
      cairo_stroke(cr);
    });
    return;
  }
  int phase = 0;
  for (const TPoint& p : EdgePixels(r)) PlotPen(p.X, p.Y, phase);
  Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  if (!context_) return;
  RequiredState();
  Record(u"RoundRect", {X1, Y1, X2, Y2, X3, Y3});
  const TRect r = Normalized(X1, Y1, X2, Y2);
  // X3 and Y3 are the full width and height of the corner ellipse, limited to the rectangle: 30 on
  // a rectangle 20 wide gives a radius of 10, and the two corners meet in the middle.
  const double rx = std::min(X3, r.Width()) / 2.0, ry = std::min(Y3, r.Height()) / 2.0;
  auto path = [&](cairo_t* cr, double inset) {
    const double l = r.Left + inset, t = r.Top + inset, rr = r.Right - inset, b = r.Bottom - inset;
    cairo_new_path(cr);
    // Square corners take their own way out, since scaling by 0 would put the cairo context into
    // an error state.
    if (rx <= 0 || ry <= 0) {
      cairo_rectangle(cr, l, t, rr - l, b - t);
      return;
    }
    // Each corner is a quarter of a unit circle under a scaled matrix. The matrix is restored
    // before the stroke, or the line width would be stretched with it. Cairo joins one arc to the
    // next with a straight side.
    cairo_save(cr);
    cairo_translate(cr, l + rx, t + ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, std::numbers::pi, 1.5 * std::numbers::pi);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, rr - rx, t + ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 1.5 * std::numbers::pi, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, rr - rx, b - ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 0.5 * std::numbers::pi);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, l + rx, b - ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0.5 * std::numbers::pi, std::numbers::pi);
    cairo_restore(cr);
    cairo_close_path(cr);
  };
  WithCairo([&](cairo_t* cr) {
    if (brush_.Style() != bsClear) {
      SetSourceBrush(cr, brush_.Data(), context_->Origin());
      path(cr, 0.5);
      cairo_fill(cr);
    }
    if (pen_.Style() != psClear) {
      SetSourceColor(cr, pen_.Color());
      cairo_set_line_width(cr, std::max(1, pen_.Width()));
      // Half the pen width in, so the stroke's outer edge follows the rectangle.
      path(cr, std::max(1, pen_.Width()) / 2.0);
      cairo_stroke(cr);
    }
  });
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (!context_) return;
  RequiredState();
  Record(u"Ellipse", {X1, Y1, X2, Y2});
  const TRect r = Normalized(X1, Y1, X2, Y2);
  // Nothing is drawn for an empty box, though the call has been recorded.
  if (r.IsEmpty()) return;
  WithCairo([&](cairo_t* cr) {
    auto path = [&](double inset) {
      cairo_new_path(cr);
      cairo_save(cr);
      cairo_translate(cr, (r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
      // Each radius is kept at 0.5 or more, because a pen thicker than the shape would make the
      // scale zero or negative: width 4 with a pen of 6 gives 2 - 3 = -1.
      cairo_scale(cr, std::max(0.5, r.Width() / 2.0 - inset), std::max(0.5, r.Height() / 2.0 - inset));
      cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
      cairo_restore(cr);
    };
    if (brush_.Style() != bsClear) {
      SetSourceBrush(cr, brush_.Data(), context_->Origin());
      path(0.5);
      cairo_fill(cr);
    }
    if (pen_.Style() != psClear) {
      SetSourceColor(cr, pen_.Color());
      cairo_set_line_width(cr, std::max(1, pen_.Width()));
      path(std::max(1, pen_.Width()) / 2.0);
      cairo_stroke(cr);
    }
  });
}

void TCanvas::FillRect(const TRect& ARect) {
  if (!context_) return;
  RequiredState();
  Record(u"FillRect", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
  // The qualifier reaches the free function, which this method's name hides. That function takes
  // only a context, so Changed is called here.
  kx::FillRect(context_.get(), ARect, brush_.Data());
  Changed();
}

void TCanvas::FrameRect(const TRect& ARect) {
  if (!context_) return;
  RequiredState();
  Record(u"FrameRect", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
  if (brush_.Style() == bsClear || ARect.IsEmpty()) return;
  // The frame is one pixel thick in the brush's colour; the pen and its mode play no part.
  const std::uint32_t pixel = ColorToPixel(brush_.Color());
  TSurfaceRef surface = context_->Surface();
  for (const TPoint& p : EdgePixels(ARect)) {
    const int dx = p.X + context_->Origin().X, dy = p.Y + context_->Origin().Y;
    if (context_->DevicePixelVisible(dx, dy)) surface.SetRawPixel(dx, dy, pixel);
  }
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& ARect) {
  if (!context_) return;
  RequiredState();
  Record(u"DrawFocusRect", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
  // Inverts pixels, so a second call with the same rectangle takes the frame away again.
  kx::DrawFocusRect(context_.get(), ARect);
  Changed();
}

void TCanvas::FloodFill(int X, int Y, TColor AColor, TFillStyle AFillStyle) {
  if (!context_) return;
  RequiredState();
  Record(u"FloodFill", {X, Y, static_cast<int>(AColor), static_cast<int>(AFillStyle)});
  const int w = context_->Width(), h = context_->Height();
  // The search runs in surface coordinates from here on, so the origin is added once.
  const int sx = X + context_->Origin().X, sy = Y + context_->Origin().Y;
  if (!context_->DevicePixelVisible(sx, sy)) return;
  TSurfaceRef surface = context_->Surface();
  const TColor target = ColorToRGB(AColor);
  auto fillable = [&](int x, int y) {
    const TColor c = PixelToColor(surface.RawPixel(x, y));
    // With fsBorder the fill spreads until it meets AColor; otherwise it spreads only over AColor.
    return AFillStyle == fsBorder ? c != target : c == target;
  };
  if (!fillable(sx, sy)) return;
  const std::uint32_t pixel = ColorToPixel(brush_.Color());
  // One flag per surface pixel. With fsBorder a painted pixel usually still counts as fillable, so
  // without the flags neighbours would push each other for ever.
  std::vector<bool> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // An explicit stack instead of recursion, so a large area cannot exhaust the call stack.
  std::vector<TPoint> stack{{sx, sy}};
  while (!stack.empty()) {
    const TPoint p = stack.back();
    stack.pop_back();
    // Neighbours are pushed untested, so the bounds must be checked before the index is formed.
    if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) continue;
    const std::size_t index = static_cast<std::size_t>(p.Y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(p.X);
    if (seen[index]) continue;
    seen[index] = true;
    if (!context_->DevicePixelVisible(p.X, p.Y) || !fillable(p.X, p.Y)) continue;
    surface.SetRawPixel(p.X, p.Y, pixel);
    stack.push_back({p.X + 1, p.Y});
    stack.push_back({p.X - 1, p.Y});
    stack.push_back({p.X, p.Y + 1});
    stack.push_back({p.X, p.Y - 1});
  }
  Changed();
}

TColor TCanvas::Pixel(int X, int Y) const {
  if (!context_) return CLR_INVALID;
  const int dx = X + context_->Origin().X, dy = Y + context_->Origin().Y;
  // A clipped pixel and a missing context give the same CLR_INVALID.
  if (!context_->DevicePixelVisible(dx, dy)) return CLR_INVALID;
  return PixelToColor(context_->Surface().RawPixel(dx, dy));
}

void TCanvas::SetPixel(int X, int Y, TColor AColor) {
  if (!context_) return;
  Record(u"SetPixel", {X, Y, static_cast<int>(AColor)});
  const int dx = X + context_->Origin().X, dy = Y + context_->Origin().Y;
  if (!context_->DevicePixelVisible(dx, dy)) return;
  TSurfaceRef surface = context_->Surface();
  // Overwrites the pixel whatever the pen mode, and needs none of the tools, hence no
  // RequiredState.
  surface.SetRawPixel(dx, dy, ColorToPixel(AColor));
  Changed();
}

void TCanvas::CopyRect(const TRect& ADest, TCanvas& ASource, const TRect& ASourceRect) {
  if (!context_ || !ASource.context_) return;
  RequiredState();
  Record(u"CopyRect", {ADest.Left, ADest.Top, ADest.Right, ADest.Bottom, ASourceRect.Left, ASourceRect.Top,
                       ASourceRect.Right, ASourceRect.Bottom});
  // The scales divide by the target's size, and their inverses by the source's, so neither may be
  // zero.
  if (ADest.IsEmpty() || ASourceRect.Width() == 0 || ASourceRect.Height() == 0) return;
  // A copy within one surface reads from a snapshot, so overlapping areas copy as a whole.
  TSurfaceRef source = ASource.context_->Surface();
  if (source.get() == context_->Surface().get()) source = source.Clone();
  const TPoint so = ASource.context_->Origin();
  // Source pixels per target pixel: 10 columns copied to 20 give 0.5, and cairo is then scaled by
  // the inverse, 2.
  const double scaleX = static_cast<double>(ASourceRect.Width()) / ADest.Width();
  const double scaleY = static_cast<double>(ASourceRect.Height()) / ADest.Height();
  if (copyMode_ == cmSrcCopy) {
    WithCairo([&](cairo_t* cr) {
      cairo_rectangle(cr, ADest.Left, ADest.Top, ADest.Width(), ADest.Height());
      // Clipped to the target before the scaling, because the paint below would otherwise lay down
      // the entire source surface.
      cairo_clip(cr);
      cairo_translate(cr, ADest.Left, ADest.Top);
      cairo_scale(cr, 1 / scaleX, 1 / scaleY);
      // Shifts the surface so that the source rectangle's corner, origin included, falls on the
      // target's corner.
      cairo_set_source_surface(cr, source.get(), -(ASourceRect.Left + so.X), -(ASourceRect.Top + so.Y));
      // Enlarged pixels stay hard squares instead of being blended with their neighbours.
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      // Replaces the target, alpha included, rather than laying the source over it.
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
    });
    return;
  }
  TSurfaceRef dest = context_->Surface();
  const TPoint o = context_->Origin();
  for (int y = ADest.Top; y < ADest.Bottom; ++y) {
    for (int x = ADest.Left; x < ADest.Right; ++x) {
      const int dx = x + o.X, dy = y + o.Y;
      if (!context_->DevicePixelVisible(dx, dy)) continue;
      // The fraction is dropped: at a scale of 0.5, target columns 2 and 3 both read source column
      // 1.
      const int srcX = ASourceRect.Left + static_cast<int>((x - ADest.Left) * scaleX) + so.X;
      const int srcY = ASourceRect.Top + static_cast<int>((y - ADest.Top) * scaleY) + so.Y;
      const std::uint32_t s = source.RawPixel(srcX, srcY) & 0xFFFFFF, d = dest.RawPixel(dx, dy) & 0xFFFFFF;
      // A copy mode not listed below acts as a plain copy.
      std::uint32_t r = s;
      switch (copyMode_) {
        case cmSrcPaint: r = s | d; break;
        case cmSrcAnd: r = s & d; break;
        case cmSrcInvert: r = s ^ d; break;
        case cmDstInvert: r = ~d; break;
        case cmBlackness: r = 0; break;
        case cmWhiteness: r = 0xFFFFFF; break;
        default: break;
      }
      dest.SetRawPixel(dx, dy, 0xFF000000u | (r & 0xFFFFFF));
    }
  }
  Changed();
}

void TCanvas::TextOut(int X, int Y, StringView AText) {
  if (!context_) return;
  RequiredState();
  Record(u"TextOut", {X, Y}, AText);
  context_->SetTextColor(font_.Color());
  // RequiredState made only a solid brush opaque; here any style but bsClear puts the brush colour
  // behind the text.
  context_->SetBkMode(brush_.Style() == bsClear ? TRANSPARENT : OPAQUE);
  context_->SetBkColor(brush_.Color());
  RenderTextLine(*context_, X, Y, AText, nullptr);
  // The pen moves to the right end of the text on the same Y, so the next piece can start from
  // PenPos.
  context_->SetPenPos({X + TextMetrics().TextExtent(font_.Data(), AText).cx, Y});
  Changed();
}

void TCanvas::TextRect(const TRect& ARect, int X, int Y, StringView AText) {
  if (!context_) return;
  RequiredState();
  Record(u"TextRect", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom, X, Y}, AText);
  // The whole rectangle is painted first, not just the area behind the letters, which is why the
  // text then goes on transparent.
  if (brush_.Style() != bsClear) kx::FillRect(context_.get(), ARect, brush_.Data());
  context_->SetTextColor(font_.Color());
  context_->SetBkMode(TRANSPARENT);
  RenderTextLine(*context_, X, Y, AText, &ARect);
  Changed();
}

void TCanvas::TextRect(TRect& ARect, StringView AText, TTextFormat AFormat) {
  if (!context_) return;
  RequiredState();
  // Recorded before DrawText gets the rectangle by reference, so the entry holds the values the
  // caller passed.
  Record(u"TextRect", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom, static_cast<int>(AFormat.Bits)}, AText);
  context_->SetTextColor(font_.Color());
  context_->SetBkMode(brush_.Style() == bsClear ? TRANSPARENT : OPAQUE);
  context_->SetBkColor(brush_.Color());
  kx::DrawText(context_.get(), AText, ARect, TextFormatFlags(AFormat));
  Changed();
}

// Measures with the canvas's own font, so it works without a context.
TSize TCanvas::TextExtent(StringView AText) { return TextMetrics().TextExtent(font_.Data(), AText); }

TRect TCanvas::ClipRect() const { return context_ ? context_->ClipBox() : TRect{}; }

void TCanvas::ExcludeClipRect(const TRect& ARect) {
  if (context_) context_->ExcludeClipRect(ARect);
}

void TCanvas::IntersectClipRect(const TRect& ARect) {
  if (context_) context_->IntersectClipRect(ARect);
}

// Paints the gradient as strips one pixel thick, rows for gdVertical and columns otherwise,
// borrowing the canvas's brush.
void GradientFillCanvas(TCanvas& ACanvas, TColor AStart, TColor AEnd, const TRect& ARect, TGradientDirection ADirection) {
  const auto s = static_cast<TColorRef>(ColorToRGB(AStart)), e = static_cast<TColorRef>(ColorToRGB(AEnd));
  const int steps = ADirection == gdVertical ? ARect.Height() : ARect.Width();
  ACanvas.Record(u"GradientFillCanvas", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom, static_cast<int>(AStart),
                                         static_cast<int>(AEnd), static_cast<int>(ADirection)});
  const bool recording = ACanvas.Handle() != nullptr && ACanvas.Handle()->Recording();
  // The gradient is already logged as one call; with recording left on, each strip would add a
  // FillRect entry.
  if (recording) ACanvas.Handle()->SetRecording(false);
  const TColor saved = ACanvas.Brush().Color();
  const TBrushStyle savedStyle = ACanvas.Brush().Style();
  for (int i = 0; i < steps; ++i) {
    // Both end colours are met exactly: from 0 to 255 in 5 steps gives 0, 63, 127, 191, 255. A
    // single step takes the start colour, as steps - 1 would divide by zero.
    auto mix = [&](int a, int b) { return steps > 1 ? a + (b - a) * i / (steps - 1) : a; };
    // SetColor also makes a clear brush solid, without which FillRect would paint nothing.
    ACanvas.Brush().SetColor(static_cast<TColor>(RGB(mix(GetRValue(s), GetRValue(e)), mix(GetGValue(s), GetGValue(e)),
                                                     mix(GetBValue(s), GetBValue(e)))));
    if (ADirection == gdVertical) {
      ACanvas.FillRect({ARect.Left, ARect.Top + i, ARect.Right, ARect.Top + i + 1});
    } else {
      ACanvas.FillRect({ARect.Left + i, ARect.Top, ARect.Left + i + 1, ARect.Bottom});
    }
  }
  // Colour first, then style: the other way round, a brush that was clear would come back solid.
  ACanvas.Brush().SetColor(saved);
  ACanvas.Brush().SetStyle(savedStyle);
  if (recording) ACanvas.Handle()->SetRecording(true);
}

bool DrawFocusRect(HDC ADC, const TRect& ARect) {
  if (ADC == nullptr) return false;
  TSurfaceRef surface = ADC->Surface();
  const TPoint o = ADC->Origin();
  for (const TPoint& p : EdgePixels(ARect)) {
    const int dx = p.X + o.X, dy = p.Y + o.Y;
    // Every second pixel, chosen by its place on the surface and not by its distance along the
    // edge, so the dots of neighbouring frames keep in step.
    if (((dx + dy) & 1) != 0 || !ADC->DevicePixelVisible(dx, dy)) continue;
    // Inverting twice restores the pixel: 0x102030 becomes 0xEFDFCF and then 0x102030 again.
    surface.SetRawPixel(dx, dy, 0xFF000000u | ((surface.RawPixel(dx, dy) ^ 0xFFFFFF) & 0xFFFFFF));
  }
  return true;
}

bool DrawEdge(HDC ADC, TRect& ARect, unsigned AEdge, unsigned AFlags) {
  if (ADC == nullptr) return false;
  TSurfaceRef surface = ADC->Surface();
  const TPoint o = ADC->Origin();
  auto paint = [&](int x, int y, TColor color) {
    if (ADC->DevicePixelVisible(x + o.X, y + o.Y)) surface.SetRawPixel(x + o.X, y + o.Y, ColorToPixel(color));
  };
  TRect r = ARect;
  // Draws one ring and shrinks r past it, so the inner ring and the middle start where the outer
  // ring ended. Bottom and right come last and take the corners they share.
  auto border = [&](TColor topLeft, TColor bottomRight) {
    if (r.IsEmpty()) return;
    if (AFlags & BF_TOP)
      for (int x = r.Left; x < r.Right; ++x) paint(x, r.Top, topLeft);
    if (AFlags & BF_LEFT)
      for (int y = r.Top; y < r.Bottom; ++y) paint(r.Left, y, topLeft);
    if (AFlags & BF_BOTTOM)
      for (int x = r.Left; x < r.Right; ++x) paint(x, r.Bottom - 1, bottomRight);
    if (AFlags & BF_RIGHT)
      for (int y = r.Top; y < r.Bottom; ++y) paint(r.Right - 1, y, bottomRight);
    // Only the sides drawn move in, so the next ring runs right up to an open side.
    if (AFlags & BF_TOP) ++r.Top;
    if (AFlags & BF_LEFT) ++r.Left;
    if (AFlags & BF_BOTTOM) --r.Bottom;
    if (AFlags & BF_RIGHT) --r.Right;
  };
  // BF_MONO goes before BF_FLAT, and both go before the raised or sunken colours.
  const bool mono = (AFlags & BF_MONO) != 0, flat = (AFlags & BF_FLAT) != 0;
  if (AEdge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
    if (mono) border(clWindowFrame, clWindowFrame);
    else if (flat) border(clBtnShadow, clBtnShadow);
    else if (AEdge & BDR_RAISEDOUTER) border(cl3DLight, cl3DDkShadow);
    else border(clBtnShadow, clBtnHighlight);
  }
  if (AEdge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
    if (mono) border(clWindow, clWindow);
    else if (flat) border(clBtnFace, clBtnFace);
    else if (AEdge & BDR_RAISEDINNER) border(clBtnHighlight, clBtnShadow);
    else border(cl3DDkShadow, cl3DLight);
  }
  if ((AFlags & BF_MIDDLE) && !r.IsEmpty()) {
    TBrushData face;
    face.Color = clBtnFace;
    FillRect(ADC, r, face);
  }
  // Hands back what is left inside: a 20 by 20 rectangle with both rings on all four sides becomes
  // 2, 2, 18, 18.
  if (AFlags & BF_ADJUST) ARect = r;
  return true;
}

void FillRect(HDC ADC, const TRect& ARect, const TBrushData& ABrush) {
  if (ADC == nullptr || ABrush.Style == bsClear || ARect.IsEmpty()) return;
  cairo_t* cr = cairo_create(ADC->Surface().get());
  // Same order as in WithCairo: clip in surface coordinates, then the move to the origin.
  ADC->ApplyClip(cr);
  cairo_translate(cr, ADC->Origin().X, ADC->Origin().Y);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  SetSourceBrush(cr, ABrush, ADC->Origin());
  cairo_rectangle(cr, ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  cairo_fill(cr);
  cairo_destroy(cr);
}

}  // namespace kx
