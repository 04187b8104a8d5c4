// Forms, the application and the screen: a form is a top-level windowed control that keeps the
// focused control, answers Enter and Esc with its default and cancel buttons, places itself on
// the monitor model when it is shown and runs modally through the display backend's modal loop;
// the application holds the title, the main form and the exception handler; the screen knows the
// forms, the active form and control, the monitors and the pixels per inch.
//
// Choices of the Linux build: a form scales itself (Scaled) when it is placed on a monitor whose
// pixels per inch differ from its own, and again when its monitor's change while it exists
// (DisplayChanged; a form that is not Scaled keeps its sizes and hears nothing); a form a density
// change sizes anew keeps its place relative to its monitor's work area (the monitor less the
// panels): each way, it stands as far across the room the work area leaves it as it stood before,
// so one at an edge stays at it, a centred one stays centred, one partly off the area comes wholly
// onto it, and none grows off the screen; one larger than the work area at the new density stands
// at the area's top-left corner, its caption and upper-left controls within reach and what does
// not fit beyond the right and lower edges; a maximised one fills its work area at the new density
// as it did at the old, and is restored at the new density by the same rule (the form's bounds
// are its own frame's: a window manager's frame, drawn around the client area where the form's
// would be, is taken to be no wider, as evilwm's and openbox's are); the frame is a 1-pixel border (bsSingle and bsDialog) or
// 4 pixels (bsSizeable) plus a caption of SM_CYCAPTION pixels, both at 96 pixels per inch and
// scaled with the form's density (the caption's text too), so a scaled form's inside grows by the
// ratio of the densities; the form's density changes before its controls scale, so a control
// that lays itself out while scaling measures at the new one; without a backend a modal form
// answers mrCancel at once, as the headless dialogs do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HintWindows.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TMonitor;
class TMainMenu;
class TMenuWindow;

// TFormBorderStyle is the display backend's (DisplayBackend.h): it tells a window system the frame.
enum TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon, std::uint8_t>;
enum TPosition : std::uint8_t {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter
};
enum TDefaultMonitor : std::uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TPopupMode : std::uint8_t { pmNone, pmAuto, pmExplicit };
enum TFormStyle : std::uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
enum TFormStateItem : std::uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem, std::uint8_t>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

inline constexpr StringView SCannotShowModal = u"Cannot make a visible window modal";
inline constexpr StringView SUnknownDisplay = u"Unknown display backend '%s'";
inline constexpr StringView SDisplayPluginFailed = u"Display plugin not used, windows stay offscreen: %s";
inline constexpr StringView SVisibleChanged = u"Cannot change Visible in OnShow or OnHide";

// Where a form stands while it is neither minimised nor maximised, in screen coordinates.
struct TWindowPlacement {
  TWindowState State = wsNormal;
  TRect NormalBounds;
  // A minimised window that comes back maximised (it was maximised when minimised).
  bool RestoreToMaximized = false;
};

