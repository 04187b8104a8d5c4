/*
 * Helpers shared by the controls: rectangle arithmetic and popup placement, colour mixing and
 * conversion, theme queries, text drawn with a faint shadow, and events put off until a posted
 * message arrives. The condensed drawing takes its shadow from the colour blending. A deferral
 * runs in two passes: DelayEventByIdent finds or makes the window for an identity and posts to it,
 * then the window calls the event with itself as sender and the handler's repeated call lets it go
 * on. The deferral lasts until StopDelayedEvent or CancelDelayedEvents ends it. FinalizeKCLFunc
 * releases the windows that are left.
 */
#include "controls/iKCLFunc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "controls/uHelperTCanvas.h"
#include "core/iRtti.h"
#include "platform/gfx/Graphics.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

namespace {
constexpr StringView kKCLFuncUnit = u"kx/kcl/iKCLFunc";
constexpr char16_t kNoBreakSpace = u'\u00A0';
}  // namespace

// ---- KCLRect ----

void KCLRect::Grow(TRect& R, int Delta) {
  R.Left -= Delta;
  R.Top -= Delta;
  R.Right += Delta;
  R.Bottom += Delta;
}

void KCLRect::MoveBy(TRect& R, int DeltaX, int DeltaY) { R.Offset(DeltaX, DeltaY); }

void KCLRect::MoveBy(TPoint& P, int DeltaX, int DeltaY) {
  P.X += DeltaX;
  P.Y += DeltaY;
}

void KCLRect::MoveTo(TRect& R, int X, int Y) { R = Bounds(X, Y, Width(R), Height(R)); }

// The comparisons are strict, so a point on any edge is outside: in {0, 0, 10, 10} the point (0,
// 5) does not count, (1, 5) does.
bool KCLRect::Point(const TRect& R, TPoint P) { return R.Left < P.X && P.X < R.Right && R.Top < P.Y && P.Y < R.Bottom; }

// R1 is the inner rectangle and R2 the outer one; shared edges still count as included.
bool KCLRect::Include(const TRect& R1, const TRect& R2) {
  return R1.Left >= R2.Left && R1.Top >= R2.Top && R1.Right <= R2.Right && R1.Bottom <= R2.Bottom;
}

TRect KCLRect::Intersection(const TRect& R1, const TRect& R2) {
  // For rectangles that lie apart the larger left edge exceeds the smaller right edge (or top
  // exceeds bottom), and a result that IsValid refuses becomes a default TRect.
  const TRect r{std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
                std::min(R1.Bottom, R2.Bottom)};
  return IsValid(r) ? r : TRect{};
}

bool KCLRect::sAreValid(const std::vector<TRect>& Arr) {
  return std::all_of(Arr.begin(), Arr.end(), [](const TRect& R) { return IsValid(R); });
}

TRect KCLRect::AbsoluteBoundsRect(TControl* AControl) {
  // BoundsRect is in the parent's client coordinates, so the parent converts both corners. The
  // control must therefore have a parent.
  const TRect bounds = AControl->BoundsRect();
  return SetPoint(AControl->Parent()->ClientToScreen(bounds.TopLeft()),
                  AControl->Parent()->ClientToScreen(bounds.BottomRight()));
}

// The whole rectangle has to fit into the work area of a single monitor; one that straddles two
// monitors is refused even if both together cover it.
bool KCLRect::IsRectInAnyMonitor(const TRect& R) {
  TScreen* screen = Screen();
  for (int i = 0; i < screen->MonitorCount(); ++i)
    if (Include(R, screen->Monitors(i)->WorkareaRect)) return true;
  return false;
}

TRect KCLRect::GetScreenBounds() {
  if (TCustomForm* form = Screen()->ActiveForm(); form != nullptr) return form->Monitor()->WorkareaRect;
  return Screen()->PrimaryMonitor()->WorkareaRect;
}

TRect KCLRect::GetScreenBounds(int AMonitorIndex) { return Screen()->Monitors(AMonitorIndex)->WorkareaRect; }

