#include "platform/ui/Forms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/gfx/Canvas.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/DisplayPlugin.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MenuWindows.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/OffscreenScript.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowFunctions.h"
#include "platform/ui/WindowMetrics.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Environment.h"

namespace kx {

namespace {

TApplication* gApplication = nullptr;
TScreen* gScreen = nullptr;

TPoint CenterIn(const TRect& AArea, int AWidth, int AHeight) {
  return Point(AArea.Left + (AArea.Width() - AWidth) / 2, AArea.Top + (AArea.Height() - AHeight) / 2);
}

// How far across the room a work area [AStart, AEnd) leaves a window of ALength at APosition it
// stands: 0 at the start, 1 at the end, clamped there where it stands partly off the area; a half
// where the area leaves it no room (smaller at another density, it shows in the middle).
double FractionAcross(int APosition, int ALength, int AStart, int AEnd) {
  const int room = AEnd - AStart - ALength;
  if (room <= 0) return 0.5;
  return std::clamp(static_cast<double>(APosition - AStart) / room, 0.0, 1.0);
}

// Where a window of ALength starts that stands AFraction of the way across that room; at the
// area's start where the area leaves it none, so its start (the caption, the first controls)
// shows.
int PlaceAcross(double AFraction, int ALength, int AStart, int AEnd) {
  const int room = AEnd - AStart - ALength;
  return room <= 0 ? AStart : AStart + static_cast<int>(std::lround(AFraction * room));
}

// The forms whose modal runs are on, the first one's run the outermost.
std::vector<TCustomForm*>& ModalForms() {
  static std::vector<TCustomForm*> forms;
  return forms;
}

// The forms Release was called for wait here for the application's window to free them.
HWND ReleaseWindow();
std::vector<TCustomForm*>& PendingReleases() {
  static std::vector<TCustomForm*> forms;
  return forms;
}

HWND gReleaseWindow = 0;
HWND ReleaseWindow() {
  if (gReleaseWindow == 0 || !IsWindow(gReleaseWindow)) {
    gReleaseWindow = AllocateHWnd([](TMessage& AMessage) {
      if (AMessage.Msg != CM_RELEASE) return;
      auto* form = reinterpret_cast<TCustomForm*>(AMessage.LParam);
      auto& pending = PendingReleases();
      auto it = std::find(pending.begin(), pending.end(), form);
      // A form freed meanwhile by other means is no longer listed.
      if (it == pending.end()) return;
      pending.erase(it);
      delete form;
    });
  }
  return gReleaseWindow;
}

// AMsg (WM_DPICHANGED_BEFOREPARENT or _AFTERPARENT) to every windowed control within AParent,
// parents before children.
void TellScaled(TWinControl& AParent, std::uint32_t AMsg = WM_DPICHANGED_AFTERPARENT) {
  for (int i = 0; i < AParent.ControlCount(); ++i)
    if (auto* child = dynamic_cast<TWinControl*>(AParent.Controls(i))) {
      child->Perform(AMsg);
      TellScaled(*child, AMsg);
    }
}

// Whatever floats beside the forms goes before a density change scales them: an open menu (a
// context menu, a drop-down of a menu bar), the list or calendar the focused control dropped, the
// mode of the control that holds the mouse, a hint. Left open, each would float at the old
// density's size and place over another part of its scaled form; asked for again, it opens at
// the new density.
void CancelPopups() {
  std::vector<HWND> popups;
  for (TWinControl* window : TopLevelControls())
    if (window->IsPopupWindow() && window->HandleAllocated() && IsWindowVisible(window->Handle()))
      popups.push_back(window->Handle());
  // By handle: a menu that closes may free its windows.
  for (HWND popup : popups)
    if (TWinControl* window = FindControl(popup)) window->Perform(CM_CANCELMODE, 0, 0);
  if (TWinControl* focused = FindControl(GetFocus())) focused->Perform(CM_CANCELMODE, 0, 0);
  if (TControl* captured = GetCaptureControl()) captured->Perform(CM_CANCELMODE, 0, 0);
  if (gApplication != nullptr) gApplication->CancelHint();
}

}  // namespace

// TCustomForm

const TClassInfo& TCustomForm::StaticClassInfo() {
  static const TClassInfo info(u"TCustomForm", &TWinControl::StaticClassInfo(), {Published(u"Caption", &TControl::Caption, &TControl::SetCaption)});
  return info;
}

const TClassInfo& TForm::StaticClassInfo() {
  static const TClassInfo info(u"TForm", &TCustomForm::StaticClassInfo());
  return info;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  fFormState.Include(fsCreating);
  fControlStyle.Include(csAcceptsControls);
  SetVisible(false);
  SetColor(clBtnFace);
  // A form is laid out at 96 pixels per inch and scales from there with its density, its font too.
  // The application's default font may be in its screen's pixels already (the module gives it for
  // the density the screen has when it starts): a form takes that face at the platform's 96-PPI
  // height, or a form that sets no font of its own would show its text at the density twice. The
  // form still follows a parent's font when it is placed in a control.
  Font().SetHeight(TFontData().Height);
  SetParentFont(true);
  SetBounds(0, 0, 320, 240);
  Screen()->AddForm(this);
  fFormState.Exclude(fsCreating);
}

TCustomForm::~TCustomForm() {
  fMenuDropDown.reset();
  auto& pending = PendingReleases();
  pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
  if (gScreen != nullptr) gScreen->RemoveForm(this);
  if (gApplication != nullptr && gApplication->MainForm() == this) gApplication->SetMainForm(nullptr);
  // A form owned by this one is owned by none from now on, and its window hears of it: no window
  // names a gone one as its owner.
  for (TCustomForm* form : gScreen != nullptr ? gScreen->fForms : std::vector<TCustomForm*>{}) {
    if (form->fPopupParent != this && form->fShownOver != this) continue;
    if (form->fPopupParent == this) form->fPopupParent = nullptr;
    if (form->fShownOver == this) form->fShownOver = nullptr;
    if (form->HandleAllocated()) form->UpdateWindowParams();
  }
  OnDestroy(this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle AValue) {
  if (fBorderStyle == AValue) return;
  fBorderStyle = AValue;
  Realign();
  UpdateWindowParams();
  Invalidate();
}

void TCustomForm::CreateParams(TCreateParams& AParams) {
  TWinControl::CreateParams(AParams);
  if (Parent() != nullptr) return;
  const bool dialogFrame = fBorderStyle == bsDialog || fBorderStyle == bsToolWindow || fBorderStyle == bsSizeToolWin;
  switch (fBorderStyle) {
    case bsNone: break;
    case bsSingle: AParams.Style |= WS_CAPTION; break;
    case bsSizeable: AParams.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      AParams.Style |= WS_CAPTION;
      AParams.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow: AParams.Style |= WS_CAPTION; AParams.ExStyle |= WS_EX_TOOLWINDOW; break;
    case bsSizeToolWin:
      AParams.Style |= WS_CAPTION | WS_THICKFRAME;
      AParams.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  // Top-level windows carry no tab stop: that bit is the maximise box's there.
  AParams.Style &= ~WS_TABSTOP;
  if (fBorderStyle != bsNone && fBorderIcons.Contains(biSystemMenu)) {
    AParams.Style |= WS_SYSMENU;
    if (!dialogFrame && fBorderIcons.Contains(biMinimize)) AParams.Style |= WS_MINIMIZEBOX;
    if (!dialogFrame && fBorderIcons.Contains(biMaximize)) AParams.Style |= WS_MAXIMIZEBOX;
  }
  if (fFormStyle == fsStayOnTop) AParams.ExStyle |= WS_EX_TOPMOST;
  if (gApplication != nullptr && gApplication->MainForm() == this) AParams.ExStyle |= WS_EX_APPWINDOW;
  TCustomForm* owner = nullptr;
  if (fPopupMode == pmExplicit && fPopupParent != nullptr) {
    owner = fPopupParent;
  } else if (fPopupMode == pmAuto || fFormState.Contains(fsModal)) {
    // The form stays above the one it was opened from (and for a modal form, blocks).
    owner = fShownOver;
  }
  if (owner != nullptr && owner != this && owner->Parent() == nullptr) AParams.WndParent = owner->Handle();
}

void TCustomForm::GetWindowParams(const TCreateParams& ACreate, TWindowParams& AParams) {
  TWinControl::GetWindowParams(ACreate, AParams);
  AParams.BorderStyle = fBorderStyle;
  AParams.Modal = fFormState.Contains(fsModal);
  AParams.Maximized = fWindowState == wsMaximized;
  // A form is framed by the window manager's rules, whatever its style bits say.
  AParams.Popup = false;
  AParams.ShowInTaskBar = (ACreate.ExStyle & WS_EX_APPWINDOW) != 0 ||
                          ((ACreate.ExStyle & WS_EX_TOOLWINDOW) == 0 && AParams.Owner == 0);
}

void TCustomForm::SetPopupParent(TCustomForm* AValue) {
  fPopupParent = AValue;
  if (AValue != nullptr) fPopupMode = pmExplicit;
}

void TCustomForm::SetWindowState(TWindowState AValue) {
  if (fWindowState == AValue) return;
  if (fWindowState == wsNormal) fNormalBounds = BoundsRect();
  if (AValue == wsMinimized) fRestoreToMaximized = fWindowState == wsMaximized;
  fWindowState = AValue;
  // A window manager shows the state too, and hears of it before the bounds that come with it: a
  // restored window's bounds asked for after the manager's own restore, not undone by it.
  if (HandleAllocated()) UpdateWindowParams();
  if (AValue == wsMaximized) {
    SetBoundsRect(Screen()->MonitorFromRect(fNormalBounds)->WorkareaRect);
  } else if (AValue == wsNormal) {
    SetBoundsRect(fNormalBounds);
  }
}

void TCustomForm::WindowSystemMaximized(bool AMaximized, const TRect& ARestore) {
  if (AMaximized == (fWindowState == wsMaximized)) return;
  if (AMaximized) {
    fNormalBounds = ARestore;
    fRestoreToMaximized = false;
    fWindowState = wsMaximized;
    return;
  }
  fWindowState = wsNormal;
  SetBoundsRect(fNormalBounds);
}

TWindowPlacement TCustomForm::Placement() const {
  return TWindowPlacement{fWindowState, fWindowState == wsNormal ? BoundsRect() : fNormalBounds,
                          fWindowState == wsMinimized && fRestoreToMaximized};
}

void TCustomForm::SetPlacement(const TWindowPlacement& AValue) {
  fWindowState = wsNormal;
  SetBoundsRect(BoundsOnWorkArea(AValue.NormalBounds));
  SetWindowState(AValue.State);
  fPlaced = true;
}

void TCustomForm::SetActiveControl(TWinControl* AValue) {
  if (fActiveControl == AValue) return;
  if (AValue != nullptr && (AValue == this || GetParentForm(AValue) != this || !AValue->CanFocus()))
    throw EInvalidOperation(SCannotFocus);
  fActiveControl = AValue;
  if (fActive && AValue != nullptr) kx::SetFocus(AValue->Handle());
}

void TCustomForm::FocusControl(TWinControl* AControl) {
  if (!AControl->CanFocus()) throw EInvalidOperation(SCannotFocus);
  if (AControl == this) {
    // Focusing the form itself gives the keyboard to its active control, as bringing a window
    // back does: the form's own window takes it only when no control can.
    if (!fActive) {
      Activate();
      return;
    }
    TWinControl* active = fActiveControl != nullptr && fActiveControl->CanFocus() ? fActiveControl : this;
    kx::SetFocus(active->Handle());
    return;
  }
  fActiveControl = AControl;
  if (!fActive) {
    // Focusing a control of a form in the background brings the form forward first.
    if (Visible()) Activate();
    return;
  }
  kx::SetFocus(AControl->Handle());
}

void TCustomForm::SetFocusedControl(TWinControl* AControl) {
  TWinControl::SetFocusedControl(AControl);
  if (FocusedControl() != AControl) return;  // the old control kept the focus
  // A control reached by the keyboard in a box that scrolls comes into view there, as the platform
  // does: otherwise it would take the keys unseen.
  if (AControl != nullptr && AControl != this)
    for (TWinControl* parent = AControl->Parent(); parent != nullptr && parent != this; parent = parent->Parent())
      if (auto* scrolling = dynamic_cast<TScrollingWinControl*>(parent); scrolling != nullptr && scrolling->AutoScroll())
        scrolling->ScrollInView(AControl);
  if (AControl != this) fActiveControl = AControl;
  if (gScreen != nullptr && gScreen->ActiveForm() == this) gScreen->SetActiveControl(AControl);
}

bool TCustomForm::IsShortCut(TShortCut AShortCut) {
  if (TWinControl::IsShortCut(AShortCut)) return true;
  // A dialog's key falls through to the main form's menus and actions.
  TCustomForm* main = gApplication != nullptr ? gApplication->MainForm() : nullptr;
  return main != nullptr && main != this && main->TWinControl::IsShortCut(AShortCut);
}

int TCustomForm::CaptionHeight() const { return CaptionHeightForDpi(fPixelsPerInch); }

int TCustomForm::CaptionHeightForDpi(int APPI) const {
  switch (fBorderStyle) {
    case bsNone: return 0;
    case bsToolWindow:
    case bsSizeToolWin: return ScaleForDpi(GetSystemMetrics(SM_CYCAPTION) - 6, APPI);
    default: return ScaleForDpi(GetSystemMetrics(SM_CYCAPTION), APPI);
  }
}

void TCustomForm::SetMenu(TMainMenu* AValue) {
  if (fMenu == AValue) return;
  if (fMenuDropDown) fMenuDropDown->SetParentItem(nullptr);
  if (fMenu != nullptr) fMenu->RemoveFreeNotification(this);
  fMenu = AValue;
  if (fMenu != nullptr) fMenu->FreeNotification(this);
  // The menu bar is part of the frame.
  FrameChanged();
}

bool TCustomForm::HasMenuBar() const {
  return fMenu != nullptr && fBorderStyle != bsNone && fMenu->Items()->Count() > 0;
}

TRect TCustomForm::NonClientEdges() const { return NonClientEdgesForDpi(fPixelsPerInch); }

TRect TCustomForm::NonClientEdgesForDpi(int APPI) const {
  int frame = 0;
  switch (fBorderStyle) {
    case bsNone: frame = 0; break;
    case bsSizeable:
    case bsSizeToolWin: frame = 4; break;
    default: frame = 1; break;
  }
  frame = ScaleForDpi(frame, APPI);
  const int menuBar = HasMenuBar() ? GetSystemMetrics(SM_CYMENU) : 0;
  return TRect{frame, frame + CaptionHeightForDpi(APPI) + menuBar, frame, frame};
}

void TCustomForm::PaintFrame(HDC ADC) {
  if (fBorderStyle == bsNone) return;
  TCanvas canvas;
  canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  const TRect edges = NonClientEdges();
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(Rect(0, 0, Width(), Height()));
  canvas.Brush().SetColor(clWindowFrame);
  canvas.Pen().SetColor(clWindowFrame);
  canvas.Brush().SetStyle(bsClear);
  canvas.Rectangle(0, 0, Width(), Height());
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(fActive ? clActiveCaption : clInactiveCaption);
  const TRect caption = Rect(edges.Left, edges.Left, Width() - edges.Right, edges.Left + CaptionHeight());
  canvas.FillRect(caption);
  canvas.Font().SetColor(clCaptionText);
  // The caption's text is the platform's 96-PPI face at the form's density.
  canvas.Font().SetHeight(ScaleForDpi(TFontData().Height, fPixelsPerInch));
  canvas.Brush().SetStyle(bsClear);
  const int inset = ScaleForDpi(4, fPixelsPerInch);
  canvas.TextOut(caption.Left + inset, caption.Top + inset, Caption());
  PaintMenuBar(*this, canvas, fMenuBarOpen);
}

void TCustomForm::DropDownMenuBarItem(int AIndex, bool ASelectFirst) {
  if (!HasMenuBar() || AIndex < 0 || AIndex >= fMenu->Items()->Count()) return;
  TMenuItem* item = fMenu->Items()->Items(AIndex);
  if (!item->Visible() || !item->Enabled()) return;
  if (!fMenuDropDown) {
    fMenuDropDown = std::make_unique<TMenuWindow>(nullptr);
    fMenuDropDown->BarForm = this;
    fMenuDropDown->OnCloseMenu = [this](int ACommand) {
      fMenuBarOpen = -1;
      InvalidateAll();
      if (ACommand != 0 && fMenu != nullptr) fMenu->DispatchCommand(ACommand);
    };
  }
  fMenuDropDown->SetParentItem(item);
  if (item->Count() == 0) {
    item->Click();
    return;
  }
  const TRect rect = MenuBarItemRects(*this).at(static_cast<std::size_t>(AIndex));
  fMenuBarOpen = AIndex;
  InvalidateAll();
  fMenuDropDown->Popup(Point(Left() + rect.Left, Top() + rect.Bottom));
  if (ASelectFirst) fMenuDropDown->SelectNext(1);
}

void TCustomForm::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_NCPAINT:
      PaintFrame(reinterpret_cast<HDC>(AMessage.WParam));
      return;
    case WM_CLOSE:
      Close();
      return;
    case WM_NCHITTEST:
      // The main-menu bar is a part of the frame: its clicks never reach the client.
      if (HasMenuBar() && MenuBarRect(*this).Contains(Point(LParamX(AMessage.LParam) - Left(),
                                                               LParamY(AMessage.LParam) - Top()))) {
        AMessage.Result = HTMENU;
        return;
      }
      TWinControl::Dispatch(AMessage);
      return;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      if (AMessage.WParam == static_cast<WPARAM>(HTMENU)) {
        DropDownMenuBarItem(MenuBarItemAt(*this, Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam))), false);
        return;
      }
      TWinControl::Dispatch(AMessage);
      return;
    case WM_SYSCOMMAND:
      // The keyboard's way into the bar: F10 opens the first item, Alt and a letter the item of
      // that accelerator; a letter no item has leaves the bar closed.
      if ((AMessage.WParam & 0xFFF0) == SC_KEYMENU && HasMenuBar()) {
        TMenuItem* items = fMenu->Items();
        for (int i = 0; i < items->Count(); ++i) {
          TMenuItem* item = items->Items(i);
          if (!item->Visible() || !item->Enabled()) continue;
          if (AMessage.LParam == 0 || IsAccel(static_cast<char16_t>(AMessage.LParam), item->Caption())) {
            DropDownMenuBarItem(i, true);
            AMessage.Result = 1;
            return;
          }
        }
        return;
      }
      // The frame's close button and Alt+F4 close the form, unless its system menu's close item
      // is greyed.
      if ((AMessage.WParam & 0xFFF0) == SC_CLOSE) {
        if (HandleAllocated() && SystemMenuCloseEnabled(Handle())) Perform(WM_CLOSE);
        return;
      }
      TWinControl::Dispatch(AMessage);
      return;
    case CM_DIALOGCHAR:
      // Alt and a letter no control takes may be an item of the bar.
      TWinControl::Dispatch(AMessage);
      if (AMessage.Result == 0 && (AMessage.LParam & (LPARAM{1} << 29)) != 0 && HasMenuBar())
        AMessage.Result = Perform(WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(AMessage.WParam));
      return;
    case WM_DPICHANGED: {
      const int pixelsPerInch = static_cast<int>(AMessage.WParam & 0xFFFF);
      if (!fScaled || pixelsPerInch <= 0 || pixelsPerInch == fPixelsPerInch) return;
      // The new density first: whatever lays itself out while the controls scale measures at it.
      const int was = fPixelsPerInch;
      fPixelsPerInch = pixelsPerInch;
      ChangeScale(pixelsPerInch, was);
      if (fWindowState != wsNormal) NormalBoundsForDpi(pixelsPerInch, was);
      if (AMessage.LParam != 0) {
        // A suggestion may round the window's size afresh at each change where the form's scaling
        // keeps the fractions of a run of changes: one within a pixel of it is the same size.
        const TRect& suggested = *reinterpret_cast<const TRect*>(AMessage.LParam);
        const bool sameSize =
            std::abs(suggested.Width() - Width()) <= 1 && std::abs(suggested.Height() - Height()) <= 1;
        SetBounds(suggested.Left, suggested.Top, sameSize ? Width() : suggested.Width(),
                  sameSize ? Height() : suggested.Height());
      }
      return;
    }
    case CM_VISIBLECHANGED:
      // Before its description goes to the window system with the show.
      if (Visible()) {
        TCustomForm* active = gScreen != nullptr ? gScreen->ActiveForm() : nullptr;
        fShownOver = active != this ? active : nullptr;
      }
      TWinControl::Dispatch(AMessage);
      VisibleChanged();
      return;
    case CM_DIALOGKEY:
      // Tab and the arrows move the focus; any other key (Enter and Esc for the default and
      // cancel buttons, Ctrl+Tab for a page control) goes to each control in turn.
      if (MoveFocusByKey(static_cast<std::uint16_t>(AMessage.WParam))) {
        AMessage.Result = 1;
        return;
      }
      Broadcast(AMessage);
      return;
    default:
      TWinControl::Dispatch(AMessage);
  }
}