class TCustomForm : public TWinControl {
  KX_PUBLISHED(TCustomForm)
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue);
  TBorderIcons BorderIcons() const { return fBorderIcons; }
  void SetBorderIcons(TBorderIcons AValue) { fBorderIcons = AValue; }
  TPosition Position() const { return fPosition; }
  void SetPosition(TPosition AValue) { fPosition = AValue; }
  TDefaultMonitor DefaultMonitor() const { return fDefaultMonitor; }
  void SetDefaultMonitor(TDefaultMonitor AValue) { fDefaultMonitor = AValue; }
  TPopupMode PopupMode() const { return fPopupMode; }
  void SetPopupMode(TPopupMode AValue) { fPopupMode = AValue; }
  TCustomForm* PopupParent() const { return fPopupParent; }
  // A popup parent makes the popup mode explicit.
  void SetPopupParent(TCustomForm* AValue);
  TFormStyle FormStyle() const { return fFormStyle; }
  void SetFormStyle(TFormStyle AValue) { fFormStyle = AValue; }
  TWindowState WindowState() const { return fWindowState; }
  void SetWindowState(TWindowState AValue);
  // The window system maximised the form's window or restored it (its frame's button, a pager):
  // the state follows without sizing the window, which the window system does; ARestore is where
  // it stood before (kept, and scaled at a density change, as the form's own maximising keeps
  // it). Restored, it asks for those bounds.
  void WindowSystemMaximized(bool AMaximized, const TRect& ARestore);
  TWindowPlacement Placement() const;
  // The bounds it is restored to are pulled onto their work area (BoundsOnWorkArea) first.
  void SetPlacement(const TWindowPlacement& AValue);
  bool AlphaBlend() const { return fAlphaBlend; }
  void SetAlphaBlend(bool AValue) {
    fAlphaBlend = AValue;
    Invalidate();
  }
  std::uint8_t AlphaBlendValue() const { return fAlphaBlendValue; }
  void SetAlphaBlendValue(std::uint8_t AValue) {
    fAlphaBlendValue = AValue;
    Invalidate();
  }
  std::uint8_t PaintAlpha() const override { return fAlphaBlend ? fAlphaBlendValue : 255; }
  // The form's OnKeyDown, OnKeyPress and OnKeyUp see its controls' keys first.
  bool KeyPreview() const { return fKeyPreview; }
  void SetKeyPreview(bool AValue) { fKeyPreview = AValue; }
  bool PreviewsKeys() const override { return fKeyPreview; }
  bool Scaled() const { return fScaled; }
  void SetScaled(bool AValue) { fScaled = AValue; }
  // The pixels per inch the form's sizes are for now.
  int PixelsPerInch() const { return fPixelsPerInch; }
  void SetPixelsPerInch(int AValue) { fPixelsPerInch = AValue; }

  // The control that gets focus when the form is active; setting it on an active form focuses it.
  TWinControl* ActiveControl() const { return fActiveControl; }
  void SetActiveControl(TWinControl* AValue);
  bool Active() const { return fActive; }

  TFormState FormState() const { return fFormState; }
  TModalResult ModalResult() const { return fModalResult; }
  void SetModalResult(TModalResult AValue) { fModalResult = AValue; }
  // Shows the form with every other form disabled until it has a modal result and may close.
  virtual TModalResult ShowModal();
  // Asks CloseQuery, then OnClose; hides (or frees later, on caFree) the form.
  void Close();
  // Another program destroyed the form's window or withdrew it: nobody can answer it. Its modal
  // run ends as cancelled, as a lost display ends it (neither CloseQuery nor OnClose is asked: a
  // question about a window nobody sees has no answer), and the forms below answer again; the run
  // of a form that no modal form lies under says so in the display report (TApplication's
  // ModalWindowGone). A form shown without a modal run is closed as its close button would.
  void WindowGone();
  virtual bool CloseQuery();
  // Frees the form once the messages now queued are handled.
  void Release();
  // Makes the form the active one and focuses its active control.
  void Activate();
  void Deactivate();
  // The monitor the larger part of the form lies on.
  TMonitor* Monitor() const;
  // A form has no parent whose font it could follow: its own font scales with it.
  void ChangeScale(int M, int D) override;
  // Scales the form (Scaled) to the monitor's pixels per inch, keeping its place on the screen.
  void ScaleForMonitor(TMonitor* AMonitor);
  // The bounds a change of its monitor's density to APPI suggests (WM_DPICHANGED's rectangle):
  // the size the form's scaling gives it, placed within its monitor's work area as it stood there.
  // It keeps the fractions it placed the form by, for the next change of the run. A maximised
  // form's is its work area.
  TRect BoundsForDpi(int APPI);
  // Where the form stands when it is put back at ABounds (a place kept from an earlier run, or
  // given by SetPlacement): on the work area of the monitor ABounds lies most on, no larger than
  // it, and pulled wholly onto it by the rule of a density change, so one that fits stays where
  // it was and one partly off the area comes onto it at the nearest place.
  TRect BoundsOnWorkArea(const TRect& ABounds) const;
  // Puts back what was kept of the form at the density APPI (its bounds, its columns' widths: the
  // pixels of that density): the form goes to APPI as a density change takes it, AApply sets
  // what was kept, and the form comes back to its own density as a live change brings it (its
  // scaling, BoundsForDpi), so it stands as it would had the density changed while it was open.
  // At its own density, or not Scaled, AApply alone.
  void RestoreKeptAtDpi(int APPI, const std::function<void()>& AApply);
  // Scaled for the monitor (nil: the primary one), no larger than its work area, and centred
  // there by that final size.
  void CenterOnWorkArea(TMonitor* AMonitor);

  // Focus is kept by the form.
  void FocusControl(TWinControl* AControl) override;
  void SetFocusedControl(TWinControl* AControl) override;
  bool IsShortCut(TShortCut AShortCut) override;
  TRect NonClientEdges() const override;
  // The frame and caption as drawn at that density (NonClientEdges: at the form's own).
  TRect NonClientEdgesForDpi(int APPI) const;
  // The caption's height within the frame (0 for bsNone), at the form's density.
  int CaptionHeight() const;
  int CaptionHeightForDpi(int APPI) const;
  // The main menu; its bar lies in the frame below the caption while the menu has items.
  TMainMenu* Menu() const { return fMenu; }
  void SetMenu(TMainMenu* AValue);
  bool HasMenuBar() const;
  // Opens the drop-down of the bar's top item of that index (its first item selected when the
  // keyboard opened it); a top item without items runs at once. The open one's index, -1 for none.
  void DropDownMenuBarItem(int AIndex, bool ASelectFirst);
  int MenuBarOpenIndex() const { return fMenuBarOpen; }
  // The open drop-down of the bar; nil when none was opened yet.
  TMenuWindow* MenuBarDropDown() const { return fMenuDropDown.get(); }

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  void Dispatch(TMessage& AMessage) override;
  // The frame's styles by BorderStyle and BorderIcons; the owner window by the popup mode (the
  // popup parent, or for pmAuto and a modal form the active form); WS_EX_APPWINDOW for the main
  // form, WS_EX_TOPMOST for fsStayOnTop.
  void CreateParams(TCreateParams& AParams) override;
  void GetWindowParams(const TCreateParams& ACreate, TWindowParams& AParams) override;
  virtual void DoShow() { OnShow(this); }
  virtual void DoHide() { OnHide(this); }
  virtual void DoClose(TCloseAction& AAction) { if (OnClose) OnClose(this, AAction); }
  // Places the form by its position rule just before it first shows.
  void PlaceOnMonitor();
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void VisibleChanged();
  void PaintFrame(HDC ADC);

  TFormBorderStyle fBorderStyle = bsSizeable;
  TBorderIcons fBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition fPosition = poDesigned;
  TDefaultMonitor fDefaultMonitor = dmActiveForm;
  TPopupMode fPopupMode = pmNone;
  TCustomForm* fPopupParent = nullptr;
  // The form active when this one was last shown: the owner of a form that takes the active one
  // for its owner (pmAuto, modal), decided once as it opens. Asked again later (as a modal loop
  // ends, it enables the forms it disabled and their description is given again) the active form
  // could be one opened over this one, about to close.
  TCustomForm* fShownOver = nullptr;
  TFormStyle fFormStyle = fsNormal;
  TWindowState fWindowState = wsNormal;
  TRect fNormalBounds;
  bool fRestoreToMaximized = false;
  bool fAlphaBlend = false;
  std::uint8_t fAlphaBlendValue = 255;
  bool fKeyPreview = false;
  bool fScaled = true;
  int fPixelsPerInch = 96;
  // Scales and places the bounds a maximised or minimised form is restored to for a change of
  // density from AWas to APPI.
  void NormalBoundsForDpi(int APPI, int AWas);
  // The inside of those bounds through a run of density changes: a run that comes back gives the
  // size it started with, no rounding of each step kept.
  TScaledValue fNormalInside[2];
  // How far across and down the room its work area left it the form stood before a density
  // change placed it, and the place that change gave it: a run of changes that finds the form
  // there, on the same work area, keeps the fractions (a form put at the area's start, too large
  // for it, comes back to where it stood), not ones rounded afresh at each change.
  struct TDensityPlace {
    TPoint At;
    TRect WorkArea;
    double Across = 0;
    double Down = 0;
    bool Valid = false;
    // Where a window of AWidth x AHeight, now at ABounds, stands on AWork after the change.
    TPoint Place(const TRect& ABounds, int AWidth, int AHeight, const TRect& AWork);
  } fDensityPlace, fNormalDensityPlace;
  TWinControl* fActiveControl = nullptr;
  TMainMenu* fMenu = nullptr;
  std::unique_ptr<TMenuWindow> fMenuDropDown;
  int fMenuBarOpen = -1;
  bool fActive = false;
  bool fPlaced = false;
  bool fInVisibleChange = false;
  bool fUndoingShow = false;
  TFormState fFormState;
  TModalResult fModalResult = mrNone;
  // The window went while the modal run was on (WindowGone).
  bool fWindowGone = false;
};