TPoint KCLRect::GetMonitorLeftTopPoint() {
  // Uses the monitor's full bounds, not its work area; GetHappyPosition needs the difference
  // between the two corners.
  if (TCustomForm* form = Screen()->ActiveForm(); form != nullptr) return form->Monitor()->BoundsRect.TopLeft();
  return {};
}

TPoint KCLRect::GetPrimaryMonitorZeroPoint() {
  TScreen* screen = Screen();
  for (int i = 0; i < screen->MonitorCount(); ++i)
    if (TMonitor* monitor = screen->Monitors(i); monitor->Primary) return monitor->WorkareaRect.TopLeft();
  return {};
}

// Finds a place for a popup of AWidth by AHeight beside a control given in screen coordinates: the
// first candidate that fits a monitor's work area wins, and the centre of the current work area is
// the fallback. A null control rectangle goes straight to the centre.
TPoint KCLRect::GetHappyPosition(const TRect& AControlRect, int AWidth, int AHeight, bool AShifted) {
  const TRect s = GetScreenBounds();
  const int sw = Width(s);
  const int sh = Height(s);
  const TPoint centre{s.Left + (sw - AWidth) / 2, s.Top + (sh - AHeight) / 2};
  const TPoint monitor = GetMonitorLeftTopPoint();
  // The distance from the monitor's corner to its work area's corner: a bar 40 pixels high along
  // the top edge gives {0, 40}. AShifted subtracts it from the chosen candidate.
  const TPoint offset{s.Left - monitor.X, s.Top - monitor.Y};
  if (IsNull(AControlRect)) return centre;
  const TRect& r = AControlRect;
  // Centred on the work area, wherever on the desktop it lies.
  const int centredX = s.Left + (sw - AWidth) / 2;
  const int centredY = s.Top + (sh - AHeight) / 2;
  // The order is the preference: below, beside, then above the control, with the centred positions
  // last. For a 300 by 200 popup, a control at {100, 1000, 200, 1020} and a work area from 0, 0 to
  // 1920, 1040, the first four leave the area at the bottom or the left, and the fifth, (100,
  // 800), is taken.
  const TPoint candidates[] = {
      {r.Left, r.Bottom},                     {r.Right, r.Top},
      {r.Right - AWidth, r.Bottom},           {r.Left - AWidth, r.Top},
      {r.Left, r.Top - AHeight},              {r.Right, r.Bottom - AHeight},
      {r.Right - AWidth, r.Top - AHeight},    {r.Left - AWidth, r.Bottom - AHeight},
      {centredX, r.Bottom},                   {centredX, r.Top - AHeight},
      {r.Right, centredY},                    {r.Left - AWidth, centredY},
  };
  for (TPoint p : candidates) {
    // Tested before the shift, because the work areas are in desktop coordinates and a shifted
    // point no longer is.
    if (!IsRectInAnyMonitor(Bounds(p.X, p.Y, AWidth, AHeight))) continue;
    if (AShifted) MoveBy(p, -offset.X, -offset.Y);
    return p;
  }
  return centre;
}

// ---- CFxColor ----

void CFxColor::DecodeColor(TColor AColor, std::uint8_t& ARed, std::uint8_t& ABlue, std::uint8_t& AGreen) {
  // Red is the lowest byte, then green, then blue. The parameters come in the order red, blue,
  // green, here and in EncodeColor, so arguments passed in the usual RGB order would swap two
  // channels.
  const auto c = static_cast<std::uint32_t>(AColor);
  ARed = static_cast<std::uint8_t>(c);
  AGreen = static_cast<std::uint8_t>(c >> 8);
  ABlue = static_cast<std::uint8_t>(c >> 16);
}

TColor CFxColor::EncodeColor(int ARed, int ABlue, int AGreen) {
  auto channel = [](int AValue) -> std::uint32_t { return AValue >= 255 ? 255u : static_cast<std::uint8_t>(AValue); };
  return static_cast<TColor>(channel(ARed) + channel(AGreen) * 256u + channel(ABlue) * 65536u);
}

