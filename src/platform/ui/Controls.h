// The window kernel's controls: TControl (bounds, alignment, text, font, colour, mouse, actions),
// TWinControl (a window handle made on demand, children, focus and tab order, the alignment
// pass, painting), TCustomControl and TGraphicControl (controls that paint on a canvas). Every
// control handles its messages by number: Perform calls WindowProc (WndProc unless replaced),
// WndProc calls Dispatch, Dispatch the handler for the number or DefaultHandler. A windowed
// control whose class has a style hook while a custom style is active lets the hook see each
// message first.
//
// A key reaches the focused control as the platform routes it: CN_KEYDOWN first (the root's
// and the application's short cuts, then CM_CHILDKEY up the parents, then, unless the control's
// WM_GETDLGCODE or CM_WANTSPECIALKEY keeps Tab, the arrows, Enter or Esc, CM_DIALOGKEY to the
// root, which broadcasts it to its controls); a character the control does not take
// (DLGC_WANTCHARS) and every character typed with Alt go to the root as CM_DIALOGCHAR, broadcast
// the same way to the accelerators of its controls.
//
// Choices of the Linux build: a control's top-level parent keeps the focused control, sends
// CM_EXIT and CM_ENTER and moves along the tab order on Tab and among its siblings on the arrows
// (forms add activation and key preview); a windowed control makes the handles of its windowed children
// with its own; a window without a display backend lives in memory and paints into a surface
// of its own size only when asked (PaintTo); WM_PAINT, WM_ERASEBKGND and WM_NCPAINT carry the
// device context to paint into in wParam (the frame's at the window's top left). Child windows
// share their top-level window's surface: later siblings lie above earlier ones, and a window
// paints only where none lies above it. A translucent child window (PaintAlpha below 255, a
// form's alpha value) is the kernel's own blend, with or without a compositor: what lies beneath
// it is painted again and it goes over that at its alpha; a top-level window's alpha is left to
// the window system. A top-level window keeps its controls' keyboard cues: shown at first,
// hidden when a program asks (WM_CHANGEUISTATE), shown again once Tab or an arrow moves the
// focus. A density change scales from the sizes before a run of changes (TScaledValue).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Controls.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/ShiftState.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ShortCuts.h"

namespace kx {

inline constexpr StringView SCannotFocus = u"Cannot focus a disabled or invisible window";
inline constexpr StringView SParentRequired = u"Control '%s' has no parent window";
inline constexpr StringView SControlParentSetToSelf = u"A control cannot have itself as its parent";

// Message handling on any object: an object that handles messages by number derives from this;
// Dispatch on another object answers 0.
class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  // The handler for the message's number, else DefaultHandler.
  virtual void Dispatch(TMessage& AMessage) { DefaultHandler(AMessage); }
  virtual void DefaultHandler(TMessage&) {}
};
void Dispatch(TObject* AObject, TMessage& AMessage);

class TWinControl;
class TBasicAction;
class TControlActionLink;
class TPopupMenu;
class TStyleHook;

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
template <>
PTypeInfo TypeInfoOf<TAlign>();
enum TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind, std::uint8_t>;
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
// A shape of the screen's cursors (TScreen::Cursors), as the window system's SetCursor takes it.
enum class HCURSOR : int {};
// The pointer's shape over the window under it, as a WM_SETCURSOR handler sets it: shown there
// by the display backend until the next WM_SETCURSOR (the screen's cursor, while set, shows over
// it). Answers the shape set before. The kernel asks the control under the pointer with
// WM_SETCURSOR on each move and press that no capture holds: its handler first (answering 1 when
// it set a shape), else the Cursor of the control at the point (a graphic child's first), else,
// the parents asked first, the window class's cursor (the arrow outside the client area).
HCURSOR SetCursor(HCURSOR ACursor);
HCURSOR GetCursor();

enum TControlStyleItem : std::uint8_t {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
  csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents, csDisplayDragImage,
  csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground, csPannable, csAlignWithMargins,
  csGestures, csPaintBlackOpaqueOnGlass, csOverrideStylePaint
};
using TControlStyle = TSet<TControlStyleItem, std::uint32_t>;
enum TControlStateItem : std::uint8_t {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating, csPaintCopy,
  csCustomPaint, csDestroyingHandle, csDocking, csDesignerHide, csPanning, csRecreating, csAligning,
  csGlassPaint, csPrintClient
};
using TControlState = TSet<TControlStateItem, std::uint32_t>;

enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelEdge : std::uint8_t { beLeft, beTop, beRight, beBottom };
using TBevelEdges = TSet<TBevelEdge, std::uint8_t>;
enum TBevelKind : std::uint8_t { bkNone, bkTile, bkSoft, bkFlat };

enum TBiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
// What of a control the active style paints: its font colour, its client area, its border.
enum TStyleElement : std::uint8_t { seFont, seClient, seBorder };
using TStyleElements = TSet<TStyleElement, std::uint8_t>;
enum TDragMode : std::uint8_t { dmManual, dmAutomatic };

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char16_t& Key)>;

// Distances kept around a control aligned with margins; 3 pixels each at first.
class TMargins : public TPersistent {
 public:
  String ClassName() const override { return u"TMargins"; }
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Right() const { return fRight; }
  int Bottom() const { return fBottom; }
  void SetLeft(int AValue) { Set(fLeft, AValue); }
  void SetTop(int AValue) { Set(fTop, AValue); }
  void SetRight(int AValue) { Set(fRight, AValue); }
  void SetBottom(int AValue) { Set(fBottom, AValue); }
  void SetBounds(int ALeft, int ATop, int ARight, int ABottom);
  void Assign(const TPersistent* ASource) override;
  std::function<void()> OnChange;

 protected:
  explicit TMargins(int ADefault) : fLeft(ADefault), fTop(ADefault), fRight(ADefault), fBottom(ADefault) {}
  friend class TControl;
  friend class TWinControl;

 private:
  void Set(int& AField, int AValue);
  int fLeft, fTop, fRight, fBottom;
};

// The least and greatest size of a control (0: no limit).
class TSizeConstraints : public TPersistent {
 public:
  String ClassName() const override { return u"TSizeConstraints"; }
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  void Assign(const TPersistent* ASource) override;
};

// One size that density changes scale. A run of changes scales the value it had before the run
// by the run's whole ratio, as long as nothing else set it meanwhile: a run that comes back to
// its density gives the value back exactly, and no rounding accumulates.
struct TScaledValue {
  // The value scaled by M/D, from ANow (which starts a new run unless it is the value the last
  // change gave).
  int Scale(int ANow, int M, int D);
  int Origin = 0;
  int Produced = 0;
  std::int64_t Numerator = 1;
  std::int64_t Denominator = 1;
  bool Valid = false;
};

// What a control keeps of its density changes: its edges, font height, margins, constraints,
// padding and (a top-level form's) client size.
struct TScaleMemory {
  TScaledValue Left, Top, Right, Bottom, ClientWidth, ClientHeight, FontHeight;
  TScaledValue Margins[4], Constraints[4], Padding[4];
};

