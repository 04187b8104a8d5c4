/*
 * Draws the program's own style and manages which style is active. TKxTollanStyle takes over parts
 * of the drawing, mainly text, captions and sort arrows, and leaves the rest to its base class.
 * The manager reaches the platform's style engine through an adapter made by the unit's container.
 * It loads the style file, activates the style and then fills a table of named colours, from which
 * GetTOLLANColor answers. That order matters, because colours are sampled from the active style.
 * InitializeTollanStylesACe has to run before a manager is initialised.
 */
#include "controls/uTollanStylesACe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "app/KxDialogs.h"
#include "app/iKestrelEnvACe.h"
#include "app/uGUIProject.h"
#include "app/uLogs.h"
#include "app/uSimpleIOC.h"
#include "controls/iKCLFunc.h"
#include "controls/uKCLRadioButton.h"
#include "core/KxAppServices.h"
#include "core/iKRLKestrelEnv.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/TextLayout.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "platform/win/Registry.h"

namespace kx {

namespace {

// A non-owning reference for canvases made on a caller's context.
std::shared_ptr<TDeviceContext> Borrow(HDC ADC) { return std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}); }

constexpr int kDefaultPixelsPerInch = 96;

struct TUnitData {
  std::unique_ptr<TKxSimpleIOC> Container;
  TStyleHookClass FormStyleHook = nullptr;
};

TUnitData& UnitData() {
  // Built on first use, so SetKCLFormStyleHookClass works even before InitializeTollanStylesACe
  // has run.
  static TUnitData data;
  return data;
}

bool FileExists(const String& AFileName) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(StringToUtf8(AFileName)), error);
}

// The file's lines: a byte-order mark chooses UTF-8 or UTF-16, none means code page 1250.
std::vector<String> ReadLines(const String& AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyNone);
  TBytes bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, stream.Size())));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  const TEncoding* encoding = nullptr;
  const int preamble = TEncoding::GetBufferEncoding(bytes, encoding, &TEncoding::Shared(1250));
  const String text = encoding->GetString(bytes, preamble, static_cast<int>(bytes.size()) - preamble);
  std::vector<String> lines;
  std::size_t start = 0;
  // The loop runs one step past the last character so that a final line without a line break is
  // kept. Empty lines are kept too, and CR LF counts as one break: "a", CR, LF, "b" gives the two
  // lines "a" and "b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
      if (i < text.size() || start < i) lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// ---- colour values

TColor ParseHexColor(StringView AValue) {
  // Red is the low byte: "#FF8000" gives 255 + 128 * 256 + 0 = 33023. Too short a text, a missing
  // # or a bad digit gives 0, which is black; characters after the seventh are ignored.
  if (AValue.size() < 7 || AValue[0] != u'#') return 0;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(AValue[1 + 2 * i]);
    const int low = HexDigit(AValue[2 + 2 * i]);
    if (high < 0 || low < 0) return 0;
    parts[i] = high * 16 + low;
  }
  return parts[0] + parts[1] * 256 + parts[2] * 65536;
}

// Takes up to three decimal parts, red first: "255,128,0" gives 255 + 128 * 256 = 33023. An empty
// part ends the reading, and the colour keeps what was summed so far. A part that is no number is
// passed over without raising the multiplier, so the next number takes its place.
TColor ParseRGBColor(StringView AValue) {
  // The sum wraps like the platform's 32-bit integers rather than overflowing.
  std::uint32_t color = 0;
  std::uint32_t multiplier = 1;
  std::size_t at = 0;
  for (int part = 0; part < 3 && at <= AValue.size(); ++part) {
    const std::size_t comma = AValue.find(u',', at);
    const String text = Trim(AValue.substr(at, comma == StringView::npos ? StringView::npos : comma - at));
    if (text.empty()) break;
    int value = 0;
    if (TryStrToInt(text, value)) {
      color += static_cast<std::uint32_t>(value) * multiplier;
      multiplier *= 256;
    }
    if (comma == StringView::npos) break;
    at = comma + 1;
  }
  return static_cast<TColor>(color);
}

// ---- the maker's style

void TKxTollanStyle::LoadStyleFile(StringView AFileName) {
  if (StyleSource() == nullptr) return;
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream);
}

TThemedElementDetails TKxTollanStyle::GetElementDetails(TThemedButton ADetail) const {
  if (ADetail == tbPushButtonDefaulted) return TKxFriendlyCustomStyle::GetElementDetails(tbPushButtonPressed);
  return TKxFriendlyCustomStyle::GetElementDetails(ADetail);
}

TThemedElementDetails TKxTollanStyle::GetElementDetails(TThemedExplorerBar) const { return {teButton, 1, 0}; }

TThemedElementDetails TKxTollanStyle::GetElementDetails(TThemedStartPanel) const { return {tePanel, 0, 0}; }

