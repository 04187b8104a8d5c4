#include "platform/gfx/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {

namespace {
constexpr std::pair<TTextFormats, unsigned> kTextFormatMap[] = {
      {tfBottom, DT_BOTTOM}, {tfCalcRect, DT_CALCRECT}, {tfCenter, DT_CENTER}, {tfEditControl, DT_EDITCONTROL},
      {tfEndEllipsis, DT_END_ELLIPSIS}, {tfPathEllipsis, DT_PATH_ELLIPSIS}, {tfExpandTabs, DT_EXPANDTABS},
      {tfExternalLeading, DT_EXTERNALLEADING}, {tfLeft, DT_LEFT}, {tfModifyString, DT_MODIFYSTRING},
      {tfNoClip, DT_NOCLIP}, {tfNoPrefix, DT_NOPREFIX}, {tfRight, DT_RIGHT}, {tfRtlReading, DT_RTLREADING},
      {tfSingleLine, DT_SINGLELINE}, {tfTop, DT_TOP}, {tfVerticalCenter, DT_VCENTER}, {tfWordBreak, DT_WORDBREAK},
      {tfHidePrefix, DT_HIDEPREFIX}, {tfNoFullWidthCharBreak, DT_NOFULLWIDTHCHARBREAK},
      {tfPrefixOnly, DT_PREFIXONLY}, {tfTabStop, DT_TABSTOP}, {tfWordEllipsis, DT_WORD_ELLIPSIS}};
}  // namespace

unsigned TextFormatFlags(TTextFormat AFormat) {
  unsigned flags = 0;
  for (const auto& [format, flag] : kTextFormatMap)
    if (AFormat.Contains(format)) flags |= flag;
  return flags;
}

TTextFormat TextFormatOf(unsigned AFlags) {
  TTextFormat format;
  for (const auto& [item, flag] : kTextFormatMap)
    if (flag != 0 && (AFlags & flag) == flag) format.Include(item);
  return format;
}

namespace {

// A character of the text after prefix processing, and whether it is the marked one.
struct Glyph {
  char16_t ch;
  bool prefix;
};
using Glyphs = std::vector<Glyph>;

String TextOf(const Glyphs& glyphs, std::size_t from, std::size_t to) {
  String s;
  for (std::size_t i = from; i < to; ++i) s += glyphs[i].ch;
  return s;
}

class Layouter {
 public:
  Layouter(TTextMetricProvider& metrics, const TFontData& font, unsigned flags)
      : metrics_(metrics), font_(font), flags_(flags) {
    const TTextMetric tm = metrics_.GetTextMetrics(font_);
    aveWidth_ = tm.tmAveCharWidth;
    lineHeight_ = tm.tmHeight + ((flags & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const int tabChars = (flags & DT_TABSTOP) ? static_cast<int>((flags >> 8) & 0xFF) : 8;
    tabWidth_ = std::max(1, tabChars * std::max(1, aveWidth_));
  }

  int LineHeight() const { return lineHeight_; }
  int Width(const Glyphs& g, std::size_t from, std::size_t to) { return metrics_.TextExtent(font_, TextOf(g, from, to)).cx; }
  int Width(StringView s) { return metrics_.TextExtent(font_, s).cx; }

  // Where a line [AStart, AEnd) that a word [AWordStart, AWordEnd) wider than the room left does not
  // fit ends: within the word after its last "/" that fits; before the word when the line holds
  // other words (a name is not cut after them but at a "/"); else after the longest start of it
  // that fits, one character at least.
  std::size_t BreakWord(const Glyphs& g, std::size_t AStart, std::size_t AEnd, std::size_t AWordStart,
                        std::size_t AWordEnd, int width) {
    std::size_t low = AWordStart;
    std::size_t high = AWordEnd;
    while (low < high) {
      const std::size_t mid = (low + high + 1) / 2;
      if (Width(g, AStart, mid) <= width)
        low = mid;
      else
        high = mid - 1;
    }
    const bool alone = AEnd == AStart;
    for (std::size_t at = low; at > AWordStart; --at)
      if (g[at - 1].ch == u'/' && (at - 1 > AWordStart || !alone)) return at;
    if (!alone) return AEnd;
    return std::max(low, AWordStart + 1);
  }

  // Prefix characters resolved, tabs expanded to blanks up to the next stop; one paragraph.
  Glyphs Prepare(StringView paragraph) {
    Glyphs out;
    const bool prefixes = !(flags_ & DT_NOPREFIX);
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
      char16_t ch = paragraph[i];
      bool marked = false;
      if (prefixes && ch == u'&') {
        if (i + 1 >= paragraph.size()) break;  // a lone "&" at the end shows nothing
        ch = paragraph[++i];
        marked = ch != u'&';
      }
      if (ch == u'\t' && (flags_ & DT_EXPANDTABS)) {
        const int width = Width(out, 0, out.size());
        const int stop = (width / tabWidth_ + 1) * tabWidth_;
        do {
          out.push_back({u' ', false});
        } while (Width(out, 0, out.size()) < stop);
        continue;
      }
      out.push_back({ch, marked});
    }
    return out;
  }

  // Lines [from, to) of one paragraph broken at blanks to fit AWidth; with ABreakWords a word
  // wider than a line is broken too (see the header).
  std::vector<std::pair<std::size_t, std::size_t>> Break(const Glyphs& g, int width, bool breakWords) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    const std::size_t n = g.size();
    if (n == 0) {
      lines.emplace_back(0, 0);
      return lines;
    }
    while (start < n) {
      std::size_t end = start;  // end of the last word that fits
      std::size_t i = start;
      while (i < n) {
        std::size_t wordStart = i;
        while (wordStart < n && g[wordStart].ch == u' ') ++wordStart;
        std::size_t wordEnd = wordStart;
        while (wordEnd < n && g[wordEnd].ch != u' ') ++wordEnd;
        if (breakWords && wordEnd > wordStart && Width(g, start, wordEnd) > width &&
            (end == start || Width(g, wordStart, wordEnd) > width)) {
          end = BreakWord(g, start, end, wordStart, wordEnd, width);
          break;
        }
        if (end != start && Width(g, start, wordEnd) > width) break;
        end = wordEnd;
        i = wordEnd;
        if (end == start) break;
      }
      if (end == start) end = n;
      lines.emplace_back(start, end);
      start = end;
      while (start < n && g[start].ch == u' ') ++start;  // the blanks at a break vanish
    }
    return lines;
  }

