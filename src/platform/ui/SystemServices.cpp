/*
 * Serves desktop facts and shared state to the controls from inside the process: constant metrics,
 * a log of beeps, and a clipboard kept as bytes by format. A clipboard session runs open, empty,
 * set or get, close; opening pulls in another program's text through the display backend, and
 * closing offers new text back. The state sits in file-level variables behind one mutex, while
 * selection traffic with the backend is limited to the main thread. TClipboard wraps the session
 * in a reference count so that nested use opens the clipboard just once.
 */
#include "platform/ui/SystemServices.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/ui/Controls.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/WindowMetrics.h"
#include "platform/win/OSError.h"
#include "platform/win/Threads.h"

namespace kx {

int GetSystemMetrics(int AIndex) {
  switch (AIndex) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYMENU: return 20;
    case SM_SWAPBUTTON: return 0;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_MOUSEWHEELPRESENT: return 1;
    default: return 0;
  }
}

// Rounds to nearest with halves away from zero, working on the magnitude so that both signs round
// alike. 17 at 144 gives 2448, then (4896 + 96) / 192 = 26; -17 gives -26.
int ScaleForDpi(int AValue, int ADpi) {
  // A zero or negative DPI counts as unscaled.
  if (ADpi <= 0 || ADpi == 96) return AValue;
  // Widened before multiplying, so the product cannot overflow an int.
  const long long product = static_cast<long long>(AValue) * ADpi;
  const long long magnitude = ((product < 0 ? -product : product) * 2 + 96) / (2 * 96);
  return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

// Scales the scroll bar metrics alone; the rest keep their 96 DPI value at every ADpi. Adding 48
// before the division rounds to nearest: 17 at 120 is (2040 + 48) / 96 = 21.
int GetSystemMetricsForDpi(int AIndex, int ADpi) {
  switch (AIndex) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return ADpi > 0 ? (GetSystemMetrics(AIndex) * ADpi + 48) / 96 : GetSystemMetrics(AIndex);
    default: return GetSystemMetrics(AIndex);
  }
}

