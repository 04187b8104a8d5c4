/*
 * Text measuring and drawing rest on two pieces of shared state, the default font data and the
 * active metric provider, both read and replaced under one mutex. A TFont copies the default data
 * when it is built and reports real changes through OnChange. A TFontData then goes to the
 * provider that TextMetrics returns. The Pango provider maps the name through the substitute
 * table, builds a Pango font description and lays the text out; the fixed provider uses only its
 * cell size. The shipped faces are added to fontconfig before a Pango provider is made or a family
 * is matched.
 */
#include "platform/gfx/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <unistd.h>

#include <cmath>
#include <mutex>

namespace kx {

namespace {

// Guards DefaultData and ActiveProvider. It is not recursive, and EmPixels takes it through
// DefaultFontData when a font's Height is 0, so no measuring or drawing call may be made while it
// is held.
std::mutex gFontMutex;
// A function-local static is built at the first call, so the data is ready even if a static object
// elsewhere asks for it early. Callers hold gFontMutex.
TFontData& DefaultData() {
  static TFontData data;
  return data;
}
std::shared_ptr<TTextMetricProvider>& ActiveProvider() {
  static std::shared_ptr<TTextMetricProvider> provider;
  return provider;
}

// Debian's fonts-wine puts its Tahoma-metric face in Wine's own folder, outside fontconfig's; the
// face is added to this process's configuration before the first text is measured, so that the
// dialogs' fixed layouts, made for that face's widths, hold. Without the package the family lists
// fall back to DejaVu Sans.
//
// That bold face is bold only in its bitmap strikes of the 96-PPI sizes; its outlines are hardly
// heavier than the regular face's, so bold text drawn larger (a dense screen's) would look regular.
// Above 12 pixels the face is emboldened and its strikes are left out; its advances stay, so
// layouts measured in it hold.
void AddShippedFaces() {
  static std::once_flag once;
  std::call_once(once, [] {
    bool added = false;
    // The FcConfigAppFontAddFile call stands left of the || so that it runs for the bold file even
    // when the regular one was already added; the other way round, the second face would be
    // skipped. Unreadable files are passed over.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
      if (access(file, R_OK) == 0)
        added = FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file)) == FcTrue || added;
    // The rule below is only loaded when at least one of the two faces was added here.
    if (!added) return;
    static constexpr char kBoldAboveStrikes[] =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
        "<match target=\"font\"><test name=\"family\"><string>Tahoma</string></test>"
        "<test name=\"weight\" compare=\"more_eq\"><const>bold</const></test>"
        "<test name=\"pixelsize\" compare=\"more\"><double>12</double></test>"
        "<edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>"
        "<edit name=\"embeddedbitmap\" mode=\"assign\"><bool>false</bool></edit></match></fontconfig>";
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kBoldAboveStrikes), FcFalse);
  });
}

// Half away from zero, as the platform's MulDiv rounds.
int MulDiv(int a, int b, int c) {
  // A zero divisor gives -1. The product is formed in 64 bits, so two large ints do not overflow
  // before the division.
  if (c == 0) return -1;
  const long long n = static_cast<long long>(a) * b;
  // Doubling both sides adds the half without fractions. For 8 * 96 / 72 this is (1536 + 72) / 144
  // = 11, and for 11 * 72 / 96 it is (1584 + 96) / 192 = 8. The sign is put back afterwards, which
  // makes the rounding symmetric around zero.
  const long long q = (std::llabs(n) * 2 + std::llabs(c)) / (2LL * std::llabs(c));
  return static_cast<int>(((n < 0) != (c < 0)) ? -q : q);
}

}  // namespace

TFontData DefaultFontData() {
  std::lock_guard lock(gFontMutex);
  return DefaultData();
}

void SetDefaultFontData(const TFontData& AData) {
  std::lock_guard lock(gFontMutex);
  DefaultData() = AData;
}

// Goes through SetDefaultFontData, which takes the lock itself, so it must not be called with the
// lock held. Fonts that already exist keep the data they copied.
void ResetDefaultFontData() { SetDefaultFontData(TFontData{}); }

template <>
PTypeInfo TypeInfoOf<TFontPitch>() {
  static const TTypeInfo info = EnumTypeInfo(u"TFontPitch", {u"fpDefault", u"fpVariable", u"fpFixed"});
  return &info;
}

