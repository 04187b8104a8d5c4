// The toolbox the styled controls, grids and popups share: rectangle and point arithmetic with
// the monitors' work areas and the placement of a popup beside a control (KCLRect), colour
// channels, blending, contrast and HSL (CFxColor), text heights, the tab-body colour and tab
// captions under the system look (CFxTheme), the condensed text look (CFxCanvas), and events run
// once per identity after the current message (TKCLDelayedEvent).
//
// Choices of this build: the centred candidates of GetHappyPosition are centred on the work area
// itself (its Left and Top added), so a popup on a secondary monitor is centred there too. The
// system look of tab captions holds on Linux, whose Windows version is unknown, as on Windows
// Vista and later: the platform's own look draws accelerators the same way. HSL channels are
// rounded half away from zero when scaled back to 0..255.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "app/iTollanStyleManagerACe.h"
#include "core/iKRLSystem.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Events.h"
#include "platform/ui/Controls.h"

namespace kx {

struct KCLRect {
  KCLRect() = delete;
  static int Height(const TRect& R) { return R.Bottom - R.Top; }
  static int Width(const TRect& R) { return R.Right - R.Left; }
  static void Grow(TRect& R, int Delta);
  static void RelativeMove(TRect& R, int DX, int DY) { MoveBy(R, DX, DY); }
  static void MoveBy(TRect& R, int DeltaX, int DeltaY);
  static void MoveBy(TRect& R, TPoint Delta) { MoveBy(R, Delta.X, Delta.Y); }
  static void MoveBy(TPoint& P, int DeltaX, int DeltaY);
  static void MoveByHorz(TRect& R, int DeltaX) { MoveBy(R, DeltaX, 0); }
  static void MoveByHorz(TPoint& P, int DeltaX) { MoveBy(P, DeltaX, 0); }
  static void MoveByVert(TRect& R, int DeltaY) { MoveBy(R, 0, DeltaY); }
  static void MoveByVert(TPoint& P, int DeltaY) { MoveBy(P, 0, DeltaY); }
  static void MoveTo(TRect& R, int X, int Y);
  static void MoveHorz(TRect& R, int X) { MoveTo(R, X, R.Top); }
  static void MoveVert(TRect& R, int Y) { MoveTo(R, R.Left, Y); }
  static TPoint SetPoint(int X, int Y) { return {X, Y}; }
  static TRect SetPoint(TPoint ATopLeft, TPoint ABottomRight) {
    return {ATopLeft.X, ATopLeft.Y, ABottomRight.X, ABottomRight.Y};
  }
  static TRect SetRect(int ALeft, int ATop, int ARight, int ABottom) { return {ALeft, ATop, ARight, ABottom}; }
  static TRect Bounds(int aLeft, int aTop, int aWidth, int aHeight) {
    return {aLeft, aTop, aLeft + aWidth, aTop + aHeight};
  }
  static TRect Null() { return {}; }
  static TPoint NullPoint() { return {}; }
  static void NullPoint(TPoint& P) { P = {}; }
  // P2 - P1.
  static TPoint Shift(TPoint P1, TPoint P2) { return {P2.X - P1.X, P2.Y - P1.Y}; }
  // Strictly inside: a point on any edge is outside.
  static bool Point(const TRect& R, TPoint P);
  // R1 lies within R2.
  static bool Include(const TRect& R1, const TRect& R2);
  // (0, 0, 0, 0) when the common part is not valid.
  static TRect Intersection(const TRect& R1, const TRect& R2);
  // Rectangles touching along an edge intersect.
  static bool IsIntersection(const TRect& R1, const TRect& R2) { return !IsNull(Intersection(R1, R2)); }
  static bool IsValid(const TRect& R) { return R.Right >= R.Left && R.Bottom >= R.Top; }
  static bool sAreValid(std::initializer_list<TRect> Arr) { return sAreValid(std::vector<TRect>(Arr)); }
  static bool sAreValid(const std::vector<TRect>& Arr);
  static bool IsNull(const TRect& R) { return R.Left == 0 && R.Top == 0 && R.Right == 0 && R.Bottom == 0; }
  static bool IsNullSize(const TRect& R) { return Width(R) == 0 && Height(R) == 0; }
  static bool IsSquare(const TRect& R) { return Width(R) == Height(R); }
  static TPoint CentralPoint(const TRect& R) { return {R.Left + Width(R) / 2, R.Top + Height(R) / 2}; }
  static bool Compare(const TRect& R1, const TRect& R2) { return R1 == R2; }
  // The control's bounds in screen coordinates; the control must have a parent.
  static TRect AbsoluteBoundsRect(TControl* AControl);
  static bool IsRectInAnyMonitor(const TRect& R);
  // The work area of the active form's monitor, else of the primary monitor.
  static TRect GetScreenBounds();
  static TRect GetScreenBounds(int AMonitorIndex);
  // The full area's corner of the active form's monitor; (0, 0) without an active form.
  static TPoint GetMonitorLeftTopPoint();
  static TPoint GetPrimaryMonitorZeroPoint();
  // The top left of a popup of AWidth x AHeight beside AControlRect (screen coordinates).
  static TPoint GetHappyPosition(const TRect& AControlRect, int AWidth, int AHeight, bool AShifted);
};

struct CFxColor {
  CFxColor() = delete;
  // Note the order: red, blue, green.
  static void DecodeColor(TColor AColor, std::uint8_t& ARed, std::uint8_t& ABlue, std::uint8_t& AGreen);
  // Values of 255 or more count as 255, others by their low byte.
  static TColor EncodeColor(int ARed, int ABlue, int AGreen);
  // APercent is the weight of AColor1.
  static TColor BlendColors(TColor AColor1, TColor AColor2, int APercent);
  static TColor FontColorForBackColor(TColor AColor);
  static TColor GetVisibleContrastColor(TColor ABackGroundColor);
  // Hue in turns; all three in 0..1.
  static void ConvertRGB2HSL(std::uint8_t ARed, std::uint8_t AGreen, std::uint8_t ABlue, double& AHue,
                             double& ASaturation, double& ALuminance);
  static void ConvertHSL2RGB(double AHue, double ASaturation, double ALuminance, std::uint8_t& ARed,
                             std::uint8_t& AGreen, std::uint8_t& ABlue);
  // The style colour of a name of the style manager's colour files; the edit colour otherwise.
  static TStyleColor StringToStyleColor(StringView AColorStr);
};

struct CFxTheme {
  CFxTheme() = delete;
  // The height of "Wg" in one line as the active style measures ADetails; AElement is not used.
  static int TextHeight(HDC AHandle, TThemedElement AElement, const TThemedElementDetails& ADetails);
  static int TextHeightEx(HDC AHandle, TThemedElement AElement, const TThemedElementDetails& ADetails,
                          StringView AText, TTextFormat ATextFlags);
  // The themed text extent of a part and state of the element AhTheme stands for: S_OK, or
  // E_FAIL when the style cannot measure it.
  static HRESULT GetThemeTextExtent(TThemedElement AhTheme, HDC Ahdc, int AiPartId, int AiStateId, StringView AText,
                                    std::uint32_t AdwTextFlags, const TRect* ApBoundingRect, TRect& ApExtentRect);
  // The colour of the tab body as the active style draws it; drawn once, then kept.
  static TColor GetTabSheetColor();
  static void ResetTabSheetColor();
  // A parent of AControl (not itself) is a tab sheet whose tab shows.
  static bool CheckTabSheetParent(TControl* AControl);