bool TKxTollanStyle::DoGetElementContentRect(HDC ADC, const TThemedElementDetails& ADetails,
                                             const TRect& ABoundingRect, TRect& AContentRect) {
  const bool result = TKxFriendlyCustomStyle::DoGetElementContentRect(ADC, ADetails, ABoundingRect, AContentRect);
  // An empty content rectangle would leave no room for the control's content, so the whole bounds
  // are used and reported as success, whatever the base class answered.
  if (AContentRect.Width() == 0 && AContentRect.Height() == 0) {
    AContentRect = ABoundingRect;
    return true;
  }
  return result;
}

bool TKxTollanStyle::DoDrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect,
                                   const TRect* AClipRect, int ADPI) {
  if (ADetails.Element == teHeader && ADetails.Part == 16) return DrawSortArrow(ADC, ADetails, ARect);
  try {
    return TKxFriendlyCustomStyle::DoDrawElement(ADC, ADetails, ARect, AClipRect, ADPI);
  } catch (const Exception&) {
    // A window frame the engine cannot draw is left undrawn rather than failing the window.
    if (ADetails.Element == teWindow) return false;
    throw;
  }
}

bool TKxTollanStyle::DrawSortArrow(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect) {
  if (ADetails.State != 0 && ADetails.State != 1) return true;
  TCanvas canvas(Borrow(ADC));
  const TColor color = ColorToRGB(GetSystemColor(GetStyleFontColor(sfHeaderSectionTextNormal)));
  canvas.Pen().SetColor(color);
  canvas.Brush().SetColor(color);
  const int x = ARect.Left;
  const int y = ARect.Top;
  if (ADetails.State == 0) {
    // The outline repeats its first point to close the triangle, and pen and brush share one
    // colour. The flood fill runs from a point inside until it meets that colour, so a gap would
    // let it spill over the header. With ARect at 0,0 the corners are 4,11 and 12,11 and 8,7, and
    // the fill starts at 8,9.
    canvas.Polyline({Point(x + 4, y + 11), Point(x + 12, y + 11), Point(x + 8, y + 7), Point(x + 4, y + 11)});
    canvas.FloodFill(x + 8, y + 9, color, fsBorder);
  } else {
    canvas.Polyline({Point(x + 4, y + 7), Point(x + 12, y + 7), Point(x + 8, y + 11), Point(x + 4, y + 7)});
    canvas.FloodFill(x + 8, y + 8, color, fsBorder);
  }
  return true;
}

TColor TKxTollanStyle::RequestedTextColor(const TThemedElementDetails& ADetails, const TStyleTextOptions& AOptions) const {
  // The caller's colour wins unless it is clNone, then the colour the style gives the element,
  // then the button text colour.
  if (AOptions.Has(stfTextColor) && AOptions.TextColor != clNone) return ColorToRGB(GetSystemColor(AOptions.TextColor));
  TColor color = clNone;
  if (GetElementColor(ADetails, ecTextColor, color)) return color;
  return ColorToRGB(GetSystemColor(clBtnText));
}

// Tries the numbered cases in order and returns at the first match; text that fits none goes to
// the base class. The cases drawn here bypass the engine's text drawing, so they have to settle
// the text colour themselves.
bool TKxTollanStyle::DoDrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                                TTextFormat AFormat, const TStyleTextOptions& AOptions, int ADPI) {
  const TThemedElement element = ADetails.Element;
  // 1. A label in a colour of its own.
  if (element == teTextLabel && ADetails.Part == 0 && AOptions.Has(stfTextColor) && AOptions.TextColor != clWindowText) {
    ADC->SetTextColor(ColorToRGB(GetSystemColor(AOptions.TextColor)));
    kx::DrawText(ADC, AText, ARect, TextFormatFlags(AFormat));
    return true;
  }
  // 2. A push button's caption, placed as the style file says.
  if (element == teButton && ADetails.Part == 1 && !AText.empty() && AFormat.Contains(tfCenter) &&
      AFormat.Contains(tfWordBreak) && !AFormat.Contains(tfCalcRect))
    return DrawElementText(ADC, ADetails, AText, ARect, AFormat, RequestedTextColor(ADetails, AOptions));
  // 3. The normal and the hot popup-menu item.
  if (element == teMenu && ADetails.Part == 0 && (ADetails.State == tmPopupItemNormal || ADetails.State == tmPopupItemHot) &&
      !AText.empty()) {
    // Measuring stays with the engine: DrawElementText takes the rectangle as const and could not
    // hand a size back.
    if (AFormat.Contains(tfCalcRect)) return TKxFriendlyCustomStyle::DoDrawText(ADC, ADetails, AText, ARect, AFormat, AOptions, 0);
    return DrawElementText(ADC, ADetails, AText, ARect, AFormat, RequestedTextColor(ADetails, AOptions));
  }
  // 4. Window captions.
  if (element == teWindow) return DrawCaptionText(ADC, ADetails, AText, ARect, AFormat, ADPI);
  // 5. A normal toolbar button's caption with an accelerator, readable on its face.
  if (element == teToolBar && AText.find(u'&') != StringView::npos && ADetails.Part == 0 &&
      ADetails.State == ttbButtonNormal) {
    TCanvas canvas(Borrow(ADC));
    const TColor face = canvas.Pixel(ARect.Left, ARect.Top);
    // The face is judged by the pixel already on the canvas at the corner, so it must be painted
    // before its caption. A pixel of 200, 100, 60 has the mean 360 / 3 = 120, which is compared
    // with kToolBarDarkFaceLimit to choose between the normal and the selected text colour.
    const int mean = (GetRValue(face) + GetGValue(face) + GetBValue(face)) / 3;
    TStyleTextOptions options = AOptions;
    // The flag has to be set along with the colour, since a text colour counts only when its bit
    // is on. The caller's options stay as they were, because this is a copy.
    options.Flags |= 1u << stfTextColor;
    options.TextColor = GetStyleFontColor(mean < kToolBarDarkFaceLimit ? sfToolItemTextNormal : sfToolItemTextSelected);
    return TKxFriendlyCustomStyle::DoDrawText(ADC, ADetails, AText, ARect, AFormat, options, 0);
  }
  // 6. The engine, at its own DPI.
  return TKxFriendlyCustomStyle::DoDrawText(ADC, ADetails, AText, ARect, AFormat, AOptions, 0);
}

