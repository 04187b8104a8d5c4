// Fonts and the text metrics behind every measurement and every drawn glyph. Text is laid out
// and drawn by Pango over fontconfig; the platform's font names are mapped by a fixed table to
// the families Debian installs. A fixed-metric provider (every glyph the same width and height,
// drawn as a solid box) makes layouts and pixels the same on every machine, for tests.
//
// A font's Height below 0 is the character height in pixels (the em size), above 0 the cell
// height, which the Linux build turns into an em size of five sixths of it; Size is in points at
// the font's PixelsPerInch. Orientation is the angle of the baseline in tenths of a degree,
// counter-clockwise.
//
// The font publishes Charset, Color, Height, Name, Orientation, Pitch, Size and Style, so fonts
// stream with the components that own them and forms set them; Size is not written (Height says
// the same). Charset and Pitch are kept and streamed as given: Pango chooses the face by the
// name alone on Linux, and every character set is Unicode there.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

enum TFontStyle : std::uint8_t { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

struct TFontStyles {
  std::uint8_t Bits = 0;
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (auto s : styles) Bits |= static_cast<std::uint8_t>(1u << s);
  }
  constexpr bool Contains(TFontStyle s) const { return (Bits >> s) & 1u; }
  constexpr void Include(TFontStyle s) { Bits |= static_cast<std::uint8_t>(1u << s); }
  constexpr void Exclude(TFontStyle s) { Bits &= static_cast<std::uint8_t>(~(1u << s)); }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;
};

enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
template <>
PTypeInfo TypeInfoOf<TFontPitch>();
// The element type of TFontStyles as the property tables name it.
PTypeInfo FontStyleTypeInfo();

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;

// What a font is made from; also what a device context holds as its selected font.
struct TFontData {
  String Name = u"Tahoma";
  int Height = -11;
  TFontStyles Style;
  int Orientation = 0;
  TColor Color = clWindowText;
  TFontCharset Charset = DEFAULT_CHARSET;
  TFontPitch Pitch = fpDefault;
  friend bool operator==(const TFontData&, const TFontData&) = default;
};

// The data every new font starts from; the application may set it ("Tahoma", -11 at first).
TFontData DefaultFontData();
void SetDefaultFontData(const TFontData& AData);
void ResetDefaultFontData();

class TFont : public TPersistent {
  KX_PUBLISHED(TFont)
 public:
  TFont();

  const TFontData& Data() const { return data_; }
  void SetData(const TFontData& AData);
  const String& Name() const { return data_.Name; }
  void SetName(StringView AName);
  int Height() const { return data_.Height; }
  void SetHeight(int AHeight);
  // Points at PixelsPerInch: -Height * 72 / PixelsPerInch, rounded half away from zero.
  int Size() const;
  void SetSize(int ASize);
  TColor Color() const { return data_.Color; }
  void SetColor(TColor AColor);
  TFontStyles Style() const { return data_.Style; }
  void SetStyle(TFontStyles AStyle);
  int Orientation() const { return data_.Orientation; }
  void SetOrientation(int AOrientation);
  int Charset() const { return data_.Charset; }
  void SetCharset(int ACharset);
  TFontPitch Pitch() const { return data_.Pitch; }
  void SetPitch(TFontPitch APitch);
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int APixelsPerInch) { pixelsPerInch_ = APixelsPerInch; }

  void Assign(const TPersistent* ASource) override;

  TNotifyEvent OnChange;

 private:
  void Changed();
  TFontData data_;
  int pixelsPerInch_ = 96;
};

struct TTextMetric {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
};

// Measures and draws single lines of text; line breaking, tabs and prefixes are the caller's.
class TTextMetricProvider {
 public:
  virtual ~TTextMetricProvider() = default;
  virtual TTextMetric GetTextMetrics(const TFontData& AFont) = 0;
  virtual TSize TextExtent(const TFontData& AFont, StringView AText) = 0;
  // Where the line's glyphs put ink, relative to the top-left of its cell: marks may reach past
  // the advance (the caron of "ť", an italic's last letter). The cell unless a provider knows.
  virtual TRect InkExtent(const TFontData& AFont, StringView AText) {
    const TSize cell = TextExtent(AFont, AText);
    return TRect{0, 0, cell.cx, cell.cy};
  }
  // Draws AText with the top-left of its cell at the origin of cr's user space, in cr's source.
  virtual void ShowText(cairo_t* cr, const TFontData& AFont, StringView AText) = 0;
};

// Every glyph ACharWidth wide; every line ACharHeight high, ascent the first ten thirteenths.
class TFixedTextMetrics : public TTextMetricProvider {
 public:
  explicit TFixedTextMetrics(int ACharWidth = 7, int ACharHeight = 13);
  TTextMetric GetTextMetrics(const TFontData& AFont) override;
  TSize TextExtent(const TFontData& AFont, StringView AText) override;
  // A glyph other than a blank is a box inset by one pixel at the sides and two at top and
  // bottom of its cell.
  void ShowText(cairo_t* cr, const TFontData& AFont, StringView AText) override;

 private:
  int charWidth_;
  int charHeight_;
};

std::shared_ptr<TTextMetricProvider> CreatePangoTextMetrics();
// The provider every canvas uses; SetTextMetricProvider(nullptr) returns to Pango.
TTextMetricProvider& TextMetrics();
void SetTextMetricProvider(std::shared_ptr<TTextMetricProvider> AProvider);

// The family a platform font name is drawn with: the fixed table (a list, first choice first, as
// Pango takes it), else the name itself.
String MapFontFamily(StringView AName);
// The table: platform name, family list.
const std::vector<std::pair<String, String>>& FontSubstitutes();
// The family fontconfig picks for AFamily, the first family of a list that is installed (to tell
// whether a family is installed).
String MatchedFontFamily(StringView AFamily);

}  // namespace kx
