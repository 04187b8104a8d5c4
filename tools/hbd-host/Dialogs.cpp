#include "Dialogs.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string_view>

#include "Module.h"
#include "Output.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

// A PNG from its signature to its end chunk: a write cut short (no space) lacks the end.
bool CompletePng(const kx::TBytes& ABytes) {
  static const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const unsigned char tail[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return ABytes.size() >= sizeof head + sizeof tail && std::memcmp(ABytes.data(), head, sizeof head) == 0 &&
         std::memcmp(ABytes.data() + ABytes.size() - sizeof tail, tail, sizeof tail) == 0;
}

}  // namespace

bool DialogsOnX() {
  const char* wanted = std::getenv("KESTREL_DISPLAY");
  return wanted == nullptr || wanted[0] == 0 || std::string_view(wanted) == "x11";
}

namespace {

using TXcbConnect = void* (*)(const char*, int*);
using TXcbHasError = int (*)(void*);
using TXcbDisconnect = void (*)(void*);
struct TXcbCookie {
  unsigned int Sequence;
};
using TXcbGetInputFocus = TXcbCookie (*)(void*);
using TXcbGetInputFocusReply = void* (*)(void*, TXcbCookie, void**);

// The X server a dialog is shown on, held from the check before the dialog to the check after it:
// whether that server went away is told by this connection to it, never by whether some server
// answers to the name DISPLAY afterwards (another one may have taken its number meanwhile).
struct TDialogServer {
  void* Library = nullptr;
  void* Connection = nullptr;
  std::string Display;
  TXcbHasError HasError = nullptr;
  TXcbDisconnect Disconnect = nullptr;
  TXcbGetInputFocus GetInputFocus = nullptr;
  TXcbGetInputFocusReply GetInputFocusReply = nullptr;
} gDialogServer;

// Where the module's display writes that it lost its connection (Forms.h, KESTREL_DISPLAY_REPORT):
// a connection the server ended for a kill (xkill, a window manager's kill, XKillClient) leaves
// the server and the host's own connection to it as they were, and the dialogs' cancel would
// pass for a person's answer.
THostNote gDisplayReport;

}  // namespace

std::string NoDisplay(const std::string& AModule) {
  const char* wanted = std::getenv("KESTREL_DISPLAY");
  const std::string backend = wanted == nullptr ? std::string() : wanted;
  if (backend == "offscreen") return {};
  if (!backend.empty() && backend != "x11") return "KESTREL_DISPLAY is '" + backend + "', neither x11 nor offscreen";
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == 0) return "DISPLAY is not set";
  const fs::path plugin = fs::path(AModule).parent_path() / "kx-display-x11.so";
  std::error_code error;
  if (!fs::exists(plugin, error)) return "the display plugin " + plugin.string() + " is missing";
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr) return "libxcb.so.1 cannot be loaded";
  const auto connect = reinterpret_cast<TXcbConnect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<TXcbHasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<TXcbDisconnect>(dlsym(xcb, "xcb_disconnect"));
  const auto focus = reinterpret_cast<TXcbGetInputFocus>(dlsym(xcb, "xcb_get_input_focus"));
  const auto focusReply = reinterpret_cast<TXcbGetInputFocusReply>(dlsym(xcb, "xcb_get_input_focus_reply"));
  void* connection = nullptr;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    connection = connect(display, nullptr);
    if (hasError(connection) != 0) {
      disconnect(connection);
      connection = nullptr;
    }
  }
  if (connection == nullptr) {
    dlclose(xcb);
    return "the X server DISPLAY=" + std::string(display) + " does not answer";
  }
  if (gDialogServer.Connection == nullptr && focus != nullptr && focusReply != nullptr) {
    gDialogServer = {xcb, connection, display, hasError, disconnect, focus, focusReply};
  } else {
    disconnect(connection);
    dlclose(xcb);
  }
  return {};
}