  // Under the system look a caption with an accelerator gets two no-break spaces, and loses them
  // under any other look. Any page control with PageCount and Pages(i) of Caption/SetCaption.
  template <typename TPageControl>
  static void UpdateTabsCaption(IKxTollanStyleManagerACe* AStylesManager, TPageControl* APageControl) {
    AssertPageControl(APageControl != nullptr);
    const bool systemLook = IsSystemLook(AStylesManager);
    for (int i = 0; i < APageControl->PageCount(); ++i) {
      auto* page = APageControl->Pages(i);
      String caption = page->Caption();
      if (UpdateTabCaption(caption, systemLook)) page->SetCaption(caption);
    }
  }
  // The caption rule for one tab; whether ACaption changed.
  static bool UpdateTabCaption(String& ACaption, bool ASystemLook);
  static bool IsSystemLook(IKxTollanStyleManagerACe* AStylesManager);

 private:
  static void AssertPageControl(bool ACondition);
};

struct CFxCanvas {
  CFxCanvas() = delete;
  static void TextOutCondens(TCanvas& ACanvas, int AX, int AY, StringView AText);
  static void TextRectCondens(TCanvas& ACanvas, TRect ARect, StringView AText, TTextFormat ATextFormat);
  static void AngleTextOutCondens(TCanvas& ACanvas, int AAngle, int AX, int AY, StringView AText);
  // The shadow's offset for an angle in tenths of a degree.
  static TPoint AngleShadowOffset(int AAngle);
};

// The message a delayed-event window posts to itself.
inline constexpr std::uint32_t WM_KCL_DELAYEDEVENT = 1935;

// A window of no size that runs one deferred event for one identity.
class TKCLDelayedEvent : public TWinControl {
 public:
  TKCLDelayedEvent(TComponent* AOwner, const void* AIdent);
  static TKCLDelayedEvent* CreateWithIdent(const void* AIdent);
  ~TKCLDelayedEvent() override;
  String ClassName() const override { return u"TKCLDelayedEvent"; }

  // False when ASender is this window (the deferred call runs now: ASender becomes the saved
  // sender); true when the call is deferred now or swallowed because one is pending.
  bool DelayEvent(const TNotifyEvent& AEvent, TObject*& ASender);
  // Lets the application handle what is queued, then ends the pending state.
  void StopEvent();
  // Forgets the deferred call, its sender and its identity.
  void Cancel();
  const void* Ident() const { return fIdent; }
  bool Started() const { return fStarted; }
  bool InHandler() const { return fInHandler; }

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Dispatch(TMessage& AMessage) override;

 private:
  TNotifyEvent fEvent;
  TObject* fSender = nullptr;
  bool fStarted = false;
  const void* fIdent = nullptr;
  bool fInHandler = false;
};

// The window of AIdent (made on first use, parented to the main form) defers AEvent.
bool DelayEventByIdent(const TNotifyEvent& AEvent, TObject*& ASender, const void* AIdent);
// Ends AIdent's deferral and frees its window, once its handler has returned.
void StopDelayedEvent(const void* AIdent);
// The window serving AIdent now; nil for none.
TKCLDelayedEvent* FindDelayedEvent(const void* AIdent);
// Drops every deferral of AIdent with its pending call: the object behind the identity is going
// away. A window whose handler runs now is freed once the handler has returned; an object made
// later at the same address starts with no deferral.
void CancelDelayedEvents(const void* AIdent);

void InitializeKCLFunc();
// Frees every delayed-event window.
void FinalizeKCLFunc();

}  // namespace kx