bool TKxTollanStyle::DrawElementText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, const TRect& ARect,
                                     TTextFormat AFormat, TColor ATextColor) {
  // Only a missing set of style objects is reported as not drawn. Later exits, such as a style
  // without a Button text object, still return true.
  if (!StyleSource()->HasStyleObjects()) return false;
  const int saved = ADC->SaveDC();
  {
    TCanvas canvas(Borrow(ADC));
    canvas.Font().SetColor(ATextColor);
    if (ADetails.Element == teButton) {
      DrawButtonText(canvas, AText, ARect, AFormat);
    } else if (ARect.Left > 0 || ARect.Top > 0) {
      DrawMenuItemText(canvas, AText, ARect, AFormat.Contains(tfRtlReading));
    }
  }
  ADC->RestoreDC(saved);
  return true;
}

void TKxTollanStyle::DrawButtonText(TCanvas& ACanvas, StringView AText, const TRect& ARect, TTextFormat AFormat) {
  const TStyleSourceObject* button = StyleSource()->FindObject(u"Button");
  if (button == nullptr || !button->IsText()) return;
  DrawAlignedText(ACanvas, AText, ARect, button->TextAlignment, AFormat);
}

// The alignment counts nine positions row by row: the remainder by 3 is the column, the quotient
// the row. For 5 these are 2 and 1, so a 60 by 20 text in bounds of 100 by 40 at 0,0 lands at
// 40,10. Read right to left, the column is mirrored to 0 and it lands at 0,10. Values outside 0 to
// 8 are clamped.
TRect TKxTollanStyle::AlignedTextRect(const TRect& ABounds, TSize ATextSize, int AAlignment, bool ARightToLeft) {
  const int alignment = std::clamp(AAlignment, 0, 8);
  int column = alignment % 3;
  const int row = alignment / 3;
  if (ARightToLeft) column = 2 - column;
  const int freeWidth = ABounds.Width() - ATextSize.cx;
  const int freeHeight = ABounds.Height() - ATextSize.cy;
  const int dx = column == 0 ? 0 : column == 1 ? freeWidth / 2 : freeWidth;
  const int dy = row == 0 ? 0 : row == 1 ? freeHeight / 2 : freeHeight;
  return Bounds(ABounds.Left + dx, ABounds.Top + dy, ATextSize.cx, ATextSize.cy);
}

void TKxTollanStyle::DrawAlignedText(TCanvas& ACanvas, StringView AText, const TRect& ARect, int AAlignment,
                                     TTextFormat AFormat) {
  const bool rightToLeft = AFormat.Contains(tfRtlReading);
  TTextFormat format{tfWordBreak};
  if (AFormat.Contains(tfNoPrefix)) format.Include(tfNoPrefix);
  if (AFormat.Contains(tfHidePrefix)) format.Include(tfHidePrefix);
  if (rightToLeft) format.Include(tfRtlReading);
  // The column is worked out again here because the format aligns the lines within the text box,
  // while AlignedTextRect places the box itself.
  int column = std::clamp(AAlignment, 0, 8) % 3;
  if (rightToLeft) column = 2 - column;
  if (column == 1) format.Include(tfCenter);
  if (column == 2) format.Include(tfRight);
  TSize size{ARect.Width(), ARect.Height()};
  // For alignment 0 the box is the full rectangle and no measuring is needed. Otherwise the text
  // is wrapped at the full width and measured from zero height, and the measured width is limited
  // to that of the rectangle.
  if (AAlignment != 0) {
    TRect measured = Rect(0, 0, ARect.Width(), 0);
    TTextFormat measure = format;
    measure.Include(tfCalcRect);
    ACanvas.TextRect(measured, AText, measure);
    size = TSize{std::min(measured.Width(), ARect.Width()), measured.Height()};
  }
  TRect r = AlignedTextRect(ARect, size, AAlignment, rightToLeft);
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.TextRect(r, AText, format);
}