void TCustomForm::VisibleChanged() {
  if (fUndoingShow) {
    fFormState.Exclude(fsVisible);
    return;
  }
  if (fInVisibleChange) throw EInvalidOperation(SVisibleChanged);
  fInVisibleChange = true;
  try {
    if (Visible()) {
      if (!fPlaced) {
        PlaceOnMonitor();
        fPlaced = true;
      }
      // A shown form has its window, so the backend shows it and boxes have their owner.
      HandleNeeded();
      fFormState.Include(fsVisible);
      fFormState.Include(fsShowing);
      DoShow();
      fFormState.Exclude(fsShowing);
    } else {
      fFormState.Include(fsShowing);
      DoHide();
      fFormState.Exclude(fsShowing);
      fFormState.Exclude(fsVisible);
    }
  } catch (...) {
    fFormState.Exclude(fsShowing);
    fInVisibleChange = false;
    if (Visible()) {
      // The form was not shown after all: hidden again, without OnHide for a show that never was,
      // so a later Show or ShowModal starts afresh.
      fUndoingShow = true;
      try {
        SetVisible(false);
      } catch (...) {
      }
      fUndoingShow = false;
    }
    throw;
  }
  fInVisibleChange = false;
  if (Visible())
    Activate();
  else
    Deactivate();
}