void RequireDisplay(const std::string& AModule) {
  const std::string why = NoDisplay(AModule);
  if (!why.empty())
    Fail("no display to show the dialog on (" + why +
         "): run it on an X desktop, or paint the dialog into a file with --png IMAGE");
  // Before the module is loaded, which reads it when it makes its display. Without a note a lost
  // connection is told only when the server itself went.
  if (DialogsOnX() && gDisplayReport.Path().empty() && gDisplayReport.Make("hbd-host-display"))
    ::setenv("KESTREL_DISPLAY_REPORT", gDisplayReport.Path().c_str(), 1);
}

void RequireDisplayKept(bool AOnX, const std::string& AModule, const std::string& AOutcome) {
  if (!AOnX || !DialogsOnX()) return;
  std::string why;
  const char* named = std::getenv("DISPLAY");
  std::string display = named != nullptr ? named : "";
  if (gDialogServer.Connection != nullptr) {
    display = gDialogServer.Display;
    // A round trip: a server that has gone ends the connection, whatever answers to its name now.
    void* error = nullptr;
    void* reply = gDialogServer.GetInputFocusReply(gDialogServer.Connection, gDialogServer.GetInputFocus(gDialogServer.Connection), &error);
    const bool lost = (reply == nullptr && error == nullptr) || gDialogServer.HasError(gDialogServer.Connection) != 0;
    ::free(reply);
    ::free(error);
    if (lost) why = "the X server DISPLAY=" + display + " does not answer";
    gDialogServer.Disconnect(gDialogServer.Connection);
    dlclose(gDialogServer.Library);
    gDialogServer = {};
  } else {
    why = NoDisplay(AModule);
  }
  // The server answers, but it ended the module's own connection; or another program destroyed or
  // hid the dialog's window (the module's lines, see Forms.h).
  const kx::TBytes report = gDisplayReport.Read();
  const std::string_view said(reinterpret_cast<const char*>(report.data()), report.size());
  if (why.empty() && said.find("the connection to the display was lost") != std::string_view::npos)
    why = "the X server DISPLAY=" + display + " ended the connection of the dialog's windows";
  if (!why.empty()) Fail("the display went away during the dialog (" + why + "); " + AOutcome);
  if (said.find("another program closed the dialog's window") != std::string_view::npos)
    Fail("another program closed the dialog's window (destroyed or hid it); " + AOutcome);
}

void TDialogImage::Prepare(const std::string& AImage) {
  if (AImage != "-" && fs::path(AImage).filename().empty()) Fail("not a file name: " + AImage);
  CheckFolderFor(AImage);
  int fd = fPicture.Make("hbd-host-image");
  if (fd < 0) Fail("cannot make a file in " + TemporaryFolder() + ": " + Reason(errno));
  ::close(fd);
  fd = fScript.Make("hbd-host-script");
  if (fd < 0) Fail("cannot make a file in " + TemporaryFolder() + ": " + Reason(errno));
  const std::string text = "png " + fPicture.Path() + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  ::close(fd);
  if (!written) Fail("cannot write " + fScript.Path() + ": " + Reason(error));
  ::setenv("KESTREL_DISPLAY", "offscreen", 1);
  ::setenv("KESTREL_OFFSCREEN_SCRIPT", fScript.Path().c_str(), 1);
  std::error_code absolute;
  fImage = AImage == "-" ? AImage : fs::absolute(AImage, absolute).string();
  if (IsStandardOutput(AImage)) StatusToStderr();
}

bool TDialogImage::Painted() const {
  struct stat info {};
  return Active() && ::stat(fPicture.Path().c_str(), &info) == 0 && info.st_size > 0;
}

void TDialogImage::Publish() {
  const std::string shown = fImage == "-" ? "standard output" : fImage;
  const kx::TBytes picture = ReadInput(fPicture.Path());
  if (picture.empty()) Fail("no dialog opened, so " + shown + " was not written");
  if (!CompletePng(picture)) {
    const std::string trouble = FolderTrouble(fs::path(fPicture.Path()).parent_path().string());
    Fail("the dialog could not be painted whole into " + fPicture.Path() +
         (trouble.empty() ? "" : " (" + trouble + ")") + ", so " + shown + " was not written");
  }
  WriteOutput(fImage, picture);
  Say("dialog rendered to " + shown);
}

}  // namespace kx::hbdhost