class TForm : public TCustomForm {
  KX_PUBLISHED(TForm)
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// A frame: a group of controls placed on a form like one control.
class TCustomFrame : public TWinControl {
  KX_PUBLISHED(TCustomFrame)
 public:
  explicit TCustomFrame(TComponent* AOwner);
};

enum TScrollBarKind : std::uint8_t { sbHorizontal, sbVertical };

// One scroll bar of a scrolling control: the range of the content, the position (0 to Range less
// the client size) and the step of a line.
class TControlScrollBar : public TPersistent {
 public:
  String ClassName() const override { return u"TControlScrollBar"; }
  TScrollBarKind Kind() const { return fKind; }
  int Range() const { return fRange; }
  void SetRange(int AValue);
  int Position() const { return fPosition; }
  // Moves the content; the position stays within what the range allows.
  void SetPosition(int AValue);
  int Increment = 8;
  // Shown when the range exceeds the client size.
  bool IsScrollBarVisible() const;

 private:
  friend class TScrollingWinControl;
  TControlScrollBar(class TScrollingWinControl* AControl, TScrollBarKind AKind) : fControl(AControl), fKind(AKind) {}
  int ClientSize() const;
  void Update();
  void ScrollMessage(int ACode, int APos);
  TScrollingWinControl* fControl;
  TScrollBarKind fKind;
  int fRange = 0;
  int fPosition = 0;
};

// A control whose children may lie beyond its client area; with AutoScroll the ranges follow the
// children's extents. The wheel over it (its bar too) scrolls it, three lines a notch, where its
// content is taller than it, and so do Up, Down, Page Up, Page Down, Home and End while it has the
// keyboard (a box that is a tab stop); Enter, Esc and Tab stay the dialog's.
class TScrollingWinControl : public TWinControl {
  KX_PUBLISHED(TScrollingWinControl)
 public:
  explicit TScrollingWinControl(TComponent* AOwner);
  ~TScrollingWinControl() override;
  TControlScrollBar& HorzScrollBar() { return *fHorzScrollBar; }
  TControlScrollBar& VertScrollBar() { return *fVertScrollBar; }
  bool AutoScroll() const { return fAutoScroll; }
  void SetAutoScroll(bool AValue);
  // Scrolls so the whole control (or as much as fits, its top left first) is in view.
  void ScrollInView(TControl* AControl);
  // Ranges from the children's extents (when AutoScroll).
  void UpdateScrollBars();

