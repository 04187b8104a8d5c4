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
  String s(to - from, u' ');
  for (std::size_t i = from; i < to; ++i) s[i - from] = glyphs[i].ch;
  return s;
}

// The largest end in [AFrom, ALimit] that AFits, AFrom where none past it does; AFits holds for a
// run up to some end and for none beyond. Probed at ends that double in distance, then halved
// between the last that fits and the first that does not.
template <typename TFits>
std::size_t LongestFit(std::size_t AFrom, std::size_t ALimit, const TFits& AFits) {
  std::size_t fit = AFrom;
  std::size_t over = ALimit + 1;
  for (std::size_t step = 1; fit < ALimit; step *= 2) {
    const std::size_t probe = std::min(AFrom + step, ALimit);
    if (!AFits(probe)) {
      over = probe;
      break;
    }
    fit = probe;
  }
  while (over - fit > 1) {
    const std::size_t mid = fit + (over - fit) / 2;
    if (AFits(mid))
      fit = mid;
    else
      over = mid;
  }
  return fit;
}

// More characters than a line of any screen holds.
constexpr std::size_t kWholeRun = 1024;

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

  // The end of the longest run [AFrom, end) of at most ALimit that is no wider than AWidth (AFrom
  // itself where not even one character is). Measured in steps that double, then halve, so that
  // finding it costs about what the run that fits costs to measure, however far ALimit lies: a
  // paragraph or a word of any length is laid out in time proportional to its length.
  std::size_t FitEnd(const Glyphs& g, std::size_t AFrom, std::size_t ALimit, int width) {
    return LongestFit(AFrom, ALimit, [&](std::size_t AEnd) { return Width(g, AFrom, AEnd) <= width; });
  }

  // Whether [AFrom, ATo) is no wider than AWidth. A run no longer than a line ever holds is measured
  // whole, in one call; a longer one (a word of many lines) only as far as a line of it reaches.
  bool Fits(const Glyphs& g, std::size_t AFrom, std::size_t ATo, int width) {
    return ATo - AFrom <= kWholeRun ? Width(g, AFrom, ATo) <= width : FitEnd(g, AFrom, ATo, width) == ATo;
  }

  // Where a line [AStart, AEnd) that a word [AWordStart, AWordEnd) wider than the room left does not
  // fit ends: within the word after its last "/" that fits; before the word when the line holds
  // other words (a name is not cut after them but at a "/"); else after the longest start of it
  // that fits, one character at least.
  std::size_t BreakWord(const Glyphs& g, std::size_t AStart, std::size_t AEnd, std::size_t AWordStart,
                        std::size_t AWordEnd, int width) {
    const std::size_t low = std::max(FitEnd(g, AStart, AWordEnd, width), AWordStart);
    const bool alone = AEnd == AStart;
    for (std::size_t at = low; at > AWordStart; --at)
      if (g[at - 1].ch == u'/' && (at - 1 > AWordStart || !alone)) return at;
    if (!alone) return AEnd;
    return std::max(low, AWordStart + 1);
  }

  // Prefix characters resolved, tabs expanded to blanks up to the next stop; one paragraph. The
  // width so far is carried from the last stop on, not measured again from the paragraph's start.
  Glyphs Prepare(StringView paragraph) {
    Glyphs out;
    const bool prefixes = !(flags_ & DT_NOPREFIX);
    std::size_t stopAt = 0;  // where the last tab's blanks end
    int stopWidth = 0;       // and the width up to there
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
      char16_t ch = paragraph[i];
      bool marked = false;
      if (prefixes && ch == u'&') {
        if (i + 1 >= paragraph.size()) break;  // a lone "&" at the end shows nothing
        ch = paragraph[++i];
        marked = ch != u'&';
      }
      if (ch == u'\t' && (flags_ & DT_EXPANDTABS)) {
        const int width = stopWidth + Width(out, stopAt, out.size());
        const int stop = (width / tabWidth_ + 1) * tabWidth_;
        const int blank = std::max(1, Width(u" "));
        const int blanks = std::max(1, (stop - width + blank - 1) / blank);
        out.insert(out.end(), static_cast<std::size_t>(blanks), Glyph{u' ', false});
        stopAt = out.size();
        stopWidth = width + blanks * blank;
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
    // Where the word at each place ends, found once: a word longer than many lines is not walked
    // again for each of them.
    std::vector<std::size_t> wordEnds(n + 1, n);
    for (std::size_t i = n; i-- > 0;) wordEnds[i] = g[i].ch == u' ' ? i : wordEnds[i + 1];
    while (start < n) {
      std::size_t end = start;  // end of the last word that fits
      std::size_t i = start;
      while (i < n) {
        std::size_t wordStart = i;
        while (wordStart < n && g[wordStart].ch == u' ') ++wordStart;
        const std::size_t wordEnd = wordEnds[wordStart];
        const bool fits = Fits(g, start, wordEnd, width);
        if (breakWords && wordEnd > wordStart && !fits &&
            (end == start || !Fits(g, wordStart, wordEnd, width))) {
          end = BreakWord(g, start, end, wordStart, wordEnd, width);
          break;
        }
        if (end != start && !fits) break;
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
        const StringView text = line.Text;
        const String cut(text.substr(0, LongestFit(0, text.empty() ? 0 : text.size() - 1, [&](std::size_t AEnd) {
          return layouter.Width(String(text.substr(0, AEnd)) + u"...") <= width;
        })));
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

String CutToArea(TTextMetricProvider& AMetrics, const TFontData& AFont, StringView AText, TSize AArea) {
  const TTextMetric tm = AMetrics.GetTextMetrics(AFont);
  const std::size_t columns = static_cast<std::size_t>(std::max(AArea.cx, 1) / std::max(tm.tmAveCharWidth, 1));
  const std::size_t rows = static_cast<std::size_t>(std::max(AArea.cy, 1) / std::max(tm.tmHeight, 1));
  const std::size_t most = std::max<std::size_t>(columns * rows, 2);
  if (AText.size() <= most) return String(AText);
  // The cut's ends moved off the inside of a pair: the head ends before it, the tail starts after.
  const auto inside = [&](std::size_t AAt) {
    const char16_t before = AText[AAt - 1];
    const char16_t after = AText[AAt];
    return (before >= 0xD800 && before <= 0xDBFF && after >= 0xDC00 && after <= 0xDFFF) ||
           (before == u'\r' && after == u'\n');
  };
  std::size_t head = most / 2;
  std::size_t tail = AText.size() - (most - most / 2);
  if (inside(head)) --head;
  if (inside(tail)) ++tail;
  return String(AText.substr(0, head)) + u"…" + String(AText.substr(tail));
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