void TCustomForm::PlaceOnMonitor() {
  TScreen* screen = Screen();
  TCustomForm* main = gApplication != nullptr ? gApplication->MainForm() : nullptr;
  if (main == this) main = nullptr;
  TMonitor* monitor = nullptr;
  switch (fDefaultMonitor) {
    case dmPrimary: monitor = screen->PrimaryMonitor(); break;
    case dmMainForm: monitor = main != nullptr ? main->Monitor() : nullptr; break;
    case dmActiveForm: {
      TCustomForm* active = screen->ActiveForm();
      monitor = active != nullptr && active != this ? active->Monitor() : nullptr;
      break;
    }
    case dmDesktop: break;
  }
  if (monitor == nullptr) monitor = screen->MonitorFromRect(BoundsRect());
  ScaleForMonitor(monitor);
  const TRect work = monitor->WorkareaRect;
  TCustomForm* owner = fPopupParent != nullptr ? fPopupParent : dynamic_cast<TCustomForm*>(Owner());
  TPosition position = fPosition;
  if (position == poOwnerFormCenter && owner == nullptr) position = poMainFormCenter;
  if (position == poMainFormCenter && main == nullptr) position = poScreenCenter;
  TPoint at = Point(Left(), Top());
  // No form is larger than the work area it is placed in.
  int width = std::min(Width(), work.Width());
  int height = std::min(Height(), work.Height());
  switch (position) {
    case poDesigned: break;
    case poDefault:
    case poDefaultPosOnly:
    case poDefaultSizeOnly:
      if (position != poDefaultSizeOnly) at = Point(work.Left + 8, work.Top + 8);
      if (position != poDefaultPosOnly) {
        width = work.Width() * 3 / 4;
        height = work.Height() * 3 / 4;
      }
      break;
    case poScreenCenter: at = CenterIn(work, width, height); break;
    case poDesktopCenter: at = CenterIn(screen->DesktopRect(), width, height); break;
    case poMainFormCenter: at = CenterIn(main->BoundsRect(), width, height); break;
    case poOwnerFormCenter: at = CenterIn(owner->BoundsRect(), width, height); break;
  }
  if (position != poDesigned && position != poDesktopCenter) {
    // A centred form keeps its caption on the monitor it was centred for.
    at.X = std::max(work.Left, std::min(at.X, work.Right - width));
    at.Y = std::max(work.Top, std::min(at.Y, work.Bottom - height));
  }
  SetBounds(at.X, at.Y, width, height);
}

TMonitor* TCustomForm::Monitor() const { return Screen()->MonitorFromRect(BoundsRect()); }

void TCustomForm::ScaleForMonitor(TMonitor* AMonitor) {
  if (AMonitor == nullptr || !fScaled || AMonitor->PixelsPerInch == fPixelsPerInch) return;
  // A top-level window's place is in the screen's pixels: only its size and content scale.
  const TPoint at = Point(Left(), Top());
  // The new density first: whatever lays itself out while the controls scale measures at it.
  const int was = fPixelsPerInch;
  fPixelsPerInch = AMonitor->PixelsPerInch;
  ChangeScale(fPixelsPerInch, was);
  SetBounds(at.X, at.Y, Width(), Height());
}

TPoint TCustomForm::TDensityPlace::Place(const TRect& ABounds, int AWidth, int AHeight, const TRect& AWork) {
  if (!Valid || At != ABounds.TopLeft() || WorkArea != AWork) {
    Across = FractionAcross(ABounds.Left, ABounds.Width(), AWork.Left, AWork.Right);
    Down = FractionAcross(ABounds.Top, ABounds.Height(), AWork.Top, AWork.Bottom);
    WorkArea = AWork;
    Valid = true;
  }
  At = Point(PlaceAcross(Across, AWidth, AWork.Left, AWork.Right), PlaceAcross(Down, AHeight, AWork.Top, AWork.Bottom));
  return At;
}