 private:
  TTextMetricProvider& metrics_;
  const TFontData& font_;
  unsigned flags_;
  int aveWidth_ = 0;
  int lineHeight_ = 0;
  int tabWidth_ = 1;
};

std::vector<String> Paragraphs(StringView text, bool singleLine) {
  std::vector<String> out;
  String current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == u'\r' || ch == u'\n') {
      if (singleLine) continue;
      if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out.push_back(current);
      current.clear();
      continue;
    }
    current += ch;
  }
  out.push_back(current);
  return out;
}

}  // namespace

TTextLayout LayoutText(TTextMetricProvider& AMetrics, const TFontData& AFont, StringView AText, const TRect& ARect,
                       unsigned AFlags) {
  TTextLayout layout;
  Layouter layouter(AMetrics, AFont, AFlags);
  layout.LineHeight = layouter.LineHeight();
  layout.Bounds = ARect;
  if (AText.empty()) {
    layout.Bounds.Right = ARect.Left;
    layout.Bounds.Bottom = ARect.Top;
    return layout;
  }
  const bool singleLine = (AFlags & DT_SINGLELINE) != 0;
  const bool wordBreak = (AFlags & DT_WORDBREAK) && !singleLine;
  const bool breakWords = wordBreak && (AFlags & DT_EDITCONTROL) != 0;
  const bool calc = (AFlags & DT_CALCRECT) != 0;
  const bool ellipsis = !calc && (AFlags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS));
  const int width = ARect.Width();

  int maxWidth = 0;
  for (const String& paragraph : Paragraphs(AText, singleLine)) {
    const Glyphs glyphs = layouter.Prepare(paragraph);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    if (wordBreak) {
      spans = layouter.Break(glyphs, width, breakWords);
    } else {
      spans.emplace_back(0, glyphs.size());
    }
    for (auto [from, to] : spans) {
      TTextLine line;
      line.Text = TextOf(glyphs, from, to);
      for (std::size_t i = from; i < to; ++i)
        if (glyphs[i].prefix && line.PrefixIndex < 0) line.PrefixIndex = static_cast<int>(i - from);
      line.Width = layouter.Width(line.Text);
      if (ellipsis && line.Width > width) {
        String cut = line.Text;
        while (!cut.empty() && layouter.Width(cut + u"...") > width) cut.pop_back();
        line.Text = cut + u"...";
        if (line.PrefixIndex >= static_cast<int>(cut.size())) line.PrefixIndex = -1;
        line.Width = layouter.Width(line.Text);
      }
      maxWidth = std::max(maxWidth, line.Width);
      layout.Lines.push_back(std::move(line));
    }
  }

  const int lineHeight = layout.LineHeight;
  const int total = static_cast<int>(layout.Lines.size()) * lineHeight;
  TRect box = ARect;
  if (calc) {
    box.Right = ARect.Left + maxWidth;
    box.Bottom = ARect.Top + total;
  }
  int top = box.Top;
  layout.Height = total;
  if (singleLine && (AFlags & (DT_VCENTER | DT_BOTTOM)) && !calc) {
    top = (AFlags & DT_BOTTOM) ? box.Bottom - total : box.Top + (box.Height() - total) / 2;
    layout.Height = top - box.Top + total;
  }
  int y = top;
  for (TTextLine& line : layout.Lines) {
    if (AFlags & DT_CENTER) {
      line.X = box.Left + (box.Width() - line.Width) / 2;
    } else if (AFlags & DT_RIGHT) {
      line.X = box.Right - line.Width;
    } else {
      line.X = box.Left;
    }
    line.Y = y;
    y += lineHeight;
  }
  layout.Bounds = box;
  return layout;
}

