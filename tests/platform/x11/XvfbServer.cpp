/*
 * Runs a private X server for a test, if wanted with a window manager on it, and acts on it from
 * outside the program under test. TXvfbServer forks and owns both processes and yields a display
 * string; the other classes take such a string and open a connection or start a process of their
 * own on that display. XCB queues requests until a flush or a wait for a reply, so many of
 * TXUser's methods end with Sync(), after which the server has handled them. Failures come back as
 * empty, zero, null or false results, so a caller has to look at them.
 */
#include "XvfbServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>
#if defined(KX_X11_XCB_CURSOR)
#include <xcb/xcb_cursor.h>
#endif
#include <xcb/xtest.h>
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

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace kx::test {

namespace {

// XCB hands out replies allocated with malloc and leaves them to the caller, hence free as the
// deleter.
template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

// A null reply is accepted and gives a TReply that tests false. The callers pass no place for an
// error, so a refused request and a lost connection look the same: no reply.
template <typename T>
TReply<T> Reply(T* AReply) {
  return TReply<T>(AReply, &std::free);
}

// Whether a client holds the root's substructure redirection (a window manager runs), or nil
// when the server does not answer.
std::optional<bool> RedirectHeld(xcb_connection_t* AConnection) {
  // The first root is enough: the server is started with screen 0 alone.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(AConnection)).data->root;
  auto attributes =
      Reply(xcb_get_window_attributes_reply(AConnection, xcb_get_window_attributes(AConnection, root), nullptr));
  if (!attributes) return std::nullopt;
  // The mask joins the selections of all clients. X lets one client at a time select this bit on a
  // window, so a set bit means that a manager has taken the root.
  return (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
}

}  // namespace

// Success shows as a non-empty fDisplay, failure as a text in fError. The server picks its display
// number itself and reports it through a pipe, so several test programs can run side by side
// without agreeing on numbers.
TXvfbServer::TXvfbServer() {
  int fds[2];
  if (pipe(fds) != 0) {
    fError = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // A descriptor from pipe() stays open across exec, so its number, passed as text, is still valid
  // in the server.
  const std::string fd = std::to_string(fds[1]);
  fPid = fork();
  if (fPid == 0) {
    // The server goes with the test program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(fds[0]);
    // The flag 1 is O_WRONLY. Without the redirection the server's messages would mix with the
    // test's output.
    const int null = open("/dev/null", 1);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // With -displayfd the server takes a free number and writes it to the pipe. With -noreset it
    // keeps its state when the last client leaves, which happens here whenever a lone probe
    // disconnects.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only when exec failed. _exit skips the exit handlers and the buffered output that
    // the child copied from the test program.
    _exit(127);
  }
  // The parent's copy of the writing end has to go: while it is open, read() would not report the
  // end of the pipe when the server dies, and the loop below would run to its deadline.
  close(fds[1]);
  if (fPid < 0) {
    close(fds[0]);
    fError = std::string("fork: ") + std::strerror(errno);
    return;
  }
  // The server writes its display number once it listens; a server that never does is given up.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits in slices of 200 ms so that the deadline is looked at again; an interrupted poll
    // simply goes round once more.
    if (poll(&p, 1, 200) <= 0) continue;
    char ch = 0;
    // No byte means that the server closed its end, for instance because exec failed. The number
    // is then still empty, which is taken as a failed start below.
    if (read(fds[0], &ch, 1) != 1) break;
    // The newline ends the number: the bytes 9, 9 and newline give "99", and so the display ":99".
    if (ch == '\n') break;
    number += ch;
  }
  close(fds[0]);
  if (number.empty()) {
    fError = "Xvfb did not start (is it installed? scripts/deps)";
    // Killed and then waited for, so that no zombie is left; the -1 afterwards makes Kill() and
    // the destructor pass over the process.
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
    fPid = -1;
    return;
  }
  fDisplay = ":" + number;
}

// Returns true once the manager has been seen to map a window, not merely to run. A name other
// than "fluxbox" and "openbox" starts evilwm. Both waits below share one deadline, so together
// they take about WaitBound at most.
bool TXvfbServer::StartWindowManager(const std::string& AName) {
  if (fDisplay.empty()) return false;
  if (AName == "fluxbox") {
    // It makes its settings' folder in the home folder at its start: one of the server's own,
    // not the user's.
    char folder[] = "/tmp/kx-fluxbox-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the name is a writable array; afterwards it
    // holds the folder's real path.
    if (mkdtemp(folder) == nullptr) return false;
    // Kept in a member because the folder has to outlive this call: the manager uses it while it
    // runs, and the destructor removes it.
    fManagerHome = folder;
    // Its style's wallpaper is set by a script of its own, started at its start, which shows a
    // message window of its own, seconds later on a loaded machine, where no image tool is
    // installed: that window takes the keyboard from whatever a test has open by then.
    std::error_code made;
    std::filesystem::create_directories(fManagerHome + "/.fluxbox", made);
    std::ofstream(fManagerHome + "/.fluxbox/overlay") << "background: none\n";
    if (made) return false;
  }
  fManager = fork();
  if (fManager == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", 1);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    if (AName == "openbox") {
      // Its configuration as installed; no session manager to talk to.
      setenv("DISPLAY", fDisplay.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (AName == "fluxbox") {
      // Set in the child, so the test program's own HOME stays as it is.
      setenv("HOME", fManagerHome.c_str(), 1);
      execlp("fluxbox", "fluxbox", "-display", fDisplay.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Xvfb has the built-in "fixed" font only; evilwm asks for another by default.
    execlp("evilwm", "evilwm", "-display", fDisplay.c_str(), "-fn", "fixed", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (fManager < 0) return false;
  // A window manager selects the root's substructure redirection: the root's events of all
  // clients show it.
  int screen = 0;
  // xcb_connect returns an object even when it fails, so the loops test it for an error and the
  // one disconnect at the end fits both cases.
  xcb_connection_t* probe = xcb_connect(fDisplay.c_str(), &screen);
  bool running = false;
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  while (!running && xcb_connection_has_error(probe) == 0 && std::chrono::steady_clock::now() < deadline) {
    running = RedirectHeld(probe).value_or(false);
    // A manager that has already ended, with 127 when its program is not installed, stops the wait
    // at once instead of using up the whole deadline.
    if (running || waitpid(fManager, nullptr, WNOHANG) == fManager) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A manager may take the redirection before it is ready to answer a map, and forget a map asked
  // for meanwhile (openbox does, while it starts): a window of the probe's own, asked for again
  // now and then, shows once it is ready.
  if (running) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(probe)).data;
    const xcb_window_t window = xcb_generate_id(probe);
    // The window does not set override-redirect, so its map request goes to the manager, which is
    // the very thing to be tested.
    xcb_create_window(probe, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    bool shown = false;
    for (int tries = 0; !shown && xcb_connection_has_error(probe) == 0 && std::chrono::steady_clock::now() < deadline;
         ++tries) {
      // With 20 ms between tries, the map is asked for at tries 0, 25, 50 and so on, about every
      // half second. It needs no flush: waiting for the attributes below sends it too.
      if (tries % 25 == 0) xcb_map_window(probe, window);
      auto attributes =
          Reply(xcb_get_window_attributes_reply(probe, xcb_get_window_attributes(probe, window), nullptr));
      // Viewable means that the window and all its ancestors are mapped, so a frame put around it
      // must be showing as well.
      shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_destroy_window(probe, window);
    running = shown;
  }
  xcb_disconnect(probe);
  return running;
}

namespace {

// Ends the process APid, with SIGTERM and, after a second, SIGKILL: a window manager that takes
// SIGTERM just before it waits for the server's next event (evilwm) would wait for good.
void EndProcess(pid_t APid) {
  // The guard matters: kill() with 0 signals the whole process group, and with -1 every process
  // the user may signal. A process that was not started or is already gone is held as such a
  // value.
  if (APid <= 0) return;
  kill(APid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    // WNOHANG makes this a look, not a wait, and 50 looks 20 ms apart make the second. A process
    // found ended is reaped by the same call.
    if (waitpid(APid, nullptr, WNOHANG) == APid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(APid, SIGKILL);
  // This wait may block, since SIGKILL cannot be caught or ignored.
  waitpid(APid, nullptr, 0);
}

}  // namespace

// The manager ends first, while its display still exists, then the server. The home folder goes
// last, when the manager no longer writes to it.
TXvfbServer::~TXvfbServer() {
  EndProcess(fManager);
  EndProcess(fPid);
  if (!fManagerHome.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(fManagerHome, ignored);
  }
}

// Asking also reaps a manager that has ended. Its pid is then replaced by -1, because the system
// may give the number to another process, which the destructor would otherwise signal.
bool TXvfbServer::ManagerRunning() {
  if (fManager <= 0) return false;
  int status = 0;
  if (waitpid(fManager, &status, WNOHANG) != fManager) return true;
  fManager = -1;
  return false;
}

// Ends the manager without a chance to tidy up, as a crash would, and returns once the server has
// let go of the root's redirection, so that a window mapped next is not sent to the dead manager.
void TXvfbServer::KillManager() {
  if (fManager <= 0) return;
  kill(fManager, SIGKILL);
  waitpid(fManager, nullptr, 0);
  fManager = -1;
  // The server notices the connection's end only when it next reads it: until then the dead
  // manager still holds the root's substructure redirection, and a map asked for meanwhile is
  // sent to it and never done.
  int screen = 0;
  xcb_connection_t* probe = xcb_connect(fDisplay.c_str(), &screen);
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  while (xcb_connection_has_error(probe) == 0 && std::chrono::steady_clock::now() < deadline) {
    // A server that does not answer counts as having let go, so the wait ends there too.
    if (!RedirectHeld(probe).value_or(false)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  xcb_disconnect(probe);
}

void TXvfbServer::Kill() {
  // The loop goes over pointers so that the -1 reaches the members themselves; the destructor then
  // has no process left to end. fDisplay keeps its text, though nothing answers there any more.
  for (pid_t* pid : {&fManager, &fPid}) {
    if (*pid <= 0) continue;
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

TXUser::TXUser(const std::string& ADisplay) {
  int screen = 0;
  fConnection = xcb_connect(ADisplay.c_str(), &screen);
  // A failed connection leaves before fScreen is set. The methods that use the root rely on this
  // having gone well.
  if (xcb_connection_has_error(fConnection) != 0) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(fConnection));
  // xcb_connect has put the screen number of the display string into screen: ":99" gives 0 and no
  // step, ":99.1" would give one step.
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  fScreen = it.data;
}

TXUser::~TXUser() {
  if (fConnection != nullptr) xcb_disconnect(fConnection);
}

// The 0 asks the server to create the atom when the name is new, so XCB_ATOM_NONE means a failed
// request and not an unknown name. Each call is a round trip.
xcb_atom_t TXUser::Atom(const char* AName) {
  auto reply = Reply(xcb_intern_atom_reply(
      fConnection, xcb_intern_atom(fConnection, 0, static_cast<std::uint16_t>(std::strlen(AName)), AName), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Only a value of type UTF8_STRING is read. A missing title, one of another type and a window that
// is gone all give an empty string. The length of 1024 counts units of four bytes, so up to 4096
// bytes are read.
std::string TXUser::Title(xcb_window_t AWindow) {
  auto reply = Reply(xcb_get_property_reply(
      fConnection, xcb_get_property(fConnection, 0, AWindow, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 1024),
      nullptr));
  if (!reply) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Looks at the root's children and one level below them, which finds a window with or without a
// manager's frame directly around it. The result follows the stacking order, lowest first.
std::vector<xcb_window_t> TXUser::WindowsTitled(const std::string& ATitle) {
  std::vector<xcb_window_t> found;
  auto tree = Reply(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fScreen->root), nullptr));
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    // A window manager's frame has no title of ours: the client is its child.
    if (Title(children[i]) == ATitle) {
      found.push_back(children[i]);
      continue;
    }
    // An untitled top-level window has matched an empty title above; the insides of titled ones
    // are left out, since a manager's own untitled parts would match there.
    if (ATitle.empty()) continue;
    auto inner = Reply(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, children[i]), nullptr));
    if (!inner) continue;
    const xcb_window_t* clients = xcb_query_tree_children(inner.get());
    for (int j = 0; j < xcb_query_tree_children_length(inner.get()); ++j)
      if (Title(clients[j]) == ATitle) found.push_back(clients[j]);
  }
  return found;
}

// Gives the place among the root's children, 0 being the lowest, so of two windows the one with
// the larger number is on top. With a manager the frame is what is stacked: for a client inside F
// and root children A, F, B the result is 1. A window that is gone gives -1.
int TXUser::StackingPlace(xcb_window_t AWindow) {
  xcb_window_t top = AWindow;
  for (;;) {
    auto tree = Reply(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, top), nullptr));
    if (!tree) return -1;
    if (tree->parent == fScreen->root) break;
    // Only a root has no parent, so this is reached when AWindow itself is a root.
    if (tree->parent == XCB_NONE) return -1;
    top = tree->parent;
  }
  auto tree = Reply(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fScreen->root), nullptr));
  if (!tree) return -1;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
    if (children[i] == top) return i;
  return -1;
}

// False also for a window that no longer exists, and for a mapped one inside an unmapped parent.
bool TXUser::Viewable(xcb_window_t AWindow) {
  auto reply = Reply(
      xcb_get_window_attributes_reply(fConnection, xcb_get_window_attributes(fConnection, AWindow), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Position in root coordinates, size without the border. The outputs are written only when both
// requests were answered; on false they keep their old values.
bool TXUser::Geometry(xcb_window_t AWindow, int& X, int& Y, int& AWidth, int& AHeight) {
  auto geometry = Reply(xcb_get_geometry_reply(fConnection, xcb_get_geometry(fConnection, AWindow), nullptr));
  if (!geometry) return false;
  // The geometry's own x and y are relative to the parent, which may be a frame. A borderless
  // client at 1, 20 in a borderless frame at 100, 50 has its corner translated to 101, 70.
  auto at = Reply(xcb_translate_coordinates_reply(
      fConnection, xcb_translate_coordinates(fConnection, AWindow, fScreen->root, 0, 0), nullptr));
  if (!at) return false;
  X = at->dst_x;
  Y = at->dst_y;
  AWidth = geometry->width;
  AHeight = geometry->height;
  return true;
}

// Only flushes, so the move may still be ahead when this returns; a manager may also take the
// request and decide on it itself.
void TXUser::MoveWindow(xcb_window_t AWindow, int X, int Y) {
  // The values stand in the order of the mask's bits, X before Y. A negative position keeps its
  // bits in the cast, and the server reads them as signed again.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(X), static_cast<std::uint32_t>(Y)};
  xcb_configure_window(fConnection, AWindow, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  xcb_flush(fConnection);
}

void TXUser::PlaceWindow(xcb_window_t AWindow, int X, int Y, int AWidth, int AHeight) {
  // The order is fixed by the mask's bits, lowest first: X, Y, width, height. Swapping entries
  // would go unnoticed by the compiler.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(X), static_cast<std::uint32_t>(Y),
                                  static_cast<std::uint32_t>(AWidth), static_cast<std::uint32_t>(AHeight)};
  xcb_configure_window(fConnection, AWindow,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(fConnection);
}

// The caller owns the surface and ends it with cairo_surface_destroy. Null when the window's
// geometry cannot be had or the image cannot be taken.
cairo_surface_t* TXUser::Image(xcb_window_t AWindow) {
  int x = 0, y = 0, width = 0, height = 0;
  if (!Geometry(AWindow, x, y, width, height)) return nullptr;
  return Image(AWindow, 0, 0, width, height);
}

// X and Y are relative to the window, not to the root. The server refuses a window that is not
// viewable and an area that reaches outside it or off the screen, which gives null here.
cairo_surface_t* TXUser::Image(xcb_window_t AWindow, int X, int Y, int AWidth, int AHeight) {
  const int width = AWidth, height = AHeight;
  if (width <= 0 || height <= 0) return nullptr;
  auto image = Reply(xcb_get_image_reply(
      fConnection,
      xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, AWindow, static_cast<std::int16_t>(X),
                    static_cast<std::int16_t>(Y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                    ~0u),
      nullptr));
  if (!image || image->depth != 24) return nullptr;
  // A depth-24 image comes as 32 bits a pixel, rows unpadded beyond that: the same layout as
  // cairo's RGB, with the unused byte made opaque.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
  auto* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The two sides count rows differently: the server's data by width in pixels, cairo's by stride
  // in bytes. With width 3, row 2 and column 1 are word 7 of the data, and byte 2 * stride + 4 of
  // the surface. A pixel 0x00336699 becomes 0xff336699.
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      reinterpret_cast<std::uint32_t*>(pixels + row * stride)[column] = data[row * width + column] | 0xff000000u;
  // The pixels were written behind cairo's back; this tells it to drop what it may have cached of
  // them.
  cairo_surface_mark_dirty(surface);
  return surface;
}

std::string TXUser::PropertyBytes(xcb_window_t AWindow, const char* AName) {
  auto reply = Reply(xcb_get_property_reply(
      fConnection, xcb_get_property(fConnection, 0, AWindow, Atom(AName), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  // A missing property has format 0, so it comes back empty like one whose items are not single
  // bytes.
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<std::uint32_t> TXUser::Property32(xcb_window_t AWindow, const char* AName) {
  auto reply = Reply(xcb_get_property_reply(
      fConnection, xcb_get_property(fConnection, 0, AWindow, Atom(AName), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
  // Besides telling a missing property, the check guards the cast below, which is right for 32-bit
  // items only.
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 8 bytes give two values. At most 64 values were asked for.
  return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

bool TXUser::OverrideRedirect(xcb_window_t AWindow) {
  auto reply = Reply(
      xcb_get_window_attributes_reply(fConnection, xcb_get_window_attributes(fConnection, AWindow), nullptr));
  return reply && reply->override_redirect != 0;
}

// The result need not be a window: the protocol uses 0 for no focus and 1 for a focus that follows
// the pointer's root. A failed request gives 0 too.
xcb_window_t TXUser::InputFocus() {
  auto reply = Reply(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
  return reply ? reply->focus : 0;
}

// Should the window stop being viewable, the focus reverts to the pointer's root. The server
// refuses a window that is not viewable at this moment, and that refusal is not reported here.
void TXUser::SetInputFocus(xcb_window_t AWindow) {
  xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_POINTER_ROOT, AWindow, XCB_CURRENT_TIME);
  Sync();
}

// Returns a window that is already viewable, or 0 when it did not become so in time. The window
// lasts until DestroyWindow or the end of this connection.
xcb_window_t TXUser::ShowWindow(int X, int Y, int AWidth, int AHeight) {
  const xcb_window_t window = xcb_generate_id(fConnection);
  const std::uint32_t background = 0x808080;
  xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window, fScreen->root, static_cast<std::int16_t>(X),
                    static_cast<std::int16_t>(Y), static_cast<std::uint16_t>(AWidth),
                    static_cast<std::uint16_t>(AHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL, &background);
  xcb_map_window(fConnection, window);
  // A window manager maps it once it has framed it.
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  // The first look also sends the queued create and map requests, as it waits for a reply.
  while (!Viewable(window)) {
    if (std::chrono::steady_clock::now() > deadline) {
      DestroyWindow(window);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return window;
}

void TXUser::DestroyWindow(xcb_window_t AWindow) {
  xcb_destroy_window(fConnection, AWindow);
  Sync();
}

void TXUser::UnmapWindow(xcb_window_t AWindow) {
  xcb_unmap_window(fConnection, AWindow);
  Sync();
}

// ALength counts items of AFormat bits, not bytes: format 32 with length 4 reads 16 bytes from
// AData. A length of 0 removes the property instead of leaving an empty one.
void TXUser::SetRootProperty(const char* AName, xcb_atom_t AType, int AFormat, const void* AData,
                             std::uint32_t ALength) {
  if (ALength == 0)
    xcb_delete_property(fConnection, fScreen->root, Atom(AName));
  else
    xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, fScreen->root, Atom(AName), AType,
                        static_cast<std::uint8_t>(AFormat), ALength, AData);
  Sync();
}

// A width of 0 removes the monitor, any other width defines it. Both use one fixed name, so the
// removal finds what an earlier call set.
bool TXUser::SetMonitor(int AWidth, int AHeight, int AWidthMm, int AHeightMm) {
  const xcb_atom_t name = Atom("KX-MONITOR");
  if (AWidth == 0) {
    // The checked form keeps a refusal for xcb_request_check, which waits for the outcome; null
    // means that there was no error.
    auto error = Reply(xcb_request_check(fConnection, xcb_randr_delete_monitor_checked(fConnection, fScreen->root, name)));
    return !error;
  }
  xcb_randr_monitor_info_t monitor{};
  monitor.name = name;
  monitor.primary = 1;
  // No output of the server belongs to the monitor, so no list of outputs follows the structure.
  // Its x and y stay 0 from the initialisation, which puts it at the root's corner.
  monitor.nOutput = 0;
  monitor.width = static_cast<std::uint16_t>(AWidth);
  monitor.height = static_cast<std::uint16_t>(AHeight);
  monitor.width_in_millimeters = static_cast<std::uint32_t>(AWidthMm);
  monitor.height_in_millimeters = static_cast<std::uint32_t>(AHeightMm);
  auto error =
      Reply(xcb_request_check(fConnection, xcb_randr_set_monitor_checked(fConnection, fScreen->root, &monitor)));
  return !error;
}

// Finds out by trying: the server grants a grab only when no other client has one. A missing reply
// counts as not free.
bool TXUser::KeyboardFree() {
  xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
      fConnection,
      xcb_grab_keyboard(fConnection, 0, fScreen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
  const bool granted = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(reply);
  if (granted) {
    xcb_ungrab_keyboard(fConnection, XCB_CURRENT_TIME);
    // Without the flush the release would stay in the queue, and the test itself would go on
    // holding the keyboard.
    xcb_flush(fConnection);
  }
  return granted;
}

// The detail 0 makes this a move to an absolute place, in coordinates of the root.
void TXUser::MoveTo(int X, int Y) {
  xcb_test_fake_input(fConnection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, fScreen->root, static_cast<std::int16_t>(X),
                      static_cast<std::int16_t>(Y), 0);
  Sync();
}

// XTest presses a button wherever the pointer is, so the move has to come first; the place given
// to a button event is not used.
void TXUser::Click(int X, int Y, std::uint8_t AButton) {
  MoveTo(X, Y);
  xcb_test_fake_input(fConnection, XCB_BUTTON_PRESS, AButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(fConnection, XCB_BUTTON_RELEASE, AButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

// Takes a keycode, not a keysym, and only queues the request: the callers send a whole sequence
// and then call Sync() once.
void TXUser::FakeKey(std::uint8_t ACode, bool APressed) {
  xcb_test_fake_input(fConnection, APressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, ACode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
}

// Types a keysym by finding the key that carries it, with Shift when it stands in the second
// column. A keysym in neither column types nothing.
void TXUser::Key(std::uint32_t AKeySym) {
  const xcb_setup_t* setup = xcb_get_setup(fConnection);
  const std::uint8_t first = setup->min_keycode;
  // Keycodes run from 8 to 255 at most, so the count is no more than 248 and fits the byte it is
  // cast to.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto map = Reply(xcb_get_keyboard_mapping_reply(
      fConnection, xcb_get_keyboard_mapping(fConnection, first, static_cast<std::uint8_t>(count)), nullptr));
  if (!map) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int per = map->keysyms_per_keycode;
  std::uint8_t shift = 0;
  // 0xffe1 is the keysym of the left Shift key. The table holds per keysyms for each key: with
  // first 8 and per 7, keycode 38 has its plain keysym at index 210 and the shifted one at 211.
  for (int i = 0; i < count; ++i)
    if (syms[i * per] == 0xffe1) shift = static_cast<std::uint8_t>(first + i);
  // The columns are the outer loop so that a key giving the keysym without Shift is preferred,
  // wherever it stands. The minimum keeps a table with a single column from being read past its
  // key.
  for (int level = 0; level < std::min(per, 2); ++level)
    for (int i = 0; i < count; ++i) {
      if (syms[i * per + level] != AKeySym) continue;
      const auto code = static_cast<std::uint8_t>(first + i);
      if (level == 1) FakeKey(shift, true);
      FakeKey(code, true);
      FakeKey(code, false);
      if (level == 1) FakeKey(shift, false);
      Sync();
      return;
    }
}

// Searches the unshifted column only, so a capital letter is usually not found here while Key()
// finds it. 0 can stand for "none" because keycodes start at 8.
std::uint8_t TXUser::CodeOf(std::uint32_t AKeySym) {
  const xcb_setup_t* setup = xcb_get_setup(fConnection);
  const std::uint8_t first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto map = Reply(xcb_get_keyboard_mapping_reply(
      fConnection, xcb_get_keyboard_mapping(fConnection, first, static_cast<std::uint8_t>(count)), nullptr));
  if (!map) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int per = map->keysyms_per_keycode;
  for (int i = 0; i < count; ++i)
    if (syms[i * per] == AKeySym) return static_cast<std::uint8_t>(first + i);
  return 0;
}

// The modifiers go down in the order given, and those the keyboard lacks are left out. AKeySym
// goes through Key(), which adds a Shift of its own for a keysym of the second column.
void TXUser::KeyWith(const std::vector<std::uint32_t>& AModifiers, std::uint32_t AKeySym) {
  std::vector<std::uint8_t> held;
  for (std::uint32_t modifier : AModifiers)
    if (const std::uint8_t code = CodeOf(modifier); code != 0) {
      FakeKey(code, true);
      held.push_back(code);
    }
  Key(AKeySym);
  // Released in reverse, as fingers would, and only those that were pressed.
  for (auto it = held.rbegin(); it != held.rend(); ++it) FakeKey(*it, false);
  Sync();
}

void TXUser::Chord(std::uint32_t AModifier, std::uint32_t AKeySym) { KeyWith({AModifier}, AKeySym); }

// The key stays down until Release() is called with the same keysym. A keysym without a key does
// nothing in either.
void TXUser::Press(std::uint32_t AKeySym) {
  if (const std::uint8_t code = CodeOf(AKeySym); code != 0) FakeKey(code, true);
  Sync();
}

void TXUser::Release(std::uint32_t AKeySym) {
  if (const std::uint8_t code = CodeOf(AKeySym); code != 0) FakeKey(code, false);
  Sync();
}

// 0 means that nobody owns the selection or that the server did not answer.
xcb_window_t TXUser::SelectionOwner(const char* ASelection) {
  auto reply = Reply(
      xcb_get_selection_owner_reply(fConnection, xcb_get_selection_owner(fConnection, Atom(ASelection)), nullptr));
  return reply ? reply->owner : 0;
}

// Asks the window's client to close it, as a manager's close button does. The client decides, so
// the window may well still be there when this returns.
void TXUser::SendDeleteWindow(xcb_window_t AWindow) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = AWindow;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  xcb_send_event(fConnection, 0, AWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  Sync();
}

void TXUser::Minimize(xcb_window_t AWindow) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = AWindow;
  event.type = Atom("WM_CHANGE_STATE");
  event.data.data32[0] = 3;  // IconicState
  // Sent to the root with these two masks, the message reaches the client that holds the
  // redirection, the manager. Sync() waits for the server and not for the manager, so a test has
  // to wait for the effect itself.
  xcb_send_event(fConnection, 0, fScreen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  Sync();
}

void TXUser::Maximize(xcb_window_t AWindow, bool AMaximized) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = AWindow;
  event.type = Atom("_NET_WM_STATE");
  event.data.data32[0] = AMaximized ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
  // Both directions travel in one message, so the manager can change them in one step.
  event.data.data32[1] = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
  event.data.data32[2] = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  event.data.data32[3] = 2;  // a pager's request
  xcb_send_event(fConnection, 0, fScreen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  Sync();
}

// Reads what the manager has written on the window, which may lag behind Maximize(). A window
// maximized in one direction only does not count.
bool TXUser::Maximized(xcb_window_t AWindow) {
  const std::vector<std::uint32_t> states = Property32(AWindow, "_NET_WM_STATE");
  const auto has = [&](const char* AName) {
    const xcb_atom_t atom = Atom(AName);
    return std::find(states.begin(), states.end(), atom) != states.end();
  };
  return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

bool TXUser::Iconic(xcb_window_t AWindow) {
  const std::vector<std::uint32_t> state = Property32(AWindow, "WM_STATE");
  // The state is the first value, and 3 is the number that Minimize() asks for. Without a manager
  // the property is normally missing, which gives false.
  return !state.empty() && state[0] == 3;
}

// The server closes the connection of the client that made the window, so all of that client's
// windows go, not just this one.
void TXUser::KillClient(xcb_window_t AWindow) {
  xcb_kill_client(fConnection, AWindow);
  Sync();
}

// Has to come before ConfigureCount() for the same window. The count taken at the end is thrown
// away: it clears older events, so the next one starts from here.
void TXUser::WatchStructure(xcb_window_t AWindow) {
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(fConnection, AWindow, XCB_CW_EVENT_MASK, &mask);
  Sync();
  ConfigureCount(AWindow);
}

// Counts the changes since the last call. The whole queue is emptied, events of other windows
// included, so one window is watched at a time.
int TXUser::ConfigureCount(xcb_window_t AWindow) {
  Sync();
  int count = 0;
  while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
    // The top bit marks events sent by a client. Masking it off lets the notices that a manager
    // sends itself count as well.
    if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
        reinterpret_cast<xcb_configure_notify_event_t*>(event)->window == AWindow)
      ++count;
    std::free(event);
  }
  return count;
}

// An image without pixels means that the server did not answer.
TPointerImage TXUser::PointerImage() {
  if (!fFixes) {
    // The server answers XFixes requests only to a client that said which version it speaks.
    auto version =
        Reply(xcb_xfixes_query_version_reply(fConnection, xcb_xfixes_query_version(fConnection, 4, 0), nullptr));
    // Remembered, so the version is asked for once on a connection; after a failure the next call
    // asks again.
    fFixes = version != nullptr;
    if (!fFixes) return {};
  }
  auto reply = Reply(xcb_xfixes_get_cursor_image_reply(fConnection, xcb_xfixes_get_cursor_image(fConnection), nullptr));
  if (!reply) return {};
  TPointerImage image{reply->width, reply->height, reply->xhot, reply->yhot, {}};
  const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  image.Pixels.assign(pixels, pixels + xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
  return image;
}

// Gives the picture the server shows for a shape, to compare with what PointerImage() finds over a
// tested window. The pointer is moved and stays where it was put. The theme's cursor AName comes
// first, the glyph AGlyph of the cursor font is the fallback.
TPointerImage TXUser::ShapeImage(const char* AName, int AGlyph) {
  const xcb_window_t window = ShowWindow(4, 4, 40, 40);
  if (window == 0) return {};
  xcb_cursor_t cursor = XCB_NONE;
#if defined(KX_X11_XCB_CURSOR)
  xcb_cursor_context_t* context = nullptr;
  if (xcb_cursor_context_new(fConnection, fScreen, &context) >= 0) {
    cursor = xcb_cursor_load_cursor(context, AName);
    xcb_cursor_context_free(context);
  }
#else
  (void)AName;
#endif
  const xcb_font_t font = xcb_generate_id(fConnection);
  xcb_open_font(fConnection, font, 6, "cursor");
  // Reached without the cursor library and for a name it cannot load. The cursor font keeps each
  // shape's mask in the glyph after it: for 68 the mask is 69. The colours are black on white.
  if (cursor == XCB_NONE) {
    cursor = xcb_generate_id(fConnection);
    const auto glyph = static_cast<std::uint16_t>(AGlyph);
    xcb_create_glyph_cursor(fConnection, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xffff, 0xffff, 0xffff);
  }
  xcb_change_window_attributes(fConnection, window, XCB_CW_CURSOR, &cursor);
  // The place is asked for again because a manager may have put the window elsewhere. At 4, 4 with
  // a size of 40 the middle is 24, 24.
  int x = 0, y = 0, width = 0, height = 0;
  Geometry(window, x, y, width, height);
  MoveTo(x + width / 2, y + height / 2);
  TPointerImage image = PointerImage();
  DestroyWindow(window);
  xcb_free_cursor(fConnection, cursor);
  xcb_close_font(fConnection, font);
  Sync();
  return image;
}

// fFirstEvent is set last and only when all went well, so a value other than 0 means that the
// bells are being listened for.
TXBellListener::TXBellListener(const std::string& ADisplay) {
  fConnection = xcb_connect(ADisplay.c_str(), nullptr);
  if (xcb_connection_has_error(fConnection) != 0) return;
  // The server takes other keyboard extension requests from a client only after this one.
  auto used = Reply(xcb_xkb_use_extension_reply(fConnection, xcb_xkb_use_extension(fConnection, 1, 0), nullptr));
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(fConnection, &xcb_xkb_id);
  if (!used || used->supported == 0 || xkb == nullptr || xkb->present == 0) return;
  xcb_xkb_select_events(fConnection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                        XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr);
  // The selection has no reply of its own. This round trip proves that the server has handled it,
  // so a bell rung after the constructor is not missed.
  auto focus = Reply(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
  if (focus) fFirstEvent = xkb->first_event;
}

TXBellListener::~TXBellListener() {
  if (fConnection != nullptr) xcb_disconnect(fConnection);
}

// Gives the names of the bells since the last call, in order: an empty string for a bell without a
// name, "?" for one whose name could not be read.
std::vector<std::string> TXBellListener::Bells() {
  std::vector<std::string> bells;
  if (fFirstEvent == 0) return bells;
  // What the server did so far is read: a round trip.
  auto focus = Reply(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
  (void)focus;
  std::vector<xcb_atom_t> names;
  // The atoms are gathered first and named afterwards, so a bell that comes in during the lookups
  // is left for the next call.
  while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
    const auto* notice = reinterpret_cast<const xcb_xkb_bell_notify_event_t*>(event);
    // The extension has one event code for all its events; xkbType tells which of them this is.
    if ((event->response_type & 0x7f) == fFirstEvent && notice->xkbType == XCB_XKB_BELL_NOTIFY)
      names.push_back(notice->name);
    std::free(event);
  }
  for (const xcb_atom_t name : names) {
    if (name == XCB_ATOM_NONE) {
      bells.emplace_back();
      continue;
    }
    auto reply = Reply(xcb_get_atom_name_reply(fConnection, xcb_get_atom_name(fConnection, name), nullptr));
    bells.emplace_back(reply ? std::string(xcb_get_atom_name_name(reply.get()),
                                           static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())))
                             : std::string("?"));
  }
  return bells;
}

// The server handles the requests of one connection in order, so an answer to this one shows that
// all earlier ones are done. The answer itself is of no interest.
void TXUser::Sync() {
  auto reply = Reply(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
  (void)reply;
}

// Starts xclip and returns without waiting for it; Done() tells when it has ended. Files serve as
// its input and output, so nobody has to feed or drain a pipe meanwhile.
TXClip::TXClip(const std::string& ADisplay, std::vector<std::string> AArguments, const std::string& AInput) {
  // Files of their own: several may run at once.
  static int count = 0;
  const std::string stem = (std::filesystem::temp_directory_path() / "kx-xclip-").string() + std::to_string(getpid()) +
                           "-" + std::to_string(++count);
  fOutput = stem + ".out";
  fInput = stem + ".in";
  // The stream is a temporary and closes with this statement, so the input is complete before the
  // child opens it.
  std::ofstream(fInput, std::ios::binary) << AInput;
  fPid = fork();
  // A failed fork leaves here too, with -1; the tests for a positive fPid elsewhere keep that
  // value away from kill() and waitpid().
  if (fPid != 0) return;
  setenv("DISPLAY", ADisplay.c_str(), 1);
  FILE* out = std::fopen(fOutput.c_str(), "w");
  FILE* in = std::fopen(fInput.c_str(), "r");
  if (out != nullptr) dup2(fileno(out), 1);
  if (in != nullptr) dup2(fileno(in), 0);
  std::vector<char*> argv{const_cast<char*>("xclip")};
  // The strings are the constructor's own copies, so the pointers stay good until exec. The list
  // has to end with a null pointer.
  for (std::string& argument : AArguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  execvp("xclip", argv.data());
  _exit(127);
}

TXClip::~TXClip() {
  // A process that Done() has reaped is not signalled, as its number may belong to another by now.
  // The files go after the process has ended.
  if (fPid > 0 && !fExited) {
    kill(fPid, SIGTERM);
    waitpid(fPid, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove(fOutput, ignored);
  std::filesystem::remove(fInput, ignored);
}

// Reaps the process at the first call after its end and keeps the result. fStatus is the exit
// code, 127 when xclip could not be started, or -1 when a signal ended it.
bool TXClip::Done() {
  int status = 0;
  if (!fExited && fPid > 0 && waitpid(fPid, &status, WNOHANG) == fPid) {
    fExited = true;
    fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return fExited;
}

// Reads what has been written so far, so the whole output is certain only after Done() has
// returned true. A missing file gives an empty string.
std::string TXClip::Text() const {
  std::ifstream in(fOutput, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TXClipboardOwner::TXClipboardOwner(const std::string& ADisplay, TKind AKind, std::string AText,
                                   std::function<void(TXUser&)> AWhileWaiting)
    : fDisplay(ADisplay), fKind(AKind), fText(std::move(AText)), fWhileWaiting(std::move(AWhileWaiting)) {
  // Started in the body rather than among the initialisers, as Run() reads the members set there.
  fThread = std::thread([this] {
    Run();
    fEnded = true;
  });
  // The selection is taken before the constructor returns.
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  // fEnded ends the wait early when the thread gave up, for instance because there was no server.
  while (!fOwns && !fEnded && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!fOwns) {
    fStop = true;
    fThread.join();
  }
}

// fStop ends the owner's loop but not the AWhileWaiting callback: the callback has to return by
// itself, or this waits for it.
TXClipboardOwner::~TXClipboardOwner() {
  fStop = true;
  if (fThread.joinable()) fThread.join();
  // Started by the owner's thread, which has ended.
  if (fWaiting.joinable()) fWaiting.join();
}

// Owns the clipboard and serves its text in the way fKind says: AtOnce in one property, Honest in
// one up to 64 KiB and in pieces beyond, Announced in pieces whatever the size, Endless without an
// end, Trickle 16 bytes at a time. In pieces, each deletion of the property by the receiver asks
// for the next.
void TXClipboardOwner::Run() {
  xcb_connection_t* c = xcb_connect(fDisplay.c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return;
  }
  const auto atom = [c](const char* AName) {
    auto reply = Reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(AName)), AName), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  };
  const xcb_atom_t clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING"), incr = atom("INCR"),
                   targets = atom("TARGETS");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  // The window is not mapped; it merely gives the selection an owner and the requests an address.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
  // Taking a selection has no reply, so the owner is asked for afterwards; this also sends the
  // queued requests.
  auto owner = Reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
  fOwns = owner && owner->owner == window;
  constexpr std::size_t kPiece = 64 * 1024;
  // The transfer under way: where it goes, how far it got, when the trickle's next piece is due.
  xcb_window_t requestor = 0;
  xcb_atom_t property = XCB_ATOM_NONE;
  std::size_t offset = 0;
  bool due = false;
  std::chrono::steady_clock::time_point dueAt{};
  bool waited = false;
  const auto write = [&](const char* AData, std::size_t ALength) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, utf8, 8, static_cast<std::uint32_t>(ALength),
                        AData);
    xcb_flush(c);
  };
  const std::string endless(kPiece, 'x');
  while (!fStop && fOwns && xcb_connection_has_error(c) == 0) {
    if (due && std::chrono::steady_clock::now() >= dueAt) {
      // Cleared before the write, so each deletion is answered by one piece.
      due = false;
      write("sixteen bytes...", 16);
      fSent += 16;
    }
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (event == nullptr) {
      // A wait of 10 ms at most, so that fStop and the trickle's due time are looked at even when
      // no event comes.
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&p, 1, 10);
      continue;
    }
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
      const auto* e = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      xcb_selection_notify_event_t notify{};
      notify.response_type = XCB_SELECTION_NOTIFY;
      notify.time = e->time;
      notify.requestor = e->requestor;
      notify.selection = e->selection;
      notify.target = e->target;
      // Naming the property tells the receiver that the data is there; a target not offered
      // changes this to none, which is the refusal.
      notify.property = e->property;
      if (e->target == targets) {
        const xcb_atom_t offered[] = {targets, utf8};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, e->requestor, e->property, XCB_ATOM_ATOM, 32, 2, offered);
      } else if (e->target == utf8) {
        requestor = e->requestor;
        property = e->property;
        offset = 0;
        due = false;
        if (fKind == TKind::AtOnce || (fKind == TKind::Honest && fText.size() <= kPiece)) {
          write(fText.data(), fText.size());
          fSent += fText.size();
        } else {
          // Selected before the announcement is written: otherwise the receiver could delete it
          // unseen, and the transfer would never get going.
          const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
          xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
          const std::uint32_t size =
              fKind == TKind::Endless || fKind == TKind::Trickle ? 1024 : static_cast<std::uint32_t>(fText.size());
          // The announcement carries a size that the receiver may take as a lower bound. For the
          // kinds without a fixed length it is just 1024.
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, incr, 32, 1, &size);
        }
      } else {
        notify.property = XCB_ATOM_NONE;
      }
      xcb_send_event(c, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
      xcb_flush(c);
      if (!waited && e->target == utf8 && fWhileWaiting) {
        waited = true;
        // Run once, at the first request for the text and after its answer is sent. It has a
        // thread and a connection of its own, because this loop has to go on serving meanwhile.
        fWaiting = std::thread([this] {
          TXUser user(fDisplay);
          fWhileWaiting(user);
        });
      }
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      // Writing a piece raises this event too, with another state; only the deletion means that
      // the receiver has taken it.
      if (e->window == requestor && e->atom == property && e->state == XCB_PROPERTY_DELETE) {
        switch (fKind) {
          case TKind::Endless:
            write(endless.data(), endless.size());
            fSent += endless.size();
            break;
          case TKind::Trickle:
            due = true;
            dueAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
            break;
          case TKind::Honest:
          case TKind::Announced: {
            // The last piece is empty: that ends the transfer.
            const std::size_t length = std::min(kPiece, fText.size() - offset);
            // A text of 150000 bytes goes out as 65536, 65536 and 18928 bytes; then offset equals
            // the size and the next length is 0.
            write(fText.data() + offset, length);
            offset += length;
            fSent += length;
            break;
          }
          case TKind::AtOnce: break;
        }
      }
    } else if (type == XCB_SELECTION_CLEAR) {
      // Another client has taken the clipboard: the loop ends, and so does any transfer under way.
      fOwns = false;
    }
    std::free(event);
  }
  // Closing the connection destroys the window, and with it goes the ownership if it is still
  // held.
  xcb_disconnect(c);
}

}  // namespace kx::test