TRect TCustomForm::BoundsForDpi(int APPI) {
  const TRect work = Monitor()->WorkareaRect;
  // A maximised form fills its work area at any density; its frame's grown edges would reach past it.
  if (fWindowState == wsMaximized) return work;
  const TRect bounds = BoundsRect();
  // The size the form's scaling will give it, from copies of the fractions it keeps: the inside by
  // the ratio, the frame as drawn at APPI.
  TScaledValue inside[2] = {ScaleMemory().ClientWidth, ScaleMemory().ClientHeight};
  const TRect was = NonClientEdgesForDpi(fPixelsPerInch);
  const TRect edges = NonClientEdgesForDpi(APPI);
  const int width =
      inside[0].Scale(bounds.Width() - was.Left - was.Right, APPI, fPixelsPerInch) + edges.Left + edges.Right;
  const int height =
      inside[1].Scale(bounds.Height() - was.Top - was.Bottom, APPI, fPixelsPerInch) + edges.Top + edges.Bottom;
  const TPoint at = fDensityPlace.Place(bounds, width, height, work);
  return Bounds(at.X, at.Y, width, height);
}

TRect TCustomForm::BoundsOnWorkArea(const TRect& ABounds) const {
  const TRect work = Screen()->MonitorFromRect(ABounds)->WorkareaRect;
  const int width = std::min(ABounds.Width(), work.Width());
  const int height = std::min(ABounds.Height(), work.Height());
  // A place of its own, not the run's: the form was not moved by a density change to get there.
  const TPoint at = TDensityPlace{}.Place(ABounds, width, height, work);
  return Bounds(at.X, at.Y, width, height);
}

void TCustomForm::RestoreKeptAtDpi(int APPI, const std::function<void()>& AApply) {
  const int now = fPixelsPerInch;
  if (!fScaled || APPI <= 0 || APPI == now) {
    AApply();
    return;
  }
  // No rectangle on the way there: AApply sets the bounds the form had at APPI.
  Perform(WM_DPICHANGED, static_cast<WPARAM>(APPI | (APPI << 16)), 0);
  AApply();
  TRect suggested = BoundsForDpi(now);
  Perform(WM_DPICHANGED, static_cast<WPARAM>(now | (now << 16)), reinterpret_cast<LPARAM>(&suggested));
}

void TCustomForm::NormalBoundsForDpi(int APPI, int AWas) {
  // Restored after the change, the form comes back at the new density and by the same rule as
  // one that was never maximised or minimised, not at the old size beside its scaled controls.
  const TRect was = NonClientEdgesForDpi(AWas);
  const TRect edges = NonClientEdgesForDpi(APPI);
  const TRect bounds = fNormalBounds;
  const int width =
      fNormalInside[0].Scale(bounds.Width() - was.Left - was.Right, APPI, AWas) + edges.Left + edges.Right;
  const int height =
      fNormalInside[1].Scale(bounds.Height() - was.Top - was.Bottom, APPI, AWas) + edges.Top + edges.Bottom;
  const TPoint at =
      fNormalDensityPlace.Place(bounds, width, height, Screen()->MonitorFromRect(bounds)->WorkareaRect);
  fNormalBounds = Bounds(at.X, at.Y, width, height);
}

void TCustomForm::ChangeScale(int M, int D) {
  if (M == D) return;
  // A top-level form's frame is drawn at the density too: the inside grows by the ratio, the
  // frame by its own (the controls' scaling sizes the window so). A form placed in a control
  // scales as its siblings do.
  const bool topLevel = Parent() == nullptr;
  if (topLevel) {
    // What shows beside the form at the old density goes: a list dropped from one of its
    // controls (the control with the focus holds it) and a hint; they come again, if asked
    // for, at the new one, never at the old size and place beside the scaled form.
    if (TWinControl* focused = FocusedControl(); focused != nullptr && focused->HandleAllocated())
      focused->Perform(CM_CANCELMODE, 0, 0);
    if (gApplication != nullptr) gApplication->CancelHint();
    // Each control takes what it shows (its top row, its selection in view) before the sizes
    // pass through those of two densities, and gives it back once all is final.
    TellScaled(*this, WM_DPICHANGED_BEFOREPARENT);
  }
  try {
    TWinControl::ChangeScale(M, D);
  } catch (...) {
    if (topLevel) TellScaled(*this);
    throw;
  }
  // A window system that draws the client area within the frame hears of the frame's new widths.
  if (topLevel && HandleAllocated()) UpdateWindowParams();
  // After the controls: those that follow the form's font take the scaled one.
  if (ParentFont() && topLevel) Font().SetHeight(ScaleMemory().FontHeight.Scale(Font().Height(), M, D));
  // Only now is each control as it will show: what a control works out from its size and font
  // together (an edit's view of its text, a list's rows that fit) was worked out from a size and
  // font of two densities.
  if (topLevel) TellScaled(*this);
}

void TCustomForm::CenterOnWorkArea(TMonitor* AMonitor) {
  if (AMonitor == nullptr) AMonitor = Screen()->PrimaryMonitor();
  ScaleForMonitor(AMonitor);
  const TRect work = AMonitor->WorkareaRect;
  const int width = std::min(Width(), work.Width());
  const int height = std::min(Height(), work.Height());
  SetBounds(work.Left + (work.Width() - width) / 2, work.Top + (work.Height() - height) / 2, width, height);
}

void TCustomForm::Activate() {
  if (!fActive) {
    // The screen moves straight to this form; the previous one then sees its deactivation.
    TCustomForm* previous = Screen()->ActiveForm();
    fActive = true;
    fFormState.Include(fsActivated);
    Screen()->SetActiveForm(this);
    if (previous != nullptr && previous != this) previous->Deactivate();
    OnActivate(this);
  }
  if (fActiveControl == nullptr || !fActiveControl->CanFocus()) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    fActiveControl = nullptr;
    for (TWinControl* control : list)
      if (control->TabStop() && control->CanFocus()) {
        fActiveControl = control;
        break;
      }
  }
  if (fActiveControl != nullptr) kx::SetFocus(fActiveControl->Handle());
  Screen()->SetActiveControl(fActiveControl);
  Invalidate();
}