class TControl : public TComponent, public TMessageHandler {
  KX_PUBLISHED(TControl)
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return fParent; }
  virtual void SetParent(TWinControl* AParent);
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;

  // Messages.
  LRESULT Perform(std::uint32_t AMsg, WPARAM AWParam = 0, LPARAM ALParam = 0);
  std::function<void(TMessage&)> WindowProc;
  virtual void WndProc(TMessage& AMessage);
  void Dispatch(TMessage& AMessage) override;
  void DefaultHandler(TMessage& AMessage) override;

  // Bounds, in the parent's client coordinates.
  int Left() const { return fLeft; }
  int Top() const { return fTop; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetLeft(int AValue) { SetBounds(AValue, fTop, fWidth, fHeight); }
  void SetTop(int AValue) { SetBounds(fLeft, AValue, fWidth, fHeight); }
  void SetWidth(int AValue) { SetBounds(fLeft, fTop, AValue, fHeight); }
  void SetHeight(int AValue) { SetBounds(fLeft, fTop, fWidth, AValue); }
  TRect BoundsRect() const { return Bounds(fLeft, fTop, fWidth, fHeight); }
  void SetBoundsRect(const TRect& ARect) { SetBounds(ARect.Left, ARect.Top, ARect.Width(), ARect.Height()); }
  // Keeps the size within the constraints and realigns the parent.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  virtual TRect ClientRect() const { return Rect(0, 0, fWidth, fHeight); }
  // How far the client area lies inside each edge of the bounds (a frame, bevels); none here.
  virtual TRect NonClientEdges() const { return TRect{}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  // Screen position of the client area's top left.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint APoint) const;
  TPoint ScreenToClient(TPoint APoint) const;

  TAlign Align() const { return fAlign; }
  void SetAlign(TAlign AValue);
  TAnchors Anchors() const { return fAnchors; }
  void SetAnchors(TAnchors AValue);
  bool AlignWithMargins() const { return fAlignWithMargins; }
  void SetAlignWithMargins(bool AValue);
  TMargins& Margins() { return fMargins; }
  TSizeConstraints& Constraints() { return fConstraints; }
  // Scales bounds and font by M/D, as a change of pixels per inch does.
  virtual void ChangeScale(int M, int D);

  bool Visible() const { return fVisible; }
  void SetVisible(bool AValue);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent.
  virtual bool Showing() const;
  virtual bool Enabled() const { return fEnabled; }
  virtual void SetEnabled(bool AValue);

  String Caption() const { return GetText(); }
  void SetCaption(const String& AValue) { SetText(AValue); }
  String Text() const { return GetText(); }

  TFont& Font() { return *fFont; }
  void SetFont(const TFont& AFont) { fFont->Assign(&AFont); }
  // The font as the property tables see it; setting one copies it.
  TFont* FontObject() const { return fFont.get(); }
  void SetFontObject(TFont* AValue) {
    if (AValue != nullptr) fFont->Assign(AValue);
  }
  bool ParentFont() const { return fParentFont; }
  void SetParentFont(bool AValue);
  TColor Color() const { return fColor; }
  void SetColor(TColor AValue);
  bool ParentColor() const { return fParentColor; }
  void SetParentColor(bool AValue);
  TCursor Cursor() const { return fCursor; }
  void SetCursor(TCursor AValue);
  String Hint() const { return fHint; }
  void SetHint(const String& AValue) { fHint = AValue; }
  bool ShowHint() const { return fShowHint; }
  void SetShowHint(bool AValue);
  bool ParentShowHint() const { return fParentShowHint; }
  void SetParentShowHint(bool AValue);

  // AutoSize: a change to true fits the control to its content at once (AdjustSize).
  bool AutoSize() const { return fAutoSize; }
  virtual void SetAutoSize(bool AValue);
  // Fits the control to its content; nothing here.
  virtual void AdjustSize() {}
  // The reading order. The Linux build's locale never reads right to left, so the mirrored
  // alignment and reading answer false unless a control overrides them.
  TBiDiMode BiDiMode() const { return fBiDiMode; }
  void SetBiDiMode(TBiDiMode AValue) { fBiDiMode = AValue; }
  virtual bool UseRightToLeftAlignment() const { return false; }
  virtual bool UseRightToLeftReading() const { return false; }
  TStyleElements StyleElements() const { return fStyleElements; }
  void SetStyleElements(TStyleElements AValue);
  TDragMode DragMode() const { return fDragMode; }
  void SetDragMode(TDragMode AValue) { fDragMode = AValue; }

  TControlStyle ControlStyle() const { return fControlStyle; }
  void SetControlStyle(TControlStyle AValue) { fControlStyle = AValue; }
  TControlState ControlState() const { return fControlState; }
  void SetControlState(TControlState AValue) { fControlState = AValue; }

  TBasicAction* Action() const;
  void SetAction(TBasicAction* AValue);
  TControlActionLink* ActionLink() const { return fActionLink.get(); }
  TPopupMenu* PopupMenu() const { return fPopupMenu; }
  void SetPopupMenu(TPopupMenu* AValue);

  bool MouseCapture() const;
  void SetMouseCapture(bool AValue);

  virtual void Invalidate();
  void Repaint();
  virtual void Update();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  virtual void Click();
  virtual void DblClick();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

 protected:
  friend class TWinControl;
  friend class TControlActionLink;
  virtual String GetText() const { return fText; }
  virtual void SetText(const String& AValue);
  virtual void ActionChange(TObject* ASender, bool ACheckDefaults);
  // The link made when the control first gets an action (the platform's action-link class).
  virtual std::unique_ptr<TControlActionLink> CreateActionLink();
  virtual void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y);
  virtual void MouseMove(TShiftState AShift, int X, int Y);
  virtual void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y);
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // Telling the parent: the bounds changed, so the parent realigns.
  void RequestAlign();
  virtual void VisibleChanging() {}
  // The anchor distances are taken from the present bounds within the parent.
  void UpdateAnchorRules();
  // Where the control paints into its parent's device context (a graphic control).
  virtual void PaintControl(HDC) {}

  int fLeft = 0;
  int fTop = 0;
  int fWidth = 0;
  int fHeight = 0;
  String fText;
  TControlStyle fControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csGestures};
  TControlState fControlState;

 private:
  void HandleMouse(TMessage& AMessage, TMouseButton AButton, bool ADown);
  void FontChanged(void* ASender);
  void CMParentFontChanged();
  void CMParentColorChanged();

  TWinControl* fParent = nullptr;
  TAlign fAlign = alNone;
  TAnchors fAnchors{akLeft, akTop};
  // Where the control stood, and how large it and its parent's client area were, when the
  // anchors last took its place: the anchored edges keep their distances from there.
  TPoint fAnchorRules;
  int fBaseWidth = 0;
  int fBaseHeight = 0;
  TSize fOriginalParentSize;
  bool fAlignWithMargins = false;
  TMargins fMargins{3};
  TSizeConstraints fConstraints;
  bool fVisible = true;
  bool fEnabled = true;
  std::unique_ptr<TFont> fFont;
  bool fParentFont = true;
  TColor fColor = clWindow;
  bool fParentColor = false;
  TCursor fCursor = crDefault;
  bool fAutoSize = false;
  TBiDiMode fBiDiMode = bdLeftToRight;
  TStyleElements fStyleElements{seFont, seClient, seBorder};
  TDragMode fDragMode = dmManual;
  String fHint;
  bool fShowHint = false;
  bool fParentShowHint = true;
  std::unique_ptr<TControlActionLink> fActionLink;
  TPopupMenu* fPopupMenu = nullptr;

 protected:
  // Made by the first density change.
  TScaleMemory& ScaleMemory();

 private:
  std::unique_ptr<TScaleMemory> fScaleMemory;
};