namespace {
// Guards gBeeps, gClipboard and gPrimary. It is not recursive, so a function holding it must not
// call another that takes it; backend calls are also made with it released.
std::mutex gLock;
std::vector<std::uint32_t> gBeeps;

// OpenWindow lasts from open to close, whereas Owner outlives the close and changes when the
// clipboard is emptied, reset or replaced by the window system's content.
struct TClipboardState {
  HWND OpenWindow = 0;
  bool Open = false;
  HWND Owner = 0;
  int FailingOpens = 0;
  std::map<std::uint32_t, std::vector<std::uint8_t>> Data;
  // Emptied since it was opened: the new text goes to the window system at the close.
  bool Changed = false;
};
TClipboardState gClipboard;
// The text the process offered as the primary selection last: what it pastes while it still owns it.
String gPrimary;

// Stores each UTF-16 unit low byte first and adds a two-byte terminator: "A" becomes 41 00 00 00.
// BytesText and TClipboard::AsText read this same layout.
std::vector<std::uint8_t> TextBytes(StringView AText) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve((AText.size() + 1) * 2);
  for (char16_t c : AText) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// An odd last byte is ignored, since the length is halved rounding down.
String BytesText(const std::vector<std::uint8_t>& ABytes) {
  String text(ABytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(ABytes[2 * i] | (ABytes[2 * i + 1] << 8));
  // The stored text ends at its terminating zero.
  const auto end = text.find(u'\0');
  if (end != String::npos) text.resize(end);
  return text;
}

// The window system's clipboard, where the backend has one, is what the process's clipboard
// holds while another program owns it: read when the clipboard is opened or asked for a format.
// Only the main thread talks to the window system.
void FollowSystemClipboard() {
  // On other threads, or without a backend, the in-memory content simply stands.
  TDisplayBackend* backend = IsMainThread() ? DisplayBackend() : nullptr;
  if (backend == nullptr) return;
  String text;
  const TSelectionState state = backend->SelectionText(TSelectionKind::Clipboard, text);
  // When the selection is ours, Data already holds what was offered, perhaps with further formats
  // that a text read back would lose.
  if (state == TSelectionState::Unsupported || state == TSelectionState::Ours) return;
  std::lock_guard lock(gLock);
  // Another owner's content replaces every local format. In the remaining case, neither ours nor
  // foreign, the clipboard ends up empty.
  gClipboard.Data.clear();
  gClipboard.Owner = 0;
  if (state == TSelectionState::Foreign) gClipboard.Data[CF_UNICODETEXT] = TextBytes(text);
}
}  // namespace

bool MessageBeep(std::uint32_t AType) {
  {
    std::lock_guard lock(gLock);
    gBeeps.push_back(AType);
  }
  // Any thread may beep (a box about to open from a worker's call does); the backend's bell is
  // safe to ring from one.
  if (TDisplayBackend* backend = DisplayBackend()) backend->Bell(AType);
  return true;
}

void Beep() { MessageBeep(0xFFFFFFFFu); }

std::vector<std::uint32_t> RecordedBeeps() {
  std::lock_guard lock(gLock);
  return gBeeps;
}

void ClearRecordedBeeps() {
  std::lock_guard lock(gLock);
  gBeeps.clear();
}

bool OpenClipboard(HWND AWindow) {
  {
    std::lock_guard lock(gLock);
    // A forced failure is used up even if the clipboard is already open, because this test comes
    // first.
    if (gClipboard.FailingOpens > 0) {
      --gClipboard.FailingOpens;
      return false;
    }
    // A second open fails even for the same window; nesting is handled by TClipboard's count.
    if (gClipboard.Open) return false;
    gClipboard.Open = true;
    gClipboard.OpenWindow = AWindow;
    gClipboard.Changed = false;
  }
  // Called after the lock's scope because it locks gLock itself. Open is already set, so no other
  // thread can open the clipboard during the read.
  FollowSystemClipboard();
  return true;
}

bool CloseClipboard() {
  String text;
  bool offer = false;
  {
    std::lock_guard lock(gLock);
    if (!gClipboard.Open) return false;
    gClipboard.Open = false;
    gClipboard.OpenWindow = 0;
    auto it = gClipboard.Data.find(CF_UNICODETEXT);
    // Text is offered only after an EmptyClipboard in this session. Data set without emptying
    // first stays within the process, and a session that only read offers nothing back.
    offer = gClipboard.Changed && it != gClipboard.Data.end();
    if (offer) text = BytesText(it->second);
    gClipboard.Changed = false;
  }
  if (TDisplayBackend* backend = IsMainThread() ? DisplayBackend() : nullptr; offer && backend != nullptr)
    backend->SetSelectionText(TSelectionKind::Clipboard, text);
  return true;
}

bool EmptyClipboard() {
  std::lock_guard lock(gLock);
  if (!gClipboard.Open) return false;
  gClipboard.Data.clear();
  // Zero when the clipboard was opened without a window, as TClipboard::Open does.
  gClipboard.Owner = gClipboard.OpenWindow;
  gClipboard.Changed = true;
  return true;
}

bool SetClipboardData(std::uint32_t AFormat, const std::vector<std::uint8_t>& AData) {
  std::lock_guard lock(gLock);
  if (!gClipboard.Open) return false;
  gClipboard.Data[AFormat] = AData;
  return true;
}

// AData is left untouched when the call fails.
bool GetClipboardData(std::uint32_t AFormat, std::vector<std::uint8_t>& AData) {
  std::lock_guard lock(gLock);
  if (!gClipboard.Open) return false;
  auto it = gClipboard.Data.find(AFormat);
  if (it == gClipboard.Data.end()) return false;
  AData = it->second;
  return true;
}

bool IsClipboardFormatAvailable(std::uint32_t AFormat) {
  bool open = false;
  {
    std::lock_guard lock(gLock);
    open = gClipboard.Open;
  }
  // An open clipboard read the window system's when it was opened.
  if (!open) FollowSystemClipboard();
  // Locked afresh, since FollowSystemClipboard needs the mutex in between.
  std::lock_guard lock(gLock);
  return gClipboard.Data.contains(AFormat);
}

void SetPrimarySelection(StringView AText) {
  TDisplayBackend* backend = IsMainThread() ? DisplayBackend() : nullptr;
  if (backend == nullptr) return;
  {
    // Kept so that PrimarySelection can answer from memory while this process owns the selection.
    std::lock_guard lock(gLock);
    gPrimary = String(AText);
  }
  backend->SetSelectionText(TSelectionKind::Primary, AText);
}

bool PrimarySelection(String& AText) {
  AText.clear();
  TDisplayBackend* backend = IsMainThread() ? DisplayBackend() : nullptr;
  if (backend == nullptr) return false;
  String text;
  switch (backend->SelectionText(TSelectionKind::Primary, text)) {
    case TSelectionState::Foreign: AText = std::move(text); return true;
    case TSelectionState::Ours: {
      std::lock_guard lock(gLock);
      AText = gPrimary;
      return true;
    }
    default: return false;
  }
}

HWND GetOpenClipboardWindow() {
  std::lock_guard lock(gLock);
  // Zero means either closed or opened without a window.
  return gClipboard.Open ? gClipboard.OpenWindow : 0;
}

HWND GetClipboardOwner() {
  std::lock_guard lock(gLock);
  return gClipboard.Owner;
}

void FailClipboardOpens(int ACount) {
  std::lock_guard lock(gLock);
  gClipboard.FailingOpens = ACount;
}

void ResetClipboard() {
  std::lock_guard lock(gLock);
  gClipboard = TClipboardState{};
  gPrimary.clear();
}

// Only the outermost call opens the real clipboard. The count rises after success, so a throw
// leaves it as it was.
void TClipboard::Open() {
  if (fOpenRefCount == 0 && !OpenClipboard(0)) throw EClipboardException(SCannotOpenClipboard);
  ++fOpenRefCount;
}

void TClipboard::Close() {
  // A surplus Close is ignored rather than driving the count negative.
  if (fOpenRefCount == 0) return;
  if (--fOpenRefCount == 0) CloseClipboard();
}

void TClipboard::Clear() {
  Open();
  EmptyClipboard();
  Close();
}

// Gives an empty string when no Unicode text is held.
String TClipboard::AsText() {
  Open();
  std::vector<std::uint8_t> bytes;
  String text;
  if (GetClipboardData(CF_UNICODETEXT, bytes)) {
    text.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // The stored text ends at its terminating zero.
    const auto end = text.find(u'\0');
    if (end != String::npos) text.resize(end);
  }
  Close();
  return text;
}

void TClipboard::SetAsText(StringView AText) {
  Open();
  try {
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, TextBytes(AText));
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

namespace {
constexpr std::uint32_t kErrorInvalidWindowHandle = EBADF;
}  // namespace

String GetClassName(HWND AWindow) {
  TWinControl* control = AWindow != 0 ? FindControl(AWindow) : nullptr;
  if (control == nullptr) {
    SetLastError(kErrorInvalidWindowHandle);
    return String();
  }
  return control->WindowClassName();
}

// AProcessId is not written when the window is invalid.
std::uint32_t GetWindowThreadProcessId(HWND AWindow, std::uint32_t* AProcessId) {
  if (AWindow == 0 || !IsWindow(AWindow)) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  if (AProcessId != nullptr) *AProcessId = GetCurrentProcessId();
  return GetCurrentThreadId();
}

}  // namespace kx