bool TKxTollanStyle::DrawCaptionText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, const TRect& ARect,
                                     TTextFormat AFormat, int ADPI) {
  if (!StyleSource()->HasStyleObjects()) return false;
  const TKxCaptionKind kind = ADetails.Part == 78 ? ckSmallCaption : ckNormalCaption;
  const bool active = ADetails.State == 1;
  TRect r = GetCaptionTextRect(kind, ARect);
  // The bottom is scaled for higher resolutions: 30 at 120 DPI becomes 30 * 120 / 96 = 37 in whole
  // numbers.
  if (ADPI > kDefaultPixelsPerInch) r.Bottom = r.Bottom * ADPI / kDefaultPixelsPerInch;
  // A normal caption starts at the left edge of ARect; a small one keeps the left the style gives
  // it unless that lies outside ARect.
  if (kind == ckNormalCaption || r.Left < ARect.Left) r.Left = ARect.Left;
  r.Right = ARect.Right;
  // When ARect starts above zero, say at -8, the top of the text moves down by the same 8.
  if (ARect.Top < 0) r.Top -= ARect.Top;
  const int saved = ADC->SaveDC();
  {
    TCanvas canvas(Borrow(ADC));
    TKVclCustomStyle::DrawCaptionText(canvas, AText, r, kind, active, AFormat.Contains(tfRtlReading));
  }
  ADC->RestoreDC(saved);
  return true;
}

// ---- the adapter

void TKxTollanStyleManagerACe::TKxStyleManager::SetStyle(TCustomStyleServices* AStyle) {
  TStyleManager::SetStyle(AStyle);
  TSystemHooks none;
  none.Bits = 0;
  TStyleManager::SetSystemHooks(none);
}

void TKxTollanStyleManagerACe::TKxStyleManager::UnRegisterStyle(TCustomStyleServices* AStyle) {
  if (!TStyleManager::ActiveStyle().IsSystemStyle()) TStyleManager::UnRegisterStyle(AStyle);
}

TCustomStyleEngineClass TKxTollanStyleManagerACe::TKxStyleManager::GetEngineClass() {
  return TStyleManager::EngineClass();
}

void TKxTollanStyleManagerACe::TKxStyleManager::SetEngineClass(TCustomStyleEngineClass AClass) {
  TStyleManager::SetEngineClass(AClass);
}

TCustomStyleServices* TKxTollanStyleManagerACe::TKxStyleManager::GetSystemStyle() {
  return &TStyleManager::SystemStyle();
}

void TKxTollanStyleManagerACe::TKxStyleManager::CallInitStyleAPI() { TKxTollanStyle::CallInitStyleAPI(); }

void TKxTollanStyleManagerACe::TKxStyleManager::CallFinalizeStyleAPI() { TKxTollanStyle::CallFinalizeStyleAPI(); }

void TKxTollanStyleManagerACe::TKxStyleManager::RegisterStyleHook(StringView AControlClass, TStyleHookClass AHookClass) {
  TStyleEngine::RegisterStyleHook(AControlClass, AHookClass);
}

void TKxTollanStyleManagerACe::TKxStyleManager::UnRegisterStyleHook(StringView AControlClass,
                                                                    TStyleHookClass AHookClass) {
  TStyleEngine::UnRegisterStyleHook(AControlClass, AHookClass);
}

// ---- the manager

TKxTollanStyleManagerACe::TKxTollanStyleManagerACe() = default;

TKxTollanStyleManagerACe::~TKxTollanStyleManagerACe() {
  // An exception leaving a destructor would end the program, so errors of this last clean-up are
  // dropped.
  try {
    DoFinalize();
  } catch (...) {
  }
}

TKxCustomLog* TKxTollanStyleManagerACe::GetLog() { return StylesLog; }

void TKxTollanStyleManagerACe::Note(StringView AText) {
  if (GetLog() != nullptr) Log(llDebug, AText);
}

void TKxTollanStyleManagerACe::NoteFmt(StringView AFormat, FormatArgs AArgs) {
  if (GetLog() != nullptr) LogFmt(llDebug, AFormat, AArgs);
}