struct TCreateParams {
  String Caption;
  std::uint32_t Style = 0;
  std::uint32_t ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND WndParent = 0;
  std::uint32_t WindowClassStyle = 0;
  String WinClassName;
  // The window class's cursor: the shape over its client area that nothing else chose.
  TCursor ClassCursor = crArrow;
};

// The WS_ and WS_EX_ styles are those of the display backend (DisplayBackend.h).
// The parent window of a message-only window: it has a handle and a queue, never a display window.
inline constexpr HWND HWND_MESSAGE = static_cast<HWND>(-3);

// Scroll bars of a window.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_BOTH = 3;
inline constexpr std::uint32_t SIF_RANGE = 0x1;
inline constexpr std::uint32_t SIF_PAGE = 0x2;
inline constexpr std::uint32_t SIF_POS = 0x4;
inline constexpr std::uint32_t SIF_TRACKPOS = 0x10;
inline constexpr std::uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct TScrollInfo {
  std::uint32_t fMask = 0;
  int nMin = 0;
  int nMax = 0;
  std::uint32_t nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};
bool ShowScrollBar(HWND AWindow, int ABar, bool AShow);
bool IsScrollBarVisible(HWND AWindow, int ABar);
// The position as set (kept within the range); the previous position.
int SetScrollInfo(HWND AWindow, int ABar, const TScrollInfo& AInfo, bool ARedraw);
bool GetScrollInfo(HWND AWindow, int ABar, TScrollInfo& AInfo);
// A range or page set with this flag keeps the bar shown (its arrows disabled) when the whole
// range fits the page; without it the bar goes.
inline constexpr std::uint32_t SIF_DISABLENOSCROLL = 0x8;
// Which arrows of a bar answer clicks.
inline constexpr unsigned ESB_ENABLE_BOTH = 0;
inline constexpr unsigned ESB_DISABLE_LTUP = 1;
inline constexpr unsigned ESB_DISABLE_RTDN = 2;
inline constexpr unsigned ESB_DISABLE_BOTH = 3;
bool EnableScrollBar(HWND AWindow, int ABar, unsigned AArrows);