void TCustomForm::Deactivate() {
  if (!fActive) return;
  fActive = false;
  OnDeactivate(this);
  if (gScreen != nullptr && gScreen->ActiveForm() == this) {
    gScreen->SetActiveForm(nullptr);
    gScreen->SetActiveControl(nullptr);
  }
  Invalidate();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (fFormState.Contains(fsModal)) {
    // The modal loop asks CloseQuery and OnClose.
    fModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  switch (action) {
    case caNone: return;
    case caHide: Hide(); return;
    case caMinimize: SetWindowState(wsMinimized); return;
    case caFree: Release(); return;
  }
}

void TCustomForm::WindowGone() {
  if (!fFormState.Contains(fsModal)) {
    Close();
    return;
  }
  fWindowGone = true;
  if (gApplication != nullptr && !ModalForms().empty() && ModalForms().front() == this) gApplication->ModalWindowGone();
}

void TCustomForm::Release() {
  auto& pending = PendingReleases();
  if (std::find(pending.begin(), pending.end(), this) == pending.end()) pending.push_back(this);
  PostMessage(ReleaseWindow(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || fFormState.Contains(fsModal)) throw EInvalidOperation(SCannotShowModal);
  // Every other window is disabled meanwhile; those already disabled stay so afterwards.
  const TTaskWindowList disabled = DisableTaskWindows(0);
  TCustomForm* previousActive = Screen()->ActiveForm();
  fFormState.Include(fsModal);
  fModalResult = mrNone;
  fWindowGone = false;
  ModalForms().push_back(this);
  struct TModalEntry {
    TCustomForm* Form;
    ~TModalEntry() {
      auto& forms = ModalForms();
      forms.erase(std::remove(forms.begin(), forms.end(), Form), forms.end());
    }
  } entry{this};
  TCloseAction action = caHide;
  // A display lost while the loop runs ends it as cancelled, whoever was to answer: this form, a
  // box over it or a chooser over that (whose loops end for the same reason). It is asked before
  // and after the form's own answer, since a loop nested in that answer (a box that CloseQuery
  // shows) may be the one that saw the loss, and the backend's loop would otherwise wait on for
  // input that no display will bring. The form is not asked: nobody can answer a box it would show.
  const auto displayLosses = [] { return gApplication != nullptr ? gApplication->DisplayLosses() : 0; };
  const int losses = displayLosses();
  const auto lost = [losses, &displayLosses] { return displayLosses() != losses; };
  try {
    Show();
    HandleNeeded();
    const auto answered = [this, &action] {
      if (fModalResult == mrNone) return false;
      if (!CloseQuery()) {
        fModalResult = mrNone;
        return false;
      }
      action = caHide;
      DoClose(action);
      if (action == caNone) {
        fModalResult = mrNone;
        return false;
      }
      return true;
    };
    const auto done = [this, &action, &answered, &lost] {
      if (!lost() && !fWindowGone && !answered() && !lost()) return false;
      if (lost() || fWindowGone) {
        fModalResult = mrCancel;
        action = caHide;
      }
      return true;
    };
    TModalResult forced = mrCancel;
    if (DisplayBackend() != nullptr) {
      // Whatever loop the backend runs, the main thread counts as pumping throughout.
      TMessageLoopScope loop;
      forced = DisplayBackend()->RunModalLoop(Handle(), done);
    }
    if (forced != mrNone || lost()) fModalResult = lost() ? mrCancel : forced;
  } catch (...) {
    fFormState.Exclude(fsModal);
    EnableTaskWindows(disabled);
    throw;
  }
  fFormState.Exclude(fsModal);
  EnableTaskWindows(disabled);
  Hide();
  if (previousActive != nullptr && previousActive != this &&
      Screen()->fForms.end() != std::find(Screen()->fForms.begin(), Screen()->fForms.end(), previousActive) &&
      previousActive->Visible())
    previousActive->Activate();
  const TModalResult result = fModalResult;
  if (action == caFree) Release();
  return result;
}

void TCustomForm::Notification(TComponent* AComponent, TOperation AOperation) {
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fMenu) {
    if (fMenuDropDown) fMenuDropDown->SetParentItem(nullptr);
    fMenu = nullptr;
  }
  if (AOperation != opRemove) return;
  if (AComponent == fActiveControl) fActiveControl = nullptr;
  if (AComponent == fPopupParent) fPopupParent = nullptr;
}

// TCustomFrame

const TClassInfo& TCustomFrame::StaticClassInfo() {
  static const TClassInfo info(u"TCustomFrame", &TWinControl::StaticClassInfo());
  return info;
}

TCustomFrame::TCustomFrame(TComponent* AOwner) : TWinControl(AOwner) {
  fControlStyle.Include(csAcceptsControls);
  SetBounds(0, 0, 320, 240);
}

// TControlScrollBar, TScrollingWinControl, TScrollBox

int TControlScrollBar::ClientSize() const {
  return fKind == sbHorizontal ? fControl->ClientWidth() : fControl->ClientHeight();
}

bool TControlScrollBar::IsScrollBarVisible() const { return fRange > ClientSize(); }

void TControlScrollBar::SetRange(int AValue) {
  fRange = std::max(AValue, 0);
  SetPosition(fPosition);
}

void TControlScrollBar::SetPosition(int AValue) {
  const int position = std::clamp(AValue, 0, std::max(0, fRange - ClientSize()));
  if (position == fPosition) return;
  const int delta = fPosition - position;
  fPosition = position;
  if (fKind == sbHorizontal)
    fControl->ScrollBy(delta, 0);
  else
    fControl->ScrollBy(0, delta);
  Update();
}

// The window's standard bar shows the range, a page of the client size and the position; it is
// shown exactly while the range exceeds the client size.
void TControlScrollBar::Update() {
  if (!fControl->HandleAllocated()) return;
  TScrollInfo info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = std::max(fRange - 1, 0);
  info.nPage = static_cast<std::uint32_t>(std::max(ClientSize(), 0));
  info.nPos = fPosition;
  SetScrollInfo(fControl->Handle(), fKind == sbHorizontal ? SB_HORZ : SB_VERT, info, true);
}

// What the bar's parts ask: a line is Increment, a page the client size less a line.
void TControlScrollBar::ScrollMessage(int ACode, int APos) {
  const int page = std::max(ClientSize() - Increment, Increment);
  switch (ACode) {
    case SB_LINEUP: SetPosition(fPosition - Increment); break;
    case SB_LINEDOWN: SetPosition(fPosition + Increment); break;
    case SB_PAGEUP: SetPosition(fPosition - page); break;
    case SB_PAGEDOWN: SetPosition(fPosition + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetPosition(APos); break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(fRange); break;
    default: break;
  }
}

const TClassInfo& TScrollingWinControl::StaticClassInfo() {
  static const TClassInfo info(u"TScrollingWinControl", &TWinControl::StaticClassInfo());
  return info;
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner),
      fHorzScrollBar(new TControlScrollBar(this, sbHorizontal)),
      fVertScrollBar(new TControlScrollBar(this, sbVertical)) {
  fControlStyle.Include(csAcceptsControls);
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool AValue) {
  fAutoScroll = AValue;
  UpdateScrollBars();
}

void TScrollingWinControl::ScrollBy(int ADeltaX, int ADeltaY) {
  fUpdating = true;
  DisableAlign();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    child->SetBounds(child->Left() + ADeltaX, child->Top() + ADeltaY, child->Width(), child->Height());
  }
  EnableAlign();
  fUpdating = false;
  Invalidate();
}

void TScrollingWinControl::UpdateScrollBars() {
  if (!fAutoScroll || fUpdating) return;
  // The extents in content coordinates: where each child lies with the scrolling undone.
  int right = 0;
  int bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    if (!child->Visible() || child->Align() != alNone) continue;
    right = std::max(right, child->Left() + child->Width() + fHorzScrollBar->fPosition);
    bottom = std::max(bottom, child->Top() + child->Height() + fVertScrollBar->fPosition);
  }
  fUpdating = true;
  fHorzScrollBar->SetRange(right);
  fVertScrollBar->SetRange(bottom);
  // A bar that appears narrows the client area, which may call for the other one.
  for (int pass = 0; pass < 2; ++pass) {
    fHorzScrollBar->Update();
    fVertScrollBar->Update();
  }
  fUpdating = false;
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (AControl == nullptr || AControl == this || !ContainsControl(AControl)) return;
  // Where the control's bounds (its frame included) lie in this control's client area.
  TPoint at = AControl->Parent()->ClientToScreen(Point(AControl->Left(), AControl->Top()));
  at = ScreenToClient(at);
  auto bring = [](TControlScrollBar& ABar, int AStart, int ASize, int AClient) {
    if (AStart < 0)
      ABar.SetPosition(ABar.Position() + AStart);
    else if (AStart + ASize > AClient)
      ABar.SetPosition(ABar.Position() + std::min(AStart, AStart + ASize - AClient));
  };
  bring(*fHorzScrollBar, at.X, AControl->Width(), ClientWidth());
  bring(*fVertScrollBar, at.Y, AControl->Height(), ClientHeight());
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& ARect) {
  TWinControl::AlignControls(AControl, ARect);
  // A child moved or resized: the content's extent may have changed.
  UpdateScrollBars();
}

void TScrollingWinControl::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  static constexpr struct {
    std::uint16_t Key;
    int Code;
  } kKeys[] = {{VK_UP, SB_LINEUP}, {VK_DOWN, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP},
               {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},   {VK_END, SB_BOTTOM}};
  if (AShift.Empty())
    for (const auto& key : kKeys)
      if (key.Key == AKey) {
        fVertScrollBar->ScrollMessage(key.Code, 0);
        AKey = 0;
        return;
      }
  TWinControl::KeyDown(AKey, AShift);
}

void TScrollingWinControl::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_MOUSEWHEEL) {
    // A notch is three lines, as the platform's default; a content that fits leaves the wheel to
    // the parents.
    AMessage.Result = 0;
    if (!fVertScrollBar->IsScrollBarVisible()) return;
    const int notches = static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF);
    fVertScrollBar->SetPosition(fVertScrollBar->Position() - notches * 3 * fVertScrollBar->Increment / 120);
    AMessage.Result = 1;
    return;
  }
  if (AMessage.Msg == WM_GETDLGCODE) {
    AMessage.Result = DLGC_WANTARROWS;
    return;
  }
  if (AMessage.Msg == WM_HSCROLL || AMessage.Msg == WM_VSCROLL) {
    TControlScrollBar& bar = AMessage.Msg == WM_HSCROLL ? *fHorzScrollBar : *fVertScrollBar;
    bar.ScrollMessage(static_cast<int>(AMessage.WParam & 0xFFFF),
                      static_cast<int>(static_cast<std::uint16_t>(AMessage.WParam >> 16)));
    AMessage.Result = 0;
    return;
  }
  TWinControl::Dispatch(AMessage);
  if (AMessage.Msg == WM_CREATE || AMessage.Msg == WM_SIZE) UpdateScrollBars();
  if (AMessage.Msg == CM_CONTROLLISTCHANGE || AMessage.Msg == WM_WINDOWPOSCHANGED) UpdateScrollBars();
}

const TClassInfo& TScrollBox::StaticClassInfo() {
  static const TClassInfo info(u"TScrollBox", &TScrollingWinControl::StaticClassInfo());
  return info;
}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  SetTabStop(false);
}

TScrollBox* ScrollTextAboveButtons(TScrollBox* ABox, TComponent* AOwner, TWinControl* AParent,
                                   const std::vector<TControl*>& AText, int ARoomBottom, int AMinHeight) {
  if (ABox != nullptr) {
    for (TControl* control : AText) {
      const TRect bounds = control->BoundsRect();
      control->SetParent(AParent);
      control->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    }
    delete ABox;
  }
  if (AText.empty()) return nullptr;
  TRect text = AText.front()->BoundsRect();
  for (TControl* control : AText) {
    const TRect bounds = control->BoundsRect();
    text = Rect(std::min(text.Left, bounds.Left), std::min(text.Top, bounds.Top), std::max(text.Right, bounds.Right),
                std::max(text.Bottom, bounds.Bottom));
  }
  if (text.Bottom <= ARoomBottom) return nullptr;
  auto* box = new TScrollBox(AOwner);
  box->SetName(u"ScrollBox");
  box->SetParent(AParent);
  box->SetColor(AParent->Color());
  // Tab reaches the text, so that the keys scroll it where no pointer is at hand.
  box->SetTabStop(true);
  box->SetBounds(text.Left, text.Top, AParent->ClientWidth() - text.Left, std::max(ARoomBottom - text.Top, AMinHeight));
  const int widest = box->ClientWidth() - GetSystemMetrics(SM_CXVSCROLL);
  for (TControl* control : AText) {
    const TRect bounds = control->BoundsRect();
    control->SetParent(box);
    control->SetBounds(bounds.Left - text.Left, bounds.Top - text.Top, std::min(bounds.Width(), widest - (bounds.Left - text.Left)),
                       bounds.Height());
  }
  box->UpdateScrollBars();
  return box;
}

