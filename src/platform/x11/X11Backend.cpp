// The X11 display backend, built as the plugin kx-display-x11.so: each top-level window of the
// kernel is an X window over xcb, whose contents are the kernel's surface copied through a cairo
// xcb surface. The window manager draws frame and caption; the X window is the form's client area,
// so the frame the kernel paints into its surface is not shown. Input goes back to the kernel
// through its host in the kernel's screen coordinates (where the kernel places its windows), keys
// through xkbcommon to the platform's virtual keys and UTF-16 characters.
//
// The event loop waits on the connection's descriptor and an eventfd that WakeUp (any thread)
// writes. While a modal loop runs, input, close requests and focus of the task windows the kernel
// disabled for it are dropped (a focus they get goes back to the modal window), but the modifiers
// their key events carry are followed. A hidden window gives the keyboard back to its owner, as
// toolkits re-activate a modal box's parent; a window manager that gives the keyboard to nobody
// (the pointer's root, none, the root) after that, as one whose focus follows the mouse does when
// the window that had it goes, is answered by the owner taking it again (a few times at most,
// within ten seconds, until another window of ours takes it), never from a window another program
// got meanwhile: the latest focus change decides, and the request carries the server's time of
// that decision. Where no window manager runs (none ever did, or the one that did ended: no client
// redirects the root's children), nobody else gives the keyboard: a press of a pointer button in a
// window of ours gives it the keyboard (a window the modal loop disabled gives it to the modal
// window), and the keyboard given to nobody (as the server does when the manager's frames go) goes
// to the modal window, else to the window that had it last, by the same rule of the latest change.
// A lost connection
// ends the modal loops with mrCancel and hands the windows to the kernel, which moves them
// offscreen. A window of ours that another client destroys, or unmaps while it is shown and no
// window manager then holds (none runs, or the manager withdrew it: took it out of its frame or
// marked it withdrawn, as one does after such an unmap; one that minimised it or shows another
// desktop keeps its WM_STATE), is gone for the kernel, whose modal loop on it ends; unless it is
// mapped again in the same step of the server, as a manager taking it in or ending moves it. A
// destroyed window is made anew, not shown, for the kernel's later calls.
//
// Choices of the Linux build: popups (the kernel's Popup windows) are override-redirect, never
// take the focus and go on top of every window each time they are shown (a window manager's
// frames included); one the kernel made without an owner is transient for the modal window, else
// for the window of ours focused last; a window's WM_TRANSIENT_FOR goes when the window it names
// goes; a focus leaving for another program's window does not deactivate the form; forms that cannot be sized get a fixed size in their hints; the
// place asked for is the client window's own (static gravity), and where a window manager puts the
// window, the kernel follows; sizes are asked for again once the window is mapped when the window
// manager left them as they were (and none is asked for while the map is pending); a pointer that leaves for another program's window is a mouse leave (onto a hint of ours none). The monitors
// come from RandR 1.5, else the screen; the work area is _NET_WORKAREA's first desktop clipped to
// each monitor; the pixels per inch Xft.dpi of the resource database, else from the primary
// monitor's physical width (RandR), where that is not within a tenth of 96, else 96, read again
// when the resource database or RandR's monitors change (the kernel re-lays out its forms then);
// a running XSETTINGS manager's Xft/DPI wins over Xft.dpi, as GTK takes them, and what the manager
// announces is followed as it announces it (its settings' property, a new manager's MANAGER
// message, its window's end).
// An open popup but a hint grabs the pointer (the program's own windows still get their events),
// and an open menu or drop-down the keyboard. Menus and hints are the kernel's own popup windows;
// a hint is an override-redirect window of the tooltip type, transient for its form. The caret's
// blink time (one state's) is half the XSETTINGS manager's Net/CursorBlinkTime, a whole cycle (none
// with Net/CursorBlink 0), else 530 milliseconds, read with the other screen settings; a caret
// blinking restarts at a new time at once.
//
// The cues: each window has a cursor of its own (the arrow at first), the one the control under
// the pointer asked for, from the desktop's cursor theme at its size (Xcursor.theme and
// Xcursor.size, else sized by Xft.dpi; made again when the resource database changes) where the
// plugin is built with xcb-cursor, else from the cursor font; the screen's cursor, while set, is
// every window's instead. The frame's buttons and what the window manager lets the user do follow the form's
// style bits through _MOTIF_WM_HINTS: a modal window is never offered minimising (without a task
// bar nothing would bring it back while its owner waits), a window whose close is greyed is
// offered no close. Window managers that keep their buttons whatever the hints say (openbox
// keeps minimise and close) still minimise such a window: it is shown again at once (mapped,
// which takes an iconic window back to normal), so a modal dialog never leaves the user with
// nothing on screen. A beep rings the keyboard extension's bell, named by its kind with the
// extension's standard bell names (an icon-less beep unnamed), the core bell where the server
// has no such extension.
#include <cairo-xcb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#if defined(KX_X11_XCB_CURSOR)
#include <xcb/xcb_cursor.h>
#endif
// The keyboard extension's header names a member "explicit", a C++ keyword.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/DisplayPlugin.h"
#include "platform/ui/Messages.h"
#include "platform/x11/X11Keys.h"
#include "platform/x11/X11Selections.h"

namespace kx::x11 {

namespace {

constexpr std::uint32_t kShiftMask = 1;
constexpr std::uint32_t kLockMask = 2;
constexpr std::uint32_t kControlMask = 4;
constexpr std::uint32_t kMod1Mask = 8;
constexpr std::uint32_t kMod2Mask = 16;

// The size hints' flags (ICCCM).
constexpr std::uint32_t kUSPosition = 1;
constexpr std::uint32_t kPPosition = 4;
constexpr std::uint32_t kPMinSize = 16;
constexpr std::uint32_t kPMaxSize = 32;
constexpr std::uint32_t kPWinGravity = 512;
// The position asked for is the client window's own, not its frame's.
constexpr std::uint32_t kStaticGravity = 10;

struct TSizeHints {
  std::uint32_t Flags = 0;
  std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
  std::int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  std::int32_t WidthInc = 0, HeightInc = 0;
  std::int32_t MinAspectNum = 0, MinAspectDen = 0, MaxAspectNum = 0, MaxAspectDen = 0;
  std::int32_t BaseWidth = 0, BaseHeight = 0;
  std::uint32_t WinGravity = 0;
};

// The shape of each of the platform's cursors (crDefault and unknown: the arrow): its name in
// cursor themes and its glyph in the cursor font, which are the same shapes.
struct TCursorShape {
  const char* Name;
  int Glyph;
};
TCursorShape CursorShape(int ACursor) {
  switch (ACursor) {
    case -3: return {"crosshair", 34};             // crCross
    case -4: return {"xterm", 152};                // crIBeam
    case -6: return {"bottom_left_corner", 12};    // crSizeNESW
    case -7: return {"sb_v_double_arrow", 116};    // crSizeNS
    case -8: return {"bottom_right_corner", 14};   // crSizeNWSE
    case -9: return {"sb_h_double_arrow", 108};    // crSizeWE
    case -10: return {"center_ptr", 22};           // crUpArrow
    case -11: return {"watch", 150};               // crHourGlass
    case -13: return {"X_cursor", 0};              // crNoDrop
    case -14: return {"sb_h_double_arrow", 108};   // crHSplit
    case -15: return {"sb_v_double_arrow", 116};   // crVSplit
    case -17: return {"watch", 150};               // crSQLWait
    case -18: return {"X_cursor", 0};              // crNo
    case -19: return {"watch", 150};               // crAppStart
    case -20: return {"question_arrow", 92};       // crHelp
    case -21: return {"hand2", 60};                // crHandPoint
    case -22: return {"fleur", 52};                // crSizeAll
    default: return {"left_ptr", 68};              // crDefault, crArrow, crDrag
  }
}

// The kind of a popup, by its window class: the platform's menu class and popup menus, hints and
// tooltips, the lists a combo box or an edit's button drops, else a drop-down (calendars and the
// like).
const char* PopupType(StringView AClassName) {
  const auto has = [&](StringView APart) { return AClassName.find(APart) != StringView::npos; };
  if (AClassName == u"#32768" || has(u"PopupMenu")) return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
  if (has(u"Hint") || has(u"tooltips")) return "_NET_WM_WINDOW_TYPE_TOOLTIP";
  if (has(u"ComboBox") || has(u"ComboLBox") || has(u"Listbox") || has(u"DataList"))
    return "_NET_WM_WINDOW_TYPE_COMBO";
  return "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU";
}

// Shift, Ctrl and Alt of an input event's state (the modifiers and buttons as they were just before
// the event).
TShiftState ModifiersOf(std::uint32_t AState) {
  TShiftState shift;
  if (AState & kShiftMask) shift.Include(ssShift);
  if (AState & kControlMask) shift.Include(ssCtrl);
  if (AState & kMod1Mask) shift.Include(ssAlt);
  return shift;
}

// The modifiers held once the key of ASym is pressed or let go, from those held before it.
TShiftState ModifiersAfter(TShiftState ABefore, xkb_keysym_t ASym, bool APressed) {
  const auto apply = [&](TShiftStateItem AItem) {
    if (APressed)
      ABefore.Include(AItem);
    else
      ABefore.Exclude(AItem);
  };
  switch (ASym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R: apply(ssShift); break;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R: apply(ssCtrl); break;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R: apply(ssAlt); break;
    default: break;
  }
  return ABefore;
}

// Whether an open popup of that kind holds the keyboard: menus and drop-downs do, hints do not.
bool HoldsKeyboard(const TWindowParams& AParams) {
  return std::string_view(PopupType(AParams.ClassName)) != "_NET_WM_WINDOW_TYPE_TOOLTIP";
}

// Whether an open popup holds the pointer: every one but a hint, which only shows and goes as
// the pointer moves (a hint hidden by a press must not end the press's own grab either).
bool HoldsPointer(const TWindowParams& AParams) { return AParams.Popup && HoldsKeyboard(AParams); }

// What an XSETTINGS manager announces (its _XSETTINGS_SETTINGS property) that the backend follows:
// the caret's blink time, half of Net/CursorBlinkTime (the time of one state), 0 when
// Net/CursorBlink is 0, -1 when it announces neither; the pixels per inch of Xft/DPI (in 1024ths),
// 0 when it announces none or the default (-1).
struct TXSettings {
  int CaretBlinkTime = -1;
  int PixelsPerInch = 0;
};

TXSettings ParseXSettings(const std::string& ASettings) {
  TXSettings result;
  const auto* data = reinterpret_cast<const unsigned char*>(ASettings.data());
  const std::size_t size = ASettings.size();
  if (size < 12) return result;
  const bool msb = data[0] == 1;
  const auto card16 = [&](std::size_t AAt) {
    return msb ? static_cast<std::uint32_t>(data[AAt] << 8 | data[AAt + 1])
               : static_cast<std::uint32_t>(data[AAt + 1] << 8 | data[AAt]);
  };
  const auto card32 = [&](std::size_t AAt) {
    return msb ? (card16(AAt) << 16 | card16(AAt + 2)) : (card16(AAt + 2) << 16 | card16(AAt));
  };
  const auto padded = [](std::size_t ALength) { return (ALength + 3) & ~std::size_t{3}; };
  std::uint32_t count = card32(8);
  std::size_t at = 12;
  int blinkTime = -1;
  bool blinks = true;
  while (count-- > 0 && at + 8 <= size) {
    const unsigned type = data[at];
    const std::size_t nameLength = card16(at + 2);
    if (at + 4 + padded(nameLength) + 4 > size) break;
    const std::string name(reinterpret_cast<const char*>(data + at + 4), nameLength);
    at += 4 + padded(nameLength) + 4;  // the name, then the serial of its last change
    if (type == 0) {  // an integer
      if (at + 4 > size) break;
      const auto value = static_cast<std::int32_t>(card32(at));
      // A whole blink, shown and hidden, as desktop toolkits read it; the kernel's time is one state's.
      if (name == "Net/CursorBlinkTime" && value > 0) blinkTime = std::max(1, value / 2);
      if (name == "Net/CursorBlink") blinks = value != 0;
      if (name == "Xft/DPI" && value > 0) result.PixelsPerInch = static_cast<int>(std::lround(value / 1024.0));
      at += 4;
    } else if (type == 1) {  // a string
      if (at + 4 > size) break;
      at += 4 + padded(card32(at));
    } else if (type == 2) {  // a colour
      at += 8;
    } else {
      break;
    }
  }
  result.CaretBlinkTime = blinks ? blinkTime : 0;
  return result;
}

// The instance part of WM_CLASS (ICCCM): RESOURCE_NAME, else the program's name.
std::string ResourceName() {
  if (const char* name = std::getenv("RESOURCE_NAME"); name != nullptr && *name != '\0') return name;
  return program_invocation_short_name;
}

class TX11Backend : public TDisplayBackend {
 public:
  TX11Backend(TDisplayHost* AHost, xcb_connection_t* AConnection, int AScreen);
  ~TX11Backend() override;
  bool Setup(std::string& AError);