// The parts of a window's standard scroll bar, from its top (left) end.
enum class TScrollBarPart : std::uint8_t { None, LineUp, PageUp, Thumb, PageDown, LineDown };
// Where a shown bar and its parts lie, in the window's coordinates (its bounds at 0, 0). The
// bars lie just inside the window's frame, right of and below the client area; Thumb is empty
// while the whole range fits the page or the track is too short for one.
struct TScrollBarLayout {
  TRect Bar;
  TRect LineUp;
  TRect LineDown;
  TRect Thumb;
  bool LineUpEnabled = true;
  bool LineDownEnabled = true;
  bool Vertical = true;
};
// False when the bar is not shown (or the window is gone).
bool GetScrollBarLayout(HWND AWindow, int ABar, TScrollBarLayout& ALayout);
TScrollBarPart ScrollBarPartAt(const TScrollBarLayout& ALayout, TPoint AWindowPoint);
// A press of the left button on a shown bar (the point in screen coordinates) begins tracking:
// the part under it acts at once and again while it is held, the thumb follows the pointer.
// The mouse injector gives the pointer's moves and the release to the tracker while it runs.
void BeginScrollBarTracking(HWND AWindow, int ABar, TPoint AScreen);
bool ScrollBarTracking();
// While the thumb of the window's bar is dragged: true, with the position it is dragged to, so a
// bar drawn by a style shows the thumb under the pointer as the kernel's own does.
bool ScrollThumbDragged(HWND AWindow, int ABar, int& APos);
// The part of the window's bar held down (None while no part of it is), so a bar drawn by a style
// shows a held arrow pressed as the kernel's own does.
TScrollBarPart ScrollBarHeldPart(HWND AWindow, int ABar);
void TrackScrollBarMove(TPoint AScreen);
void EndScrollBarTracking(TPoint AScreen);
// How long a held arrow or track waits before its first repeat, and between repeats (ms).
inline constexpr std::uint32_t ScrollRepeatDelay = 400;
inline constexpr std::uint32_t ScrollRepeatInterval = 50;
// What a scroll bar asks of its window (the low word of WM_HSCROLL's and WM_VSCROLL's wParam;
// the high word carries the thumb position).
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;
// Scrolling part of a window's contents by (DX, DY): AScroll (nil: the client area) within
// AClip (nil: no limit). The kernel keeps no pixels of a window between paints, so the window
// is invalidated and paints the scrolled area anew (SW_INVALIDATE); SW_ERASE erases it first,
// which the next paint does anyway. False for a handle that is gone.
inline constexpr unsigned SW_SCROLLCHILDREN = 0x1;
inline constexpr unsigned SW_INVALIDATE = 0x2;
inline constexpr unsigned SW_ERASE = 0x4;
bool ScrollWindow(HWND AWindow, int DX, int DY, const TRect* AScroll, const TRect* AClip);
bool ScrollWindowEx(HWND AWindow, int DX, int DY, const TRect* AScroll, const TRect* AClip, unsigned AFlags);

// The answer to WM_CTLCOLOR... (and the CN_CTLCOLOR... a parent sends back to the child) is the
// brush the child fills its background with; the text and background colours are set on the
// context the message carries. The Linux build has no brush objects: the answer carries the
// brush's colour, marked so that 0 still means that nobody answered.
LRESULT CtlColorBrush(TColor AColor);
// The colour of an answered brush; false for 0.
bool CtlColorBrushColor(LRESULT AAnswer, TColor& AColor);

class TWinControl : public TControl {
  KX_PUBLISHED(TWinControl)
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // The handle, made (with the parent's first) when there is none yet.
  HWND Handle();
  bool HandleAllocated() const { return fHandle != 0; }
  void HandleNeeded() { (void)Handle(); }
  // Destroys the handle (the children's first); the control keeps its state.
  void DestroyHandle();
  // A new handle for the present one; ControlState holds csRecreating meanwhile.
  void RecreateWnd();

  int ControlCount() const { return static_cast<int>(fControls.size()); }
  TControl* Controls(int AIndex) const { return fControls.at(static_cast<std::size_t>(AIndex)); }
  bool ContainsControl(const TControl* AControl) const;
  // The child (visible; enabled unless AAllowDisabled) at a client point, windowed children
  // only when AAllowWinControls; the last inserted wins.
  TControl* ControlAtPos(TPoint APos, bool AAllowDisabled, bool AAllowWinControls = false) const;

