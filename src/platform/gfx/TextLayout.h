// The platform's DrawText: text placed in a rectangle by flags (alignment, word break, tabs,
// ellipsis, the "&" prefix, measuring only). The layout is computed apart from the drawing so
// that callers and tests can see where every line goes.
//
// Choices of the Linux build: empty text measures zero wide and zero high; the ellipsis ("...")
// shortens lines only when drawing, never under DT_CALCRECT, and the path and word ellipses cut
// at the end like DT_END_ELLIPSIS; vertical alignment acts on single-line text only; a word wider
// than the rectangle stays whole on its own line, but with DT_EDITCONTROL, as a multi-line edit
// breaks it: there it is broken where it must, after its last "/" that fits (a path), else after
// the longest start of it that fits, and such a word on a line after other words starts the next
// line unless a "/" lets a part of it end this one; DT_MODIFYSTRING changes nothing; right-to-left
// reading and the edit control's other rules are not applied.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Types.h"

namespace kx {

inline constexpr unsigned DT_TOP = 0x0;
inline constexpr unsigned DT_LEFT = 0x0;
inline constexpr unsigned DT_CENTER = 0x1;
inline constexpr unsigned DT_RIGHT = 0x2;
inline constexpr unsigned DT_VCENTER = 0x4;
inline constexpr unsigned DT_BOTTOM = 0x8;
inline constexpr unsigned DT_WORDBREAK = 0x10;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_EXPANDTABS = 0x40;
inline constexpr unsigned DT_TABSTOP = 0x80;
inline constexpr unsigned DT_NOCLIP = 0x100;
inline constexpr unsigned DT_EXTERNALLEADING = 0x200;
inline constexpr unsigned DT_CALCRECT = 0x400;
inline constexpr unsigned DT_NOPREFIX = 0x800;
inline constexpr unsigned DT_INTERNAL = 0x1000;
inline constexpr unsigned DT_EDITCONTROL = 0x2000;
inline constexpr unsigned DT_PATH_ELLIPSIS = 0x4000;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;
inline constexpr unsigned DT_MODIFYSTRING = 0x10000;
inline constexpr unsigned DT_RTLREADING = 0x20000;
inline constexpr unsigned DT_WORD_ELLIPSIS = 0x40000;
inline constexpr unsigned DT_NOFULLWIDTHCHARBREAK = 0x80000;
inline constexpr unsigned DT_HIDEPREFIX = 0x100000;
inline constexpr unsigned DT_PREFIXONLY = 0x200000;

// The canvas's text formats, in the platform's order.
enum TTextFormats : std::uint8_t {
  tfBottom, tfCalcRect, tfCenter, tfEditControl, tfEndEllipsis, tfPathEllipsis, tfExpandTabs,
  tfExternalLeading, tfLeft, tfModifyString, tfNoClip, tfNoPrefix, tfRight, tfRtlReading,
  tfSingleLine, tfTop, tfVerticalCenter, tfWordBreak, tfHidePrefix, tfNoFullWidthCharBreak,
  tfPrefixOnly, tfTabStop, tfWordEllipsis, tfComposited
};
struct TTextFormat {
  std::uint32_t Bits = 0;
  constexpr TTextFormat() = default;
  constexpr TTextFormat(std::initializer_list<TTextFormats> formats) {
    for (auto f : formats) Bits |= 1u << f;
  }
  constexpr bool Contains(TTextFormats f) const { return (Bits >> f) & 1u; }
  constexpr void Include(TTextFormats f) { Bits |= 1u << f; }
  constexpr void Exclude(TTextFormats f) { Bits &= ~(1u << f); }
  friend constexpr bool operator==(TTextFormat, TTextFormat) = default;
};
// The DT_ flags of a set of formats.
unsigned TextFormatFlags(TTextFormat AFormat);
// The formats of DT_ flags (the zero flags, left and top, are implied).
TTextFormat TextFormatOf(unsigned AFlags);

struct TTextLine {
  String Text;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int PrefixIndex = -1;  // the underlined character, 0-based; -1 none
};

struct TTextLayout {
  std::vector<TTextLine> Lines;
  int LineHeight = 0;
  TRect Bounds;      // what DT_CALCRECT answers
  int Height = 0;    // what DrawText returns
};

TTextLayout LayoutText(TTextMetricProvider& AMetrics, const TFontData& AFont, StringView AText, const TRect& ARect,
                       unsigned AFlags);

// A text more than a screen's worth long, more than AArea holds in AFont (as many lines of the
// font's height as it is high, each of as many average characters as it is wide), as a box shows
// it: its start and its end, half of that each, with "…" between (a long quote in it, a pasted
// folder, cut in its middle, and what follows it kept); a shorter text as it is. Neither a pair of
// surrogates nor a line break "\r\n" is split.
String CutToArea(TTextMetricProvider& AMetrics, const TFontData& AFont, StringView AText, TSize AArea);

// Draws one line with its cell's top-left at logical (x, y), in the context's font, text colour
// and background mode, turned by the font's orientation about that point; nothing outside AClip
// (logical) when given.
void RenderTextLine(TDeviceContext& ADC, int x, int y, StringView AText, const TRect* AClip);

// The platform's DrawText on a context: its selected font and text colour. The height of the
// text; with DT_CALCRECT ARect becomes the text's bounds and nothing is drawn.
int DrawText(HDC ADC, StringView AText, TRect& ARect, unsigned AFlags);
// Measures one line in the context's font.
TSize GetTextExtentPoint(HDC ADC, StringView AText);
// The metrics of the context's font.
bool GetTextMetrics(HDC ADC, TTextMetric& AMetric);

}  // namespace kx