  void CreateWindow(HWND AWindow, const TWindowParams& AParams) override;
  void SetWindowParams(HWND AWindow, const TWindowParams& AParams) override;
  void SetWindowBounds(HWND AWindow, const TRect& ABounds) override;
  void SetWindowCaption(HWND AWindow, StringView ACaption) override;
  void ShowWindow(HWND AWindow, bool AVisible) override;
  void DestroyWindow(HWND AWindow) override;
  std::shared_ptr<TDeviceContext> WindowContext(HWND AWindow) override;
  void Present(HWND AWindow, const TRect& ADirty) override;
  void ProcessEvents() override;
  void WaitForEvents(int ATimeoutMs) override;
  void WakeUp() override;
  std::vector<TMonitorInfo> Monitors() const override;
  int CaretBlinkTime() const override { return fCaretBlinkTime; }
  void SetCursor(int ACursor) override;
  void SetWindowCursor(HWND AWindow, int ACursor) override;
  void Bell(std::uint32_t AType) override;
  void DisableTaskWindows(HWND AActiveWindow, const std::vector<HWND>& AWindows) override;
  void EnableTaskWindows(const std::vector<HWND>& AWindows) override;
  TModalResult RunModalLoop(HWND AWindow, const std::function<bool()>& ADone) override;
  int MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                 const std::vector<String>& ALabels) override;
  bool FileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) override;
  void SetSelectionText(TSelectionKind AKind, StringView AText) override;
  TSelectionState SelectionText(TSelectionKind AKind, String& AText) override;

 private:
  struct TWindow {
    HWND Handle = 0;
    xcb_window_t Id = 0;
    TRect Bounds;  // the kernel's, frame included
    TWindowParams Params;
    TRect Edges;  // of the frame the kernel paints, which is not shown
    bool Visible = false;
    std::shared_ptr<TDeviceContext> Context;
    cairo_surface_t* Surface = nullptr;  // the X window's
    // The client area the server was last asked for or last reported, and the requests of ours
    // it may still answer (by sequence number), oldest first.
    TRect Requested;
    struct TPending {
      std::uint32_t Sequence;
      TRect Client;
    };
    std::deque<TPending> Pending;
    // A window manager's frame holds it: the server's own reports give no position on the root.
    bool Reparented = false;
    // The sequence number of our last request to unmap it: a report of an unmap no later than that
    // is of our own.
    std::uint32_t UnmapSequence = 0;
    // Another client unmapped it while it was to be shown: gone once no window manager holds it
    // (see CheckWithdrawn), shown again when it is mapped.
    bool Unmapped = false;
    // Gone for another client's doing (see Gone) and not shown or hidden by the kernel since: it
    // takes no keyboard.
    bool Gone = false;
    // Shown to take the keyboard: a window manager maps it later than asked, and focus of a
    // window not yet viewable fails.
    bool FocusOnMap = false;
    // Asked to be mapped and not yet seen mapped: a window manager that is taking the window in
    // may not size it as asked meanwhile (the request waits for the map).
    bool Mapping = false;
    // Size hints written after the map was asked for. A window manager taking the window in reads
    // them before it watches the window's properties: on a slow machine it may have read the ones
    // before (a dialog's fixed size, where the dialog has since become sizeable) and clamp every
    // later request to them. Written again once the window is mapped.
    bool HintsUnseen = false;
    // The platform's cursor of the window's own (crDefault: the arrow).
    int Cursor = 0;
    // The window's WM_TRANSIENT_FOR (0: none), _NET_WM_WINDOW_TYPE and _NET_WM_STATE as last
    // written. Each is written again only when it changes: every write is news a window manager
    // acts on, and a mapped window's state holds what the window manager added to it.
    xcb_window_t TransientFor = 0;
    xcb_atom_t Type = 0;
    std::vector<xcb_atom_t> States;
    bool StatesWritten = false;
    // Maximised as the window manager holds it: read back from its _NET_WM_STATE, or as last
    // asked of it (written before the map, or asked of the manager since).
    bool Maximized = false;
    TRect Client() const {
      return TRect{Bounds.Left + Edges.Left, Bounds.Top + Edges.Top, Bounds.Right - Edges.Right,
                   Bounds.Bottom - Edges.Bottom};
    }
  };

  xcb_atom_t Atom(const char* AName);
  void SetProperty(xcb_window_t AWindow, xcb_atom_t AProperty, xcb_atom_t AType, int AFormat,
                   std::uint32_t ALength, const void* AData);
  void ApplyCaption(TWindow& AWindow, StringView ACaption);
  void ApplyHints(TWindow& AWindow);
  // AWindow's WM_TRANSIENT_FOR: AOwner (0: none).
  void SetTransientFor(TWindow& AWindow, xcb_window_t AOwner);
  // The frame's functions and decorations the window manager should offer (_MOTIF_WM_HINTS).
  void ApplyFrameHints(TWindow& AWindow);
  // Whether the user may minimise the window (the frame offers it).
  static bool MayMinimize(const TWindowParams& AParams) {
    return !AParams.Popup && !AParams.Modal && (AParams.Style & WS_MINIMIZEBOX) != 0;
  }
  // The window manager changed the window's WM_STATE: a window that may not be minimised and
  // was made iconic is shown again.
  void WindowStateChanged(TWindow& AWindow);
  // Whether the window manager holds the window maximised now (its _NET_WM_STATE, read).
  bool ManagerMaximized(const TWindow& AWindow);
  // The window manager's state of the window as read (AMaximized): the kernel hears of a change,
  // with the bounds the window had before; whether it changed.
  bool FollowMaximized(TWindow& AWindow, bool AMaximized);
  // Asks the window manager to maximise or restore a mapped window, as a pager does.
  void AskMaximized(TWindow& AWindow, bool AMaximized);
  // The X cursor of one of the platform's cursors, made at its first use.
  xcb_cursor_t CursorOf(int ACursor);
  // Gives the window the cursor it shows now: the screen's while one is set, else its own.
  void ApplyCursor(const TWindow& AWindow);
  // The X window AWindow belongs to: its owner's; for a popup the kernel made without one, the
  // modal window, else the one that had the focus last (0: none).
  xcb_window_t OwnerId(const TWindow& AWindow);
  void Copy(TWindow& AWindow, int X, int Y, int AWidth, int AHeight);
  TWindow* ByHandle(HWND AWindow);
  TWindow* ById(xcb_window_t AWindow);
  // Whether the user's input for the window counts: not while a modal loop disabled it.
  bool Accepts(const TWindow& AWindow) const { return !fDisabled.contains(AWindow.Handle); }
  void Handle(xcb_generic_event_t* AEvent);
  void HandleKey(xcb_key_press_event_t* AEvent, bool APressed);
  // The kernel's modifiers follow the server's: those of an input event's state, or, asked of
  // the server, those held now. The kernel hears only the keys that reach a window taking input,
  // so a release that went elsewhere would leave a modifier held for every later key.
  void FollowModifiers(std::uint32_t AState) { fHost->ModifiersChanged(ModifiersOf(AState)); }
  void RefreshModifiers();
  // The keyboard to AOwner once the window that had it is hidden.
  void GiveFocusBack(const TWindow& AOwner);
  // Whether a window manager runs: some client redirects the root's children (the one that framed
  // our windows may have died).
  bool ManagerRunning();
  // The window of ours that takes the keyboard where no window manager gives it: the modal
  // window, else the one that had the keyboard last; nil when it cannot take it now.
  const TWindow* KeyboardOwner();
  // A press of a pointer button in AWindow at ATime: with no window manager to give the keyboard
  // on a click, the window takes it (the modal window for a window the modal loop disabled).
  void ClickFocus(const TWindow& AWindow, xcb_timestamp_t ATime);
  // The keyboard to KeyboardOwner when nobody has it and no window manager runs (the one that
  // framed our windows died: the server gave the keyboard to nobody as it took the frames away).
  void FocusFromNobody();
  // Creates the X window of AWindow (its id, surface and properties), not mapped.
  void Realize(TWindow& AWindow);
  // Another client unmapped the window: gone once it is withdrawn, unless it is mapped again
  // within the same step of the server (a window manager taking it in, or the one that held it
  // ending, unmaps and maps it as it moves it). AOutOfFrame: a window manager just took it out of
  // its frame.
  void CheckWithdrawn(TWindow& AWindow, bool AOutOfFrame = false);
  // The window went for another client's doing (destroyed: ADestroyed): the kernel is told, and
  // a destroyed window is made anew, not shown, for the kernel's later calls.
  void Gone(TWindow& AWindow, bool ADestroyed);
  // The root heard that the keyboard moved (ADetail: how): gone to nobody while it was being given
  // back, it goes back again.
  void RootFocusChanged(std::uint8_t ADetail);
  // The server's time now; the events it sent before are read into fQueued meanwhile.
  xcb_timestamp_t ServerTime();
  // An event of the keyboard extension: a new keymap is read.
  void HandleKeyboardChange(xcb_generic_event_t* AEvent);
  // Asks the server for the window's client area unless that is what it has or was asked for.
  void RequestGeometry(TWindow& AWindow);
  // A report of the window's place and size on the root, whether the window manager sent it.
  void ConfigureNotified(TWindow& AWindow, const TRect& AReported, bool ASynthetic, std::uint32_t ASequence);
  void Mapped(TWindow& AWindow, std::uint32_t ASequence);
  // The window's client area on the root as the server has it now.
  bool RootGeometry(const TWindow& AWindow, TRect& AGeometry);
  TPoint ScreenPoint(const TWindow& AWindow, int X, int Y) const {
    const TRect client = AWindow.Client();
    return TPoint{client.Left + X, client.Top + Y};
  }
  // Reads what xcb has queued or the socket holds; false once the connection is lost.
  bool CheckConnection();
  void LoadKeymap();
  void LoadCompose();
  // What a key typed after what was composed so far: false while a sequence goes on or ended
  // without a character, else the characters in AText (empty: the key's own character).
  bool Compose(xkb_keysym_t ASym, std::u16string& AText);
  void ReadScreenSettings();
  // The caret's blink time and the pixels per inch from the desktop's XSETTINGS manager, where one
  // runs; its window is watched from then on, so a change it announces is followed at once.
  void ReadXSettings();
  // Whether the pointer is on a shown hint (a tooltip popup) of ours now.
  bool PointerOnHint();
  // The screen's settings may have changed: read again, and the kernel told when the pixels per
  // inch did.
  void ScreenSettingsChanged();
  int PhysicalPixelsPerInch();