 protected:
  friend class TControlScrollBar;
  void ScrollBy(int ADeltaX, int ADeltaY);
  void Dispatch(TMessage& AMessage) override;
  void AlignControls(TControl* AControl, TRect& ARect) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;

 private:
  std::unique_ptr<TControlScrollBar> fHorzScrollBar;
  std::unique_ptr<TControlScrollBar> fVertScrollBar;
  bool fAutoScroll = true;
  bool fUpdating = false;
};

class TScrollBox : public TScrollingWinControl {
  KX_PUBLISHED(TScrollBox)
 public:
  explicit TScrollBox(TComponent* AOwner);
};

// A message box's text that would reach below ARoomBottom (the top of its button bar) in AParent
// goes into a scroll box (named "ScrollBox", in AParent's colour, owned by AOwner, a tab stop) rather
// than be cut: the box from the text's top left to AParent's right edge and down to ARoomBottom (at least
// AMinHeight high), the text's controls at their places in it, none wider than leaves room for the
// vertical bar. AText's controls are given their places in AParent's terms, also while they are
// still in ABox, the scroll box a layout made before (nil: none), which is freed once they are back
// in AParent. Answers the new box, or nil when the text fits.
TScrollBox* ScrollTextAboveButtons(TScrollBox* ABox, TComponent* AOwner, TWinControl* AParent,
                                   const std::vector<TControl*>& AText, int ARoomBottom, int AMinHeight);

// Where a drop-down of ASize opens from a control at AAnchor (screen coordinates), within the work
// area of the anchor's monitor: below the control where the room there holds it, else above it
// where that holds it, else on the side with more room, no higher than that room; moved sideways
// onto the area.
TRect DropDownPlace(const TRect& AAnchor, TSize ASize);

// The frame and caption of a form as the active style draws them. Rectangles are in the form's
// window coordinates (its bounds at 0, 0).
class TFormStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TFormStyleHook(TWinControl* AControl);
  ~TFormStyleHook() override;
  String ClassName() const override { return u"TFormStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  TCustomForm* Form() const { return static_cast<TCustomForm*>(fControl); }

 protected:
  void WndProc(TMessage& AMessage) override;
  // The frame, the caption with its buttons and the main-menu bar in the style's colours. Runs
  // when a descendant takes the non-client painting over (fOverridePaintNC).
  void PaintNC(TCanvas& ACanvas) override;
  // The frame's widths; the caption's height.
  int BorderWidth() const;
  int CaptionHeight() const;
  TRect CaptionRect() const;
  TRect CloseButtonRect() const;
  TRect MaxButtonRect() const;
  TRect MinButtonRect() const;
  TRect HelpButtonRect() const;
  TRect SysMenuButtonRect() const;
  // The main-menu bar the style draws in the frame (nil: none), its height and offsets.
  TObject* fMainMenuBarHook = nullptr;
  int fMainMenuBarHeight = 0;
  int fWidth = 0;
  int fLeftOffset = 0;
  int fTopOffset = 0;
  int fRightOffset = 0;
  int fBottomOffset = 0;
  // How far a maximized frame reaches beyond the screen, as the painting shifts it.
  int fXOffset = 0;
  int fYOffset = 0;
  bool fFormActive = false;
  TRect fCaptionRect;
  TRect fCloseButtonRect;
  TRect fMaxButtonRect;
  TRect fMinButtonRect;
  TRect fHelpButtonRect;
  TRect fSysMenuButtonRect;

 private:
  void UpdateRects();
};

class TMonitor : public TObject {
 public:
  String ClassName() const override { return u"TMonitor"; }
  int MonitorNum = 0;
  TRect BoundsRect;
  TRect WorkareaRect;
  bool Primary = false;
  int PixelsPerInch = 96;
  int Left() const { return BoundsRect.Left; }
  int Top() const { return BoundsRect.Top; }
  int Width() const { return BoundsRect.Width(); }
  int Height() const { return BoundsRect.Height(); }
};

class TScreen : public TComponent {
  KX_PUBLISHED(TScreen)
 public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  int FormCount() const { return static_cast<int>(fForms.size()); }
  // The font menus are drawn in; callers may detach its change handler while a menu shows.
  TFont& MenuFont() { return fMenuFont; }
  // The font hints are drawn in, at 96 pixels per inch.
  TFont& HintFont() { return fHintFont; }
  TCustomForm* Forms(int AIndex) const { return fForms.at(static_cast<std::size_t>(AIndex)); }
  TCustomForm* ActiveForm() const { return fActiveForm; }
  TWinControl* ActiveControl() const { return fActiveControl; }
  // The monitors as the display backend has them now (one fixed monitor without one).
  int MonitorCount();
  TMonitor* Monitors(int AIndex);
  TMonitor* PrimaryMonitor();
  // The monitor holding the point, or the nearest one.
  TMonitor* MonitorFromPoint(TPoint APoint);
  // The monitor the larger part of the rectangle lies on (the nearest when none); of monitors
  // that hold as much of it (overlapping ones), the primary, else the smallest.
  TMonitor* MonitorFromRect(const TRect& ARect);
  TRect DesktopRect();
  TRect WorkAreaRect() { return PrimaryMonitor()->WorkareaRect; }
  // The primary monitor's pixels per inch.
  int PixelsPerInch() { return PrimaryMonitor()->PixelsPerInch; }
  // The primary monitor's size.
  int Width() { return PrimaryMonitor()->Width(); }
  int Height() { return PrimaryMonitor()->Height(); }
  TCursor Cursor() const { return fCursor; }
  void SetCursor(TCursor AValue);
  // The shape of one of the platform's cursors, as the window system's SetCursor takes it.
  HCURSOR Cursors(TCursor ACursor) const { return static_cast<HCURSOR>(ACursor); }

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TCustomForm;
  void AddForm(TCustomForm* AForm);
  void RemoveForm(TCustomForm* AForm);
  void SetActiveForm(TCustomForm* AForm);
  void SetActiveControl(TWinControl* AControl);
  void UpdateMonitors();
  std::vector<TCustomForm*> fForms;
  TFont fMenuFont;
  TFont fHintFont;
  TCustomForm* fActiveForm = nullptr;
  TWinControl* fActiveControl = nullptr;
  std::vector<std::unique_ptr<TMonitor>> fMonitors;
  TCursor fCursor = crDefault;
};

using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
inline constexpr std::uint16_t HELP_CONTEXT = 1;
using THelpEvent = std::function<bool(std::uint16_t Command, std::intptr_t Data, bool& CallHelp)>;
using TShortCutEvent = std::function<void(TMessage& Msg, bool& Handled)>;

// The environment variable naming the file a lost display is reported into (see FallBackToOffscreen).
inline constexpr const char* KESTREL_DISPLAY_REPORT = "KESTREL_DISPLAY_REPORT";

class TApplication : public TComponent {
  KX_PUBLISHED(TApplication)
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Installs a display backend unless one is installed already: the X11 plugin when
  // KESTREL_DISPLAY is "x11", or when it is unset and DISPLAY names a server that answers;
  // offscreen when it is "offscreen", otherwise, or when the plugin cannot be loaded (logged once
  // a process) or the server does not answer. The offscreen backend made here takes its script
  // from the file KESTREL_OFFSCREEN_SCRIPT names, if any (OffscreenScript.h); a script that cannot
  // be read raises, the backend installed.
  // Any other name raises EInvalidOperation.
  void Initialize();
  // The backend lost its window system (the server went, or the connection to it was killed): the
  // forms' windows move to a new offscreen backend, and every modal loop running then ends as
  // cancelled, at whatever depth (TCustomForm::ShowModal). The old backend is freed with the
  // application, as calls of it may still be running. The loss is written as a line into the file
  // KESTREL_DISPLAY_REPORT names when the backend was made, if any and if it is a pipe or a file
  // without a name (a memfd): a host tells by it that a dialog's cancel was no person's answer,
  // however the connection ended.
  void FallBackToOffscreen();
  // How many times the display was lost so far.
  int DisplayLosses() const { return fDisplayLosses; }
  // Another program destroyed or withdrew the window of the modal run no other lies under (see
  // TCustomForm::WindowGone): written as a line into the report FallBackToOffscreen writes, so a
  // host tells that its dialog's cancel was no person's answer.
  void ModalWindowGone();
  String Title() const { return fTitle; }
  void SetTitle(const String& AValue) { fTitle = AValue; }
  TCustomForm* MainForm() const { return fMainForm; }
  void SetMainForm(TCustomForm* AValue) { fMainForm = AValue; }
  // Makes a form of the class; the first one made becomes the main form.
  template <typename T>
  T* CreateForm() {
    T* form = new T(this);
    if (fMainForm == nullptr) fMainForm = form;
    return form;
  }
  // Handles what is queued, exceptions of handlers through HandleException.
  void ProcessMessages();
  // Shows the exception (OnException when set); EAbort is silent.
  void HandleException(TObject* ASender, const Exception& E);
  // Handles the exception in flight (call within a catch block).
  void HandleException(TObject* ASender);
  bool Terminated() const { return fTerminated; }
  void Terminate() { fTerminated = true; }
  // The messages shown for exceptions, in order.
  const std::vector<String>& ShownExceptions() const { return fShownExceptions; }