// APercent is the share of AColor1. Both colours pass through ColorToRGB first, since a system
// colour constant has no channels of its own to mix.
TColor CFxColor::BlendColors(TColor AColor1, TColor AColor2, int APercent) {
  std::uint8_t r1, b1, g1, r2, b2, g2;
  DecodeColor(ColorToRGB(AColor1), r1, b1, g1);
  DecodeColor(ColorToRGB(AColor2), r2, b2, g2);
  auto blend = [APercent](int c1, int c2) {
    // The even mix uses integer division: 0 and 255 give 127. Other shares floor the difference:
    // 35 percent of 0 over 255 is 255 + floor(-89.25) = 165.
    if (APercent == 50) return (c1 + c2) / 2;
    // The product first, so that whole results (100 gives AColor1) come out whole.
    const double value = c2 + std::floor((c1 - c2) * APercent / 100.0);
    return static_cast<int>(std::clamp(value, 0.0, 255.0));
  };
  return EncodeColor(blend(r1, r2), blend(b1, b2), blend(g1, g2));
}

TColor CFxColor::FontColorForBackColor(TColor AColor) {
  std::uint8_t r, b, g;
  DecodeColor(AColor, r, b, g);
  // Green weighs half as much again as red or blue. Pure red gives 85 and so white text, pure
  // green 127.5 and so black. AColor must already be a plain RGB value, as its bytes are read
  // directly.
  return (r + b + 1.5 * g) / 3 < 86 ? clWhite : clBlack;
}

TColor CFxColor::GetVisibleContrastColor(TColor ABackGroundColor) {
  if (ABackGroundColor == clDefault) return clBlack;
  std::uint8_t r, b, g;
  DecodeColor(ColorToRGB(ABackGroundColor), r, b, g);
  // A weighted brightness compared with the middle of 0 to 255: pure red reaches 76.5 and gets
  // white, pure green 150.45 and gets black.
  return 0.3 * r + 0.59 * g + 0.11 * b > 127.5 ? clBlack : clWhite;
}

void CFxColor::ConvertRGB2HSL(std::uint8_t ARed, std::uint8_t AGreen, std::uint8_t ABlue, double& AHue,
                              double& ASaturation, double& ALuminance) {
  const double r = ARed / 255.0;
  const double g = AGreen / 255.0;
  const double b = ABlue / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  ALuminance = (max + min) / 2;
  // Greys leave here, as the steps below would divide by a zero difference; their hue is set to 0
  // by convention.
  if (max == min) {
    AHue = 0;
    ASaturation = 0;
    return;
  }
  const double d = max - min;
  ASaturation = ALuminance <= 0.5 ? d / (max + min) : d / (2 - max - min);
  double h;
  // The largest channel picks the third of the colour circle, counted in sixths, and the other two
  // give the offset within it. Pure blue gives 4, which becomes 0.667. Magenta takes the red
  // branch with -1, becomes -0.167 and is wrapped to 0.833, so the hue stays within 0 to 1.
  if (r == max)
    h = (g - b) / d;
  else if (g == max)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h /= 6;
  if (h < 0) h += 1;
  AHue = h;
}

void CFxColor::ConvertHSL2RGB(double AHue, double ASaturation, double ALuminance, std::uint8_t& ARed,
                              std::uint8_t& AGreen, std::uint8_t& ABlue) {
  auto scale = [](double AValue) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(AValue * 255 + 0.5), 0.0, 255.0));
  };
  if (ASaturation == 0) {
    ARed = AGreen = ABlue = scale(ALuminance);
    return;
  }
  // m2 is the highest channel level and m1 the lowest; the hue only decides where each channel
  // lies between them. Hue 0, saturation 1 and luminance 0.5 give m2 = 1 and m1 = 0, and the
  // result is pure red.
  const double m2 = ALuminance <= 0.5 ? ALuminance * (1 + ASaturation) : ALuminance + ASaturation - ALuminance * ASaturation;
  const double m1 = 2 * ALuminance - m2;
  auto hue = [m1, m2](double h) {
    // Brings the hue back into 0 to 1, since the calls below add or subtract a third: -1/3 becomes
    // 2/3.
    h -= std::floor(h);
    if (h < 1.0 / 6) return m1 + (m2 - m1) * h * 6;
    if (h < 0.5) return m2;
    if (h < 2.0 / 3) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
  };
  ARed = scale(hue(AHue + 1.0 / 3));
  AGreen = scale(hue(AHue));
  ABlue = scale(hue(AHue - 1.0 / 3));
}

