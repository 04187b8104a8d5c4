// An Xvfb server of the test program's own, on a display number the server chooses free
// (-displayfd), and a second client on it that acts as the user: it finds windows, reads their
// properties and pixels, and moves the pointer, clicks and types through XTEST; it sees the
// pointer's image as the server shows it (XFixes). A third client hears the server's bells.
#pragma once

#include <cairo.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessWatch.h"

namespace kx::test {

class TXvfbServer {
 public:
  // Starts the server; Display() is empty (with the reason in Error()) when it did not start.
  TXvfbServer();
  ~TXvfbServer();
  TXvfbServer(const TXvfbServer&) = delete;
  TXvfbServer& operator=(const TXvfbServer&) = delete;
  const std::string& Display() const { return fDisplay; }
  const std::string& Error() const { return fError; }
  // Runs a reparenting window manager (evilwm, or the one named: openbox, fluxbox) on the server
  // until the server ends; whether it took the screen within seconds.
  bool StartWindowManager(const std::string& AName = "evilwm");
  // Whether the window manager started is still running (it has not crashed or ended).
  bool ManagerRunning();
  // Kills the window manager (SIGKILL), as one that crashes, and waits for its end.
  void KillManager();
  // Ends the server at once, as a desktop that crashes: its clients' connections break.
  void Kill();

 private:
  pid_t fPid = -1;
  pid_t fManager = -1;
  // The home folder of a window manager that writes its settings there (fluxbox); removed at the end.
  std::string fManagerHome;
  std::string fDisplay;
  std::string fError;
};

// The pointer's image as the server shows it: size, hot spot and pixels.
struct TPointerImage {
  int Width = 0;
  int Height = 0;
  int HotX = 0;
  int HotY = 0;
  std::vector<std::uint32_t> Pixels;
  bool operator==(const TPointerImage&) const = default;
};

class TXUser {
 public:
  explicit TXUser(const std::string& ADisplay);
  ~TXUser();
  TXUser(const TXUser&) = delete;
  TXUser& operator=(const TXUser&) = delete;
  bool Connected() const { return fConnection != nullptr && xcb_connection_has_error(fConnection) == 0; }

  // The client windows whose _NET_WM_NAME is ATitle (UTF-8): children of the root, or of a
  // window manager's frames.
  std::vector<xcb_window_t> WindowsTitled(const std::string& ATitle);
  std::string Title(xcb_window_t AWindow);
  bool Viewable(xcb_window_t AWindow);
  // Where the window's top-level (a window manager's frame around it, if any) lies among the
  // root's children, from the bottom (-1: not found).
  int StackingPlace(xcb_window_t AWindow);
  // Whether another client may grab the keyboard now (it is given back at once).
  bool KeyboardFree();
  // The window's position on the root and its size.
  bool Geometry(xcb_window_t AWindow, int& X, int& Y, int& AWidth, int& AHeight);
  // The window's pixels as an opaque ARGB32 image (nil when it cannot be read).
  cairo_surface_t* Image(xcb_window_t AWindow);
  // A part of it, in the window's own coordinates: quick enough to watch a caret blink.
  cairo_surface_t* Image(xcb_window_t AWindow, int X, int Y, int AWidth, int AHeight);

  // A property's bytes (STRING, UTF8_STRING).
  std::string PropertyBytes(xcb_window_t AWindow, const char* AName);
  // A property's values as 32-bit items (an ATOM, WINDOW or CARDINAL list; WM_SIZE_HINTS).
  std::vector<std::uint32_t> Property32(xcb_window_t AWindow, const char* AName);
  xcb_atom_t Atom(const char* AName);
  bool OverrideRedirect(xcb_window_t AWindow);
  xcb_window_t InputFocus();
  // Gives the keyboard to the window (XCB_INPUT_FOCUS_POINTER_ROOT: to whatever lies under the
  // pointer), as a window manager or another program may.
  void SetInputFocus(xcb_window_t AWindow);
  xcb_window_t Root() const { return fScreen->root; }
  // Maps a plain window of the user's own (another program's, to the program tested) at the
  // place and waits until it is viewable; 0 when it did not show within seconds.
  xcb_window_t ShowWindow(int X, int Y, int AWidth, int AHeight);
  void DestroyWindow(xcb_window_t AWindow);
  // Unmaps any client's window, as a desktop tool may (xdotool windowunmap).
  void UnmapWindow(xcb_window_t AWindow);
  // Adds a monitor of the given size in pixels and millimetres as the primary one (RandR), or
  // removes the one added (a width of 0).
  bool SetMonitor(int AWidth, int AHeight, int AWidthMm, int AHeightMm);
  // Sets (an empty value: deletes) a property of the root window.
  void SetRootProperty(const char* AName, xcb_atom_t AType, int AFormat, const void* AData, std::uint32_t ALength);