  TDisplayHost* fHost;
  xcb_connection_t* fConnection;
  xcb_screen_t* fScreen = nullptr;
  xcb_visualtype_t* fVisual = nullptr;
  int fWakeFd = -1;
  cairo_device_t* fDevice = nullptr;
  // Read by Bell on any thread.
  std::atomic<bool> fLost{false};
  std::map<HWND, TWindow> fWindows;
  std::map<xcb_window_t, HWND> fIds;
  std::deque<xcb_generic_event_t*> fQueued;
  std::vector<HWND> fModal;
  // The window of ours (no popup) that got the keyboard focus last.
  HWND fActive = 0;
  std::set<HWND> fDisabled;
  std::map<std::string, xcb_atom_t> fAtoms;
  xkb_context* fXkbContext = nullptr;
  xkb_keymap* fKeymap = nullptr;
  xkb_state* fKeyState = nullptr;
  // Dead keys and the compose key, by the compose table of the user's locale (nil: none found).
  xkb_compose_table* fComposeTable = nullptr;
  xkb_compose_state* fCompose = nullptr;
  std::int32_t fKeyboard = -1;
  std::uint8_t fXkbEvent = 0;
  // The bell names of the beeps with an icon (hand, question, exclamation, asterisk), interned at
  // the setup so that Bell, on any thread, asks the server nothing.
  xcb_atom_t fBellNames[4] = {};
  // The first event number of RandR (0: the server has none).
  std::uint8_t fRandrEvent = 0;
  xcb_font_t fCursorFont = 0;
#if defined(KX_X11_XCB_CURSOR)
  // The desktop's cursor theme at its size (nil: none; the cursor font's shapes then).
  xcb_cursor_context_t* fCursorContext = nullptr;
#endif
  std::map<int, xcb_cursor_t> fCursors;
  int fCursor = 0;
  int fPixelsPerInch = 96;
  // The desktop's (XSETTINGS), else the 530 milliseconds desktops use; 0: a steady caret.
  int fCaretBlinkTime = 530;
  // The XSETTINGS manager's window (0: none runs) and its Xft/DPI (0: it gives none).
  xcb_window_t fXSettingsOwner = 0;
  int fXSettingsPixelsPerInch = 0;
  int fScreenNumber = 0;
  std::unique_ptr<TX11Selections> fSelections;
  // The window the keyboard went back to when a window of ours was hidden, until when a window
  // manager's giving it to nobody is taken as its answer to that hide (seconds: a program under
  // load reads the manager's doings late), and how often it was taken back since.
  HWND fFocusBack = 0;
  std::chrono::steady_clock::time_point fFocusBackUntil;
  int fFocusBackAnswers = 0;
  // An input-only window of ours whose property changes tell the server's time.
  xcb_window_t fClockWindow = 0;
  // A window went for another client's doing while the events were handled (see ProcessEvents).
  bool fWindowWent = false;
};

TX11Backend::TX11Backend(TDisplayHost* AHost, xcb_connection_t* AConnection, int AScreen)
    : fHost(AHost), fConnection(AConnection), fScreenNumber(AScreen) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(AConnection));
  for (int i = 0; it.rem > 0 && i < AScreen; ++i) xcb_screen_next(&it);
  fScreen = it.rem > 0 ? it.data : nullptr;
}

TX11Backend::~TX11Backend() {
  for (auto& [handle, window] : fWindows) {
    if (window.Surface != nullptr) cairo_surface_destroy(window.Surface);
    if (!fLost) xcb_destroy_window(fConnection, window.Id);
  }
  if (fClockWindow != 0 && !fLost) xcb_destroy_window(fConnection, fClockWindow);
  for (auto* event : fQueued) std::free(event);
  fSelections.reset();
  if (fKeyState != nullptr) xkb_state_unref(fKeyState);
  if (fKeymap != nullptr) xkb_keymap_unref(fKeymap);
  if (fCompose != nullptr) xkb_compose_state_unref(fCompose);
  if (fComposeTable != nullptr) xkb_compose_table_unref(fComposeTable);
  if (fXkbContext != nullptr) xkb_context_unref(fXkbContext);
#if defined(KX_X11_XCB_CURSOR)
  if (fCursorContext != nullptr) xcb_cursor_context_free(fCursorContext);
#endif
  if (fWakeFd >= 0) close(fWakeFd);
  // cairo keeps a device for the connection until it is finished.
  if (fDevice != nullptr) {
    cairo_device_finish(fDevice);
    cairo_device_destroy(fDevice);
  }
  // The server handles each client's requests in its own time: its windows are gone when this
  // returns, and do not take the focus of windows shown after it away by going later.
  if (!fLost) std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
  xcb_disconnect(fConnection);
}

bool TX11Backend::Setup(std::string& AError) {
  if (fScreen == nullptr) {
    AError = "the display has no such screen";
    return false;
  }
  for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(fScreen); depth.rem > 0 && fVisual == nullptr;
       xcb_depth_next(&depth))
    for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
         xcb_visualtype_next(&visual))
      if (visual.data->visual_id == fScreen->root_visual) {
        fVisual = visual.data;
        break;
      }
  if (fVisual == nullptr) {
    AError = "the screen's visual is unknown";
    return false;
  }
  fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fWakeFd < 0) {
    AError = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  fXkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint8_t base = 0;
  if (fXkbContext == nullptr ||
      !xkb_x11_setup_xkb_extension(fConnection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &fXkbEvent, &base)) {
    AError = "the display has no keyboard extension";
    return false;
  }
  fKeyboard = xkb_x11_get_core_keyboard_device_id(fConnection);
  // A new layout (setxkbmap, a desktop's layout switcher) or a changed map comes as these events:
  // the keymap is read again then.
  const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  const std::uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                              XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
  xcb_xkb_select_events(fConnection, static_cast<xcb_xkb_device_spec_t>(fKeyboard), events, 0, events, parts, parts,
                        nullptr);
  LoadKeymap();
  LoadCompose();
  if (fKeymap == nullptr) {
    AError = "the keyboard's keymap cannot be read";
    return false;
  }
  fCursorFont = xcb_generate_id(fConnection);
  xcb_open_font(fConnection, fCursorFont, 6, "cursor");
#if defined(KX_X11_XCB_CURSOR)
  if (xcb_cursor_context_new(fConnection, fScreen, &fCursorContext) < 0) fCursorContext = nullptr;
#endif
  // The keyboard extension's standard names of bells.
  const char* bellNames[] = {"MajorError", "Question", "Warning", "Info"};
  for (std::size_t i = 0; i < std::size(fBellNames); ++i) fBellNames[i] = Atom(bellNames[i]);
  // A desktop's change of the font resolution (the resource database on the root) or of the
  // monitors (RandR) may change the pixels per inch while windows are open.
  // The focus changes of the root tell when the keyboard went to nobody (see GiveFocusBack).
  // A new XSETTINGS manager announces itself to the root's structure listeners (MANAGER).
  const std::uint32_t rootEvents =
      XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(fConnection, fScreen->root, XCB_CW_EVENT_MASK, &rootEvents);
  fClockWindow = xcb_generate_id(fConnection);
  const std::uint32_t clockEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(fConnection, 0, fClockWindow, fScreen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &clockEvents);
  if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(fConnection, &xcb_randr_id);
      randr != nullptr && randr->present != 0) {
    fRandrEvent = randr->first_event;
    xcb_randr_select_input(fConnection, fScreen->root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  ReadScreenSettings();
  fSelections = std::make_unique<TX11Selections>(fConnection, fScreen->root,
                                                 [this](const char* AName) { return Atom(AName); });
  xcb_flush(fConnection);
  return true;
}

void TX11Backend::LoadKeymap() {
  xkb_keymap* keymap = xkb_x11_keymap_new_from_device(fXkbContext, fConnection, fKeyboard, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return;
  xkb_state* state = xkb_state_new(keymap);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return;
  }
  if (fKeyState != nullptr) xkb_state_unref(fKeyState);
  if (fKeymap != nullptr) xkb_keymap_unref(fKeymap);
  fKeymap = keymap;
  fKeyState = state;
}

void TX11Backend::LoadCompose() {
  // The locale as the C library would take it from the environment; a locale without a table of
  // its own ("C", say) composes as English does.
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  for (const char* candidate : {locale, "en_US.UTF-8"}) {
    if (candidate == nullptr) continue;
    fComposeTable = xkb_compose_table_new_from_locale(fXkbContext, candidate, XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (fComposeTable != nullptr) break;
  }
  if (fComposeTable != nullptr) fCompose = xkb_compose_state_new(fComposeTable, XKB_COMPOSE_STATE_NO_FLAGS);
}

bool TX11Backend::Compose(xkb_keysym_t ASym, std::u16string& AText) {
  AText.clear();
  if (fCompose == nullptr || xkb_compose_state_feed(fCompose, ASym) == XKB_COMPOSE_FEED_IGNORED) return true;
  switch (xkb_compose_state_get_status(fCompose)) {
    case XKB_COMPOSE_COMPOSING: return false;
    case XKB_COMPOSE_CANCELLED:
      xkb_compose_state_reset(fCompose);
      return false;
    case XKB_COMPOSE_COMPOSED: {
      char utf8[64];
      const int length = xkb_compose_state_get_utf8(fCompose, utf8, sizeof utf8);
      xkb_compose_state_reset(fCompose);
      if (length <= 0) return false;
      AText = Utf16Of(std::string(utf8, static_cast<std::size_t>(std::min<int>(length, sizeof utf8 - 1))));
      return true;
    }
    default: return true;
  }
}

void TX11Backend::ReadScreenSettings() {
  ReadXSettings();
  // A running manager's Xft/DPI wins over the resource database's Xft.dpi, as GTK takes them.
  if (fXSettingsPixelsPerInch >= 48 && fXSettingsPixelsPerInch <= 480) {
    fPixelsPerInch = fXSettingsPixelsPerInch;
    return;
  }
  // Xft.dpi from the resource database on the root window.
  auto cookie = xcb_get_property(fConnection, 0, fScreen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 65536);
  if (auto* reply = xcb_get_property_reply(fConnection, cookie, nullptr)) {
    const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
                                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    const std::size_t at = resources.find("Xft.dpi:");
    if (at != std::string::npos) {
      const int dpi = static_cast<int>(std::strtod(resources.c_str() + at + 8, nullptr) + 0.5);
      if (dpi >= 48 && dpi <= 480) {
        fPixelsPerInch = dpi;
        return;
      }
    }
  }
  fPixelsPerInch = PhysicalPixelsPerInch();
}

void TX11Backend::ReadXSettings() {
  fCaretBlinkTime = 530;
  fXSettingsPixelsPerInch = 0;
  const std::string selection = "_XSETTINGS_S" + std::to_string(fScreenNumber);
  auto ownerCookie = xcb_get_selection_owner(fConnection, Atom(selection.c_str()));
  xcb_window_t owner = 0;
  if (auto* reply = xcb_get_selection_owner_reply(fConnection, ownerCookie, nullptr)) {
    owner = reply->owner;
    std::free(reply);
  }
  if (owner != fXSettingsOwner && owner != 0) {
    // Its settings' changes and its end; a window gone already answers with an error, ignored.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(fConnection, owner, XCB_CW_EVENT_MASK, &events);
  }
  fXSettingsOwner = owner;
  if (owner == 0) return;
  const xcb_atom_t settings = Atom("_XSETTINGS_SETTINGS");
  auto cookie = xcb_get_property(fConnection, 0, owner, settings, settings, 0, 65536);
  if (auto* reply = xcb_get_property_reply(fConnection, cookie, nullptr)) {
    const std::string blob(static_cast<const char*>(xcb_get_property_value(reply)),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    const TXSettings announced = ParseXSettings(blob);
    if (announced.CaretBlinkTime >= 0) fCaretBlinkTime = announced.CaretBlinkTime;
    fXSettingsPixelsPerInch = announced.PixelsPerInch;
  }
}

bool TX11Backend::PointerOnHint() {
  auto* reply = xcb_query_pointer_reply(fConnection, xcb_query_pointer(fConnection, fScreen->root), nullptr);
  if (reply == nullptr) return false;
  const TWindow* window = ById(reply->child);
  std::free(reply);
  return window != nullptr && window->Visible && window->Params.Popup && !HoldsKeyboard(window->Params);
}

void TX11Backend::ScreenSettingsChanged() {
  const int before = fPixelsPerInch;
  const int blinkBefore = fCaretBlinkTime;
  ReadScreenSettings();
#if defined(KX_X11_XCB_CURSOR)
  // The theme and its size are the resource database's (Xcursor.theme, Xcursor.size, else by
  // Xft.dpi): the cursors are made again, and every window takes its own anew.
  if (fCursorContext != nullptr) {
    xcb_cursor_context_free(fCursorContext);
    if (xcb_cursor_context_new(fConnection, fScreen, &fCursorContext) < 0) fCursorContext = nullptr;
    for (const auto& [shape, cursor] : fCursors) xcb_free_cursor(fConnection, cursor);
    fCursors.clear();
    for (auto& [handle, window] : fWindows) ApplyCursor(window);
    xcb_flush(fConnection);
  }
#endif
  // The kernel lays out its forms again and restarts a blinking caret at the new time.
  if (fPixelsPerInch != before || fCaretBlinkTime != blinkBefore) fHost->DisplayChanged();
}

int TX11Backend::PhysicalPixelsPerInch() {
  // The primary monitor's physical width as RandR tells it (the first monitor's without a primary).
  int width = 0;
  int millimetres = 0;
  auto cookie = xcb_randr_get_monitors(fConnection, fScreen->root, 1);
  if (auto* reply = xcb_randr_get_monitors_reply(fConnection, cookie, nullptr)) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0; xcb_randr_monitor_info_next(&it))
      if (millimetres == 0 || it.data->primary != 0) {
        width = it.data->width;
        millimetres = static_cast<int>(it.data->width_in_millimeters);
      }
    std::free(reply);
  }
  if (millimetres <= 0) return 96;
  const int dpi = static_cast<int>(width * 25.4 / millimetres + 0.5);
  // Sizes are rounded to millimetres and often made up: near the platform's 96 it is 96, and a
  // size that makes no sense counts for nothing.
  if (dpi < 48 || dpi > 480 || std::abs(dpi - 96) <= 9) return 96;
  return dpi;
}

xcb_atom_t TX11Backend::Atom(const char* AName) {
  auto it = fAtoms.find(AName);
  if (it != fAtoms.end()) return it->second;
  auto cookie = xcb_intern_atom(fConnection, 0, static_cast<std::uint16_t>(std::strlen(AName)), AName);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (auto* reply = xcb_intern_atom_reply(fConnection, cookie, nullptr)) {
    atom = reply->atom;
    std::free(reply);
  }
  if (atom != XCB_ATOM_NONE) fAtoms[AName] = atom;
  return atom;
}

void TX11Backend::SetProperty(xcb_window_t AWindow, xcb_atom_t AProperty, xcb_atom_t AType, int AFormat,
                              std::uint32_t ALength, const void* AData) {
  xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, AWindow, AProperty, AType,
                      static_cast<std::uint8_t>(AFormat), ALength, AData);
}