TStyleColor CFxColor::StringToStyleColor(StringView AColorStr) {
  // The position of a name is cast to TStyleColor, so this list must keep exactly the order of
  // that enumeration. The names are in lower case to match the lowered input; an unknown name
  // falls back to scEdit.
  static constexpr StringView kNames[] = {
      u"border",       u"buttondisabled",  u"buttonfocused",     u"buttonhot",
      u"buttonnormal", u"buttonpressed",   u"categorybuttons",   u"categorybuttonsgradientbase",
      u"categorybuttonsgradientend",       u"categorypanelgroup", u"combobox",
      u"comboboxdisabled",                 u"edit",               u"editdisabled",
      u"grid",         u"genericbackground", u"genericgradientbase", u"genericgradientend",
      u"hintgradientbase", u"hintgradientend", u"listbox",        u"listboxdisabled",
      u"listview",     u"panel",           u"paneldisabled",     u"splitter",
      u"toolbargradientbase", u"toolbargradientend", u"treeview", u"window"};
  String lower(AColorStr);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (lower == kNames[i]) return static_cast<TStyleColor>(i);
  return scEdit;
}

// ---- CFxTheme ----

namespace {
// The colour is measured once by drawing and then kept until ResetTabSheetColor, so a change of
// style shows up only after a reset.
TColor gTabSheetColor = clNone;
bool gTabSheetColorCached = false;
}  // namespace

int CFxTheme::TextHeight(HDC AHandle, TThemedElement AElement, const TThemedElementDetails& ADetails) {
  return TextHeightEx(AHandle, AElement, ADetails, u"Wg", TTextFormat{tfSingleLine});
}

int CFxTheme::TextHeightEx(HDC AHandle, TThemedElement, const TThemedElementDetails& ADetails, StringView AText,
                           TTextFormat ATextFlags) {
  Assert(StyleServices().Enabled(), kKCLFuncUnit, 1056);
  TRect extent;
  const bool measured = StyleServices().GetTextExtent(AHandle, ADetails, AText, ATextFlags, extent);
  Assert(measured, kKCLFuncUnit, 1059);
  return extent.Height();
}

HRESULT CFxTheme::GetThemeTextExtent(TThemedElement AhTheme, HDC Ahdc, int AiPartId, int AiStateId, StringView AText,
                                     std::uint32_t AdwTextFlags, const TRect* ApBoundingRect, TRect& ApExtentRect) {
  const TThemedElementDetails details{AhTheme, AiPartId, AiStateId};
  TTextFormat format;
  format.Bits = AdwTextFlags;
  return StyleServices().GetTextExtent(Ahdc, details, AText, format, ApExtentRect, ApBoundingRect)
             ? S_OK
             : static_cast<HRESULT>(0x80004005u);
}

TColor CFxTheme::GetTabSheetColor() {
  Assert(StyleServices().Enabled(), kKCLFuncUnit, 1089);
  if (!gTabSheetColorCached) {
    TBitmap bitmap(300, 300);
    bitmap.SetPixelFormat(pf24bit);
    StyleServices().DrawElement(bitmap.Canvas().Handle(), StyleServices().GetElementDetails(ttBody),
                                Rect(0, 0, 300, 300));
    // The theme's tab body is drawn off screen and one pixel is sampled, the one at (10, 10). At
    // three bytes per pixel it starts at byte 30 and is stored blue, green, red, which is why red
    // comes from byte 32.
    const std::uint8_t* row = bitmap.ScanLine(10);
    gTabSheetColor = CFxColor::EncodeColor(row[32], row[30], row[31]);
    gTabSheetColorCached = true;
  }
  return gTabSheetColor;
}