Ref<IKxApplicationContext> TKxTollanStyleManagerACe::Context() const {
  Ref<IKxApplicationContext> context = AppContext();
  return context ? context : ApplicationContext();
}

String TKxTollanStyleManagerACe::GetStylesPath() { return KRLKestrelEnv::KRLPackagePath() + u"Styles/"; }

String TKxTollanStyleManagerACe::GetDefaultACLFileName() { return GetStylesPath() + u"default" + u".acl"; }

String TKxTollanStyleManagerACe::StyleFileName(StringView AExtension) {
  return GetStylesPath() + String(STollanStyleName) + String(AExtension);
}

void TKxTollanStyleManagerACe::DoInitialize() {
  TKxACeWithLogSupport::DoInitialize();
  // The container exists only between InitializeTollanStylesACe and FinalizeTollanStylesACe, so a
  // manager cannot be initialised outside that span.
  if (!UnitData().Container) throw ETollanStyles(u"The style manager's unit is not initialised");
  fStyleManager = As<IKxStyleManager>(UnitData().Container->New(String(SStyleManagerIOCName)));
  // The engine is set up before the style is constructed; DoFinalize in turn frees the style
  // before it shuts the engine down.
  InitStyleEngine();
  fTollanStyle = std::make_unique<TKxTollanStyle>();
  fColorNames.clear();
  fLoadedFiles.reset();
  fSelectedStyle = ssTollan;
  fStyleLoaded = false;
  RegisterStyleHooks();
}

// Takes things down in the reverse order of DoInitialize: hooks, style, engine, adapter. The
// pointers are tested on the way, so a step whose object was never made, or is already gone when
// the destructor calls this again, is skipped.
void TKxTollanStyleManagerACe::DoFinalize() {
  if (fStyleManager) UnRegisterStyleHooks();
  if (fTollanStyle) {
    if (fStyleManager) fStyleManager->UnRegisterStyle(fTollanStyle.get());
    // The adapter leaves the style registered while the system look is active; the platform
    // must not keep a style that is freed here.
    TStyleManager::UnRegisterStyle(fTollanStyle.get());
    fTollanStyle.reset();
    if (fStyleManager) DoneStyleEngine();
  }
  fColorNames.clear();
  fLoadedFiles.reset();
  fStyleManager = nullptr;
  TKxACeWithLogSupport::DoFinalize();
}

void TKxTollanStyleManagerACe::InitStyleEngine() {
  fStyleManager->SetEngineClass(TStyleEngine::ClassType());
  fStyleManager->CallInitStyleAPI();
}

void TKxTollanStyleManagerACe::DoneStyleEngine() {
  fStyleManager->CallFinalizeStyleAPI();
  fStyleManager->SetEngineClass(nullptr);
}

// Each registration is also kept in fRegisteredHooks, so that UnRegisterStyleHooks removes exactly
// these pairs even if SetKCLFormStyleHookClass has changed the form hook since. Without a form
// hook class only the radio button hook is registered.
void TKxTollanStyleManagerACe::RegisterStyleHooks() {
  if (TStyleHookClass form = UnitData().FormStyleHook) {
    for (const char16_t* control : {u"TCustomForm", u"TForm"}) {
      fStyleManager->RegisterStyleHook(control, form);
      fRegisteredHooks.emplace_back(control, form);
    }
  }
  fStyleManager->RegisterStyleHook(u"TRadioButton", TKCLCustRadioButtonStyleHook::Class());
  fRegisteredHooks.emplace_back(u"TRadioButton", TKCLCustRadioButtonStyleHook::Class());
}

void TKxTollanStyleManagerACe::UnRegisterStyleHooks() {
  for (const auto& [control, hook] : fRegisteredHooks) fStyleManager->UnRegisterStyleHook(control, hook);
  fRegisteredHooks.clear();
}

// Loads and activates the style, or only activates it again when nothing has changed. The bytes of
// the three files are read first and compared with those of the last load; a match skips the
// parsing and leaves the colour table as it is. Otherwise the style is activated before the
// colours are read, because some are sampled from the active style.
void TKxTollanStyleManagerACe::SetTollanStyle() {
  Note(u"Setting the TOLLAN style.");
  fSelectedStyle = ssTollan;
  NoteFmt(u"Setting the %s style.", {String(STollanStyleName)});
  const String styleFile = StyleFileName(u".vsf");
  const String colorFile = StyleFileName(u".acl");
  std::unique_ptr<TLoadedStyleFiles> files = ReadStyleFiles({styleFile, GetDefaultACLFileName(), colorFile});
  if (files && fLoadedFiles && IsLoadedLook(*files)) {
    NoteFmt(u"Loading the file %s.", {styleFile});
    ActivateTollanStyle();
    ReLoadComponentImages();
    fStyleLoaded = true;
    return;
  }
  // Dropped before loading, so that a load failing half way leaves no snapshot and the next call
  // loads in full.
  fLoadedFiles.reset();
  LoadVSFFile(styleFile);
  ActivateTollanStyle();
  fAnsweredBeforeLoad = false;
  LoadColorsFromACLFile(colorFile);
  // A reference the table answered only because no style was loaded yet reads otherwise now.
  if (fAnsweredBeforeLoad) files.reset();
  ReLoadComponentImages();
  fStyleLoaded = true;
  if (files) {
    files->ColorForACL = fColorForACL;
    files->Colors = fColorNames;
    fLoadedFiles = std::move(files);
  }
}