  // Help: recorded, never shown. Whether a help request was taken.
  bool HelpContext(std::int32_t AContext);
  bool HelpKeyword(const String& AKeyword);
  bool HelpJump(const String& AJumpId);
  // A help command of the help system (HELP_CONTEXT and its data, say), recorded as the others.
  bool HelpCommand(std::uint16_t ACommand, std::intptr_t AData);
  const std::vector<String>& HelpRequests() const { return fHelpRequests; }
  String HelpFile;

  // Short cuts the application sees before the forms; actions that reach the application.
  // AMessage is the key message (CN_KEYDOWN); OnShortCut first, then the main form's short cuts.
  bool IsShortCut(TMessage& AMessage);
  bool ExecuteAction(TBasicAction* AAction);
  bool UpdateAction(TBasicAction* AAction);
  bool HintShortCuts = true;
  // Hints (HintWindows.h, where these are defined): whether controls show theirs at all, how
  // long the pointer rests before one shows (the short pause right after another hint showed),
  // how long one shows, and the hint window's colour.
  bool ShowHint = true;
  int HintPause = 500;
  int HintShortPause = 50;
  int HintHidePause = 2500;
  TColor HintColor = clInfoBk;
  // Sees every hint about to show: may change its text and place, or keep it from showing.
  TShowHintEvent OnShowHint;
  // Hides the hint and forgets its control; counted for tests.
  void CancelHint();
  // A control's own call with its mouse message: the hint of the control under the message's
  // point shows at once (a grid whose hint follows its cells calls it on every move).
  void HintMouseMessage(TControl* AControl, TMessage& AMessage);
  // Shows the hint of the hint control now for the pointer at the screen point.
  void ActivateHint(TPoint ACursorPos);
  // The kernel's input path: the pointer rests at AScreen over AUnder (nil: no window of ours);
  // a key or a button went down.
  void HintPointerMoved(TControl* AUnder, TPoint AScreen);
  void HintInputPressed();
  // The control whose hint shows or waits to show; the text shown now (empty when none shows);
  // the hint window (nil until a hint first showed); how often CancelHint was called.
  TControl* HintControl() const { return fHintControl; }
  String ShownHint() const { return fShownHint; }
  THintWindow* HintWindow() const { return fHintWindow; }
  int HintCancels() const { return fHintCancels; }