TRect DropDownPlace(const TRect& AAnchor, TSize ASize) {
  const TRect work = Screen()->MonitorFromRect(AAnchor)->WorkareaRect;
  const int below = std::max(work.Bottom - AAnchor.Bottom, 0);
  const int above = std::max(AAnchor.Top - work.Top, 0);
  const int width = std::min(ASize.cx, work.Width());
  const int left = std::clamp(AAnchor.Left, work.Left, work.Right - width);
  if (ASize.cy <= below || below >= above) return Bounds(left, AAnchor.Bottom, width, std::min(ASize.cy, below));
  const int height = std::min(ASize.cy, above);
  return Bounds(left, AAnchor.Top - height, width, height);
}

TCustomForm* GetParentForm(TControl* AControl) {
  TControl* control = AControl;
  while (control != nullptr && control->Parent() != nullptr) control = control->Parent();
  return dynamic_cast<TCustomForm*>(control);
}

// TFormStyleHook

namespace {
TStyleHook* MakeFormHook(TWinControl* AControl) { return new TFormStyleHook(AControl); }
const TStyleHookClassInfo gFormStyleHook{u"TFormStyleHook", &MakeFormHook};
}  // namespace

const TStyleHookClassInfo* TFormStyleHook::Class() { return &gFormStyleHook; }

namespace {
// The bar of the form's main menu as the style draws it in the frame.
// Whether the caption's accelerator ("&" before it) is the character, regardless of case.
bool IsMenuAccel(char16_t AChar, const String& ACaption) {
  for (std::size_t i = 0; i + 1 < ACaption.size(); ++i) {
    if (ACaption[i] != u'&') continue;
    if (ACaption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return AnsiUpperCase(String(1, ACaption[i + 1])) == AnsiUpperCase(String(1, AChar));
  }
  return false;
}

class TMainMenuBarStyleHook : public TObject {
 public:
  explicit TMainMenuBarStyleHook(TMainMenu* AMenu) : Menu(AMenu) {}
  String ClassName() const override { return u"TMainMenuBarStyleHook"; }
  TMainMenu* Menu;
};
}  // namespace

TFormStyleHook::TFormStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
  if (Form()->Menu() != nullptr && Form()->BorderStyle() != bsNone) {
    fMainMenuBarHook = new TMainMenuBarStyleHook(Form()->Menu());
    fMainMenuBarHeight = GetSystemMetrics(SM_CYMENU);
  }
  UpdateRects();
}

TFormStyleHook::~TFormStyleHook() { delete fMainMenuBarHook; }

void TFormStyleHook::PaintNC(TCanvas& ACanvas) {
  TCustomForm* form = Form();
  if (form->BorderStyle() == bsNone) return;
  UpdateRects();
  TCustomStyleServices& style = StyleServices();
  const TColor frame = style.GetSystemColor(fFormActive ? clActiveCaption : clInactiveCaption);
  const TRect edges = form->NonClientEdges();
  const int width = form->Width();
  const int height = form->Height();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(frame);
  ACanvas.FillRect(Rect(0, 0, width, edges.Top));
  ACanvas.FillRect(Rect(0, edges.Top, edges.Left, height));
  ACanvas.FillRect(Rect(width - edges.Right, edges.Top, width, height));
  ACanvas.FillRect(Rect(0, height - edges.Bottom, width, height));
  const TColor text = style.GetSystemColor(clCaptionText);
  ACanvas.Pen().SetColor(text);
  if (!fSysMenuButtonRect.IsEmpty()) {
    // The window's icon: a small window outline with its title bar, on the caption's colour.
    TRect icon = fSysMenuButtonRect;
    icon.Inflate(-3, -3);
    ACanvas.Brush().SetStyle(bsClear);
    ACanvas.Rectangle(icon);
    ACanvas.MoveTo(icon.Left, icon.Top + 3);
    ACanvas.LineTo(icon.Right, icon.Top + 3);
  }
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.Font().SetColor(text);
  const int left = fSysMenuButtonRect.IsEmpty() ? fCaptionRect.Left + 6 : fSysMenuButtonRect.Right + 4;
  const int textTop = fCaptionRect.Top + (fCaptionRect.Height() - ACanvas.TextHeight(u"Wy")) / 2;
  ACanvas.TextOut(left, textTop, form->Caption());
  // The caption buttons' glyphs: a cross, a box, a bar, a question mark.
  auto glyphBox = [](TRect AButton) {
    AButton.Inflate(-AButton.Width() / 4, -AButton.Height() / 4);
    return AButton;
  };
  if (!fCloseButtonRect.IsEmpty()) {
    const TRect g = glyphBox(fCloseButtonRect);
    ACanvas.MoveTo(g.Left, g.Top);
    ACanvas.LineTo(g.Right, g.Bottom);
    ACanvas.MoveTo(g.Right - 1, g.Top);
    ACanvas.LineTo(g.Left - 1, g.Bottom);
  }
  if (!fMaxButtonRect.IsEmpty()) ACanvas.Rectangle(glyphBox(fMaxButtonRect));
  if (!fMinButtonRect.IsEmpty()) {
    const TRect g = glyphBox(fMinButtonRect);
    ACanvas.MoveTo(g.Left, g.Bottom - 1);
    ACanvas.LineTo(g.Right, g.Bottom - 1);
  }
  if (!fHelpButtonRect.IsEmpty()) ACanvas.TextOut(glyphBox(fHelpButtonRect).Left, textTop, u"?");
  auto* bar = dynamic_cast<TMainMenuBarStyleHook*>(fMainMenuBarHook);
  if (bar == nullptr || bar->Menu == nullptr || !form->HasMenuBar()) return;
  PaintMenuBar(*form, ACanvas, form->MenuBarOpenIndex());
}

int TFormStyleHook::BorderWidth() const { return Form()->NonClientEdges().Left; }
int TFormStyleHook::CaptionHeight() const { return Form()->CaptionHeight(); }
TRect TFormStyleHook::CaptionRect() const { return fCaptionRect; }
TRect TFormStyleHook::CloseButtonRect() const { return fCloseButtonRect; }
TRect TFormStyleHook::MaxButtonRect() const { return fMaxButtonRect; }
TRect TFormStyleHook::MinButtonRect() const { return fMinButtonRect; }
TRect TFormStyleHook::HelpButtonRect() const { return fHelpButtonRect; }
TRect TFormStyleHook::SysMenuButtonRect() const { return fSysMenuButtonRect; }

void TFormStyleHook::UpdateRects() {
  TCustomForm* form = Form();
  const TRect edges = form->NonClientEdges();
  fWidth = form->Width();
  fLeftOffset = edges.Left;
  fRightOffset = edges.Right;
  fBottomOffset = edges.Bottom;
  fFormActive = form->Active();
  const int height = CaptionHeight();
  fMainMenuBarHeight = fMainMenuBarHook != nullptr && form->HasMenuBar() ? GetSystemMetrics(SM_CYMENU) : 0;
  fTopOffset = edges.Top;
  fCaptionRect = Rect(edges.Left, edges.Left, fWidth - edges.Right, edges.Left + height);
  fCloseButtonRect = fMaxButtonRect = fMinButtonRect = fHelpButtonRect = fSysMenuButtonRect = TRect{};
  if (height == 0 || !form->BorderIcons().Contains(biSystemMenu)) return;
  const int size = height - 4;
  int right = fCaptionRect.Right - 2;
  auto next = [&] {
    TRect button = Rect(right - size, fCaptionRect.Top + 2, right, fCaptionRect.Top + 2 + size);
    right -= size + 2;
    return button;
  };
  fCloseButtonRect = next();
  const bool dialog = form->BorderStyle() == bsDialog || form->BorderStyle() == bsToolWindow ||
                      form->BorderStyle() == bsSizeToolWin;
  if (!dialog && form->BorderIcons().Contains(biMaximize)) fMaxButtonRect = next();
  if (!dialog && form->BorderIcons().Contains(biMinimize)) fMinButtonRect = next();
  if (form->BorderIcons().Contains(biHelp)) fHelpButtonRect = next();
  if (!dialog)
    fSysMenuButtonRect = Rect(fCaptionRect.Left + 2, fCaptionRect.Top + 2, fCaptionRect.Left + 2 + size,
                              fCaptionRect.Top + 2 + size);
}