// Reads whole files into memory, or gives nullptr as soon as one cannot be read. A missing file
// raises nothing here; LoadVSFFile and LoadACLFile report it in the full load that follows.
std::unique_ptr<TKxTollanStyleManagerACe::TLoadedStyleFiles> TKxTollanStyleManagerACe::ReadStyleFiles(
    std::initializer_list<String> AFileNames) {
  auto files = std::make_unique<TLoadedStyleFiles>();
  for (const String& name : AFileNames) {
    const int fd = ::open(StringToUtf8(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    std::string bytes;
    bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (read) {
      bytes.resize(static_cast<std::size_t>(status.st_size));
      std::size_t done = 0;
      while (read && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) read = false;
        else done += static_cast<std::size_t>(n);
      }
    }
    ::close(fd);
    if (!read) return nullptr;
    files->Files.emplace_back(name, std::move(bytes));
  }
  return files;
}

// Needs fLoadedFiles to be set, which SetTollanStyle tests first. Equal files are not enough: the
// colour variant or the table may have changed since the snapshot, and then the colours have to be
// read again.
bool TKxTollanStyleManagerACe::IsLoadedLook(const TLoadedStyleFiles& AFiles) const {
  return fStyleLoaded && AFiles.Files == fLoadedFiles->Files &&
         fColorForACL == fLoadedFiles->ColorForACL && fColorNames == fLoadedFiles->Colors;
}

void TKxTollanStyleManagerACe::SetSystemStyle(bool AForcedTollan) {
  fLoadedFiles.reset();
  NoteFmt(u"Setting System Style, Forcing Tollan style: %s.", {BoolToStr(AForcedTollan, true)});
  TCustomStyleServices* system = fStyleManager->GetSystemStyle();
  // Even when not forced, the own style is used if the system style is not enabled.
  if (AForcedTollan)
    fSelectedStyle = ssSystemForcedTollan;
  else
    fSelectedStyle = system->Enabled() ? ssSystem : ssSystemForcedTollan;
  // LoadBaseColors does not clear the table itself, so it is emptied here for the branch that uses
  // it.
  fColorNames.clear();
  NoteFmt(u"Styles are enabled: %s.", {BoolToStr(system->Enabled(), true)});
  if (fSelectedStyle != ssSystem) {
    Note(u"Setting style Tollan.");
    LoadVSFFile(StyleFileName(u".vsf"));
    ActivateTollanStyle();
    LoadColorsFromACLFile(StyleFileName(u".acl"));
    ReLoadComponentImages();
  } else {
    Note(u"Setting style using graphics from API Windows.");
    fStyleManager->SetStyle(fStyleManager->GetSystemStyle());
    LoadBaseColors();
    ReLoadComponentImages();
  }
  fStyleLoaded = true;
}

void TKxTollanStyleManagerACe::SetSelectedStyle(TSelectedStyle ASelectedStyle, TSelectedStyle ADefaultStyle) {
  switch (ASelectedStyle) {
    case ssSystem:
      SetSystemStyle(false);
      break;
    case ssSystemForcedTollan:
      // Forcing is granted to developers only; for others the system look is still taken when it
      // is enabled.
      SetSystemStyle(IsDeveloper());
      break;
    case ssTollan:
      SetTollanStyle();
      break;
    default:
      // An unlisted value falls back to the default, and an unlisted default to ssTollan, so the
      // recursion ends after at most two steps.
      SetSelectedStyle(ADefaultStyle, ssTollan);
      break;
  }
}

void TKxTollanStyleManagerACe::SetStyleFromRegistry(TSelectedStyle) { SetSelectedStyle(ssTollan, ssTollan); }

void TKxTollanStyleManagerACe::SaveSelectedStyleToRegistry() { SaveStyleToRegistry(GetSelectedStyle()); }

void TKxTollanStyleManagerACe::SaveStyleToRegistry(TSelectedStyle ASelectedStyle) {
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(SSelectedStyleKey, true)) return;
  // Stored as the enum's ordinal number, so reordering TSelectedStyle would change the meaning of
  // values already saved.
  registry.WriteString(SSelectedStyleIndex, IntToStr(static_cast<int>(ASelectedStyle)));
  registry.CloseKey();
}