void CFxTheme::ResetTabSheetColor() {
  gTabSheetColor = clNone;
  gTabSheetColorCached = false;
}

bool CFxTheme::CheckTabSheetParent(TControl* AControl) {
  // The tab sheets are the page controls' own classes; they are known here by their class and
  // their published TabVisible.
  Assert(AControl != nullptr, kKCLFuncUnit, 1121);
  // The climb starts at the parent, so the control itself is not tested. A tab sheet whose
  // TabVisible is false does not end it: a sheet further out can still answer true.
  for (TControl* parent = AControl->Parent(); parent != nullptr; parent = parent->Parent()) {
    TClass info = parent->ClassInfo();
    if (info != nullptr && info->InheritsFrom(u"TKvclTabSheet") && CFxRTTI::HasProp(parent, u"TabVisible") &&
        VarToBoolean(CFxRTTI::GetPropValue(parent, u"TabVisible")))
      return true;
  }
  return false;
}

// Returns whether the caption was changed. The trailing no-break space marks a caption that was
// already widened, so repeated calls do not add more. In the system look "&File" grows from 5 to 7
// characters; leaving that look cuts the two off again. A caption without an ampersand is not
// widened.
bool CFxTheme::UpdateTabCaption(String& ACaption, bool ASystemLook) {
  if (ACaption.empty() || ACaption.back() != kNoBreakSpace) {
    if (ASystemLook && ACaption.find(u'&') != String::npos) {
      ACaption.append(2, kNoBreakSpace);
      return true;
    }
    return false;
  }
  if (ASystemLook) return false;
  ACaption.resize(ACaption.size() >= 2 ? ACaption.size() - 2 : 0);
  return true;
}

bool CFxTheme::IsSystemLook(IKxTollanStyleManagerACe* AStylesManager) {
  const auto version = KRLSystem::GetWindowsVersion();
  // An unrecognised version counts as modern. The styles manager is asked last, so it is used only
  // when the first two conditions hold.
  const bool modernWindows = version == KRLSystem::wvUnknown || version >= KRLSystem::wvWinVista;
  return modernWindows && StyleServices().Enabled() && AStylesManager->GetSelectedStyle() == ssSystem;
}

void CFxTheme::AssertPageControl(bool ACondition) { Assert(ACondition, kKCLFuncUnit, 1140); }

// ---- CFxCanvas ----

namespace {
// Saves what the condensed drawing changes and puts it back.
class TCondensState {
 public:
  // Must be constructed before the first change to the canvas, since it copies the values as they
  // are then. The destructor puts them back on every way out, also when a drawing call throws.
  explicit TCondensState(TCanvas& ACanvas)
      : fCanvas(ACanvas),
        fBrushStyle(ACanvas.Brush().Style()),
        fFontStyle(ACanvas.Font().Style()),
        fFontColor(ACanvas.Font().Color()),
        fBkMode(ACanvas.Handle() != nullptr ? ACanvas.Handle()->BkMode() : 0) {}
  ~TCondensState() {
    fCanvas.Brush().SetStyle(fBrushStyle);
    fCanvas.Font().SetStyle(fFontStyle);
    fCanvas.Font().SetColor(fFontColor);
    if (fCanvas.Handle() != nullptr) fCanvas.Handle()->SetBkMode(fBkMode);
  }
  TCondensState(const TCondensState&) = delete;
  TCondensState& operator=(const TCondensState&) = delete;

 private:
  TCanvas& fCanvas;
  TBrushStyle fBrushStyle;
  TFontStyles fFontStyle;
  TColor fFontColor;
  int fBkMode;
};
}  // namespace