void TFormStyleHook::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_DIALOGCHAR:
      // The menu bar drawn in the frame takes its items' accelerators.
      if (auto* bar = dynamic_cast<TMainMenuBarStyleHook*>(fMainMenuBarHook); bar != nullptr && bar->Menu != nullptr) {
        TMenuItem* items = bar->Menu->Items();
        for (int i = 0; i < items->Count(); ++i) {
          TMenuItem* item = items->Items(i);
          if (item->Visible() && item->Enabled() && IsMenuAccel(static_cast<char16_t>(AMessage.WParam), item->Caption())) {
            // An item with items drops them down; one without runs.
            Form()->DropDownMenuBarItem(i, true);
            AMessage.Result = 1;
            SetHandled(true);
            return;
          }
        }
      }
      TMouseTrackControlStyleHook::WndProc(AMessage);
      return;
    case WM_WINDOWPOSCHANGED:
    case WM_ACTIVATE:
    case CM_VISIBLECHANGED:
      TMouseTrackControlStyleHook::WndProc(AMessage);
      UpdateRects();
      return;
    default:
      TMouseTrackControlStyleHook::WndProc(AMessage);
  }
}

// TScreen

const TClassInfo& TScreen::StaticClassInfo() {
  static const TClassInfo info(u"TScreen", &TComponent::StaticClassInfo());
  return info;
}

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}
TScreen::~TScreen() = default;

void TScreen::AddForm(TCustomForm* AForm) { fForms.push_back(AForm); }

void TScreen::RemoveForm(TCustomForm* AForm) {
  fForms.erase(std::remove(fForms.begin(), fForms.end(), AForm), fForms.end());
  if (fActiveForm == AForm) SetActiveForm(nullptr);
  if (fActiveControl != nullptr && GetParentForm(fActiveControl) == AForm) SetActiveControl(nullptr);
}

void TScreen::SetActiveForm(TCustomForm* AForm) {
  if (fActiveForm == AForm) return;
  fActiveForm = AForm;
  if (AForm != nullptr) {
    // The active form comes first in the list, as the top of the window order.
    fForms.erase(std::remove(fForms.begin(), fForms.end(), AForm), fForms.end());
    fForms.insert(fForms.begin(), AForm);
  }
  OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* AControl) {
  if (fActiveControl == AControl) return;
  if (fActiveControl != nullptr) fActiveControl->RemoveFreeNotification(this);
  fActiveControl = AControl;
  // A control freed while active leaves the screen without one.
  if (AControl != nullptr) AControl->FreeNotification(this);
  OnActiveControlChange(this);
}

void TScreen::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fActiveControl) {
    fActiveControl = nullptr;
    OnActiveControlChange(this);
  }
}

void TScreen::UpdateMonitors() {
  const std::vector<TMonitorInfo> infos = DisplayMonitors();
  // Monitor objects are kept while the count stays, so pointers a caller holds stay good.
  while (fMonitors.size() < infos.size()) fMonitors.push_back(std::make_unique<TMonitor>());
  fMonitors.resize(std::max<std::size_t>(infos.size(), 1));
  if (infos.empty()) {
    fMonitors[0]->BoundsRect = fMonitors[0]->WorkareaRect = Rect(0, 0, 1920, 1080);
    fMonitors[0]->Primary = true;
    fMonitors[0]->PixelsPerInch = 96;
    return;
  }
  for (std::size_t i = 0; i < infos.size(); ++i) {
    TMonitor& monitor = *fMonitors[i];
    monitor.MonitorNum = static_cast<int>(i);
    monitor.BoundsRect = infos[i].Bounds;
    monitor.WorkareaRect = infos[i].WorkArea;
    monitor.Primary = infos[i].Primary;
    monitor.PixelsPerInch = infos[i].PixelsPerInch;
  }
}

int TScreen::MonitorCount() {
  UpdateMonitors();
  return static_cast<int>(fMonitors.size());
}

TMonitor* TScreen::Monitors(int AIndex) {
  UpdateMonitors();
  return fMonitors.at(static_cast<std::size_t>(AIndex)).get();
}

TMonitor* TScreen::PrimaryMonitor() {
  UpdateMonitors();
  for (auto& monitor : fMonitors)
    if (monitor->Primary) return monitor.get();
  return fMonitors.front().get();
}

TMonitor* TScreen::MonitorFromPoint(TPoint APoint) {
  return MonitorFromRect(Rect(APoint.X, APoint.Y, APoint.X + 1, APoint.Y + 1));
}

TMonitor* TScreen::MonitorFromRect(const TRect& ARect) {
  UpdateMonitors();
  TMonitor* best = nullptr;
  long long bestArea = 0;
  for (auto& monitor : fMonitors) {
    const TRect& b = monitor->BoundsRect;
    const long long w = std::min(b.Right, ARect.Right) - std::max(b.Left, ARect.Left);
    const long long h = std::min(b.Bottom, ARect.Bottom) - std::max(b.Top, ARect.Top);
    if (w <= 0 || h <= 0 || w * h < bestArea) continue;
    // Monitors that overlap (a panel mirrored on a larger screen) hold a rectangle alike: the
    // primary one holds it, else the smaller, where the whole of what fits on it is seen on
    // each; not the first the window system happens to list.
    if (w * h == bestArea &&
        (best->Primary || (!monitor->Primary && monitor->Width() * static_cast<long long>(monitor->Height()) >=
                                                    best->Width() * static_cast<long long>(best->Height()))))
      continue;
    bestArea = w * h;
    best = monitor.get();
  }
  if (best != nullptr) return best;
  // Off every monitor: the one whose centre lies nearest the rectangle's.
  const long long cx = (ARect.Left + ARect.Right) / 2;
  const long long cy = (ARect.Top + ARect.Bottom) / 2;
  long long bestDistance = -1;
  for (auto& monitor : fMonitors) {
    const TRect& b = monitor->BoundsRect;
    const long long dx = (b.Left + b.Right) / 2 - cx;
    const long long dy = (b.Top + b.Bottom) / 2 - cy;
    if (bestDistance < 0 || dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = monitor.get();
    }
  }
  return best;
}

TRect TScreen::DesktopRect() {
  UpdateMonitors();
  TRect result = fMonitors.front()->BoundsRect;
  for (auto& monitor : fMonitors) {
    result.Left = std::min(result.Left, monitor->BoundsRect.Left);
    result.Top = std::min(result.Top, monitor->BoundsRect.Top);
    result.Right = std::max(result.Right, monitor->BoundsRect.Right);
    result.Bottom = std::max(result.Bottom, monitor->BoundsRect.Bottom);
  }
  return result;
}

void TScreen::SetCursor(TCursor AValue) {
  fCursor = AValue;
  if (DisplayBackend() != nullptr) DisplayBackend()->SetCursor(AValue);
}

// TApplication

const TClassInfo& TApplication::StaticClassInfo() {
  static const TClassInfo info(u"TApplication", &TComponent::StaticClassInfo());
  return info;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
  // The forms go first, while the backend that shows them is still there.
  if (gApplication == this) gApplication = nullptr;
  fMainForm = nullptr;
  ResetHint();
  if (fHintTimerWindow != 0 && IsWindow(fHintTimerWindow)) DeallocateHWnd(fHintTimerWindow);
  DestroyComponents();
  if (fOwnBackend != nullptr) {
    if (DisplayBackend() == fOwnBackend) SetDisplayBackend(nullptr);
    delete fOwnBackend;
  }
  for (TDisplayBackend* backend : fRetiredBackends) {
    if (DisplayBackend() == backend) SetDisplayBackend(nullptr);
    delete backend;
  }
}

void TApplication::Initialize() {
  if (DisplayBackend() != nullptr) return;
  // Read under the environment's lock: another thread may be setting a variable.
  String value;
  if (GetEnvironmentVariable(Utf8ToString(KESTREL_DISPLAY_REPORT), value)) fDisplayReport = StringToUtf8(value);
  const std::string wanted = GetEnvironmentVariable(u"KESTREL_DISPLAY", value) ? StringToUtf8(value) : std::string();
  if (!wanted.empty() && wanted != "offscreen" && wanted != "x11")
    throw EInvalidOperation(Format(SUnknownDisplay, {String(wanted.begin(), wanted.end())}));
  const bool hasDisplay = GetEnvironmentVariable(u"DISPLAY", value) && !value.empty();
  if (wanted == "x11" || (wanted.empty() && hasDisplay)) {
    std::string error;
    TDisplayPluginCreate create = LoadDisplayPlugin(DisplayPluginPath("x11"), error);
    if (create == nullptr) {
      // Said once a process: an application started again and again must not fill the log.
      static std::atomic<bool> logged{false};
      if (!logged.exchange(true)) DebugOutput(Format(SDisplayPluginFailed, {Utf8ToString(error)}));
    } else if (TDisplayBackend* backend = create(KX_DISPLAY_PLUGIN_VERSION, DisplayPluginHost(), nullptr, &error)) {
      fOwnBackend = backend;
      SetDisplayBackend(backend);
      return;
    } else if (wanted == "x11") {
      // Asked for by name, the server's silence is worth a line; a stale DISPLAY is not.
      DebugOutput(Format(SDisplayPluginFailed, {Utf8ToString(error)}));
    }
  }
  auto* offscreen = new TOffscreenBackend();
  fOwnBackend = offscreen;
  SetDisplayBackend(offscreen);
  if (GetEnvironmentVariable(Utf8ToString(KESTREL_OFFSCREEN_SCRIPT), value) && !value.empty())
    LoadOffscreenScript(*offscreen, value);
}