  // Focus and tab order.
  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  int TabOrder() const;
  void SetTabOrder(int AValue);
  bool TabStop() const { return fTabStop; }
  void SetTabStop(bool AValue) { fTabStop = AValue; }
  // The windowed controls within this one in tab order, depth first.
  void GetTabOrderList(std::vector<TWinControl*>& AList) const;
  TWinControl* FindNextControl(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop, bool ACheckParent) const;
  void SelectNext(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop);
  void SelectFirst();
  // Each child sees the message (CM_DIALOGKEY, CM_DIALOGCHAR) in turn until one answers it
  // (Result not 0); a windowed child hands it on to its own children when it does not.
  void Broadcast(TMessage& AMessage);
  // The top of the parent chain, where focus is kept until forms take over.
  TWinControl* FocusRoot();
  // The window this control shows in: the top of its parent chain, or the popup it lies in.
  TWinControl* DisplayRoot();
  // A top-level window of the display: a parentless control's, or a popup's (WS_POPUP) wherever
  // it is in the control tree; a message-only window is none.
  bool IsDisplayWindow() const;
  bool IsPopupWindow() const { return fPopupWindow; }
  // The control that has (or last had) focus within this root; nil for none.
  TWinControl* FocusedControl() const { return fFocusedControl; }
  // Sends CM_EXIT up from the old focused control and CM_ENTER down to the new one.
  virtual void SetFocusedControl(TWinControl* AControl);
  // The root's part of SetFocus; forms replace it.
  virtual void FocusControl(TWinControl* AControl);
  // The root's short cuts: the action lists and menus it owns run the one of that key; whether
  // one ran. Forms and the application add theirs.
  virtual bool IsShortCut(TShortCut AShortCut);
  // Whether the root sees the key events of its controls before they do (a form's KeyPreview).
  virtual bool PreviewsKeys() const { return false; }
  // Whether the window paints (WM_SETREDRAW turns it off and on).
  bool RedrawEnabled() const { return fRedraw; }

  // The alignment pass.
  void DisableAlign() { ++fAlignLevel; }
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const { return fAlignLevel > 0; }

  int BorderWidth() const { return fBorderWidth; }
  void SetBorderWidth(int AValue);
  TBevelCut BevelInner() const { return fBevelInner; }
  void SetBevelInner(TBevelCut AValue) { fBevelInner = AValue; NonClientChanged(); }
  TBevelCut BevelOuter() const { return fBevelOuter; }
  void SetBevelOuter(TBevelCut AValue) { fBevelOuter = AValue; NonClientChanged(); }
  int BevelWidth() const { return fBevelWidth; }
  void SetBevelWidth(int AValue) { fBevelWidth = AValue; NonClientChanged(); }
  TBevelKind BevelKind() const { return fBevelKind; }
  void SetBevelKind(TBevelKind AValue) { fBevelKind = AValue; NonClientChanged(); }
  TBevelEdges BevelEdges() const { return fBevelEdges; }
  void SetBevelEdges(TBevelEdges AValue) { fBevelEdges = AValue; NonClientChanged(); }
  bool Ctl3D() const { return fCtl3D; }
  void SetCtl3D(bool AValue) { fCtl3D = AValue; }
  bool DoubleBuffered() const { return fDoubleBuffered; }
  void SetDoubleBuffered(bool AValue) { fDoubleBuffered = AValue; }
  bool ParentBackground() const { return fControlStyle.Contains(csParentBackground); }
  void SetParentBackground(bool AValue);
  TMargins& Padding() { return fPadding; }