  // The application lost the activation to another program: OnDeactivate, then every
  // application-events component's.
  void Deactivate();

  TExceptionEvent OnException;
  THelpEvent OnHelp;
  TShortCutEvent OnShortCut;
  TActionEvent OnActionExecute;
  TActionEvent OnActionUpdate;
  TNotifyEvent OnDeactivate;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  // The hint's state forgotten and its window hidden, uncounted (the input path's cancels).
  void ResetHint();
  void SetHintControl(TControl* AControl);
  void HideHintWindow();
  void HintTimer(std::uintptr_t AId);
  HWND HintTimerWindow();

  String fTitle;
  TCustomForm* fMainForm = nullptr;
  bool fTerminated = false;
  std::vector<String> fShownExceptions;
  std::vector<String> fHelpRequests;
  TControl* fHintControl = nullptr;
  String fShownHint;
  int fHintCancels = 0;
  THintWindow* fHintWindow = nullptr;
  // The screen area the pointer may move in without the hint going or starting again.
  TRect fHintCursorRect;
  // A hint showed a moment ago: the next one waits only HintShortPause.
  bool fHintActive = false;
  HWND fHintTimerWindow = 0;
  TDisplayBackend* fOwnBackend = nullptr;
  std::vector<TDisplayBackend*> fRetiredBackends;
  int fDisplayLosses = 0;
  std::string fDisplayReport;
  // Writes the line into the display report, if any (see FallBackToOffscreen).
  void ReportToHost(std::string_view ALine);
};

// Application events as a component: its handlers hear what the application hears (an action
// executed, the application deactivated) for as long as the component lives, after the
// application's own handlers.
class TApplicationEvents : public TComponent {
  KX_PUBLISHED(TApplicationEvents)
 public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;
  TActionEvent OnActionExecute;
  TNotifyEvent OnDeactivate;
};

// The one application and screen of the process; made on first use, freed by FinalizeForms
// (with the forms the application owns; forms of other owners go with their owners).
TApplication* Application();
TScreen* Screen();
void FinalizeForms();
// The monitors changed (their pixels per inch, say): every scaled form whose monitor's pixels per
// inch are no longer the form's hears WM_DPICHANGED with the bounds suggested for it (its place
// kept, its size scaled), as the window system tells a window dragged to another monitor.
void DisplayChanged();

// The windows DisableTaskWindows disabled, for EnableTaskWindows to enable again.
using TTaskWindowList = std::vector<HWND>;
// The rule of a modal loop: every visible and enabled top-level window but AActiveWindow (0:
// none kept) is disabled, and the display backend is told; the windows disabled.
TTaskWindowList DisableTaskWindows(HWND AActiveWindow);
// Enables the windows of the list that still exist and gives the list back to the backend.
void EnableTaskWindows(const TTaskWindowList& AList);

// The form a control lies on (nil when none).
TCustomForm* GetParentForm(TControl* AControl);

// Runs the call; an exception it raises goes to the application's HandleException.
void HandleExceptions(TObject* ASender, const std::function<void()>& ACall);

}  // namespace kx