void TApplication::ReportToHost(std::string_view ALine) {
  if (fDisplayReport.empty()) return;
  // Never waits (a FIFO nobody reads fails at once); a report that cannot be written is lost
  // with the display, the dialogs end all the same. Only a file without a name in any folder (a
  // host's memfd or unlinked temporary) or a pipe takes the line, and none is made: whatever the
  // variable names, the line never lands in a file that has a name, a statement or an order.
  const int fd = ::open(fDisplayReport.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat named {};
  const bool nameless = ::fstat(fd, &named) == 0 && (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode) ||
                                                      (S_ISREG(named.st_mode) && named.st_nlink == 0));
  if (nameless) [[maybe_unused]] const ssize_t written = ::write(fd, ALine.data(), ALine.size());
  ::close(fd);
}

void TApplication::ModalWindowGone() { ReportToHost("another program closed the dialog's window\n"); }

void TApplication::FallBackToOffscreen() {
  ++fDisplayLosses;
  ReportToHost("the connection to the display was lost\n");
  TDisplayBackend* lost = DisplayBackend();
  if (lost != nullptr && lost == fOwnBackend) fRetiredBackends.push_back(lost);
  auto* offscreen = new TOffscreenBackend();
  fOwnBackend = offscreen;
  SetDisplayBackend(offscreen);
  for (int i = 0; i < Screen()->FormCount(); ++i) {
    TCustomForm* form = Screen()->Forms(i);
    if (!form->HandleAllocated()) continue;
    offscreen->CreateWindow(form->Handle(), form->WindowParams());
    offscreen->ShowWindow(form->Handle(), form->Visible());
    InvalidateWindow(form->Handle());
  }
}

void TApplication::ProcessMessages() {
  for (;;) {
    try {
      kx::ProcessMessages();
      return;
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::HandleException(TObject* ASender, const Exception& E) {
  if (dynamic_cast<const EAbort*>(&E) != nullptr) return;
  if (OnException) {
    OnException(ASender, E);
    return;
  }
  fShownExceptions.push_back(E.Message());
  if (DisplayBackend() != nullptr) {
    const HWND owner = Screen()->ActiveForm() != nullptr && Screen()->ActiveForm()->HandleAllocated()
                           ? Screen()->ActiveForm()->Handle()
                           : 0;
    DisplayBackend()->MessageBox(owner, E.Message(), fTitle, MB_OK | MB_ICONERROR, {});
  }
}

void TApplication::HandleException(TObject* ASender) {
  try {
    throw;
  } catch (const Exception& e) {
    HandleException(ASender, e);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    HandleException(ASender, Exception(String(what.begin(), what.end())));
  }
}

bool TApplication::HelpContext(std::int32_t AContext) {
  bool callHelp = true;
  if (OnHelp) OnHelp(HELP_CONTEXT, AContext, callHelp);
  if (!callHelp) return true;
  fHelpRequests.push_back(Format(u"%s#%d", {HelpFile, AContext}));
  return !HelpFile.empty();
}

bool TApplication::HelpCommand(std::uint16_t ACommand, std::intptr_t AData) {
  fHelpRequests.push_back(Format(u"%s!%d,%d", {HelpFile, static_cast<std::int64_t>(ACommand),
                                                static_cast<std::int64_t>(AData)}));
  return !HelpFile.empty();
}

bool TApplication::HelpKeyword(const String& AKeyword) {
  fHelpRequests.push_back(HelpFile + u"?" + AKeyword);
  return !HelpFile.empty();
}

bool TApplication::HelpJump(const String& AJumpId) {
  fHelpRequests.push_back(HelpFile + u"@" + AJumpId);
  return !HelpFile.empty();
}

bool TApplication::IsShortCut(TMessage& AMessage) {
  bool handled = false;
  if (OnShortCut) OnShortCut(AMessage, handled);
  if (handled) return true;
  if (fMainForm == nullptr || !fMainForm->Enabled()) return false;
  return fMainForm->IsShortCut(ShortCut(static_cast<std::uint16_t>(AMessage.WParam),
                                        KeyDataToShiftState(AMessage.LParam)));
}

namespace {
std::vector<TApplicationEvents*>& ApplicationEventsList() {
  static std::vector<TApplicationEvents*> list;
  return list;
}
}  // namespace

const TClassInfo& TApplicationEvents::StaticClassInfo() {
  static const TClassInfo info(u"TApplicationEvents", &TComponent::StaticClassInfo());
  return info;
}

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  ApplicationEventsList().push_back(this);
}

TApplicationEvents::~TApplicationEvents() { std::erase(ApplicationEventsList(), this); }

bool TApplication::ExecuteAction(TBasicAction* AAction) {
  bool handled = false;
  if (OnActionExecute) OnActionExecute(AAction, handled);
  for (TApplicationEvents* events : std::vector<TApplicationEvents*>(ApplicationEventsList())) {
    if (handled) break;
    if (std::find(ApplicationEventsList().begin(), ApplicationEventsList().end(), events) == ApplicationEventsList().end())
      continue;
    if (events->OnActionExecute) events->OnActionExecute(AAction, handled);
  }
  return handled;
}

void TApplication::Deactivate() {
  // A hint goes with the application's activation, as it does on a press.
  ResetHint();
  OnDeactivate(this);
  for (TApplicationEvents* events : std::vector<TApplicationEvents*>(ApplicationEventsList()))
    if (std::find(ApplicationEventsList().begin(), ApplicationEventsList().end(), events) != ApplicationEventsList().end())
      events->OnDeactivate(events);
}

bool TApplication::UpdateAction(TBasicAction* AAction) {
  bool handled = false;
  if (OnActionUpdate) OnActionUpdate(AAction, handled);
  return handled;
}

TApplication* Application() {
  if (gApplication == nullptr) gApplication = new TApplication(nullptr);
  return gApplication;
}

TScreen* Screen() {
  if (gScreen == nullptr) gScreen = new TScreen(nullptr);
  return gScreen;
}

void DisplayChanged() {
  // The desktop's blink time is one of its settings.
  CaretBlinkTimeChanged();
  TScreen* screen = Screen();
  // By handle: a form that hears of it may free another.
  std::vector<HWND> windows;
  bool rescaled = false;
  for (int i = 0; i < screen->FormCount(); ++i) {
    TCustomForm* form = screen->Forms(i);
    if (form->Parent() == nullptr && form->HandleAllocated() && form->Scaled()) {
      windows.push_back(form->Handle());
      rescaled = rescaled || form->Monitor()->PixelsPerInch != form->PixelsPerInch();
    }
  }
  if (rescaled) CancelPopups();
  for (HWND window : windows) {
    auto* form = dynamic_cast<TCustomForm*>(FindControl(window));
    if (form == nullptr) continue;
    const int pixelsPerInch = form->Monitor()->PixelsPerInch;
    if (pixelsPerInch == form->PixelsPerInch()) continue;
    TRect suggested = form->BoundsForDpi(pixelsPerInch);
    SendMessage(window, WM_DPICHANGED, static_cast<WPARAM>(pixelsPerInch | (pixelsPerInch << 16)),
                reinterpret_cast<LPARAM>(&suggested));
  }
}

void FinalizeForms() {
  PendingReleases().clear();
  if (gReleaseWindow != 0 && IsWindow(gReleaseWindow)) DeallocateHWnd(gReleaseWindow);
  gReleaseWindow = 0;
  delete gApplication;
  delete gScreen;
  gScreen = nullptr;
}

TTaskWindowList DisableTaskWindows(HWND AActiveWindow) {
  TTaskWindowList list;
  for (TWinControl* window : TopLevelControls()) {
    if (!window->HandleAllocated() || window->Handle() == AActiveWindow) continue;
    if (!window->Visible() || !window->Enabled()) continue;
    window->SetEnabled(false);
    list.push_back(window->Handle());
  }
  if (DisplayBackend() != nullptr) DisplayBackend()->DisableTaskWindows(AActiveWindow, list);
  return list;
}

void EnableTaskWindows(const TTaskWindowList& AList) {
  for (HWND window : AList)
    if (TWinControl* control = FindControl(window); control != nullptr) control->SetEnabled(true);
  if (DisplayBackend() != nullptr) DisplayBackend()->EnableTaskWindows(AList);
}

void HandleExceptions(TObject* ASender, const std::function<void()>& ACall) {
  try {
    ACall();
  } catch (...) {
    Application()->HandleException(ASender);
  }
}

}  // namespace kx