void RenderTextLine(TDeviceContext& ADC, int x, int y, StringView AText, const TRect* AClip) {
  TTextMetricProvider& metrics = TextMetrics();
  const TFontData& font = ADC.Font();
  cairo_t* cr = cairo_create(ADC.Surface().get());
  ADC.ApplyClip(cr);
  const TPoint origin = ADC.Origin();
  if (AClip != nullptr) {
    cairo_rectangle(cr, AClip->Left + origin.X, AClip->Top + origin.Y, AClip->Width(), AClip->Height());
    cairo_clip(cr);
  }
  cairo_translate(cr, x + origin.X, y + origin.Y);
  if (font.Orientation != 0) cairo_rotate(cr, -font.Orientation * std::numbers::pi / 1800.0);
  if (ADC.BkMode() == OPAQUE) {
    const TSize extent = metrics.TextExtent(font, AText);
    const TColor bk = ColorToRGB(ADC.BkColor());
    cairo_set_source_rgb(cr, GetRValue(bk) / 255.0, GetGValue(bk) / 255.0, GetBValue(bk) / 255.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, 0, 0, extent.cx, extent.cy);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  }
  const TColor fg = ColorToRGB(ADC.TextColor());
  cairo_set_source_rgb(cr, GetRValue(fg) / 255.0, GetGValue(fg) / 255.0, GetBValue(fg) / 255.0);
  metrics.ShowText(cr, font, AText);
  cairo_destroy(cr);
}

int DrawText(HDC ADC, StringView AText, TRect& ARect, unsigned AFlags) {
  TTextMetricProvider& metrics = TextMetrics();
  const TTextLayout layout = LayoutText(metrics, ADC->Font(), AText, ARect, AFlags);
  if (AFlags & DT_CALCRECT) {
    ARect = layout.Bounds;
    return layout.Height;
  }
  const TRect* clip = (AFlags & DT_NOCLIP) ? nullptr : &ARect;
  const bool showPrefix = !(AFlags & (DT_HIDEPREFIX | DT_NOPREFIX));
  const TTextMetric tm = metrics.GetTextMetrics(ADC->Font());
  for (const TTextLine& line : layout.Lines) {
    if (!(AFlags & DT_PREFIXONLY)) RenderTextLine(*ADC, line.X, line.Y, line.Text, clip);
    if (showPrefix && line.PrefixIndex >= 0) {
      // The marked character is underlined one pixel below the baseline, in the text colour.
      const int x0 = line.X + metrics.TextExtent(ADC->Font(), StringView(line.Text).substr(0, static_cast<std::size_t>(line.PrefixIndex))).cx;
      const int x1 = line.X + metrics.TextExtent(ADC->Font(), StringView(line.Text).substr(0, static_cast<std::size_t>(line.PrefixIndex) + 1)).cx;
      const int y = line.Y + tm.tmAscent + 1;
      const std::uint32_t pixel = ColorToPixel(ADC->TextColor());
      const TPoint origin = ADC->Origin();
      for (int x = x0; x < x1; ++x) {
        if (clip != nullptr && !clip->Contains({x, y})) continue;
        if (ADC->DevicePixelVisible(x + origin.X, y + origin.Y)) {
          TSurfaceRef surface = ADC->Surface();
          surface.SetRawPixel(x + origin.X, y + origin.Y, pixel);
        }
      }
    }
  }
  return layout.Height;
}

TSize GetTextExtentPoint(HDC ADC, StringView AText) { return TextMetrics().TextExtent(ADC->Font(), AText); }

bool GetTextMetrics(HDC ADC, TTextMetric& AMetric) {
  if (ADC == nullptr) return false;
  AMetric = TextMetrics().GetTextMetrics(ADC->Font());
  return true;
}

}  // namespace kx