  // Paints the control and its children into ADC with its top left at (X, Y); a translucent
  // child window is blended over what ADC holds there.
  void PaintTo(HDC ADC, int X, int Y);
  // How opaque the window is over what lies beneath it in its parent (255: opaque). The kernel
  // blends a child window by it; a top-level window's is the window system's business.
  virtual std::uint8_t PaintAlpha() const { return 255; }
  void PaintTo(TCanvas& ACanvas, int X, int Y) { PaintTo(ACanvas.Handle(), X, Y); }
  void Invalidate() override;
  // Invalidates the window and every child window in it (a window exposed whole).
  void InvalidateAll();
  void Update() override;
  bool Showing() const override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void ChangeScale(int M, int D) override;
  // The bevels of BevelKind lie outside the client area, BevelWidth for each of the inner and
  // outer bevel that is not bvNone, on the edges of BevelEdges.
  TRect NonClientEdges() const override;
  TRect ClientRect() const override;
  // The style hook that sees this control's messages first (nil: none).
  TStyleHook* StyleHook() const { return fStyleHook.get(); }
  // What the display backend is told of this control's window when it is a top-level one: its
  // creation parameters now, with what GetWindowParams adds.
  TWindowParams WindowParams();
  // Tells the backend the description again (a top-level window with a handle; else nothing).
  void UpdateWindowParams();
  // The frame may have changed (size, border, menu): WM_NCCALCSIZE with the window's rectangle
  // in lParam, which the answer turns into the client area's.
  void FrameChanged();
  // The window class its creation parameters name.
  String WindowClassName();

  void WndProc(TMessage& AMessage) override;
  void Dispatch(TMessage& AMessage) override;
  void DefaultHandler(TMessage& AMessage) override;
  // Hands the message to the style hook, first of all the control's handling; true when the hook
  // handled it and the control is not to see it. A control wraps its own steps around the hook here.
  virtual bool DoHandleStyleMessage(TMessage& AMessage);

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

 protected:
  friend class TControl;
  // Tab and Shift+Tab along the tab order, the arrows among the focused control's siblings, as
  // the root of a dialog does; whether the key moved the focus.
  bool MoveFocusByKey(std::uint16_t AKey);
  // CM_SHOWINGCHANGED to the control and to each visible windowed control within it.
  void ShowingChanged();
  virtual void CreateParams(TCreateParams& AParams);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& AParams);
  // The backend's description from the creation parameters: styles, owner (WndParent), popup
  // (WS_POPUP), size constraints and task-bar presence; forms add their border and modal state.
  virtual void GetWindowParams(const TCreateParams& ACreate, TWindowParams& AParams);
  virtual void DestroyWnd();
  virtual void CreateHandle();
  // Places the aligned and anchored children within ARect; overridable.
  virtual void AlignControls(TControl* AControl, TRect& ARect);
  virtual void AdjustClientRect(TRect& ARect);
  // Paints the window's own content into ADC (the client origin at 0, 0).
  virtual void PaintWindow(HDC ADC);
  // Graphic children paint into the same context, each at its own position.
  void PaintControls(HDC ADC, TControl* AFirst);
  void PaintHandler(TMessage& AMessage);
  // The top-level surface, with its origin at this window's top left and its clip where this
  // window shows: within the client areas of its parents, around every window above it (its
  // later siblings' and its parents' later siblings'). The context's state is saved first;
  // EndWindowSurface gives it back. Null when there is no surface.
  std::shared_ptr<TDeviceContext> WindowSurface(TPoint& AAt);
  // After a paint on WindowSurface's context: its state back, the translucent windows above
  // this one blended again over what it painted, the window shown.
  void EndWindowSurface(const std::shared_ptr<TDeviceContext>& ASurface);
  virtual void DoEnter();
  virtual void DoExit();
  virtual bool DoKeyDown(std::uint16_t& AKey, TShiftState AShift);
  virtual bool DoKeyPress(char16_t& AKey);
  virtual bool DoKeyUp(std::uint16_t& AKey, TShiftState AShift);
  virtual void KeyDown(std::uint16_t& AKey, TShiftState AShift);
  virtual void KeyPress(char16_t& AKey);
  virtual void KeyUp(std::uint16_t& AKey, TShiftState AShift);
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // The mouse message goes to a graphic child under it (or the one holding the capture).
  bool IsControlMouseMsg(TMessage& AMessage);

  HWND fHandle = 0;

 private:
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void NonClientChanged();
  void PaintBevels(HDC ADC);
  void PaintOpaqueTo(HDC ADC, int X, int Y);
  // A child window left ABounds of the client area (hidden or removed): this window and the
  // child windows it lay over there paint again.
  void ExposeChildArea(const TRect& ABounds, const TControl* AGone);
  bool Translucent() const { return Parent() != nullptr && !fPopupWindow && PaintAlpha() < 255; }
  // A translucent window paints on its top-level surface: what lies beneath it in its parent,
  // then itself blended over that. ADC's origin is at the parent's client area.
  void PaintTranslucent(HDC ADC);
  // After AWindow painted on the surface: the translucent windows above it that overlap it
  // blend again over what is there now.
  static void RepaintTranslucentAbove(TWinControl* ARoot, TWinControl* AWindow);
  // The top left of the window on its top-level surface.
  TPoint SurfaceOrigin(TWinControl* ARoot) const;
  // The window's own surface-paint: its frame, background and content, around its child windows.
  void PaintOnSurface(HDC ADC, TPoint AAt);
  // The window's standard scroll bars, in its window coordinates.
  void PaintScrollBars(HDC ADC);
  void AlignControl(TControl* AControl);
  void UpdateStyleHook();
  void MainWndProc(TMessage& AMessage);
  void CNKeyDown(TMessage& AMessage);
  void UpdateTabOrder(int AValue);

  std::vector<TControl*> fControls;
  std::vector<TWinControl*> fTabList;
  bool fTabStop = false;
  int fAlignLevel = 0;
  bool fAlignPending = false;
  int fBorderWidth = 0;
  TBevelCut fBevelInner = bvRaised;
  TBevelCut fBevelOuter = bvLowered;
  int fBevelWidth = 1;
  TBevelKind fBevelKind = bkNone;
  TBevelEdges fBevelEdges{beLeft, beTop, beRight, beBottom};
  bool fCtl3D = true;
  bool fDoubleBuffered = false;
  TMargins fPadding{0};
  // A top-level window's hidden keyboard cues (UISF_HIDEFOCUS, UISF_HIDEACCEL); its children
  // answer their top-level window's.
  std::uint16_t fUIState = 0;
  TWinControl* fFocusedControl = nullptr;
  bool fRedraw = true;
  bool fMessageOnly = false;
  bool fPopupWindow = false;
  TCursor fClassCursor = crArrow;
  std::unique_ptr<TStyleHook> fStyleHook;
};