void CFxCanvas::TextOutCondens(TCanvas& ACanvas, int AX, int AY, StringView AText) {
  // The shadow is 35 percent font colour over the pixel now at the text's origin, so it has to be
  // read before anything is drawn there.
  const TColor shadow = CFxColor::BlendColors(ACanvas.Font().Color(), ACanvas.Pixel(AX, AY), 35);
  TCondensState saved(ACanvas);
  const TColor fontColor = ACanvas.Font().Color();
  // The shadow, one pixel to the right, thickens ordinary text slightly; bold text goes without
  // it.
  if (!ACanvas.Font().Style().Contains(fsBold)) {
    ACanvas.Brush().SetStyle(bsClear);
    ACanvas.Font().SetColor(shadow);
    ACanvas.TextOut(AX + 1, AY, AText);
  }
  // With an opaque background the text itself would paint over the shadow just drawn.
  ACanvas.Handle()->SetBkMode(TRANSPARENT);
  ACanvas.Font().SetColor(fontColor);
  ACanvas.TextOut(AX, AY, AText);
}

void CFxCanvas::TextRectCondens(TCanvas& ACanvas, TRect ARect, StringView AText, TTextFormat ATextFormat) {
  const TColor shadow = CFxColor::BlendColors(ACanvas.Font().Color(), ACanvas.Pixel(ARect.Left, ARect.Top), 35);
  TCondensState saved(ACanvas);
  const TColor fontColor = ACanvas.Font().Color();
  if (!ACanvas.Font().Style().Contains(fsBold)) {
    // A shifted copy keeps the width, so the shadow is laid out and clipped like the text, one
    // pixel further right.
    TRect shadowRect = ARect;
    shadowRect.Left += 1;
    shadowRect.Right += 1;
    ACanvas.Brush().SetStyle(bsClear);
    ACanvas.Font().SetColor(shadow);
    ACanvas.TextRect(shadowRect, AText, ATextFormat);
  }
  ACanvas.Handle()->SetBkMode(TRANSPARENT);
  ACanvas.Font().SetColor(fontColor);
  ACanvas.TextRect(ARect, AText, ATextFormat);
}

// The shadow's one-pixel step for a rotated text. Each range spans 450 units around 0, 450, 900,
// -450 or -900, so 900 falls into 676 to 1125 and moves the shadow down by {0, 1}. Angles outside
// these ranges get no step.
TPoint CFxCanvas::AngleShadowOffset(int AAngle) {
  if (AAngle >= -224 && AAngle <= 225) return {1, 0};
  if (AAngle >= 226 && AAngle <= 675) return {1, 1};
  if (AAngle >= 676 && AAngle <= 1125) return {0, 1};
  if (AAngle >= -674 && AAngle <= -225) return {1, -1};
  if (AAngle >= -1124 && AAngle <= -675) return {0, -1};
  return {0, 0};
}

void CFxCanvas::AngleTextOutCondens(TCanvas& ACanvas, int AAngle, int AX, int AY, StringView AText) {
  const TColor shadow = CFxColor::BlendColors(ACanvas.Font().Color(), ACanvas.Pixel(AX, AY), 35);
  TCondensState saved(ACanvas);
  const TColor fontColor = ACanvas.Font().Color();
  TFontStyles style = ACanvas.Font().Style();
  // Bold is removed here rather than tested, so the shadow is drawn for every font; the saved
  // state brings the style back.
  style.Exclude(fsBold);
  ACanvas.Font().SetStyle(style);
  const TPoint offset = AngleShadowOffset(AAngle);
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.Font().SetColor(shadow);
  TextOutAngle(ACanvas, AAngle, AX + offset.X, AY + offset.Y, AText);
  ACanvas.Font().SetColor(fontColor);
  TextOutAngle(ACanvas, AAngle, AX, AY, AText);
}

// ---- Delayed events ----