TX11Backend::TWindow* TX11Backend::ByHandle(HWND AWindow) {
  auto it = fWindows.find(AWindow);
  return it == fWindows.end() ? nullptr : &it->second;
}

TX11Backend::TWindow* TX11Backend::ById(xcb_window_t AWindow) {
  auto it = fIds.find(AWindow);
  return it == fIds.end() ? nullptr : ByHandle(it->second);
}

void TX11Backend::CreateWindow(HWND AWindow, const TWindowParams& AParams) {
  if (fWindows.contains(AWindow)) DestroyWindow(AWindow);
  TWindow window;
  window.Handle = AWindow;
  window.Bounds = AParams.Bounds;
  window.Params = AParams;
  window.Edges = AParams.Popup ? TRect{} : fHost->FrameEdges(AWindow);
  window.Context = fHost->CreateContext(AParams.Bounds.Width(), AParams.Bounds.Height());
  if (!fLost) Realize(window);
  fWindows[AWindow] = std::move(window);
}

void TX11Backend::Realize(TWindow& AWindow) {
  const TWindowParams& params = AWindow.Params;
  const TRect client = AWindow.Client();
  const auto width = static_cast<std::uint16_t>(std::max(client.Width(), 1));
  const auto height = static_cast<std::uint16_t>(std::max(client.Height(), 1));
  AWindow.Id = xcb_generate_id(fConnection);
  const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                               XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                               XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                               XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                               XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // In the order of the value mask's bits: background pixel, override-redirect, event mask.
  const std::uint32_t values[] = {fScreen->white_pixel, params.Popup ? 1u : 0u, events};
  xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, AWindow.Id, fScreen->root, static_cast<std::int16_t>(client.Left),
                    static_cast<std::int16_t>(client.Top), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    fScreen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  AWindow.Requested = TRect{client.Left, client.Top, client.Left + width, client.Top + height};
  AWindow.Surface = cairo_xcb_surface_create(fConnection, AWindow.Id, fVisual, width, height);
  if (fDevice == nullptr) fDevice = cairo_device_reference(cairo_surface_get_device(AWindow.Surface));
  const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
  SetProperty(AWindow.Id, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &deleteWindow);
  const std::string windowClass = ResourceName() + '\0' + "Kestrel" + '\0';
  SetProperty(AWindow.Id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(windowClass.size()),
              windowClass.data());
  // The process id means something on its machine only.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    SetProperty(AWindow.Id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(std::strlen(host)),
                host);
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  SetProperty(AWindow.Id, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  // A window with no cursor of its own would show its parent's: the root's X under a bare server.
  ApplyCursor(AWindow);
  ApplyCaption(AWindow, params.Caption);
  ApplyHints(AWindow);
  fIds[AWindow.Id] = AWindow.Handle;
  xcb_flush(fConnection);
}

void TX11Backend::ApplyCaption(TWindow& AWindow, StringView ACaption) {
  std::string utf8;
  for (std::size_t i = 0; i < ACaption.size(); ++i) {
    std::uint32_t code = ACaption[i];
    if (code >= 0xd800 && code < 0xdc00 && i + 1 < ACaption.size() && ACaption[i + 1] >= 0xdc00 &&
        ACaption[i + 1] < 0xe000) {
      code = 0x10000 + ((code - 0xd800) << 10) + (ACaption[i + 1] - 0xdc00);
      ++i;
    } else if (code >= 0xd800 && code < 0xe000) {
      code = 0xfffd;
    }
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xc0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xe0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      utf8 += static_cast<char>(0xf0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      utf8 += static_cast<char>(0x80 | (code & 0x3f));
    }
  }
  const auto length = static_cast<std::uint32_t>(utf8.size());
  SetProperty(AWindow.Id, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8, length, utf8.data());
  // Window managers of the older kind read WM_NAME; they get the same bytes.
  SetProperty(AWindow.Id, XCB_ATOM_WM_NAME, Atom("UTF8_STRING"), 8, length, utf8.data());
}