bool TKxTollanStyleManagerACe::IsDeveloper() {
  Ref<IKxKestrelEnvACe> environment;
  const Ref<IKxApplicationContext> context = Context();
  return context && Supports<IKxKestrelEnvACe>(context.get(), environment) && environment->GetIsDeveloper();
}

void TKxTollanStyleManagerACe::ReLoadComponentImages() {
  Ref<IKxImageListACe> images;
  const Ref<IKxApplicationContext> context = Context();
  if (context && Supports<IKxImageListACe>(context.get(), images)) images->ReLoadComponentImages();
}

void TKxTollanStyleManagerACe::SetImagesColorForACL(std::int32_t AColorForACL) {
  Ref<IKxImageListACe> images;
  const Ref<IKxApplicationContext> context = Context();
  if (context && Supports<IKxImageListACe>(context.get(), images)) images->SetColorForACL(AColorForACL);
}

void TKxTollanStyleManagerACe::ReloadColorForTollanStyle(std::int32_t AColorForACL) {
  if (fSelectedStyle != ssTollan || AColorForACL == fColorForACL) return;
  Note(u"Reloading colors for current TOLLAN style.");
  // Set before the reload, because LoadACLFile picks the lines of this variant by it. An unchanged
  // variant, or a selected style other than ssTollan, has already returned above.
  fColorForACL = AColorForACL;
  SetImagesColorForACL(AColorForACL);
  LoadColorsFromACLFile(StyleFileName(u".acl"));
}

void TKxTollanStyleManagerACe::ReloadColorAndBitmapsForTollanStyle(std::int32_t AColorForACL) {
  if (fSelectedStyle != ssTollan || AColorForACL == fColorForACL) return;
  Note(u"Reloading colors and bitmaps for current TOLLAN style.");
  fColorForACL = AColorForACL;
  LoadColorsFromACLFile(StyleFileName(u".acl"));
  SetImagesColorForACL(AColorForACL);
  ReLoadComponentImages();
}

void TKxTollanStyleManagerACe::LoadVSFFile(const String& AFileName) {
  if (!FileExists(AFileName)) throw ECannotLoadVSF(SCannotLoadVSF, {AFileName});
  NoteFmt(u"Loading the file %s.", {AFileName});
  try {
    fTollanStyle->LoadStyleFile(AFileName);
  } catch (const Exception& E) {
    // The user sees the reason here; EAbort, by convention a silent exception, then ends the
    // operation.
    ShowSimpleMessage(Format(SErrorLoadingStyle, {AFileName}) + String(sLineBreak) + E.Message(), nullptr);
    throw EAbort(SOperationAborted);
  }
}

void TKxTollanStyleManagerACe::ActivateTollanStyle() {
  try {
    fStyleManager->SetStyle(fTollanStyle.get());
  } catch (const Exception& E) {
    ShowSimpleMessage(String(SErrorSettingStyle) + String(sLineBreak) + E.Message(), nullptr);
    throw EAbort(SOperationAborted);
  }
}

void TKxTollanStyleManagerACe::LoadColorsFromACLFile(StringView AFileName) {
  fColorNames.clear();
  // Sampled before the files are read, so that a file can refer to these colours or replace them.
  // The style's own file comes last and overrides the default one.
  SampleEditButtonColors();
  LoadACLFile(GetDefaultACLFileName());
  LoadACLFile(String(AFileName));
}

void TKxTollanStyleManagerACe::LoadBaseColors() {
  SampleEditButtonColors();
  LoadACLFile(GetDefaultACLFileName());
}

void TKxTollanStyleManagerACe::SampleEditButtonColors() {
  TCustomStyleServices& style = StyleServices();
  SetColorValue(u"acl_EditButtonNormal", SampleElementColor(style.GetElementDetails(tcDropDownButtonNormal)));
  SetColorValue(u"acl_EditButtonDisabled", SampleElementColor(style.GetElementDetails(tcDropDownButtonDisabled)));
  SetColorValue(u"acl_EditButtonHot", SampleElementColor(style.GetElementDetails(tcDropDownButtonHot)));
}

TColor TKxTollanStyleManagerACe::SampleElementColor(const TThemedElementDetails& ADetails) {
  TBitmap bitmap(2, 2);
  // The element is drawn at 20 by 20, but the bitmap holds only its top left 2 by 2 pixels; the
  // one pixel read back needs no more.
  StyleServices().DrawElement(bitmap.Canvas().Handle(), ADetails, Rect(0, 0, 20, 20));
  return bitmap.Canvas().Pixel(1, 1);
}