namespace {
// The windows by identity, and the windows whose release waits for their handler to return.
std::vector<TKCLDelayedEvent*>* gDelayedEvents = nullptr;
// A window in this set has already left the registry, so a new deferral for the same identity gets
// a window of its own.
std::set<TKCLDelayedEvent*>* gPendingRelease = nullptr;
HWND gReleaser = 0;

std::vector<TKCLDelayedEvent*>& DelayedEvents() {
  if (gDelayedEvents == nullptr) gDelayedEvents = new std::vector<TKCLDelayedEvent*>();
  return *gDelayedEvents;
}

void ReleaserProc(TMessage& AMessage) {
  if (AMessage.Msg != WM_KCL_DELAYEDEVENT) return;
  auto* window = reinterpret_cast<TKCLDelayedEvent*>(AMessage.WParam);
  // The window may have been destroyed since the message was posted, and its destructor takes it
  // out of the set. The pointer is therefore only looked up, and deleted only if it was still
  // there.
  if (gPendingRelease == nullptr || gPendingRelease->erase(window) == 0) return;
  delete window;
}

// Frees the window once the message now being handled is done with it.
void ReleaseLater(TKCLDelayedEvent* AWindow) {
  if (gPendingRelease == nullptr) gPendingRelease = new std::set<TKCLDelayedEvent*>();
  if (gReleaser == 0) gReleaser = AllocateHWnd(&ReleaserProc);
  gPendingRelease->insert(AWindow);
  // Posted instead of deleting at once, because the window's Dispatch is still on the call stack
  // and writes fInHandler when the handler returns.
  PostMessage(gReleaser, WM_KCL_DELAYEDEVENT, reinterpret_cast<WPARAM>(AWindow), 0);
}
}  // namespace

TKCLDelayedEvent::TKCLDelayedEvent(TComponent* AOwner, const void* AIdent) : TWinControl(AOwner), fIdent(AIdent) {
  SetBounds(0, 0, 0, 0);
}

// Without a main form to live in, the window is message-only: it carries the posted event and
// is never shown.
void TKCLDelayedEvent::CreateParams(TCreateParams& AParams) {
  TWinControl::CreateParams(AParams);
  if (Parent() == nullptr) AParams.WndParent = HWND_MESSAGE;
}

TKCLDelayedEvent* TKCLDelayedEvent::CreateWithIdent(const void* AIdent) {
  auto* window = new TKCLDelayedEvent(nullptr, AIdent);
  // As a child of the main form the window is freed with it; the destructor then removes it from
  // the registry, so no dangling pointer stays behind.
  if (TCustomForm* mainForm = Application()->MainForm(); mainForm != nullptr) window->SetParent(mainForm);
  return window;
}

TKCLDelayedEvent::~TKCLDelayedEvent() {
  // A parent that frees its children takes this window along: the registry forgets it.
  if (gDelayedEvents != nullptr) std::erase(*gDelayedEvents, this);
  if (gPendingRelease != nullptr) gPendingRelease->erase(this);
  fIdent = nullptr;
  fEvent = nullptr;
}

// True tells the caller to leave, because the work is deferred; false tells it to do the work now.
// A handler called with a button as sender gets true and returns; called again by Dispatch with
// this window as sender, it gets false and finds the button back in ASender.
bool TKCLDelayedEvent::DelayEvent(const TNotifyEvent& AEvent, TObject*& ASender) {
  if (ASender == static_cast<TObject*>(this)) {
    ASender = fSender;
    return false;
  }
  // Further calls join the running deferral: nothing more is posted, and the first event and
  // sender are kept. This lasts until StopEvent or Cancel clears the flag, not merely until the
  // handler has run.
  if (fStarted) return true;
  fEvent = AEvent;
  fSender = ASender;
  fStarted = true;
  PostMessage(Handle(), WM_KCL_DELAYEDEVENT, 0, 0);
  return true;
}

void TKCLDelayedEvent::Cancel() {
  // The posted message cannot be withdrawn, so clearing the event is what makes it harmless.
  // Clearing the identity keeps the window from being found again.
  fEvent = nullptr;
  fSender = nullptr;
  fIdent = nullptr;
  fStarted = false;
}

void TKCLDelayedEvent::StopEvent() {
  // The queue is emptied while fStarted is still set, so a repeated request that arrives during
  // the pump is absorbed instead of posting a new message.
  Application()->ProcessMessages();
  fStarted = false;
}