void TX11Backend::ApplyHints(TWindow& AWindow) {
  const TWindowParams& params = AWindow.Params;
  const TRect client = AWindow.Client();
  TSizeHints hints;
  hints.Flags = kUSPosition | kPPosition | kPWinGravity;
  hints.WinGravity = kStaticGravity;
  hints.X = client.Left;
  hints.Y = client.Top;
  hints.Width = client.Width();
  hints.Height = client.Height();
  const int frameWidth = AWindow.Edges.Left + AWindow.Edges.Right;
  const int frameHeight = AWindow.Edges.Top + AWindow.Edges.Bottom;
  const bool sizeable = params.BorderStyle == bsSizeable || params.BorderStyle == bsSizeToolWin;
  const TWindowSizeConstraints& limits = params.Constraints;
  if (!params.Popup && !sizeable) {
    hints.Flags |= kPMinSize | kPMaxSize;
    hints.MinWidth = hints.MaxWidth = client.Width();
    hints.MinHeight = hints.MaxHeight = client.Height();
  } else {
    if (limits.MinWidth > 0 || limits.MinHeight > 0) {
      hints.Flags |= kPMinSize;
      hints.MinWidth = std::max(limits.MinWidth - frameWidth, 1);
      hints.MinHeight = std::max(limits.MinHeight - frameHeight, 1);
    }
    if (limits.MaxWidth > 0 || limits.MaxHeight > 0) {
      hints.Flags |= kPMaxSize;
      hints.MaxWidth = limits.MaxWidth > 0 ? std::max(limits.MaxWidth - frameWidth, 1) : 32767;
      hints.MaxHeight = limits.MaxHeight > 0 ? std::max(limits.MaxHeight - frameHeight, 1) : 32767;
    }
  }
  SetProperty(AWindow.Id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, sizeof hints / 4, &hints);
  AWindow.HintsUnseen = AWindow.Mapping;
  const xcb_window_t owner = OwnerId(AWindow);
  SetTransientFor(AWindow, owner);
  const bool tool = params.BorderStyle == bsToolWindow || params.BorderStyle == bsSizeToolWin ||
                    (params.ExStyle & WS_EX_TOOLWINDOW) != 0;
  const char* type = params.Popup ? PopupType(params.ClassName)
                     : tool       ? "_NET_WM_WINDOW_TYPE_UTILITY"
                     : params.BorderStyle == bsDialog || params.Modal || owner != 0 ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                                                                  : "_NET_WM_WINDOW_TYPE_NORMAL";
  const xcb_atom_t typeAtom = Atom(type);
  if (typeAtom != AWindow.Type) {
    AWindow.Type = typeAtom;
    SetProperty(AWindow.Id, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &typeAtom);
  }
  // Set while the window is withdrawn; the window manager reads them when it maps it.
  std::vector<xcb_atom_t> states;
  if (params.Modal) states.push_back(Atom("_NET_WM_STATE_MODAL"));
  if ((params.ExStyle & WS_EX_TOPMOST) != 0) states.push_back(Atom("_NET_WM_STATE_ABOVE"));
  if (!params.ShowInTaskBar) states.push_back(Atom("_NET_WM_STATE_SKIP_TASKBAR"));
  // Maximised is the form's to set before the map, the window manager's to hold after it (asked
  // of it by a message, AskMaximized): a state written again keeps the manager's.
  const bool maximizedChanged = !AWindow.Visible && params.Maximized != AWindow.Maximized;
  if (!AWindow.Visible) AWindow.Maximized = params.Maximized;
  if (!AWindow.StatesWritten || states != AWindow.States || maximizedChanged) {
    std::vector<xcb_atom_t> written = states;
    if (AWindow.Maximized) {
      written.push_back(Atom("_NET_WM_STATE_MAXIMIZED_VERT"));
      written.push_back(Atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    SetProperty(AWindow.Id, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(written.size()),
                written.data());
    AWindow.States = std::move(states);
    AWindow.StatesWritten = true;
  }
  ApplyFrameHints(AWindow);
}

void TX11Backend::SetTransientFor(TWindow& AWindow, xcb_window_t AOwner) {
  if (AOwner == AWindow.TransientFor) return;
  AWindow.TransientFor = AOwner;
  if (AOwner != 0)
    SetProperty(AWindow.Id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &AOwner);
  else
    xcb_delete_property(fConnection, AWindow.Id, XCB_ATOM_WM_TRANSIENT_FOR);
}

void TX11Backend::ApplyFrameHints(TWindow& AWindow) {
  const TWindowParams& params = AWindow.Params;
  if (params.Popup) {
    xcb_delete_property(fConnection, AWindow.Id, Atom("_MOTIF_WM_HINTS"));
    return;
  }
  // The Motif window manager's hints: which of the frame's functions and decorations to offer.
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
  constexpr std::uint32_t kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
  constexpr std::uint32_t kDecorBorder = 2, kDecorResizeH = 4, kDecorTitle = 8, kDecorMenu = 16,
                          kDecorMinimize = 32, kDecorMaximize = 64;
  const std::uint32_t style = params.Style;
  const bool sizeable = params.BorderStyle == bsSizeable || params.BorderStyle == bsSizeToolWin;
  std::uint32_t functions = kFuncMove;
  std::uint32_t decorations = 0;
  if (params.BorderStyle != bsNone) decorations |= kDecorBorder;
  if (sizeable) {
    functions |= kFuncResize;
    decorations |= kDecorResizeH;
  }
  if ((style & WS_CAPTION) == WS_CAPTION) decorations |= kDecorTitle;
  if ((style & WS_SYSMENU) != 0) {
    decorations |= kDecorMenu;
    if (params.CloseEnabled) functions |= kFuncClose;
  }
  if (MayMinimize(params)) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  if ((style & WS_MAXIMIZEBOX) != 0 && sizeable) {
    functions |= kFuncMaximize;
    decorations |= kDecorMaximize;
  }
  const std::uint32_t hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
  const xcb_atom_t atom = Atom("_MOTIF_WM_HINTS");
  SetProperty(AWindow.Id, atom, atom, 32, 5, hints);
}

xcb_window_t TX11Backend::OwnerId(const TWindow& AWindow) {
  if (const TWindow* owner = ByHandle(AWindow.Params.Owner)) return owner->Id;
  if (!AWindow.Params.Popup) return 0;
  for (HWND candidate : {fModal.empty() ? HWND{0} : fModal.back(), fActive})
    if (const TWindow* owner = ByHandle(candidate); owner != nullptr && owner != &AWindow && owner->Visible)
      return owner->Id;
  return 0;
}

void TX11Backend::SetWindowParams(HWND AWindow, const TWindowParams& AParams) {
  TWindow* window = ByHandle(AWindow);
  if (window == nullptr) return;
  const bool popupChanged = window->Params.Popup != AParams.Popup;
  window->Params = AParams;
  window->Edges = AParams.Popup ? TRect{} : fHost->FrameEdges(AWindow);
  if (fLost) return;
  if (popupChanged) {
    // Read by the server at the next map.
    const std::uint32_t redirect = AParams.Popup ? 1 : 0;
    xcb_change_window_attributes(fConnection, window->Id, XCB_CW_OVERRIDE_REDIRECT, &redirect);
  }
  ApplyCaption(*window, AParams.Caption);
  // The hints before any request: the border may have made a fixed size sizeable (or the other way).
  ApplyHints(*window);
  // A window being mapped is asked once the manager has taken it in (Mapped).
  if (window->Visible && !window->Mapping && AParams.Maximized != window->Maximized)
    AskMaximized(*window, AParams.Maximized);
  // The frame's widths may have changed with the border: the client area moves within the bounds.
  SetWindowBounds(AWindow, AParams.Bounds);
  xcb_flush(fConnection);
}

void TX11Backend::SetWindowBounds(HWND AWindow, const TRect& ABounds) {
  TWindow* window = ByHandle(AWindow);
  if (window == nullptr) return;
  const bool resized = ABounds.Width() != window->Bounds.Width() || ABounds.Height() != window->Bounds.Height();
  const TRect was = window->Client();
  window->Bounds = ABounds;
  // The frame is the kernel's as it is now: a form whose density changed asks for its new size
  // before it tells its new frame, and a client size asked for with the old frame's widths would
  // reach the window manager before the right one.
  if (!window->Params.Popup) window->Edges = fHost->FrameEdges(AWindow);
  // A window of a new size gets a new surface; the kernel's next paint fills it.
  if (resized) window->Context = fHost->CreateContext(ABounds.Width(), ABounds.Height());
  if (fLost) return;
  const TRect client = window->Client();
  // The client area may change with the frame's widths as well as with the bounds.
  cairo_xcb_surface_set_size(window->Surface, std::max(client.Width(), 1), std::max(client.Height(), 1));
  // A window manager checks a request against the size hints it holds: a fixed size goes first,
  // whether the client area changes with the bounds or with the frame's widths alone.
  if (client.Width() != was.Width() || client.Height() != was.Height()) ApplyHints(*window);
  RequestGeometry(*window);
  xcb_flush(fConnection);
}

void TX11Backend::RequestGeometry(TWindow& AWindow) {
  const TRect client = AWindow.Client();
  const TRect wanted{client.Left, client.Top, client.Left + std::max(client.Width(), 1),
                     client.Top + std::max(client.Height(), 1)};
  if (wanted == AWindow.Requested || AWindow.Mapping) return;
  AWindow.Requested = wanted;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(wanted.Left), static_cast<std::uint32_t>(wanted.Top),
                                  static_cast<std::uint32_t>(wanted.Width()),
                                  static_cast<std::uint32_t>(wanted.Height())};
  const xcb_void_cookie_t cookie = xcb_configure_window(
      fConnection, AWindow.Id,
      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  AWindow.Pending.push_back({cookie.sequence, wanted});
  // A window manager that answers nothing leaves requests behind; the newest ones are enough.
  if (AWindow.Pending.size() > 32) AWindow.Pending.pop_front();
}

// The server answers each configure request of ours with a report (when no window manager holds
// the window: at once, carrying the request's sequence number), and a window manager answers a
// redirected one later with reports of its own. A report of a size asked for earlier is no news:
// when a form is sized twice in a row, the answer to the first would otherwise size it back, and
// the second's answer forth, for ever. Only a geometry nobody of ours asked for reaches the
// kernel, and the kernel's call back with it finds it requested already, so it sends nothing.
void TX11Backend::ConfigureNotified(TWindow& AWindow, const TRect& AReported, bool ASynthetic,
                                    std::uint32_t ASequence) {
  const auto same = [&](const TRect& ARect) { return ARect == AReported; };
  // Whether the server had not yet read the request when it wrote the report.
  const auto later = [&](const TWindow::TPending& APending) {
    return static_cast<std::int32_t>(APending.Sequence - ASequence) > 0;
  };
  auto& pending = AWindow.Pending;
  if (!ASynthetic && !AWindow.Reparented) {
    // Requests before the one answered now were answered before (or changed nothing).
    while (!pending.empty() && static_cast<std::int32_t>(pending.front().Sequence - ASequence) < 0)
      pending.pop_front();
  }
  for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    if (same(it->Client)) {
      pending.erase(pending.begin(), it.base());
      return;
    }
  if (std::any_of(pending.begin(), pending.end(), later)) return;
  if (pending.empty() && same(AWindow.Requested)) return;
  pending.clear();
  AWindow.Requested = AReported;
  // A window manager that maximises or restores a window may size it before it writes the
  // state: the state is asked first, so the kernel keeps the bounds from before as the ones to
  // restore, and a restored form asks for its own (scaled for any density change meanwhile), not
  // the manager's.
  if (AWindow.Reparented && FollowMaximized(AWindow, ManagerMaximized(AWindow)) && !AWindow.Maximized) return;
  const TRect& edges = AWindow.Edges;
  fHost->WindowMoved(AWindow.Handle, TRect{AReported.Left - edges.Left, AReported.Top - edges.Top,
                                           AReported.Right + edges.Right, AReported.Bottom + edges.Bottom});
}

bool TX11Backend::RootGeometry(const TWindow& AWindow, TRect& AGeometry) {
  auto geometry = xcb_get_geometry(fConnection, AWindow.Id);
  auto at = xcb_translate_coordinates(fConnection, AWindow.Id, fScreen->root, 0, 0);
  auto* size = xcb_get_geometry_reply(fConnection, geometry, nullptr);
  auto* place = xcb_translate_coordinates_reply(fConnection, at, nullptr);
  const bool known = size != nullptr && place != nullptr;
  if (known) AGeometry = TRect{place->dst_x, place->dst_y, place->dst_x + size->width, place->dst_y + size->height};
  std::free(size);
  std::free(place);
  return known;
}

// A window manager that maps the window has dealt with the requests sent before; one that took
// the size of a request for its frame but left the window as it was (or placed it elsewhere) is
// seen here. A place of the window manager's own choosing is kept, the size is the kernel's:
// asked again, after the size hints it may have missed. A form that was given another place while
// the map was pending (a kept place put back as it shows), which no request carried, goes there.
void TX11Backend::Mapped(TWindow& AWindow, std::uint32_t ASequence) {
  AWindow.Mapping = false;
  if (AWindow.HintsUnseen) ApplyHints(AWindow);
  auto& pending = AWindow.Pending;
  while (!pending.empty() && static_cast<std::int32_t>(pending.front().Sequence - ASequence) <= 0)
    pending.pop_front();
  TRect actual;
  // A form maximised while the map was pending is maximised by the manager that now holds it.
  if (AWindow.Params.Maximized != AWindow.Maximized) AskMaximized(AWindow, AWindow.Params.Maximized);
  if (!pending.empty() || !RootGeometry(AWindow, actual)) return;
  const TRect wanted = AWindow.Client();
  const TRect asked = AWindow.Requested;
  AWindow.Requested = actual;
  // A form given another place while the map was pending wants that one, wherever the manager
  // put the window for the place asked before (its frame's edges added, or a place of its own
  // whose reasons it could not know): the later wish holds, as a move after the map would.
  const bool moved = wanted.Left != asked.Left || wanted.Top != asked.Top;
  if (!moved && (actual.Left != wanted.Left || actual.Top != wanted.Top)) {
    const TRect& edges = AWindow.Edges;
    // The kernel's answer sends the size it wants at the new place.
    fHost->WindowMoved(AWindow.Handle, TRect{actual.Left - edges.Left, actual.Top - edges.Top,
                                             actual.Left + wanted.Width() + edges.Right,
                                             actual.Top + wanted.Height() + edges.Bottom});
  }
  RequestGeometry(AWindow);
}

void TX11Backend::SetWindowCaption(HWND AWindow, StringView ACaption) {
  TWindow* window = ByHandle(AWindow);
  if (window == nullptr) return;
  // Kept for a window made anew (see Gone).
  window->Params.Caption = String(ACaption);
  if (fLost) return;
  ApplyCaption(*window, ACaption);
  xcb_flush(fConnection);
}

void TX11Backend::ShowWindow(HWND AWindow, bool AVisible) {
  TWindow* window = ByHandle(AWindow);
  if (window == nullptr || window->Visible == AVisible) return;
  window->Visible = AVisible;
  window->Gone = false;
  if (fLost) return;
  if (!AVisible) {
    window->Mapping = false;
    window->Unmapped = false;
    window->UnmapSequence = xcb_unmap_window(fConnection, window->Id).sequence;
    if (HoldsPointer(window->Params)) {
      // The pointer goes back when no popup is left open, the keyboard when no menu or drop-down is.
      bool popupLeft = false;
      bool keysHeld = false;
      for (const auto& [handle, other] : fWindows) {
        popupLeft = popupLeft || (HoldsPointer(other.Params) && other.Visible);
        keysHeld = keysHeld || (other.Params.Popup && other.Visible && HoldsKeyboard(other.Params));
      }
      if (!popupLeft) xcb_ungrab_pointer(fConnection, XCB_CURRENT_TIME);
      if (!keysHeld) xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
    }
    // The keyboard goes back to the owner rather than to whatever lies under the pointer.
    const TWindow* owner = ByHandle(window->Params.Owner);
    if (owner != nullptr && owner->Visible && !window->Params.Popup) GiveFocusBack(*owner);
    xcb_flush(fConnection);
    return;
  }
  if (window->Params.Popup) {
    // Made perhaps long before the window it drops from (and before a window manager's frame
    // around that), it would open beneath: a map leaves the stacking as it is. Nothing manages
    // an override-redirect window, so the request holds as asked.
    if (const xcb_window_t owner = OwnerId(*window); owner != 0) SetTransientFor(*window, owner);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(fConnection, window->Id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }
  xcb_map_window(fConnection, window->Id);
  window->Mapping = true;
  window->FocusOnMap = !window->Params.Popup && (window->Params.ExStyle & WS_EX_NOACTIVATE) == 0;
  // An open popup keeps the pointer: a press outside every window of the program still reaches
  // the kernel (relative to the popup), which closes it; the program's own windows get theirs.
  if (HoldsPointer(window->Params))
    xcb_grab_pointer(fConnection, 1, window->Id,
                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
  // An open menu or drop-down keeps the keyboard too, so its keys reach the kernel (the focused
  // window's as before) even when another program's window has the focus; a hint does not.
  if (window->Params.Popup && HoldsKeyboard(window->Params))
    xcb_grab_keyboard(fConnection, 1, window->Id, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  if (window->FocusOnMap)
    // Refused (and answered by an error we ignore) while a window manager holds the map back.
    xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, window->Id, XCB_CURRENT_TIME);
  xcb_flush(fConnection);
}

void TX11Backend::DestroyWindow(HWND AWindow) {
  TWindow* window = ByHandle(AWindow);
  if (window == nullptr) return;
  if (window->Surface != nullptr) cairo_surface_destroy(window->Surface);
  if (!fLost) {
    // A window that outlives its owner names no window that is gone (nor one the server may
    // give the id to next); before the owner goes, so no window manager ever sees it dangle.
    for (auto& [handle, owned] : fWindows)
      if (owned.TransientFor == window->Id && &owned != window) SetTransientFor(owned, 0);
    xcb_destroy_window(fConnection, window->Id);
    xcb_flush(fConnection);
  }
  fIds.erase(window->Id);
  if (fActive == AWindow) fActive = 0;
  fModal.erase(std::remove(fModal.begin(), fModal.end(), AWindow), fModal.end());
  fWindows.erase(AWindow);
}

std::shared_ptr<TDeviceContext> TX11Backend::WindowContext(HWND AWindow) {
  TWindow* window = ByHandle(AWindow);
  return window == nullptr ? nullptr : window->Context;
}

void TX11Backend::Copy(TWindow& AWindow, int X, int Y, int AWidth, int AHeight) {
  if (fLost || AWindow.Surface == nullptr || !AWindow.Context) return;
  cairo_surface_t* image = fHost->ContextSurface(*AWindow.Context);
  cairo_surface_flush(image);
  cairo_t* cr = cairo_create(AWindow.Surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, -AWindow.Edges.Left, -AWindow.Edges.Top);
  cairo_rectangle(cr, X, Y, AWidth, AHeight);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(AWindow.Surface);
  xcb_flush(fConnection);
}

void TX11Backend::Present(HWND AWindow, const TRect&) {
  TWindow* window = ByHandle(AWindow);
  if (window == nullptr || !window->Visible) return;
  // The whole client area: a paint may have reached any part of it.
  const TRect client = window->Client();
  Copy(*window, 0, 0, client.Width(), client.Height());
}

bool TX11Backend::CheckConnection() {
  if (fLost) return false;
  if (xcb_connection_has_error(fConnection) == 0) return true;
  fLost = true;
  fHost->Log(u"The X server's connection is lost: the windows move offscreen");
  // The modal loops end with their next look at ADone; the kernel moves the windows.
  fHost->ConnectionLost();
  return false;
}

void TX11Backend::ProcessEvents() {
  if (!CheckConnection()) return;
  for (;;) {
    xcb_generic_event_t* event = nullptr;
    if (!fQueued.empty()) {
      event = fQueued.front();
      fQueued.pop_front();
    } else {
      event = xcb_poll_for_event(fConnection);
    }
    if (event == nullptr) break;
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
    Handle(event);
    if (fLost) return;
    // A window went: the modal loop on it ends before the input read after it, which belongs to
    // the window below (it is read at the next call).
    if (fWindowWent) {
      fWindowWent = false;
      break;
    }
  }
  xcb_flush(fConnection);
  CheckConnection();
}

void TX11Backend::WaitForEvents(int ATimeoutMs) {
  if (!CheckConnection()) {
    // Nothing to wait on but the wake-up.
    pollfd wake{fWakeFd, POLLIN, 0};
    poll(&wake, 1, ATimeoutMs < 0 ? 100 : std::min(ATimeoutMs, 100));
  } else {
    xcb_flush(fConnection);
    // Events xcb has read already would not wake the descriptor.
    if (fQueued.empty())
      if (xcb_generic_event_t* event = xcb_poll_for_queued_event(fConnection)) fQueued.push_back(event);
    if (!fQueued.empty()) return;
    pollfd fds[2] = {{xcb_get_file_descriptor(fConnection), POLLIN, 0}, {fWakeFd, POLLIN, 0}};
    const int ready = poll(fds, 2, ATimeoutMs);
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) CheckConnection();
  }
  std::uint64_t count = 0;
  while (read(fWakeFd, &count, sizeof count) > 0) {
  }
}

void TX11Backend::WakeUp() {
  const std::uint64_t one = 1;
  // Non-blocking: a counter already at its limit has woken the loop anyway.
  [[maybe_unused]] const ssize_t written = write(fWakeFd, &one, sizeof one);
}

void TX11Backend::Handle(xcb_generic_event_t* AEvent) {
  const std::uint8_t type = AEvent->response_type & 0x7f;
  if (type == 0) return;  // an error of a request that may fail (focus of a window not yet viewable)
  if (fSelections && fSelections->Handle(AEvent)) return;
  if (fXkbEvent != 0 && type == fXkbEvent) {
    HandleKeyboardChange(AEvent);
    return;
  }
  if (fRandrEvent != 0 && (type == fRandrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == fRandrEvent + XCB_RANDR_NOTIFY)) {
    ScreenSettingsChanged();
    return;
  }
  switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
      HandleKey(reinterpret_cast<xcb_key_press_event_t*>(AEvent), type == XCB_KEY_PRESS);
      return;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      auto* e = reinterpret_cast<xcb_button_press_event_t*>(AEvent);
      TWindow* window = ById(e->event);
      if (window == nullptr) return;
      FollowModifiers(e->state);
      if (type == XCB_BUTTON_PRESS && e->detail <= 3) ClickFocus(*window, e->time);
      if (!Accepts(*window)) return;
      const TPoint at = ScreenPoint(*window, e->event_x, e->event_y);
      const TShiftState shift = ModifiersOf(e->state);
      const bool pressed = type == XCB_BUTTON_PRESS;
      switch (e->detail) {
        case 1:
          if (pressed) fHost->MouseDown(TDisplayMouseButton::Left, at, shift);
          else fHost->MouseUp(TDisplayMouseButton::Left, at, shift);
          return;
        case 2:
          if (pressed) fHost->MouseDown(TDisplayMouseButton::Middle, at, shift);
          else fHost->MouseUp(TDisplayMouseButton::Middle, at, shift);
          return;
        case 3:
          if (pressed) fHost->MouseDown(TDisplayMouseButton::Right, at, shift);
          else fHost->MouseUp(TDisplayMouseButton::Right, at, shift);
          return;
        case 4:
        case 5:
          // A wheel notch is a press and a release: the press counts.
          if (pressed) fHost->MouseWheel(e->detail == 4 ? 120 : -120, at, shift);
          return;
        default: return;
      }
    }
    case XCB_MOTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(AEvent);
      TWindow* window = ById(e->event);
      if (window == nullptr) return;
      FollowModifiers(e->state);
      if (!Accepts(*window)) return;
      TShiftState shift;
      if (e->state & kShiftMask) shift.Include(ssShift);
      if (e->state & kControlMask) shift.Include(ssCtrl);
      if (e->state & XCB_BUTTON_MASK_1) shift.Include(ssLeft);
      if (e->state & XCB_BUTTON_MASK_2) shift.Include(ssMiddle);
      if (e->state & XCB_BUTTON_MASK_3) shift.Include(ssRight);
      fHost->MouseMove(ScreenPoint(*window, e->event_x, e->event_y), shift);
      return;
    }
    case XCB_ENTER_NOTIFY: {
      auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(AEvent);
      TWindow* window = ById(e->event);
      if (window == nullptr) return;
      FollowModifiers(e->state);
      if (!Accepts(*window)) return;
      fHost->MouseMove(ScreenPoint(*window, e->event_x, e->event_y), {});
      return;
    }
    case XCB_LEAVE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(AEvent);
      // Grabs move the pointer nowhere.
      if (e->mode != XCB_NOTIFY_MODE_NORMAL || ById(e->event) == nullptr) return;
      // Onto a hint of ours the pointer stays over what lies beneath it, which the kernel finds
      // from the hint's own pointer events.
      if (PointerOnHint()) return;
      fHost->MouseLeave();
      return;
    }
    case XCB_FOCUS_IN: {
      auto* e = reinterpret_cast<xcb_focus_in_event_t*>(AEvent);
      const bool grab = e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB;
      if (e->event == fScreen->root) {
        if (!grab) RootFocusChanged(e->detail);
        return;
      }
      TWindow* window = ById(e->event);
      if (window == nullptr) return;
      // A window hidden meanwhile (a box a window manager focused as it went) takes nothing.
      if (!window->Visible) return;
      // What was pressed or let go while another window (or a window manager's grab, as for its
      // Alt+Tab) had the keyboard is known only now.
      RefreshModifiers();
      if (grab) return;
      if (!Accepts(*window)) {
        // The modal window keeps the keyboard.
        if (TWindow* modal = fModal.empty() ? nullptr : ByHandle(fModal.back()); modal != nullptr && modal->Visible)
          xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, modal->Id, XCB_CURRENT_TIME);
        return;
      }
      if (!window->Params.Popup) fActive = window->Handle;
      // Another window of ours took the keyboard (one shown, one the user went to): a window
      // manager giving it to nobody after that no longer answers the hide.
      if (window->Handle != fFocusBack && !window->Params.Popup && e->detail != XCB_NOTIFY_DETAIL_POINTER)
        fFocusBack = 0;
      fHost->FocusChanged(window->Handle, true);
      return;
    }
    case XCB_FOCUS_OUT: {
      auto* e = reinterpret_cast<xcb_focus_out_event_t*>(AEvent);
      // A grab (an open menu's, a window manager's Alt+Tab) moves the keyboard nowhere, and a
      // window the focus went into, or the pointer's (the keyboard at the pointer's root), keeps
      // it ours; else another window has it now, another program's until ours hears of it.
      if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB ||
          e->detail == XCB_NOTIFY_DETAIL_INFERIOR || e->detail == XCB_NOTIFY_DETAIL_POINTER)
        return;
      if (TWindow* window = ById(e->event)) fHost->FocusChanged(window->Handle, false);
      return;
    }
    case XCB_EXPOSE: {
      auto* e = reinterpret_cast<xcb_expose_event_t*>(AEvent);
      if (TWindow* window = ById(e->window)) Copy(*window, e->x, e->y, e->width, e->height);
      return;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(AEvent);
      TWindow* window = ById(e->window);
      if (window == nullptr) return;
      const bool synthetic = (e->response_type & 0x80) != 0;
      TRect reported{e->x, e->y, e->x + e->width, e->y + e->height};
      // The server's reports of a reparented window are relative to the frame; the window
      // manager's own (synthetic) ones are on the root.
      if (!synthetic && window->Reparented && !RootGeometry(*window, reported)) return;
      ConfigureNotified(*window, reported, synthetic, AEvent->full_sequence);
      return;
    }
    case XCB_MAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(AEvent);
      TWindow* window = ById(e->window);
      if (window == nullptr) return;
      // Mapped again after another client's unmap: moved out of the frame of a window manager that
      // ended, whose going gave the keyboard to nobody.
      const bool remapped = window->Unmapped;
      window->Unmapped = false;
      Mapped(*window, AEvent->full_sequence);
      if (remapped) FocusFromNobody();
      if (!window->FocusOnMap) return;
      window->FocusOnMap = false;
      if (window->Visible && Accepts(*window))
        xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, window->Id, XCB_CURRENT_TIME);
      return;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(AEvent);
      TWindow* window = ById(e->window);
      if (window == nullptr || e->event != e->window) return;
      const bool framed = window->Reparented;
      window->Reparented = e->parent != fScreen->root;
      if (window->Unmapped) {
        CheckWithdrawn(*window, framed && !window->Reparented);
        return;
      }
      // Out of a frame while shown: the window manager ended, and the keyboard may rest with nobody.
      if (framed && !window->Reparented && window->Visible) FocusFromNobody();
      return;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(AEvent);
      TWindow* window = ById(e->window);
      // Our own hides, and the reports of unmaps we asked for before a show since, are no news.
      if (window == nullptr || e->event != e->window || (AEvent->response_type & 0x80) != 0 || !window->Visible ||
          static_cast<std::int32_t>(AEvent->full_sequence - window->UnmapSequence) <= 0)
        return;
      window->Unmapped = true;
      CheckWithdrawn(*window);
      return;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* e = reinterpret_cast<xcb_client_message_event_t*>(AEvent);
      if (e->window == fScreen->root && e->type == Atom("MANAGER") && e->format == 32 &&
          e->data.data32[1] == Atom(("_XSETTINGS_S" + std::to_string(fScreenNumber)).c_str())) {
        ScreenSettingsChanged();
        return;
      }
      TWindow* window = ById(e->window);
      if (window == nullptr || e->type != Atom("WM_PROTOCOLS") || e->data.data32[0] != Atom("WM_DELETE_WINDOW"))
        return;
      if (Accepts(*window)) fHost->CloseRequested(window->Handle);
      return;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_property_notify_event_t*>(AEvent);
      if ((e->window == fScreen->root && e->atom == XCB_ATOM_RESOURCE_MANAGER) ||
          (e->window == fXSettingsOwner && e->window != 0 && e->atom == Atom("_XSETTINGS_SETTINGS")))
        ScreenSettingsChanged();
      if (TWindow* window = ById(e->window); window != nullptr && e->atom == Atom("WM_STATE")) {
        if (window->Unmapped) CheckWithdrawn(*window);
        // Made iconic, it is hidden as well: withdrawn it is not, and the kernel may have let it go.
        if (TWindow* still = ById(e->window)) WindowStateChanged(*still);
      }
      if (TWindow* window = ById(e->window); window != nullptr && window->Visible && e->atom == Atom("_NET_WM_STATE"))
        FollowMaximized(*window, ManagerMaximized(*window));
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(AEvent);
      // One of ours that we did not destroy (those leave the table first): another client's doing.
      if (TWindow* window = ById(e->window); window != nullptr && e->event == e->window) {
        Gone(*window, true);
        return;
      }
      // The XSETTINGS manager ended: the resource database's settings again.
      if (e->window == fXSettingsOwner && e->window != 0) {
        fXSettingsOwner = 0;
        ScreenSettingsChanged();
      }
      return;
    }
    case XCB_MAPPING_NOTIFY: LoadKeymap(); return;
    default: return;
  }
}