// A windowed control that paints itself on its canvas in Paint.
class TCustomControl : public TWinControl {
  KX_PUBLISHED(TCustomControl)
 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas& Canvas() { return *fCanvas; }

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC ADC) override;

 private:
  std::unique_ptr<TCanvas> fCanvas;
};

// A canvas for measuring in a control's font: bound to a context of its own (one pixel), it
// takes the control's font whenever the control is set. Nothing drawn on it shows; controls
// paint on the context their paint message brings.
class TControlCanvas : public TCanvas {
 public:
  TControlCanvas();
  String ClassName() const override { return u"TControlCanvas"; }
  TControl* Control() const { return fControl; }
  void SetControl(TControl* AControl);

 private:
  TControl* fControl = nullptr;
};

// A control without a window: it paints on its parent's canvas.
class TGraphicControl : public TControl {
  KX_PUBLISHED(TGraphicControl)
 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas& Canvas() { return *fCanvas; }

 protected:
  virtual void Paint() {}
  void PaintControl(HDC ADC) override;

 private:
  std::unique_ptr<TCanvas> fCanvas;
};

// The windowed control of a handle of this thread; nil for another window.
TWinControl* FindControl(HWND AWindow);
// The control at a screen point among the top-level controls (deepest child, graphic ones too).
TControl* FindControlAtPoint(TPoint AScreenPoint);
// Every windowed control without a parent that has a handle, the first made first.
std::vector<TWinControl*> TopLevelControls();

// Keyboard focus of this thread: SetFocus sends WM_KILLFOCUS to the old window (wParam the new
// one) and WM_SETFOCUS to the new one (wParam the old one).
HWND GetFocus();
HWND SetFocus(HWND AWindow);
// Whether a control draws its focus: it has the focus, its window has the display's keyboard (as
// the caret needs), and the window's cues are not hidden.
bool ShowsFocus(TWinControl& AControl);

// The control that holds the mouse capture (nil: none).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* AControl);

// The control last entered by the mouse.
TControl* MouseControl();

// Whether the caption's accelerator (the character after a single "&"; "&&" is an ampersand) is
// the character, compared without regard to case.
bool IsAccel(char16_t AChar, StringView ACaption);

// Tells every top-level control and its children (CM_STYLECHANGED) that the active style changed,
// so each windowed control takes or drops its style hook.
void NotifyStyleChanged();

}  // namespace kx