void TKCLDelayedEvent::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg != WM_KCL_DELAYEDEVENT) {
    TWinControl::Dispatch(AMessage);
    return;
  }
  // A cancelled deferral's message may still be queued: it calls nothing.
  if (!fEvent) return;
  // Tells StopDelayedEvent and CancelDelayedEvents, when called from inside the handler, to
  // postpone the deletion. The flag is also cleared on an exception, or a later release would be
  // postponed without need.
  fInHandler = true;
  try {
    fEvent(static_cast<TObject*>(this));
  } catch (...) {
    fInHandler = false;
    throw;
  }
  fInHandler = false;
}

TKCLDelayedEvent* FindDelayedEvent(const void* AIdent) {
  if (gDelayedEvents == nullptr) return nullptr;
  for (TKCLDelayedEvent* window : *gDelayedEvents)
    if (window->Ident() == AIdent) return window;
  return nullptr;
}

bool DelayEventByIdent(const TNotifyEvent& AEvent, TObject*& ASender, const void* AIdent) {
  // The handler must pass the same identity on both passes. With a different one, a new window
  // would be made, the first window would be taken for an ordinary sender, and the event would be
  // deferred again.
  TKCLDelayedEvent* window = FindDelayedEvent(AIdent);
  if (window == nullptr) {
    window = TKCLDelayedEvent::CreateWithIdent(AIdent);
    DelayedEvents().push_back(window);
  }
  return window->DelayEvent(AEvent, ASender);
}

void StopDelayedEvent(const void* AIdent) {
  TKCLDelayedEvent* window = FindDelayedEvent(AIdent);
  if (window == nullptr) return;
  window->StopEvent();
  // The pump inside StopEvent may have run code that freed the window already.
  window = FindDelayedEvent(AIdent);
  if (window == nullptr) return;
  // Taken out of the registry before the release, so that a window waiting for deletion is no
  // longer found by its identity.
  std::erase(DelayedEvents(), window);
  if (window->InHandler())
    ReleaseLater(window);
  else
    delete window;
}

void CancelDelayedEvents(const void* AIdent) {
  if (gDelayedEvents == nullptr) return;
  // The windows are collected first and deleted after the loop, because the destructor erases from
  // the same registry and would disturb erase_if while it runs. Unlike StopDelayedEvent, nothing
  // is pumped here.
  std::vector<TKCLDelayedEvent*> cancelled;
  std::erase_if(*gDelayedEvents, [&](TKCLDelayedEvent* AWindow) {
    if (AWindow->Ident() != AIdent) return false;
    cancelled.push_back(AWindow);
    return true;
  });
  for (TKCLDelayedEvent* window : cancelled) {
    window->Cancel();
    if (window->InHandler())
      ReleaseLater(window);
    else
      delete window;
  }
}

void InitializeKCLFunc() { CFxTheme::ResetTabSheetColor(); }

void FinalizeKCLFunc() {
  if (gPendingRelease != nullptr) {
    // The contents are moved to a local and the global is set to null before the windows are
    // deleted: each destructor erases itself from the globals, which would invalidate the loop.
    // The registry below is emptied the same way. No window is deleted twice, since it leaves the
    // registry before it joins this set.
    auto pending = std::move(*gPendingRelease);
    delete gPendingRelease;
    gPendingRelease = nullptr;
    for (TKCLDelayedEvent* window : pending) delete window;
  }
  if (gDelayedEvents != nullptr) {
    auto windows = std::move(*gDelayedEvents);
    delete gDelayedEvents;
    gDelayedEvents = nullptr;
    for (TKCLDelayedEvent* window : windows) delete window;
  }
  if (gReleaser != 0) {
    // The handle may already be gone at shutdown, so it is checked first. Resetting it to 0 lets a
    // later ReleaseLater allocate a new one.
    if (IsWindow(gReleaser)) DeallocateHWnd(gReleaser);
    gReleaser = 0;
  }
  CFxTheme::ResetTabSheetColor();
}

}  // namespace kx