void TX11Backend::HandleKeyboardChange(xcb_generic_event_t* AEvent) {
  // The extension's own event type is the second byte.
  const std::uint8_t kind = AEvent->pad0;
  if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) LoadKeymap();
}

void TX11Backend::GiveFocusBack(const TWindow& AOwner) {
  xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, AOwner.Id, XCB_CURRENT_TIME);
  // A window manager that sees the focused window go may give the keyboard to nobody (the
  // pointer's root) after the request above: the root hears of that, and the owner takes it back.
  fFocusBack = AOwner.Handle;
  fFocusBackUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  fFocusBackAnswers = 0;
}

void TX11Backend::RootFocusChanged(std::uint8_t ADetail) {
  // With the keyboard at the pointer's root, the window under the pointer hears of it too; to a
  // window (below the root), it is not nobody's.
  if (ADetail == XCB_NOTIFY_DETAIL_POINTER || ADetail == XCB_NOTIFY_DETAIL_VIRTUAL ||
      ADetail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL)
    return;
  const TWindow* window = nullptr;
  if (fFocusBack != 0) {
    window = ByHandle(fFocusBack);
    constexpr int kMostAnswers = 4;  // a window manager that insists is let be
    if (window == nullptr || !window->Visible || !Accepts(*window) || fFocusBackAnswers >= kMostAnswers ||
        std::chrono::steady_clock::now() > fFocusBackUntil) {
      fFocusBack = 0;
      window = nullptr;
    }
  }
  const bool answer = window != nullptr;
  // With no window manager nobody else gives the keyboard to a window: a keyboard-only user would
  // have no way left to close what is open.
  if (window == nullptr && (window = KeyboardOwner()) != nullptr && ManagerRunning()) window = nullptr;
  if (window == nullptr) return;
  // Read late, the event may be old: a box a window manager focused gives the keyboard to nobody
  // as it goes, before the request of GiveFocusBack, and the manager may do so again once it sees
  // the box go; meanwhile the user may have given it to another program's window. The events sent
  // before the server's time now are all read then: when a later change of the focus is among
  // them, that one decides; and a change after that time makes the server refuse the request,
  // so the keyboard is never taken from a window the user chose.
  const xcb_window_t id = window->Id;
  const xcb_timestamp_t now = ServerTime();
  for (const xcb_generic_event_t* event : fQueued) {
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) continue;
    const auto* later = reinterpret_cast<const xcb_focus_in_event_t*>(event);
    if (later->detail != XCB_NOTIFY_DETAIL_POINTER && later->mode != XCB_NOTIFY_MODE_GRAB &&
        later->mode != XCB_NOTIFY_MODE_UNGRAB)
      return;
  }
  if (answer) ++fFocusBackAnswers;
  xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, id, now);
  xcb_flush(fConnection);
}