  // A click of the button (1 left, 2 middle, 3 right) at the point.
  void Click(int X, int Y, std::uint8_t AButton = 1);
  void RightClick(int X, int Y) { Click(X, Y, 3); }
  void MoveTo(int X, int Y);
  // Asks for a top-level window's place on the root, as a program may (under a window manager
  // the request goes to the manager, which moves the window's frame).
  void MoveWindow(xcb_window_t AWindow, int X, int Y);
  // The same for its place and size together, as a window manager's move and resize of its frame
  // tells the client.
  void PlaceWindow(xcb_window_t AWindow, int X, int Y, int AWidth, int AHeight);
  // Presses and releases the key that gives the key symbol (with Shift when only its second level does).
  void Key(std::uint32_t AKeySym);
  // The same with the keys of the modifier symbols (Shift_L, Control_L, Alt_L) held around it.
  void KeyWith(const std::vector<std::uint32_t>& AModifiers, std::uint32_t AKeySym);
  // Holds the modifier key (a key symbol: Control_L...) down while AKeySym is typed.
  void Chord(std::uint32_t AModifier, std::uint32_t AKeySym);
  // Presses or lets go the key whose first level gives the symbol, nothing else: the parts of a
  // chord as a keyboard sends them, with whatever the program does between them.
  void Press(std::uint32_t AKeySym);
  void Release(std::uint32_t AKeySym);
  // The window that owns the selection (0: none).
  xcb_window_t SelectionOwner(const char* ASelection);
  void SendDeleteWindow(xcb_window_t AWindow);
  // Asks the window manager to minimise the window, as a task bar or a pager does (WM_CHANGE_STATE).
  void Minimize(xcb_window_t AWindow);
  // Whether the window manager holds the window as minimised (its WM_STATE is IconicState).
  bool Iconic(xcb_window_t AWindow);
  // Asks the window manager to maximise the window both ways or to restore it, as a pager or the
  // frame's button does (a _NET_WM_STATE message); whether the window's _NET_WM_STATE says both.
  void Maximize(xcb_window_t AWindow, bool AMaximized);
  bool Maximized(xcb_window_t AWindow);
  // Ends the connection of the client that made the window.
  void KillClient(xcb_window_t AWindow);
  // Waits until the server has handled every request sent so far.
  void Sync();
  // Hears the window's structure events from now on; ConfigureCount answers how many configure
  // reports of it came since the last call.
  void WatchStructure(xcb_window_t AWindow);
  int ConfigureCount(xcb_window_t AWindow);
  xcb_connection_t* Connection() const { return fConnection; }

  // The pointer's image now (empty when the server cannot tell).
  TPointerImage PointerImage();
  // The image of a cursor as the server shows it over a window of the user's own with that cursor;
  // the pointer is left there (the window goes). The cursor is the desktop theme's of the name, as
  // the display plugin takes it where both are built with xcb-cursor, else the cursor font's glyph.
  TPointerImage ShapeImage(const char* AName, int AGlyph);

 private:
  void FakeKey(std::uint8_t ACode, bool APressed);
  // The key code whose first level gives the symbol; 0 for none.
  std::uint8_t CodeOf(std::uint32_t AKeySym);
  xcb_connection_t* fConnection = nullptr;
  xcb_screen_t* fScreen = nullptr;
  bool fFixes = false;
};

// Hears the server's bells (the keyboard extension's bell notices) on a connection of its own.
class TXBellListener {
 public:
  explicit TXBellListener(const std::string& ADisplay);
  ~TXBellListener();
  TXBellListener(const TXBellListener&) = delete;
  TXBellListener& operator=(const TXBellListener&) = delete;
  bool Listening() const { return fFirstEvent != 0; }
  // The names of the bells rung since the last call, oldest first ("" for a bell without one).
  std::vector<std::string> Bells();

 private:
  xcb_connection_t* fConnection = nullptr;
  std::uint8_t fFirstEvent = 0;
};

// Another X client of the test: xclip with the arguments, its standard input AInput and its
// output in a file; the test's loop runs while it does, as the process may be the one that
// answers it. Ended (SIGTERM) when it goes unless it ended itself.
class TXClip {
 public:
  TXClip(const std::string& ADisplay, std::vector<std::string> AArguments, const std::string& AInput = {});
  ~TXClip();
  TXClip(const TXClip&) = delete;
  TXClip& operator=(const TXClip&) = delete;
  // Whether it ended; Status() is then its exit status (-1: killed).
  bool Done();
  int Status() const { return fStatus; }
  // What it wrote on its standard output.
  std::string Text() const;

 private:
  pid_t fPid = -1;
  std::string fOutput;
  std::string fInput;
  bool fExited = false;
  int fStatus = -1;
};

// A program that owns the CLIPBOARD and answers a request for its text (UTF8_STRING) as told,
// ill-behaved ones among them; it runs on a thread of its own with a connection of its own, as
// the test's thread is the one whose paste waits for it.
class TXClipboardOwner {
 public:
  enum class TKind : std::uint8_t {
    Honest,     // the text, by INCR when it is larger than one piece
    Endless,    // an INCR transfer announcing a little and sending pieces for ever
    Trickle,    // an INCR transfer sending 16 bytes 0.8 seconds after each piece was taken
    Announced,  // an INCR transfer announcing the text's size (and sending it)
    AtOnce,     // the whole text in the one property, however large
  };
  // AWhileWaiting runs once, after the owner answered the first request, on a thread and with a
  // connection of its own to the server (the requestor is waiting for the text then); the owner
  // goes on answering meanwhile, so that a trickle keeps the transfer going.
  TXClipboardOwner(const std::string& ADisplay, TKind AKind, std::string AText,
                   std::function<void(TXUser&)> AWhileWaiting = {});
  ~TXClipboardOwner();
  TXClipboardOwner(const TXClipboardOwner&) = delete;
  TXClipboardOwner& operator=(const TXClipboardOwner&) = delete;
  // Whether it owns the selection (it took it when made).
  bool Owns() const { return fOwns; }
  // The bytes of text the requestors took (pieces written after they deleted the one before).
  std::size_t Sent() const { return fSent; }

 private:
  void Run();
  std::string fDisplay;
  TKind fKind;
  std::string fText;
  std::function<void(TXUser&)> fWhileWaiting;
  std::atomic<bool> fStop{false};
  std::atomic<bool> fOwns{false};
  std::atomic<bool> fEnded{false};
  std::atomic<std::size_t> fSent{0};
  std::thread fThread;
  std::thread fWaiting;
};

}  // namespace kx::test