// Reads name=value lines after a [colors] line and stores them lower-cased, a later line replacing
// an earlier one. With fColorForACL at 2, "2|Face=#FF8000" is read as "face=#ff8000", a line
// starting with "3|" is skipped, and a line without a bar holds for any variant.
void TKxTollanStyleManagerACe::LoadACLFile(const String& AFileName) {
  if (!FileExists(AFileName)) throw ECannotLoadACL(SCannotLoadACL, {AFileName});
  const String variant = IntToStr(fColorForACL) + u"|";
  bool inColors = false;
  String lower;
  for (const String& text : ReadLines(AFileName)) {
    StringView line = text;
    if (const std::size_t comment = line.find(u"//"); comment != StringView::npos) line = line.substr(0, comment);
    line = TrimmedView(line);
    if (line.empty()) continue;
    const std::size_t bar = line.find(u'|');
    if (bar != StringView::npos) {
      if (!SameText(line.substr(0, bar + 1), variant)) continue;
      line.remove_prefix(bar + 1);
    }
    lower.assign(line);
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (lower == u"[colors]") {
      inColors = true;
      continue;
    }
    if (!inColors) continue;
    const std::size_t equals = lower.find(u'=');
    if (equals == String::npos || equals == 0) continue;
    const String name(TrimmedView(StringView(lower).substr(0, equals)));
    const String value(TrimmedView(StringView(lower).substr(equals + 1)));
    TColor color;
    // A value starting with @ copies a colour already in the table, so the name it refers to has
    // to come from sampling, an earlier line or the default file. "@acl_face dark" looks up
    // "acl_face", the part up to the first space.
    if (!value.empty() && value[0] == u'@') {
      String reference = value;
      reference.erase(std::remove(reference.begin(), reference.end(), u'@'), reference.end());
      const StringView trimmed = TrimmedView(reference);
      color = GetTOLLANColor(trimmed.substr(0, trimmed.find(u' ')));
    } else {
      color = ParseColorValue(value);
    }
    SetColorValue(name, color);
  }
}

// Expects lower-cased text, since the prefixes are compared in lower case; they are found anywhere
// in the value. A value with neither prefix nor a leading # is read as decimal parts.
TColor TKxTollanStyleManagerACe::ParseColorValue(const String& AValue) {
  constexpr StringView kSystemColor = u"systemcolor:";
  constexpr StringView kStyleColor = u"stylecolor:";
  if (const std::size_t at = AValue.find(kSystemColor); at != String::npos)
    return StyleServices().GetSystemColor(StringToColor(Trim(StringView(AValue).substr(at + kSystemColor.size()))));
  if (const std::size_t at = AValue.find(kStyleColor); at != String::npos)
    return StyleServices().GetStyleColor(
        CFxColor::StringToStyleColor(Trim(StringView(AValue).substr(at + kStyleColor.size()))));
  if (!AValue.empty() && AValue[0] == u'#') return ParseHexColor(AValue);
  return ParseRGBColor(AValue);
}

void TKxTollanStyleManagerACe::SetColorValue(const String& AName, TColor AColor) {
  fColorNames.insert_or_assign(AName, AColor);
}

TColor TKxTollanStyleManagerACe::GetTOLLANColor(StringView AColorName) {
  auto found = fColorNames.find(String(AColorName));
  if (found != fColorNames.end()) return found->second;
  // Until the first load has finished, an unknown name gives white, and the flag tells
  // SetTollanStyle that the table may hold such provisional answers. Afterwards an unknown name
  // raises an error.
  if (!fStyleLoaded) {
    fAnsweredBeforeLoad = true;
    return 0xFFFFFF;
  }
  throw EKxTOLLANColorNotDefined(SKxTOLLANColorNotDefined, {String(AColorName)});
}

// ---- the unit

void SetKCLFormStyleHookClass(TStyleHookClass AHookClass) { UnitData().FormStyleHook = AHookClass; }

TStyleHookClass KCLFormStyleHookClass() { return UnitData().FormStyleHook; }

void InitializeTollanStylesACe() {
  TUnitData& data = UnitData();
  data.Container = std::make_unique<TKxSimpleIOC>();
  data.Container->RegisterType(String(SStyleManagerIOCName), [] {
    return As<IInterface>(Ref<TKxTollanStyleManagerACe::IKxStyleManager>(MakeRef<TKxTollanStyleManagerACe::TKxStyleManager>()));
  });
  SetGUIServiceFactory(SGUITollanStyleManagerACeClass, [] {
    return As<IInterface>(Ref<IKxTollanStyleManagerACe>(MakeRef<TKxTollanStyleManagerACe>()));
  });
}

void FinalizeTollanStylesACe() {
  // The factory goes first, so no new manager can be made through it once the container is gone.
  SetGUIServiceFactory(SGUITollanStyleManagerACeClass, nullptr);
  UnitData().Container.reset();
}

}  // namespace kx