bool TX11Backend::ManagerRunning() {
  auto* reply = xcb_get_window_attributes_reply(fConnection, xcb_get_window_attributes(fConnection, fScreen->root),
                                                nullptr);
  if (reply == nullptr) return true;
  const bool running = (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
  std::free(reply);
  return running;
}

const TX11Backend::TWindow* TX11Backend::KeyboardOwner() {
  const TWindow* window = ByHandle(fModal.empty() ? fActive : fModal.back());
  if (window == nullptr || !window->Visible || window->Mapping || window->Unmapped || window->Gone || !Accepts(*window) ||
      window->Params.Popup || (window->Params.ExStyle & WS_EX_NOACTIVATE) != 0)
    return nullptr;
  return window;
}

void TX11Backend::ClickFocus(const TWindow& AWindow, xcb_timestamp_t ATime) {
  if (AWindow.Params.Popup || AWindow.Reparented) return;
  const TWindow* target = &AWindow;
  if (!Accepts(AWindow) || (AWindow.Params.ExStyle & WS_EX_NOACTIVATE) != 0) {
    // A window the modal loop disabled gives the keyboard to the modal window, as the focus it gets
    // would (see the focus events).
    target = Accepts(AWindow) ? nullptr : KeyboardOwner();
    if (target == nullptr) return;
  }
  if (!target->Visible || target->Mapping || target->Gone || ManagerRunning()) return;
  // At the click's time: a later change of the focus (another program's) is not undone.
  xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, target->Id, ATime);
  xcb_flush(fConnection);
}

void TX11Backend::FocusFromNobody() {
  const TWindow* window = KeyboardOwner();
  if (window == nullptr || ManagerRunning()) return;
  auto* reply = xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr);
  if (reply == nullptr) return;
  const xcb_window_t focus = reply->focus;
  std::free(reply);
  constexpr xcb_window_t kPointerRoot = 1;
  if (focus != XCB_NONE && focus != kPointerRoot && focus != fScreen->root) return;
  xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, window->Id, XCB_CURRENT_TIME);
  xcb_flush(fConnection);
}

void TX11Backend::CheckWithdrawn(TWindow& AWindow, bool AOutOfFrame) {
  if (!AWindow.Unmapped || !AWindow.Visible || AWindow.Reparented) return;
  // A window manager that hid the window (minimised it, or it is on another desktop) holds it
  // still, in its frame, its WM_STATE there and not withdrawn. One that withdrew it after another
  // client's unmap takes it out of its frame, or marks it withdrawn, as ICCCM has it (fluxbox does
  // the first alone); with none running, nobody holds it.
  if (!AOutOfFrame && ManagerRunning()) {
    const xcb_atom_t state = Atom("WM_STATE");
    auto* reply =
        xcb_get_property_reply(fConnection, xcb_get_property(fConnection, 0, AWindow.Id, state, state, 0, 1), nullptr);
    constexpr std::uint32_t kWithdrawnState = 0;
    const bool held = reply != nullptr && xcb_get_property_value_length(reply) >= 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) != kWithdrawnState;
    std::free(reply);
    if (held) return;
  }
  const xcb_window_t id = AWindow.Id;
  const HWND handle = AWindow.Handle;
  ServerTime();
  for (const xcb_generic_event_t* event : fQueued)
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
        reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == id) {
      return;
    }
  // The events read meanwhile may not have changed the table, but a reference is not kept over them.
  if (TWindow* window = ByHandle(handle); window != nullptr && window->Id == id && window->Unmapped) Gone(*window, false);
}

void TX11Backend::Gone(TWindow& AWindow, bool ADestroyed) {
  const HWND handle = AWindow.Handle;
  fHost->Log(ADestroyed ? u"Another client destroyed a window of ours" : u"Another client withdrew a window of ours");
  AWindow.Unmapped = false;
  AWindow.Mapping = false;
  AWindow.FocusOnMap = false;
  AWindow.Gone = true;
  if (ADestroyed && !fLost) {
    // The kernel still holds the window: a new one, not mapped, takes the place of the old, so
    // that a later show has one to map.
    const xcb_window_t old = AWindow.Id;
    if (AWindow.Surface != nullptr) cairo_surface_destroy(AWindow.Surface);
    AWindow.Surface = nullptr;
    fIds.erase(old);
    AWindow.Reparented = false;
    AWindow.Pending.clear();
    AWindow.HintsUnseen = false;
    AWindow.TransientFor = 0;
    AWindow.Type = 0;
    AWindow.States.clear();
    AWindow.StatesWritten = false;
    Realize(AWindow);
    for (auto& [other, owned] : fWindows)
      if (owned.TransientFor == old) SetTransientFor(owned, AWindow.Id);
    xcb_flush(fConnection);
  }
  // Its modal loop ends, or the form closes: the kernel may hide or destroy it meanwhile.
  fWindowWent = true;
  fHost->WindowGone(handle);
}

xcb_timestamp_t TX11Backend::ServerTime() {
  // A change of a property is told with the server's time: appending nothing changes nothing.
  xcb_change_property(fConnection, XCB_PROP_MODE_APPEND, fClockWindow, Atom("_KX_CLOCK"), XCB_ATOM_STRING, 8, 0,
                      nullptr);
  xcb_flush(fConnection);
  while (xcb_generic_event_t* event = xcb_wait_for_event(fConnection)) {
    const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && changed->window == fClockWindow) {
      const xcb_timestamp_t time = changed->time;
      std::free(event);
      return time;
    }
    fQueued.push_back(event);
  }
  return XCB_CURRENT_TIME;  // the connection is lost
}

void TX11Backend::RefreshModifiers() {
  if (fLost) return;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(fConnection, xcb_query_pointer(fConnection, fScreen->root), nullptr);
  if (reply == nullptr) return;
  FollowModifiers(reply->mask);
  std::free(reply);
}

void TX11Backend::HandleKey(xcb_key_press_event_t* AEvent, bool APressed) {
  TWindow* window = ById(AEvent->event);
  if (window == nullptr || fKeyState == nullptr) return;
  // The modifiers and group as the server reports them with the key: the keyboard's state when
  // the focus came in is known, without following the extension's state events.
  const std::uint32_t state = AEvent->state;
  const std::uint32_t locked = state & (kLockMask | kMod2Mask);
  xkb_state_update_mask(fKeyState, state & 0xff & ~locked, 0, locked, 0, 0, (state >> 13) & 3);
  const xkb_keycode_t code = AEvent->detail;
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(fKeyState, code);
  if (!Accepts(*window)) {
    // A disabled window takes no key, but a modifier pressed or let go there is so for the
    // windows that take them (Alt of a chord let go while the box it opened comes up).
    fHost->ModifiersChanged(ModifiersAfter(ModifiersOf(state), sym, APressed));
    return;
  }
  FollowModifiers(state);
  const xkb_layout_index_t layout = xkb_state_key_get_layout(fKeyState, code);
  const xkb_keysym_t* levelOne = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(fKeymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0,
                                                     &levelOne);
  const std::uint16_t key = VirtualKeyOf(sym, count > 0 ? levelOne[0] : 0, code);
  if (!APressed) {
    if (key != 0) fHost->KeyUp(key);
    return;
  }
  if (key != 0) fHost->KeyDown(key);
  std::u16string composed;
  if (!Compose(sym, composed)) return;
  if (!composed.empty()) {
    for (char16_t c : composed) fHost->Char(c);
    return;
  }
  const std::uint32_t ch = xkb_state_key_get_utf32(fKeyState, code);
  if (!TypesCharacter(key, ch)) return;
  if (ch >= 0x10000) {
    fHost->Char(static_cast<char16_t>(0xd800 + ((ch - 0x10000) >> 10)));
    fHost->Char(static_cast<char16_t>(0xdc00 + ((ch - 0x10000) & 0x3ff)));
  } else {
    fHost->Char(static_cast<char16_t>(ch));
  }
}