PTypeInfo FontStyleTypeInfo() {
  // The names stand in the order of the enumerators' values, 0 to 3, which are also the bit
  // positions in TFontStyles::Bits.
  static const TTypeInfo info = EnumTypeInfo(u"TFontStyle", {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"});
  return &info;
}

namespace {

PTypeInfo FontStylesTypeInfo() {
  static const TTypeInfo info = SetTypeInfo(u"TFontStyles", FontStyleTypeInfo());
  return &info;
}

// The style set travels as its bits, which keep the element order.
TPropInfo StyleProperty() {
  TPropInfo info;
  info.Name = u"Style";
  info.Type = FontStylesTypeInfo();
  info.Get = [](const TObject& AFont) {
    return TPropValue(static_cast<std::int64_t>(static_cast<const TFont&>(AFont).Style().Bits));
  };
  info.Set = [](TObject& AFont, const TPropValue& AValue) {
    TFontStyles style;
    // Only the four bits that have a style are kept: 5 is bold and underline (1 + 4), and 0x15
    // becomes 5 as well. A stray bit would otherwise make two equal-looking styles compare as
    // different.
    style.Bits = static_cast<std::uint8_t>(std::get<std::int64_t>(AValue) & 0x0F);
    static_cast<TFont&>(AFont).SetStyle(style);
  };
  return info;
}

TPropInfo NameProperty() {
  TPropInfo info;
  info.Name = u"Name";
  // The function is handed over, not its result, so the String type information is not asked for
  // while the property is being built.
  info.TypeOf = &TypeInfoOf<String>;
  info.Get = [](const TObject& AFont) { return TPropValue(static_cast<const TFont&>(AFont).Name()); };
  info.Set = [](TObject& AFont, const TPropValue& AValue) { static_cast<TFont&>(AFont).SetName(std::get<String>(AValue)); };
  return info;
}

// Size cannot stand in for Height, because the rounding loses pixels: at 96 pixels per inch,
// heights -10 and -11 both read as Size 8, and setting Size 8 gives -11.
TPropInfo NotStored(TPropInfo AInfo) {
  AInfo.Stored = [](const TObject&) { return false; };
  return AInfo;
}

}  // namespace

const TClassInfo& TFont::StaticClassInfo() {
  static const TClassInfo info(u"TFont", &TPersistent::StaticClassInfo(),
                               {Published(u"Charset", &TFont::Charset, &TFont::SetCharset),
                                Published(u"Color", &TFont::Color, &TFont::SetColor),
                                Published(u"Height", &TFont::Height, &TFont::SetHeight),
                                NameProperty(),
                                Published(u"Orientation", &TFont::Orientation, &TFont::SetOrientation),
                                Published(u"Pitch", &TFont::Pitch, &TFont::SetPitch),
                                NotStored(Published(u"Size", &TFont::Size, &TFont::SetSize)), StyleProperty()});
  return info;
}

TFont::TFont() : data_(DefaultFontData()) {}

// Reached only after a field has really changed. The setters compare first, so setting the same
// value again notifies nobody.
void TFont::Changed() { OnChange(this); }

void TFont::SetData(const TFontData& AData) {
  if (data_ == AData) return;
  data_ = AData;
  Changed();
}

void TFont::SetName(StringView AName) {
  if (data_.Name == AName) return;
  data_.Name = String(AName);
  Changed();
}

void TFont::SetHeight(int AHeight) {
  if (data_.Height == AHeight) return;
  data_.Height = AHeight;
  Changed();
}

// Height -11 at 96 pixels per inch gives 8 points. A positive Height, which is a cell height,
// gives a negative Size.
int TFont::Size() const { return -MulDiv(data_.Height, 72, pixelsPerInch_); }

// Size 8 at 96 pixels per inch becomes Height -11. A negative Size turns into a positive cell
// height (-10 gives 13), and 0 gives Height 0, which the Pango provider measures with the default
// font's height. Any notification comes from SetHeight.
void TFont::SetSize(int ASize) { SetHeight(-MulDiv(ASize, pixelsPerInch_, 72)); }

void TFont::SetColor(TColor AColor) {
  if (data_.Color == AColor) return;
  data_.Color = AColor;
  Changed();
}

void TFont::SetStyle(TFontStyles AStyle) {
  if (data_.Style == AStyle) return;
  data_.Style = AStyle;
  Changed();
}

void TFont::SetOrientation(int AOrientation) {
  if (data_.Orientation == AOrientation) return;
  data_.Orientation = AOrientation;
  Changed();
}

void TFont::SetCharset(int ACharset) {
  // The value is narrowed to a byte before it is compared, so 257 counts as 1 and changes nothing
  // in a font whose charset is already 1.
  const auto charset = static_cast<TFontCharset>(ACharset);
  if (data_.Charset == charset) return;
  data_.Charset = charset;
  Changed();
}

void TFont::SetPitch(TFontPitch APitch) {
  if (data_.Pitch == APitch) return;
  data_.Pitch = APitch;
  Changed();
}

void TFont::Assign(const TPersistent* ASource) {
  if (const auto* font = dynamic_cast<const TFont*>(ASource)) {
    // Taken before SetData, so that an OnChange handler already reads a Size that fits the new
    // Height. A source that is not a font goes to the base class.
    pixelsPerInch_ = font->pixelsPerInch_;
    SetData(font->data_);
    return;
  }
  TPersistent::Assign(ASource);
}

// ---- fixed metrics

TFixedTextMetrics::TFixedTextMetrics(int ACharWidth, int ACharHeight)
    : charWidth_(ACharWidth), charHeight_(ACharHeight) {}

TTextMetric TFixedTextMetrics::GetTextMetrics(const TFontData&) {
  TTextMetric tm;
  tm.tmHeight = charHeight_;
  // Integer division puts the rounding into the descent, so the two still add up to the height: 13
  // gives 10 and 3, 16 gives 12 and 4.
  tm.tmAscent = charHeight_ * 10 / 13;
  tm.tmDescent = charHeight_ - tm.tmAscent;
  tm.tmAveCharWidth = charWidth_;
  tm.tmMaxCharWidth = charWidth_;
  return tm;
}

TSize TFixedTextMetrics::TextExtent(const TFontData&, StringView AText) {
  // The width counts string units, so a character stored as two units takes two cells. Empty text
  // is 0 wide but still one line high.
  return {static_cast<int>(AText.size()) * charWidth_, charHeight_};
}

void TFixedTextMetrics::ShowText(cairo_t* cr, const TFontData&, StringView AText) {
  cairo_save(cr);
  // Without this, a scaled or shifted context would blur the box edges and the pixels would no
  // longer be plainly on or off.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == u' ') continue;
    // With the default 7 x 13 cell, the glyph at index 2 is a box 5 wide and 9 high at (15, 2).
    // All boxes join one path that is filled once after the loop.
    cairo_rectangle(cr, static_cast<double>(i) * charWidth_ + 1, 2, charWidth_ - 2, charHeight_ - 4);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// ---- Pango

namespace {

class PangoTextMetrics : public TTextMetricProvider {
 public:
  TTextMetric GetTextMetrics(const TFontData& AFont) override {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoFontDescription* desc = Describe(AFont);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
    TTextMetric tm;
    tm.tmAscent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
    tm.tmDescent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The part of the line height beyond the em size, held at 0 for a face whose ascent and
    // descent together are smaller than that.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - EmPixels(AFont));
    tm.tmAveCharWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
    pango_font_metrics_unref(metrics);
    pango_font_description_free(desc);
    g_object_unref(context);
    // The width of "W" stands for the widest glyph, and is never let fall below the average.
    tm.tmMaxCharWidth = std::max(tm.tmAveCharWidth, TextExtent(AFont, u"W").cx);
    return tm;
  }

  TSize TextExtent(const TFontData& AFont, StringView AText) override {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    Prepare(layout, AFont, AText);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // The layout holds its own reference to the context, so both can be released here; the extents
    // were already copied out.
    g_object_unref(layout);
    g_object_unref(context);
    return {logical.width, logical.height};
  }

  TRect InkExtent(const TFontData& AFont, StringView AText) override {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    Prepare(layout, AFont, AText);
    PangoRectangle ink{};
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    g_object_unref(layout);
    g_object_unref(context);
    return TRect{ink.x, ink.y, ink.x + ink.width, ink.y + ink.height};
  }

  void ShowText(cairo_t* cr, const TFontData& AFont, StringView AText) override {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    Prepare(layout, AFont, AText);
    // Pango draws a layout with its top-left corner at the current point, so this sets the cell at
    // the origin of the user space.
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }

 private:
  static int EmPixels(const TFontData& AFont) {
    // Height 0 means the default font's height. Height -11 gives 11 pixels, and a cell height of
    // 13 gives 13 * 5 / 6 = 10. The result for a cell height is at least 1, which also covers a
    // default whose own height is 0.
    int height = AFont.Height == 0 ? DefaultFontData().Height : AFont.Height;
    if (height < 0) return -height;
    return std::max(1, height * 5 / 6);
  }

  static PangoFontDescription* Describe(const TFontData& AFont) {
    PangoFontDescription* desc = pango_font_description_new();
    const std::string family = StringToUtf8(MapFontFamily(AFont.Name));
    pango_font_description_set_family(desc, family.c_str());
    // An absolute size is in device units, so Pango applies no screen resolution to it: 11 pixels
    // are passed as 11 * PANGO_SCALE. The caller frees the returned description.
    pango_font_description_set_absolute_size(desc, static_cast<double>(EmPixels(AFont)) * PANGO_SCALE);
    pango_font_description_set_weight(desc, AFont.Style.Contains(fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, AFont.Style.Contains(fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
  }

  static void Prepare(PangoLayout* layout, const TFontData& AFont, StringView AText) {
    PangoFontDescription* desc = Describe(AFont);
    pango_layout_set_font_description(layout, desc);
    // The layout has copied the description, so ours can go.
    pango_font_description_free(desc);
    if (AFont.Style.Contains(fsUnderline) || AFont.Style.Contains(fsStrikeOut)) {
      PangoAttrList* attrs = pango_attr_list_new();
      // The list takes over each attribute, and a new attribute covers the whole text. The layout
      // keeps its own reference to the list, which is why ours is dropped below.
      if (AFont.Style.Contains(fsUnderline)) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      if (AFont.Style.Contains(fsStrikeOut)) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
      pango_layout_set_attributes(layout, attrs);
      pango_attr_list_unref(attrs);
    }
    const std::string text = StringToUtf8(AText);
    // The length is in UTF-8 bytes, not in the units of AText, so text outside ASCII is not cut
    // short.
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  }
};

}  // namespace

std::shared_ptr<TTextMetricProvider> CreatePangoTextMetrics() {
  AddShippedFaces();
  return std::make_shared<PangoTextMetrics>();
}

TTextMetricProvider& TextMetrics() {
  std::lock_guard lock(gFontMutex);
  auto& provider = ActiveProvider();
  // The Pango provider is made at first use, and again at the first use after the provider was set
  // to null.
  if (!provider) provider = CreatePangoTextMetrics();
  return *provider;
}

void SetTextMetricProvider(std::shared_ptr<TTextMetricProvider> AProvider) {
  std::lock_guard lock(gFontMutex);
  ActiveProvider() = std::move(AProvider);
}

const std::vector<std::pair<String, String>>& FontSubstitutes() {
  static const std::vector<std::pair<String, String>> table = {
      {u"Tahoma", u"Tahoma,DejaVu Sans"},
      {u"MS Shell Dlg 2", u"Tahoma,DejaVu Sans"},
      {u"MS Shell Dlg", u"Tahoma,DejaVu Sans"},
      {u"Segoe UI", u"DejaVu Sans"},
      {u"Verdana", u"DejaVu Sans"},
      {u"Arial", u"Liberation Sans"},
      {u"Times New Roman", u"Liberation Serif"},
      {u"Courier New", u"Liberation Mono"},
      {u"Consolas", u"DejaVu Sans Mono"},
  };
  return table;
}

String MapFontFamily(StringView AName) {
  for (const auto& [name, family] : FontSubstitutes()) {
    // A name that is not in the table is returned unchanged, which leaves the choice to
    // fontconfig.
    if (SameText(name, AName)) return family;
  }
  return String(AName);
}

String MatchedFontFamily(StringView AFamily) {
  // Tahoma could not be found in Wine's folder if this ran before the shipped faces were added.
  AddShippedFaces();
  const std::string family = StringToUtf8(AFamily);
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  // The configuration's substitutions and then the defaults must be filled in before FcFontMatch.
  // That call picks the closest font, so the answer can be a family that was not asked for;
  // comparing the two tells whether AFamily is installed.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  String answer;
  FcChar8* name = nullptr;
  // The name points into the matched pattern, so it is converted before that pattern is destroyed.
  // No match leaves the answer empty.
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    answer = Utf8ToString(reinterpret_cast<const char*>(name));
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return answer;
}

}  // namespace kx
