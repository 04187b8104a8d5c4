// The small system services the controls ask for: fixed system metrics (the sizes of a
// 96-pixels-per-inch desktop, so layouts are the same on every machine), a beep recorder in
// place of the loudspeaker, and an in-memory clipboard that knows which window has it open and
// which owns its content; tests can make opening it fail, as another program holding it would.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_SWAPBUTTON = 23;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CMOUSEBUTTONS = 43;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;
inline constexpr int SM_MOUSEWHEELPRESENT = 75;
// An unknown index answers 0.
int GetSystemMetrics(int AIndex);

// Beeps: recorded, and rung by the display backend where it has a bell (the X server's; the
// offscreen backend sounds none). MessageBeep's type (MB_OK 0, MB_ICONHAND 0x10 ...); Beep is
// recorded as type 0xFFFFFFFF.
bool MessageBeep(std::uint32_t AType);
void Beep();
std::vector<std::uint32_t> RecordedBeeps();
void ClearRecordedBeeps();

inline constexpr std::uint32_t CF_TEXT = 1;
inline constexpr std::uint32_t CF_UNICODETEXT = 13;

// The clipboard: one per process. OpenClipboard fails while another window has it open or while
// a test says so; EmptyClipboard makes the opener the owner; data is kept by format as bytes.
bool OpenClipboard(HWND AWindow);
bool CloseClipboard();
bool EmptyClipboard();
bool SetClipboardData(std::uint32_t AFormat, const std::vector<std::uint8_t>& AData);
bool GetClipboardData(std::uint32_t AFormat, std::vector<std::uint8_t>& AData);
bool IsClipboardFormatAvailable(std::uint32_t AFormat);
HWND GetOpenClipboardWindow();
HWND GetClipboardOwner();
// The class name of a window of this thread (the WinClassName of its control's creation
// parameters); empty, with the last error EBADF, for a window that is not one.
String GetClassName(HWND AWindow);
// The thread that made the window, and in AProcessId (when given) this process's id: every window
// the kernel knows belongs to this process. 0 for a window that is not one (last error EBADF).
std::uint32_t GetWindowThreadProcessId(HWND AWindow, std::uint32_t* AProcessId);
// The next ACount opens fail (a test's stand-in for another program holding the clipboard).
void FailClipboardOpens(int ACount);
void ResetClipboard();

// The primary selection of X desktops: the text selected last, which a middle click pastes. It is
// the window system's alone: without a backend that has one, offering does nothing and there is
// nothing to paste. Only the main thread talks to the window system.
void SetPrimarySelection(StringView AText);
// The primary selection's text, this process's own or another program's; false when there is none.
bool PrimarySelection(String& AText);

// The clipboard as text (CF_UNICODETEXT), as the controls use it: opening fails with
// EClipboardException "Cannot open clipboard".
inline constexpr StringView SCannotOpenClipboard = u"Cannot open clipboard";
KX_EXCEPTION_CLASS(EClipboardException, Exception);
class TClipboard {
 public:
  String AsText();
  void SetAsText(StringView AText);
  bool HasFormat(std::uint32_t AFormat) { return IsClipboardFormatAvailable(AFormat); }
  void Clear();
  void Open();
  void Close();

 private:
  int fOpenRefCount = 0;
};
TClipboard& Clipboard();

}  // namespace kx