std::vector<TMonitorInfo> TX11Backend::Monitors() const {
  std::vector<TMonitorInfo> monitors;
  auto* self = const_cast<TX11Backend*>(this);
  if (fLost) return monitors;
  auto cookie = xcb_randr_get_monitors(fConnection, fScreen->root, 1);
  if (auto* reply = xcb_randr_get_monitors_reply(fConnection, cookie, nullptr)) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
      TMonitorInfo monitor;
      monitor.Bounds = TRect{it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height};
      monitor.Primary = it.data->primary != 0;
      monitors.push_back(monitor);
    }
    std::free(reply);
  }
  if (monitors.empty()) {
    TMonitorInfo monitor;
    monitor.Bounds = TRect{0, 0, fScreen->width_in_pixels, fScreen->height_in_pixels};
    monitors.push_back(monitor);
  }
  if (std::none_of(monitors.begin(), monitors.end(), [](const TMonitorInfo& m) { return m.Primary; }))
    monitors.front().Primary = true;
  TRect work{};
  auto workCookie =
      xcb_get_property(fConnection, 0, fScreen->root, self->Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4);
  if (auto* reply = xcb_get_property_reply(fConnection, workCookie, nullptr)) {
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 16) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      work = TRect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                   static_cast<int>(v[1] + v[3])};
    }
    std::free(reply);
  }
  for (TMonitorInfo& monitor : monitors) {
    monitor.PixelsPerInch = fPixelsPerInch;
    monitor.WorkArea = monitor.Bounds;
    if (work.Right > work.Left) {
      const TRect clipped{std::max(work.Left, monitor.Bounds.Left), std::max(work.Top, monitor.Bounds.Top),
                          std::min(work.Right, monitor.Bounds.Right), std::min(work.Bottom, monitor.Bounds.Bottom)};
      if (clipped.Right > clipped.Left && clipped.Bottom > clipped.Top) monitor.WorkArea = clipped;
    }
  }
  return monitors;
}

void TX11Backend::WindowStateChanged(TWindow& AWindow) {
  if (!AWindow.Visible || MayMinimize(AWindow.Params)) return;
  const xcb_atom_t state = Atom("WM_STATE");
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(fConnection, xcb_get_property(fConnection, 0, AWindow.Id, state, state, 0, 1), nullptr);
  if (reply == nullptr) return;
  constexpr std::uint32_t kIconicState = 3;
  const bool iconic = xcb_get_property_value_length(reply) >= 4 &&
                      *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == kIconicState;
  std::free(reply);
  if (!iconic) return;
  xcb_map_window(fConnection, AWindow.Id);
  xcb_flush(fConnection);
}

bool TX11Backend::ManagerMaximized(const TWindow& AWindow) {
  const xcb_atom_t vertical = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
  const xcb_atom_t horizontal = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      fConnection, xcb_get_property(fConnection, 0, AWindow.Id, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
  // Unread (the window went meanwhile), it is as it was known.
  if (reply == nullptr) return AWindow.Maximized;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  bool tall = false, wide = false;
  for (int i = 0; i < count; ++i) {
    tall = tall || atoms[i] == vertical;
    wide = wide || atoms[i] == horizontal;
  }
  std::free(reply);
  // Maximised one way only, the window keeps a size of its own the other way: not the form's
  // maximised state, which fills the work area.
  return tall && wide;
}

bool TX11Backend::FollowMaximized(TWindow& AWindow, bool AMaximized) {
  if (AMaximized == AWindow.Maximized) return false;
  AWindow.Maximized = AMaximized;
  AWindow.Params.Maximized = AMaximized;
  fHost->WindowMaximized(AWindow.Handle, AMaximized, AWindow.Bounds);
  return true;
}

void TX11Backend::AskMaximized(TWindow& AWindow, bool AMaximized) {
  AWindow.Maximized = AMaximized;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = AWindow.Id;
  message.type = Atom("_NET_WM_STATE");
  constexpr std::uint32_t kRemove = 0, kAdd = 1, kFromApplication = 1;
  message.data.data32[0] = AMaximized ? kAdd : kRemove;
  message.data.data32[1] = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
  message.data.data32[2] = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  message.data.data32[3] = kFromApplication;
  xcb_send_event(fConnection, 0, fScreen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

xcb_cursor_t TX11Backend::CursorOf(int ACursor) {
  if (auto it = fCursors.find(ACursor); it != fCursors.end()) return it->second;
  const TCursorShape shape = CursorShape(ACursor);
#if defined(KX_X11_XCB_CURSOR)
  if (fCursorContext != nullptr) {
    if (const xcb_cursor_t themed = xcb_cursor_load_cursor(fCursorContext, shape.Name); themed != XCB_NONE) {
      fCursors[ACursor] = themed;
      return themed;
    }
  }
#endif
  const xcb_cursor_t cursor = xcb_generate_id(fConnection);
  const auto glyph = static_cast<std::uint16_t>(shape.Glyph);
  xcb_create_glyph_cursor(fConnection, cursor, fCursorFont, fCursorFont, glyph, glyph + 1, 0, 0, 0, 0xffff, 0xffff,
                          0xffff);
  fCursors[ACursor] = cursor;
  return cursor;
}

void TX11Backend::ApplyCursor(const TWindow& AWindow) {
  if (fLost || AWindow.Id == 0) return;
  const xcb_cursor_t cursor = CursorOf(fCursor != 0 ? fCursor : AWindow.Cursor);
  xcb_change_window_attributes(fConnection, AWindow.Id, XCB_CW_CURSOR, &cursor);
}

void TX11Backend::SetCursor(int ACursor) {
  if (fCursor == ACursor) return;
  fCursor = ACursor;
  if (fLost) return;
  for (auto& [handle, window] : fWindows) ApplyCursor(window);
  xcb_flush(fConnection);
}

void TX11Backend::SetWindowCursor(HWND AWindow, int ACursor) {
  TWindow* window = ByHandle(AWindow);
  if (window == nullptr || window->Cursor == ACursor) return;
  window->Cursor = ACursor;
  // The screen's cursor stays while it is set; the window's own comes back with its end.
  if (fCursor != 0 || fLost) return;
  ApplyCursor(*window);
  xcb_flush(fConnection);
}

void TX11Backend::Bell(std::uint32_t AType) {
  if (fLost) return;
  xcb_atom_t name = XCB_ATOM_NONE;
  switch (AType) {
    case MB_ICONHAND: name = fBellNames[0]; break;
    case MB_ICONQUESTION: name = fBellNames[1]; break;
    case MB_ICONEXCLAMATION: name = fBellNames[2]; break;
    case MB_ICONASTERISK: name = fBellNames[3]; break;
    default: break;
  }
  if (fKeyboard >= 0)
    xcb_xkb_bell(fConnection, static_cast<xcb_xkb_device_spec_t>(fKeyboard), XCB_XKB_BELL_CLASS_DFLT_XI_CLASS,
                 XCB_XKB_ID_DFLT_XI_ID, 0, 0, 0, 0, 0, name, XCB_WINDOW_NONE);
  else
    xcb_bell(fConnection, 0);
  xcb_flush(fConnection);
}

void TX11Backend::DisableTaskWindows(HWND, const std::vector<HWND>& AWindows) {
  fDisabled.insert(AWindows.begin(), AWindows.end());
}

void TX11Backend::EnableTaskWindows(const std::vector<HWND>& AWindows) {
  for (HWND window : AWindows) fDisabled.erase(window);
}

TModalResult TX11Backend::RunModalLoop(HWND AWindow, const std::function<bool()>& ADone) {
  if (fLost) return mrCancel;
  fModal.push_back(AWindow);
  if (TWindow* window = ByHandle(AWindow); window != nullptr && window->Visible)
    xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_PARENT, window->Id, XCB_CURRENT_TIME);
  try {
    fHost->RunLoop(AWindow, [&] { return fLost || ADone(); });
  } catch (...) {
    fModal.erase(std::remove(fModal.begin(), fModal.end(), AWindow), fModal.end());
    throw;
  }
  fModal.erase(std::remove(fModal.begin(), fModal.end(), AWindow), fModal.end());
  // The keys let go while the loop ran may have gone to a window it disabled.
  RefreshModifiers();
  return fLost ? mrCancel : mrNone;
}

int TX11Backend::MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                            const std::vector<String>& ALabels) {
  if (fLost) return IDCANCEL;
  return fHost->MessageBox(AOwner, AText, ACaption, AFlags, ALabels);
}

bool TX11Backend::FileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) {
  if (fLost) return false;
  return fHost->FileDialog(ARequest, AFiles);
}

void TX11Backend::SetSelectionText(TSelectionKind AKind, StringView AText) {
  if (fLost || !fSelections) return;
  const xcb_atom_t selection = AKind == TSelectionKind::Primary ? static_cast<xcb_atom_t>(XCB_ATOM_PRIMARY) : Atom("CLIPBOARD");
  fSelections->Own(selection, Utf8Of(AText));
}

TSelectionState TX11Backend::SelectionText(TSelectionKind AKind, String& AText) {
  if (fLost || !fSelections) return TSelectionState::Unsupported;
  const xcb_atom_t selection = AKind == TSelectionKind::Primary ? static_cast<xcb_atom_t>(XCB_ATOM_PRIMARY) : Atom("CLIPBOARD");
  std::string utf8;
  // Input that comes while the owner answers waits for the event loop, but for Escape, which gives
  // the read up; the windows show what the kernel painted meanwhile.
  const TX11Selections::TRead read = fSelections->Read(selection, utf8, [this](xcb_generic_event_t* AEvent) {
    const std::uint8_t type = AEvent->response_type & 0x7f;
    if (type == XCB_EXPOSE) {
      Handle(AEvent);
      std::free(AEvent);
      return false;
    }
    if (type == XCB_KEY_PRESS) {
      const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(AEvent);
      const TWindow* window = ById(e->event);
      if (window != nullptr && Accepts(*window) && fKeyState != nullptr &&
          xkb_state_key_get_one_sym(fKeyState, e->detail) == XKB_KEY_Escape) {
        std::free(AEvent);
        return true;
      }
    }
    fQueued.push_back(AEvent);
    return false;
  });
  CheckConnection();
  switch (read) {
    case TX11Selections::TRead::Ours: return TSelectionState::Ours;
    case TX11Selections::TRead::Foreign: AText = Utf16Of(utf8); return TSelectionState::Foreign;
    default: return TSelectionState::Empty;
  }
}

}  // namespace

}  // namespace kx::x11

extern "C" __attribute__((visibility("default"))) kx::TDisplayBackend* kx_display_plugin_create(
    int AVersion, kx::TDisplayHost* AHost, const char* ADisplay, std::string* AError) {
  if (AVersion != kx::KX_DISPLAY_PLUGIN_VERSION) {
    *AError = "the display plugin was built for another version of the window kernel";
    return nullptr;
  }
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(ADisplay, &screen);
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
    const char* display = ADisplay != nullptr ? ADisplay : std::getenv("DISPLAY");
    *AError = std::string("cannot open the X display '") + (display != nullptr ? display : "") + "'";
    if (connection != nullptr) xcb_disconnect(connection);
    return nullptr;
  }
  auto backend = std::make_unique<kx::x11::TX11Backend>(AHost, connection, screen);
  if (!backend->Setup(*AError)) return nullptr;
  return backend.release();
}
