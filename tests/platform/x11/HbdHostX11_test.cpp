// The driver's dialogs on an X server as a user meets them: hbd-host runs as a program with
// DISPLAY naming an Xvfb server of the test's own (with and without a reparenting window
// manager), and the test plays the user through XTEST. Each dialog must show, settle (no
// configure reports of its window for two seconds, and the program idle meanwhile), show what
// the module paints for it offscreen, take typed text and end with Enter or Escape.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HostProgramSupport.h"
#include "XvfbServer.h"
#include "platform/gfx/GfxTestSupport.h"

namespace kx::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace host_program;

struct TRun {
  int Status = -1;
  std::string Out;
};

TRun Host(const std::vector<std::string>& AArguments, const fs::path& AOutput) {
  TRun run;
  run.Status = Finish(StartHost(AArguments, "", AOutput));
  run.Out = ReadText(AOutput);
  return run;
}

// The processor time the process used so far, in clock ticks.
long CpuTicks(pid_t APid) {
  std::string stat = ReadText("/proc/" + std::to_string(APid) + "/stat");
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// The share of the window's pixels that differ from the client area of the offscreen PNG of the
// same dialog (frame included: its edges are found from the sizes, the side and bottom edges
// being alike); 1 when the sizes do not fit.
double DifferentShare(cairo_surface_t* AWindow, cairo_surface_t* APng) {
  const int width = cairo_image_surface_get_width(AWindow);
  const int height = cairo_image_surface_get_height(AWindow);
  const int side = (cairo_image_surface_get_width(APng) - width) / 2;
  const int top = cairo_image_surface_get_height(APng) - height - side;
  if (side < 0 || top < 0 || width == 0 || height == 0) return 1;
  long different = 0;
  for (int y = 0; y < height; ++y) {
    const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(AWindow) +
                                                           y * cairo_image_surface_get_stride(AWindow));
    const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(APng) +
                                                           (y + top) * cairo_image_surface_get_stride(APng));
    for (int x = 0; x < width; ++x)
      if ((a[x] & 0xffffffu) != (b[x + side] & 0xffffffu)) ++different;
  }
  return static_cast<double>(different) / (static_cast<double>(width) * height);
}

class HbdHostX11 : public THostDialogTest {
 protected:
  void Prepare() override {
    std::ofstream(fDir / "in" / "v1.xml") << "<Statement/>";
    std::ofstream(fDir / "order.xml") << "<Order><Row>1</Row></Order>";
  }

  // The program's shown top-level window of the title (any: empty), a frame's client under a window
  // manager; 0 until it shows.
  xcb_window_t WindowOf(pid_t APid, const std::string& ATitle = {}, xcb_window_t AExcept = 0) {
    return host_program::WindowOf(*fUser, APid, ATitle, false, AExcept);
  }

  // Runs the program with the dialog it opens: waits for the window, checks that it settles and
  // shows what the offscreen PNG shows, then plays AUser; the program's exit status. The offscreen
  // PNG of the same arguments is painted once for the cases that share it (a sanitized start of
  // the program takes many seconds on a loaded machine).
  int RunDialog(const char* AName, const std::string& ATitle, std::vector<std::string> AArguments,
                const std::function<void()>& AUser) {
    std::string key;
    for (const std::string& argument : AArguments) key += argument + '\n';
    std::string& image = fOffscreen[key];
    if (image.empty()) {
      std::vector<std::string> png = AArguments;
      image = ShotFolder() + "/" + AName + "-offscreen.png";
      png.insert(png.begin() + 3, {"--png", image});
      const TRun rendered = Host(png, fDir / "png.log");
      EXPECT_EQ(rendered.Status, 0) << rendered.Out;
    }

    // The pointer off the dialog: resting on a control with a hint it would open a tooltip over
    // what the picture is compared with.
    fUser->MoveTo(0, 0);
    const pid_t pid = StartHost(AArguments, fServer->Display(), fDir / "host.log");
    xcb_window_t window = 0;
    WaitFor([&] { return (window = WindowOf(pid, ATitle)) != 0; });
    EXPECT_NE(window, 0u) << "no window \"" << ATitle << "\" showed within " << WaitBound.count() << " s; "
                          << ReadText(fDir / "host.log");
    if (window == 0) return Finish(pid, 1s);
    fWindow = window;

    // Settled: two quiet seconds come, with no configure reports of the window and the program
    // waiting rather than working. A loaded machine may still be busy with the window a while
    // after it shows: the stretch is awaited, not taken as the first two seconds.
    fUser->WatchStructure(window);
    int reports = 0;
    long used = 0;
    const bool settled = WaitFor([&] {
      fUser->ConfigureCount(window);
      const long before = CpuTicks(pid);
      std::this_thread::sleep_for(2s);
      reports = fUser->ConfigureCount(window);
      used = CpuTicks(pid) - before;
      return reports == 0 && used < sysconf(_SC_CLK_TCK) / 2;
    });
    EXPECT_TRUE(settled) << "no two quiet seconds within " << WaitBound.count() << " s; in the last two, "
                         << reports << " configure reports of the window and " << used
                         << " ticks of processor time";

    // Painted as offscreen, but for the focus and the caret. A program that waits is not yet one
    // whose pictures are on the screen: a loaded display server may draw them a while later, so the
    // picture is awaited until it holds them, and the last one seen is kept when it never does.
    cairo_surface_t* offscreen = cairo_image_surface_create_from_png(image.c_str());
    bool pictured = false;
    fShare = 1;
    WaitFor([&] {
      cairo_surface_t* shown = fUser->Image(window);
      if (shown == nullptr) return false;
      pictured = true;
      fShare = DifferentShare(shown, offscreen);
      cairo_surface_write_to_png(shown, (ShotFolder() + "/" + AName + "-x11.png").c_str());
      cairo_surface_destroy(shown);
      return fShare < 0.02;
    });
    EXPECT_TRUE(pictured) << "no picture of the window";
    EXPECT_LT(fShare, 0.02) << "see " << ShotFolder();
    cairo_surface_destroy(offscreen);

    AUser();
    const int status = Finish(pid);
    EXPECT_EQ(WindowOf(pid), 0u);
    return status;
  }

  // Waits for the properties dialog, shown and painted: the folder glyph of the statements'
  // folder field's button (the first golden pixel from the top, right of the fields' start) is
  // there. Its place in the window in AX, AY.
  bool FolderButton(pid_t APid, xcb_window_t& AProperties, int& AX, int& AY) {
    AX = AY = -1;
    return WaitFor([&] {
      AProperties = WindowOf(APid, "Orvano - nastavenie parametrov");
      if (AProperties == 0) return false;
      cairo_surface_t* image = fUser->Image(AProperties);
      if (image == nullptr) return false;
      const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image));
      const int stride = cairo_image_surface_get_stride(image) / 4;
      const int width = cairo_image_surface_get_width(image);
      const int height = cairo_image_surface_get_height(image);
      for (int y = 30; y < std::min(height, 200) && AX < 0; ++y)
        for (int x = width / 2; x < width && AX < 0; ++x) {
          const std::uint32_t pixel = data[y * stride + x];
          const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
          if (r > g && g > b && r - b > 0x40 && b < 0x70) {
            AX = x + 6;
            AY = y + 5;
          }
        }
      cairo_surface_write_to_png(image, (ShotFolder() + "/folder-properties-x11.png").c_str());
      cairo_surface_destroy(image);
      return AX >= 0;
    });
  }

  // The cases of the dialog of the title (each dialog a case of its own, so that the shards share
  // them out).
  void DialogsSettleAndAnswer(const std::string& ATitle);
  void NoFuchsiaAt120();
  void OwnerHintsHoldThroughTheBoxes();
  void TheVeilShowsTheDialogThrough();
  void BoxesAnswerTheKeyboard();
  void EveryWindowOnTopEndsWithTheDisplay();
  void EveryWindowOnTopGoneEndsAsCancel(bool ADestroyed);
  void AMalformedStatementShowsInABox();
  void AManagerThatDiesLeavesTheKeyboardToTheDialogs();
  void ALongPathWrapsInTheBox();
  void AStatementNotNamedInTextIsRefused();

  // A window of a command's dialogs on top of the others, and how a user gets it there.
  struct TTop {
    const char* Name;
    const char* Blob;
    std::vector<std::string> Arguments;
    std::string Outcome;
    // Plays the user up to the window; the window on top then (0: it did not show).
    std::function<xcb_window_t(pid_t)> Open;
    // How many of the command's windows lie under it, which answer again once it is gone.
    int Below = 0;
  };
  // Every kind of window on top, the blobs they need made ("badblob", "sendblob", "recvblob").
  std::vector<TTop> WindowsOnTop();
  // The program's window other than those given, once it shows and has the keyboard (0: none in time).
  xcb_window_t NewWindow(pid_t APid, const std::vector<xcb_window_t>& AOthers);
  // The program's window of the title, once it shows and has the keyboard (0: none in time).
  xcb_window_t Titled(pid_t APid, const char* ATitle);
  void Type(const std::string& AText) {
    for (const char ch : AText) fUser->Key(static_cast<std::uint32_t>(ch));
  }
  static constexpr const char* kProperties = "Orvano - nastavenie parametrov";

  xcb_window_t fWindow = 0;
  double fShare = 1;
  // The offscreen PNG painted for each list of arguments.
  std::map<std::string, std::string> fOffscreen;
};


// The same under a reparenting window manager, on a server of its own.
class HbdHostX11Managed : public HbdHostX11 {};
// Under fluxbox, which follows each window's WM_TRANSIENT_FOR as it changes.
class HbdHostX11Fluxbox : public HbdHostX11 {};
// Under openbox, which groups a window with the one it is transient for.
class HbdHostX11ManagedOpenbox : public HbdHostX11 {};

void HbdHostX11::DialogsSettleAndAnswer(const std::string& ATitle) {
  constexpr std::uint32_t kTab = 0xff09, kEnd = 0xff57, kReturn = 0xff0d, kEscape = 0xff1b, kMenu = 0xff67,
                          kClose = 0, kShot = 1;
  const std::string blob = ReadText(fDir / "blob");
  struct TCase {
    const char* Name;
    const char* Title;
    std::vector<std::string> Arguments;
    // A click first (client coordinates; none when negative), then key symbols (kClose: the
    // window manager's close; kShot: a picture of the window, once what went before shows).
    int ClickX, ClickY;
    std::vector<std::uint32_t> Keys;
    int Status;
    std::function<void()> Check;
  };
  // A folder path far longer than its field, typed on at its end; its last letters typed after a
  // picture of the field, so that the pictures tell whether the end of the path shows.
  const std::string longTail = "vypisyzbankyzadecemberdvetisicdvadsatsestprijateaspracovane";
  std::vector<std::uint32_t> longKeys{kTab, kEnd};
  for (const char ch : longTail) longKeys.push_back(static_cast<std::uint32_t>(ch));
  longKeys.insert(longKeys.end(), {kShot, 'a', 'b', 'c', kShot, kMenu, kEscape, kReturn});
  std::vector<cairo_surface_t*> shots;
  const TCase cases[] = {
      // The dialog opens on the pages' tabs: Tab goes into the statements' folder, End to its end;
      // a long path typed there shows its end, Escape closes the field's menu alone, and Enter
      // (OK) writes all that was typed.
      {"properties-typed", "Orvano - nastavenie parametrov", {"edit", "--blob", P("blob")}, -1, -1, longKeys, 0,
       [&] {
         const TRun shown = Host({"show", "--blob", P("blob")}, fDir / "show.log");
         EXPECT_NE(shown.Out.find("ImportPath=" + P("in") + "/" + longTail + "abc\n"), std::string::npos) << shown.Out;
         // The field changed with the last letters typed: what is typed at the end shows.
         ASSERT_EQ(shots.size(), 2u);
         EXPECT_GT(DifferentShare(shots[0], shots[1]), 0) << "see " << ShotFolder();
       }},
      {"properties-escape", "Orvano - nastavenie parametrov", {"edit", "--blob", P("blob")}, -1, -1,
       {kTab, 'y', kEscape}, 0,
       [&] { EXPECT_EQ(ReadText(fDir / "blob"), blob); }},
      {"input-typed", "Parametre výstupu", {"send", "--blob", P("blob"), "--visual", P("order.xml")}, -1, -1,
       {'7', '7', kReturn}, 0, [&] { EXPECT_FALSE(fs::is_empty(fDir / "out")); }},
      {"input-closed", "Parametre výstupu", {"send", "--blob", P("blob"), "--visual", P("order.xml")}, -1, -1,
       {'7', kClose}, 1, [&] { EXPECT_TRUE(fs::is_empty(fDir / "out")); }},
      {"file-selection-enter", "Vyberte prosím súbor výpisu",
       {"receive", "--blob", P("blob"), "--visual", P("s.xml")}, -1, -1, {kReturn}, 0,
       // The statement as the driver hands it to the host: UTF-16 XML.
       [&] { EXPECT_NE(ReadText(P("s.xml")).find(std::string("S\0t\0a\0t\0e\0m\0e\0n\0t\0/\0", 20)), std::string::npos); }},
      {"file-selection-escape", "Vyberte prosím súbor výpisu",
       {"receive", "--blob", P("blob"), "--visual", P("t.xml")}, -1, -1, {kEscape}, 1,
       [&] { EXPECT_FALSE(fs::exists(P("t.xml"))); }},
  };
  for (const TCase& c : cases) {
    if (c.Title != ATitle) continue;
    SCOPED_TRACE(c.Name);
    // Each case from the same blob, with no order sent yet.
    std::ofstream(fDir / "blob", std::ios::binary) << blob;
    for (const auto& entry : fs::directory_iterator(fDir / "out")) fs::remove_all(entry.path());
    const int status = RunDialog(c.Name, c.Title, c.Arguments, [&] {
      int x = 0, y = 0, width = 0, height = 0;
      if (c.ClickX >= 0 && fUser->Geometry(fWindow, x, y, width, height)) fUser->Click(x + c.ClickX, y + c.ClickY);
      for (std::size_t i = 0; i < c.Keys.size(); ++i) {
        if (i + 1 == c.Keys.size()) {
          // What was typed, for a person to look at.
          std::this_thread::sleep_for(300ms);
          if (cairo_surface_t* typed = fUser->Image(fWindow)) {
            cairo_surface_write_to_png(typed, (ShotFolder() + "/" + c.Name + "-typed-x11.png").c_str());
            cairo_surface_destroy(typed);
          }
        }
        if (c.Keys[i] == kClose) {
          fUser->SendDeleteWindow(fWindow);
        } else if (c.Keys[i] == kShot) {
          // The first picture a moment after the keys before it; a later one once the keys typed
          // since show, that is once it differs from the one before (the last taken when none did).
          cairo_surface_t* shot = nullptr;
          if (shots.empty()) {
            std::this_thread::sleep_for(300ms);
            shot = fUser->Image(fWindow);
          } else {
            WaitFor([&] {
              if (shot != nullptr) cairo_surface_destroy(shot);
              shot = fUser->Image(fWindow);
              return shot != nullptr && DifferentShare(shots.back(), shot) > 0;
            });
          }
          if (shot != nullptr) {
            cairo_surface_write_to_png(
                shot, (ShotFolder() + "/" + c.Name + "-" + std::to_string(shots.size()) + "-x11.png").c_str());
            shots.push_back(shot);
          }
        } else {
          fUser->Key(c.Keys[i]);
        }
      }
    });
    EXPECT_EQ(status, c.Status) << ReadText(fDir / "host.log");
    c.Check();
    for (cairo_surface_t* shot : shots) cairo_surface_destroy(shot);
    shots.clear();
  }
}

TEST_F(HbdHostX11, ThePropertiesSettleAndAnswerTheKeyboard) {
  DialogsSettleAndAnswer("Orvano - nastavenie parametrov");
}
TEST_F(HbdHostX11, TheOutputsParametersSettleAndAnswerTheKeyboard) { DialogsSettleAndAnswer("Parametre výstupu"); }
TEST_F(HbdHostX11, TheStatementChooserSettlesAndAnswersTheKeyboard) {
  DialogsSettleAndAnswer("Vyberte prosím súbor výpisu");
}

// The X server going away under the dialog of a send or a receive (a crashed desktop, a lost
// remote session): the host is never killed by the broken connection; it ends with 1 and one line
// that says so, and leaves none of its files.
TEST_F(HbdHostX11, ADisplayThatGoesAwayEndsTheTransferInOneLine) {
  struct TCase {
    const char* Title;
    std::vector<std::string> Arguments;
    std::string Outcome;
  };
  const TCase cases[] = {
      {"Parametre výstupu", {"send", "--blob", P("blob"), "--visual", P("order.xml")}, "no payment order was written"},
      {"Vyberte prosím súbor výpisu",
       {"receive", "--blob", P("blob"), "--visual", P("s.xml")},
       "no statement was received, " + P("blob") + " is unchanged"},
  };
  fs::create_directories(fDir / "tmp");
  const std::string blob = ReadText(fDir / "blob");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments[0]);
    TXvfbServer own;
    if (own.Display().empty()) GTEST_SKIP() << own.Error();
    fUser = std::make_unique<TXUser>(own.Display());
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old == nullptr ? "" : old;
    setenv("TMPDIR", P("tmp").c_str(), 1);
    const pid_t pid = StartHost(c.Arguments, own.Display(), fDir / "host.log");
    if (old == nullptr)
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", kept.c_str(), 1);
    EXPECT_TRUE(WaitFor([&] { return WindowOf(pid, c.Title) != 0; })) << ReadText(fDir / "host.log");
    own.Kill();
    EXPECT_EQ(1, Finish(pid)) << ReadText(fDir / "host.log");
    EXPECT_EQ("hbd-host: the display went away during the dialog (the X server DISPLAY=" + own.Display() +
                  " does not answer); " + c.Outcome + "\n",
              ReadText(fDir / "host.log"));
    EXPECT_TRUE(fs::is_empty(fDir / "tmp"));
    EXPECT_FALSE(fs::exists(fDir / ".blob.lock"));
    EXPECT_TRUE(fs::is_empty(fDir / "out"));
    EXPECT_EQ(blob, ReadText(fDir / "blob"));
    fUser.reset();
  }
}

TEST_F(HbdHostX11Managed, ThePropertiesSettleAndAnswerTheKeyboard) {
  DialogsSettleAndAnswer("Orvano - nastavenie parametrov");
}
TEST_F(HbdHostX11Managed, TheOutputsParametersSettleAndAnswerTheKeyboard) {
  DialogsSettleAndAnswer("Parametre výstupu");
}
TEST_F(HbdHostX11Managed, TheStatementChooserSettlesAndAnswersTheKeyboard) {
  DialogsSettleAndAnswer("Vyberte prosím súbor výpisu");
}

// The highlighted row of a window's image inside the box (client coordinates): its top and
// bottom rows and a column in it; false until the window shows one.
bool HighlightedRow(cairo_surface_t* AImage, int ALeft, int ATop, int ARight, int ABottom, int& ARowTop,
                    int& ARowBottom, int& AColumn) {
  constexpr std::uint32_t kHighlight = 0x3399FF;
  ARowTop = -1;
  const int width = cairo_image_surface_get_width(AImage);
  const int height = cairo_image_surface_get_height(AImage);
  for (int y = ATop; y < std::min(ABottom, height); ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(AImage) + y * cairo_image_surface_get_stride(AImage));
    int run = 0;
    for (int x = ALeft; x < std::min(ARight, width); ++x) {
      run = (row[x] & 0xFFFFFFu) == kHighlight ? run + 1 : 0;
      if (run == 12) {
        if (ARowTop < 0) ARowTop = y;
        ARowBottom = y + 1;
        AColumn = x;
        break;
      }
    }
  }
  return ARowTop >= 0;
}

// A person picks the statements' folder with the mouse alone, in Slovak: the folder button opens
// the chooser at the field's folder, a click picks the folder below it, a click on OK takes it,
// and the properties dialog's OK writes it to the blob.
TEST_F(HbdHostX11Managed, AFolderIsPickedByClicksAndWrittenToTheBlob) {
  const char* all = std::getenv("LC_ALL");
  const std::string savedAll = all != nullptr ? all : "";
  setenv("LC_ALL", "sk_SK.UTF-8", 1);
  const pid_t pid = StartHost({"edit", "--blob", P("blob")}, fServer->Display(), fDir / "host.log");
  if (all != nullptr)
    setenv("LC_ALL", savedAll.c_str(), 1);
  else
    unsetenv("LC_ALL");
  xcb_window_t properties = 0;
  int buttonX = -1, buttonY = -1;
  ASSERT_TRUE(FolderButton(pid, properties, buttonX, buttonY)) << ReadText(fDir / "host.log");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(properties, x, y, width, height));
  fUser->Click(x + buttonX, y + buttonY);
  xcb_window_t chooser = 0;
  int top = 0, bottom = 0, column = 0;
  // The chooser (titled in Slovak) with its start folder highlighted in the tree.
  ASSERT_TRUE(WaitFor([&] {
    chooser = WindowOf(pid, "Výber priečinka");
    if (chooser == 0) return false;
    cairo_surface_t* image = fUser->Image(chooser);
    if (image == nullptr) return false;
    const bool found = HighlightedRow(image, 14, 34, 370, 280, top, bottom, column);
    cairo_surface_write_to_png(image, (ShotFolder() + "/folder-chooser-x11.png").c_str());
    cairo_surface_destroy(image);
    return found;
  })) << ReadText(fDir / "host.log");
  ASSERT_TRUE(fUser->Geometry(chooser, x, y, width, height));
  // "out" is the folder below "in", the field's; then OK.
  fUser->Click(x + column, y + bottom + (bottom - top) / 2);
  int newTop = 0, newBottom = 0, newColumn = 0;
  EXPECT_TRUE(WaitFor([&] {
    cairo_surface_t* image = fUser->Image(chooser);
    if (image == nullptr) return false;
    const bool moved = HighlightedRow(image, 14, 34, 370, 280, newTop, newBottom, newColumn) && newTop >= bottom;
    cairo_surface_destroy(image);
    return moved;
  }));
  fUser->Click(x + 269, y + 355);
  EXPECT_TRUE(WaitFor([&] { return WindowOf(pid, "Výber priečinka") == 0; }));
  // The field took the folder; the dialog's OK (at its bottom right) writes the blob. The dialog
  // takes input again only once the chooser's modal loop has ended, a moment after its window
  // went (longer under load): a click before that is lost, as a person's would be, who clicks again.
  ASSERT_TRUE(fUser->Geometry(properties, x, y, width, height));
  EXPECT_TRUE(WaitFor([&] {
    if (WindowOf(pid, "Orvano - nastavenie parametrov") == 0) return true;
    fUser->Click(x + width - 126, y + height - 19);
    return WaitFor([&] { return WindowOf(pid, "Orvano - nastavenie parametrov") == 0; }, 2s);
  })) << "the dialog's OK did not close it";
  EXPECT_EQ(Finish(pid), 0) << ReadText(fDir / "host.log");
  const TRun shown2 = Host({"show", "--blob", P("blob")}, fDir / "show.log");
  EXPECT_NE(shown2.Out.find("ImportPath=" + P("out") + "\n"), std::string::npos) << shown2.Out;
}

// A person resting the pointer on a label of the properties dialog reads the label's hint in a
// tooltip just below the pointer (the program's override-redirect window of the tooltip type),
// which goes once the pointer moves on to a place without a hint.
TEST_F(HbdHostX11Managed, ARestingPointerOpensALabelsHintInATooltip) {
  const pid_t pid = StartHost({"edit", "--blob", P("blob")}, fServer->Display(), fDir / "host.log");
  xcb_window_t properties = 0;
  ASSERT_TRUE(WaitFor([&] { return (properties = WindowOf(pid, "Orvano - nastavenie parametrov")) != 0; }))
      << ReadText(fDir / "host.log");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(properties, x, y, width, height));
  // The program's tooltip shown now (0: none), and its title.
  xcb_connection_t* c = fUser->Connection();
  const auto tooltip = [&](std::string& ATitle) -> xcb_window_t {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, fUser->Root()), nullptr);
    if (tree == nullptr) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> top(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    for (xcb_window_t window : top) {
      const auto owner = fUser->Property32(window, "_NET_WM_PID");
      if (owner.size() != 1 || static_cast<pid_t>(owner[0]) != pid || !fUser->Viewable(window) ||
          !fUser->OverrideRedirect(window) ||
          fUser->Property32(window, "_NET_WM_WINDOW_TYPE") !=
              std::vector<std::uint32_t>{fUser->Atom("_NET_WM_WINDOW_TYPE_TOOLTIP")})
        continue;
      ATitle = fUser->Title(window);
      return window;
    }
    return 0;
  };
  // "Súbor výpisu po spracovaní:" on the statements' page, where the dialog opens.
  const int labelX = x + 40;
  const int labelY = y + 224;
  fUser->MoveTo(x + 5, y + height - 5);
  fUser->MoveTo(labelX, labelY);
  std::string title;
  xcb_window_t shown = 0;
  EXPECT_TRUE(WaitFor([&] { return (shown = tooltip(title)) != 0; })) << ReadText(fDir / "host.log");
  EXPECT_EQ(title, "Akcia po spracovaní súboru výpisu");
  int tipX = 0, tipY = 0, tipWidth = 0, tipHeight = 0;
  if (shown != 0 && fUser->Geometry(shown, tipX, tipY, tipWidth, tipHeight)) {
    EXPECT_EQ(tipX, labelX);
    EXPECT_EQ(tipY, labelY + 20) << "just below the pointer";
    if (cairo_surface_t* screen = fUser->Image(fUser->Root())) {
      cairo_surface_write_to_png(screen, (ShotFolder() + "/label-hint-screen.png").c_str());
      cairo_surface_destroy(screen);
    }
  }
  fUser->MoveTo(x + width / 2, y + 150);
  EXPECT_TRUE(WaitFor([&] { return tooltip(title) == 0; })) << "the tooltip went";
  fUser->Key(0xff1b /* Escape */);
  EXPECT_EQ(Finish(pid), 0) << ReadText(fDir / "host.log");
}

// On a desktop of 120 pixels per inch (the server's Xft.dpi; the images' strips are drawn for 96,
// 144 and 192) the properties dialog's folder buttons and drop-down arrows show no pixel of the
// strips' transparent colour or a blend of it. The window is looked at once its folder glyph is
// drawn and two captures a moment apart agree: a window not painted yet, or painted in part, is as
// steady on a loaded machine as a finished one, and would show no fuchsia either.
void HbdHostX11::NoFuchsiaAt120() {
  const std::string resources = "Xft.dpi:\t120\n";
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                         static_cast<std::uint32_t>(resources.size()));
  const pid_t pid = StartHost({"edit", "--blob", P("blob")}, fServer->Display(), fDir / "host.log");
  xcb_window_t window = 0;
  int buttonX = 0, buttonY = 0;
  const bool drawn = FolderButton(pid, window, buttonX, buttonY);
  EXPECT_TRUE(drawn) << "no folder glyph in " << ShotFolder() << "/folder-properties-x11.png; "
                     << ReadText(fDir / "host.log");
  if (drawn) {
    bool quiet = false;
    TShot shot = QuietPicture(*fUser, window, 200ms, nullptr, quiet);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(quiet) << "the window's pictures did not settle";
    cairo_surface_reference(shot.Surface);
    const TSurfaceRef shown(shot.Surface);
    // At 120 the dialog is a quarter larger than its 390 pixels' width at 96.
    EXPECT_GT(shown.Width(), 450);
    const std::string file = ShotFolder() + (Managed() ? "/properties-120-managed-x11.png" : "/properties-120-x11.png");
    cairo_surface_write_to_png(shown.get(), file.c_str());
    const TFuchsiaFind found = FindFuchsia(shown);
    EXPECT_EQ(found.Count, 0) << "at " << found.Where << "in " << file;
    fUser->Key(0xff1b);
  }
  EXPECT_EQ(Finish(pid), 0) << ReadText(fDir / "host.log");
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
}

TEST_F(HbdHostX11, AtOneHundredTwentyPixelsPerInchNoGlyphShowsFuchsia) { NoFuchsiaAt120(); }
TEST_F(HbdHostX11Managed, AtOneHundredTwentyPixelsPerInchNoGlyphShowsFuchsia) { NoFuchsiaAt120(); }

// The window's pixels, once two reads a little apart agree (nil when none is read in time).
cairo_surface_t* SteadyImage(TXUser& AUser, xcb_window_t AWindow) {
  cairo_surface_t* last = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    cairo_surface_t* image = AUser.Image(AWindow);
    if (image == nullptr) continue;
    // A window not painted yet shows its background alone, as steadily as a painted one.
    cairo_surface_reference(image);
    if (!host_program::TShot(image).Painted()) {
      cairo_surface_destroy(image);
      continue;
    }
    if (last != nullptr && DifferentShare(image, last) == 0) {
      cairo_surface_destroy(last);
      return image;
    }
    if (last != nullptr) cairo_surface_destroy(last);
    last = image;
  }
  if (last != nullptr) cairo_surface_destroy(last);
  return nullptr;
}

// A folder chooser opened from the properties dialog (Alt+Down in the statements' folder) veils
// the dialog: where the dialog shows beside the chooser, its pixels are white at 180 of 255 over
// what they were, not plain white.
void HbdHostX11::TheVeilShowsTheDialogThrough() {
  constexpr std::uint32_t kTab = 0xff09, kDown = 0xff54, kAlt = 0xffe9, kEscape = 0xff1b;
  const std::string blob = ReadText(fDir / "blob");
  const pid_t pid = StartHost({"edit", "--blob", P("blob")}, fServer->Display(), fDir / "host.log");
  xcb_window_t window = 0;
  ASSERT_TRUE(WaitFor([&] { return (window = WindowOf(pid, "Orvano - nastavenie parametrov")) != 0; }))
      << ReadText(fDir / "host.log");
  // Taken before the field has the focus: once the chooser has it, the field shows as unfocused.
  cairo_surface_t* before = SteadyImage(*fUser, window);
  ASSERT_NE(before, nullptr);
  fUser->Key(kTab);
  fUser->KeyWith({kAlt}, kDown);
  xcb_window_t chooser = 0;
  EXPECT_TRUE(WaitFor([&] { return (chooser = WindowOf(pid, {}, window)) != 0; }))
      << "no chooser showed; " << ReadText(fDir / "host.log");
  int x = 0, y = 0, width = 0, height = 0, cx = 0, cy = 0, cwidth = 0, cheight = 0;
  EXPECT_TRUE(fUser->Geometry(window, x, y, width, height));
  // The chooser is larger than the dialog and opens over it: moved aside, as a user would, the
  // dialog shows beside it (the screen is too small for both: the chooser mostly past its edge).
  // A program still placing its chooser may put it back: moved again until it stays aside.
  int toX = 0;
  const auto aside = [&] {
    if (chooser == 0) return true;
    if (!fUser->Geometry(chooser, cx, cy, cwidth, cheight)) return false;
    if (std::abs(cx - toX) <= 16) return true;
    fUser->MoveWindow(chooser, toX, cy);
    return false;
  };
  if (chooser != 0) {
    EXPECT_TRUE(fUser->Geometry(chooser, cx, cy, cwidth, cheight));
    int rootX = 0, rootY = 0, rootWidth = 0, rootHeight = 0;
    ASSERT_TRUE(fUser->Geometry(fUser->Root(), rootX, rootY, rootWidth, rootHeight));
    toX = std::max(x + width + 16, rootWidth - 60);
    EXPECT_TRUE(WaitFor(aside)) << "the chooser did not stay aside: it stands at " << cx << ", not " << toX;
  }
  // Below the caption and within the frame, beside the chooser and the window manager's frame
  // around it, above the button bar (whose default button shows the dialog's focus, which the
  // chooser took): the pixels that were not white already are white at 180 over what they were.
  // Darker than that blend can be anywhere is a part of the dialog painted over the veil.
  // The veil and the dialog beneath it are painted in their time on a loaded machine: the dialog
  // is looked at until it shows the veil whole, or the time is up; the last look counts.
  const int margin = 12;
  long blended = 0, other = 0, over = 0;
  const auto judge = [&](cairo_surface_t* veiled) {
    blended = other = over = 0;
    for (int row = height * 3 / 10; row < height - 40; ++row)
      for (int column = margin; column < width - margin; ++column) {
        if (chooser != 0 && column + x >= cx - margin && column + x < cx + cwidth + margin && row + y >= cy - margin &&
            row + y < cy + cheight + margin)
          continue;
        const auto pixel = [&](cairo_surface_t* AImage) {
          return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(AImage) +
                                                        row * cairo_image_surface_get_stride(AImage))[column];
        };
        const std::uint32_t under = pixel(before), shown = pixel(veiled);
        bool dark = false, blend = true, below = false;
        for (int shift : {0, 8, 16}) {
          const int channel = static_cast<int>((under >> shift) & 0xFF);
          const int veiledChannel = static_cast<int>((shown >> shift) & 0xFF);
          dark = dark || channel < 230;
          const int expected = (255 * 180 + channel * 75 + 127) / 255;
          blend = blend && std::abs(veiledChannel - expected) <= 2;
          below = below || veiledChannel < 180 - 2;
        }
        if (dark) ++(blend ? blended : other);
        if (below) ++over;
      }
  };
  const auto settleBy = std::chrono::steady_clock::now() + WaitBound;
  for (;;) {
    const bool late = std::chrono::steady_clock::now() > settleBy;
    if (!aside() && !late) {
      std::this_thread::sleep_for(50ms);
      continue;
    }
    cairo_surface_t* veiled = SteadyImage(*fUser, window);
    ASSERT_NE(veiled, nullptr);
    judge(veiled);
    const bool whole = blended > 80 && other < blended / 20 && over == 0;
    if (whole || late) {
      cairo_surface_write_to_png(veiled, (ShotFolder() + "/veil-x11.png").c_str());
      cairo_surface_write_to_png(before, (ShotFolder() + "/veil-x11-before.png").c_str());
    }
    cairo_surface_destroy(veiled);
    if (whole || late) break;
  }
  cairo_surface_destroy(before);
  EXPECT_GT(blended, 80) << "see " << ShotFolder() << "/veil-x11.png";
  EXPECT_LT(other, blended / 20) << "pixels of the dialog not veiled as a blend";
  EXPECT_EQ(over, 0) << "pixels of the dialog painted over the veil";
  fUser->Key(kEscape);
  EXPECT_TRUE(WaitFor([&] { return WindowOf(pid, {}, window) == 0; })) << "the chooser did not close on Escape";
  // Closed as the window manager closes it: the keyboard may not be back with it yet.
  fUser->SendDeleteWindow(window);
  EXPECT_EQ(Finish(pid), 0) << ReadText(fDir / "host.log");
  EXPECT_EQ(ReadText(fDir / "blob"), blob);
}

TEST_F(HbdHostX11, TheVeilOverThePropertiesShowsThemThrough) { TheVeilShowsTheDialogThrough(); }
TEST_F(HbdHostX11Managed, TheVeilOverThePropertiesShowsThemThrough) { TheVeilShowsTheDialogThrough(); }

// The message boxes a user meets after a mistake answer the keyboard, and the keyboard is the
// dialog's again after each, wherever the pointer is left. The properties dialog's warning of a
// move without its folder, opened again and again by the keyboard (Enter, or Alt+O pressed as a
// keyboard sends it, both keys let go while the warning comes up), the pointer coming from the
// desktop's corner, is closed by Enter with the pointer never on it, by a click on the far end of
// its OK where it overhangs the dialog, or by a click on its copy icon there and Enter, the
// pointer left over the desktop: each time the dialog has the keyboard again within seconds (a
// window manager whose focus follows the mouse gives it to nobody as the warning goes), and the
// next key opens the warning again. The keyboard given to nobody then comes back too, but never
// from another program's window the user gave it to meanwhile, however late the program reads
// of the loss; Alt pressed in the dialog and let go there is up once the dialog has it back. The
// folder typed last lands in the field and OK writes it, keeping the default statement file config
// switched on, which the dialog does not show. The visual send's error box closed by Enter, the host answering failure.
// Each warning rings the server's bell, named by its kind, as it opens.
void HbdHostX11::BoxesAnswerTheKeyboard() {
  constexpr std::uint32_t kTab = 0xff09, kDown = 0xff54, kReturn = 0xff0d, kAlt = 0xffe9;
  constexpr xcb_window_t kNobody = XCB_INPUT_FOCUS_POINTER_ROOT;
  const auto type = [&](const std::string& AText) {
    for (const char ch : AText) fUser->Key(static_cast<std::uint32_t>(ch));
  };
  TXBellListener bells(fServer->Display());
  ASSERT_TRUE(bells.Listening());
  const auto rangWarning = [&] {
    bool rang = false;
    return WaitFor([&] {
      for (const std::string& bell : bells.Bells()) rang = rang || bell == "Warning";
      return rang;
    });
  };
  ASSERT_EQ(0, Host({"config", "--blob", P("blob"), "--default-import-file", "v.xml"}, fDir / "config.log").Status);
  const pid_t pid = StartHost({"edit", "--blob", P("blob")}, fServer->Display(), fDir / "host.log");
  xcb_window_t properties = 0;
  ASSERT_TRUE(WaitFor([&] { return (properties = WindowOf(pid, "Orvano - nastavenie parametrov")) != 0; }))
      << ReadText(fDir / "host.log");
  const auto focused = [&] { return WaitFor([&] { return fUser->InputFocus() == properties; }); };
  // The pointer rests on the part a moment before the click, as a user's does: long enough for a
  // window manager whose focus follows the mouse to give the warning the keyboard itself.
  const auto hoverAndClick = [&](int X, int Y) {
    fUser->MoveTo(X, Y);
    std::this_thread::sleep_for(150ms);
    fUser->Click(X, Y);
  };
  // From the pages' tabs to the statement's after-processing, which becomes the move: typed once
  // the dialog has the keyboard (under a window manager it takes it only when told it is mapped).
  ASSERT_TRUE(focused()) << "the keyboard is with " << fUser->InputFocus() << ", not the dialog " << properties;
  for (const std::uint32_t key : {kTab, kTab, kTab, kDown}) fUser->Key(key);
  enum class TClose : std::uint8_t { Enter, FarEndOfOk, CopyIconThenEnter };
  const struct {
    const char* Name;
    bool Chord;
    TClose Close;
  } ways[] = {
      {"Enter, Enter with the pointer never on the warning", false, TClose::Enter},
      {"Alt+O, a click on the far end of the warning's OK", true, TClose::FarEndOfOk},
      {"Enter, a click on the warning's copy icon, Enter", false, TClose::CopyIconThenEnter},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& way : ways) {
      SCOPED_TRACE(way.Name);
      SCOPED_TRACE(round);
      fUser->MoveTo(2, 2);
      if (way.Chord) {
        // Let go a moment after: the press is being answered (the warning made) meanwhile.
        fUser->Press(kAlt);
        fUser->Press('o');
        std::this_thread::sleep_for(20ms);
        fUser->Release('o');
        fUser->Release(kAlt);
      } else {
        fUser->Key(kReturn);
      }
      xcb_window_t warning = 0;
      ASSERT_TRUE(WaitFor([&] { return (warning = WindowOf(pid, "Upozornenie")) != 0; }))
          << ReadText(fDir / "host.log");
      EXPECT_TRUE(rangWarning()) << "the warning rang no bell";
      if (round == 0 && way.Close == TClose::Enter)
        if (cairo_surface_t* shown = SteadyImage(*fUser, warning)) {
          cairo_surface_write_to_png(shown, (ShotFolder() + "/move-warning-x11.png").c_str());
          cairo_surface_destroy(shown);
        }
      // A window manager's frame around the warning (0: none).
      xcb_window_t frame = 0;
      {
        xcb_connection_t* c = fUser->Connection();
        if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, warning), nullptr)) {
          if (tree->parent != fUser->Root()) frame = tree->parent;
          std::free(tree);
        }
      }
      int x = 0, y = 0, width = 0, height = 0, dx = 0, dy = 0, dwidth = 0, dheight = 0;
      ASSERT_TRUE(fUser->Geometry(warning, x, y, width, height));
      ASSERT_TRUE(fUser->Geometry(properties, dx, dy, dwidth, dheight));
      switch (way.Close) {
        case TClose::Enter: fUser->Key(kReturn); break;
        case TClose::FarEndOfOk:
          // The warning is wider than the dialog: its OK ends beyond the dialog's right edge.
          ASSERT_GT(x + width - 12, dx + dwidth + 2) << "the warning does not overhang the dialog";
          hoverAndClick(x + width - 12, y + height - 18);
          break;
        case TClose::CopyIconThenEnter:
          ASSERT_LT(x + 11, dx - 2) << "the warning does not overhang the dialog";
          hoverAndClick(x + 11, y + height - 17);
          fUser->Key(kReturn);
          break;
      }
      EXPECT_TRUE(WaitFor([&] { return WindowOf(pid, "Upozornenie") == 0; }));
      // A window manager whose focus follows the mouse gives the keyboard to nobody when it sees
      // the warning go, and may see that after the dialog had the keyboard back already: a key
      // pressed before then lands on the desktop's root, whatever the program does (nothing keeps
      // a manager from moving the focus, and the server gives a key to where the focus is). The
      // manager is done with the warning once it dropped its frame; the dialog has the keyboard
      // after that.
      if (frame != 0) {
        int fx = 0, fy = 0, fwidth = 0, fheight = 0;
        EXPECT_TRUE(WaitFor([&] { return !fUser->Geometry(frame, fx, fy, fwidth, fheight); }))
            << "the window manager keeps the warning's frame";
      }
      ASSERT_TRUE(focused()) << "the keyboard is with " << fUser->InputFocus();
      if (round == 0 && way.Close == TClose::Enter) {
        // As a window manager may give it away once more after the warning went.
        fUser->SetInputFocus(kNobody);
        ASSERT_TRUE(focused()) << "the keyboard is with " << fUser->InputFocus();
      }
    }

  // The program stopped (busy) while the keyboard goes to nobody, as a window manager gives it, and
  // then the user gives it to another program's window: read late, the loss does not take the
  // keyboard from that window. Alt pressed in the dialog and let go there is up afterwards.
  const xcb_window_t other = fUser->ShowWindow(900, 40, 200, 100);
  ASSERT_NE(other, 0u);
  fUser->Press(kAlt);
  kill(pid, SIGSTOP);
  fUser->SetInputFocus(kNobody);
  fUser->SetInputFocus(other);
  fUser->Release(kAlt);
  kill(pid, SIGCONT);
  // Looked at once the program ran again and went back to waiting, its backlog of events read: a
  // fixed moment may end before a loaded machine lets it run, and a program that took the keyboard
  // back would do so after the look.
  long used = 0;
  EXPECT_TRUE(WaitFor([&] {
    const long before = CpuTicks(pid);
    std::this_thread::sleep_for(300ms);
    used = CpuTicks(pid) - before;
    return ProcessState(pid) == 'S' && used < sysconf(_SC_CLK_TCK) / 10;
  })) << "the program did not go back to waiting; state "
      << ProcessState(pid) << ", " << used << " ticks";
  EXPECT_EQ(fUser->InputFocus(), other);
  fUser->SetInputFocus(properties);
  type(P("done"));
  fUser->Key(kReturn);
  EXPECT_EQ(Finish(pid), 0) << ReadText(fDir / "host.log");
  // Gone only now: a window manager gives the keyboard to nobody when the window that has it goes.
  fUser->DestroyWindow(other);
  const TRun shown = Host({"show", "--blob", P("blob")}, fDir / "show.log");
  EXPECT_NE(shown.Out.find("StatementFileMoveToDirectory=" + P("done") + "\n"), std::string::npos) << shown.Out;
  EXPECT_NE(shown.Out.find("StatementFileAfterProcess=1\n"), std::string::npos) << shown.Out;
  EXPECT_NE(shown.Out.find("\nSupportDefaultImportFileName=A\n"), std::string::npos) << shown.Out;
  EXPECT_NE(shown.Out.find("\nDefaultImportFileName=v.xml\n"), std::string::npos) << shown.Out;
  EXPECT_NE(ReadText(fDir / "host.log").find("OK changed StatementFileAfterProcess, StatementFileMoveToDirectory; "),
            std::string::npos)
      << ReadText(fDir / "host.log");

  // A file where the export folder should be, put there after config (which refuses a folder
  // below a file): the order cannot be written.
  ASSERT_EQ(0, Host({"config", "--blob", P("blob"), "--export-path", P("file") + "/out/"}, fDir / "config.log").Status);
  std::ofstream(fDir / "file") << "x";
  const pid_t send =
      StartHost({"send", "--blob", P("blob"), "--visual", P("order.xml")}, fServer->Display(), fDir / "host.log");
  ASSERT_TRUE(WaitFor([&] { return WindowOf(send, "Parametre výstupu") != 0; })) << ReadText(fDir / "host.log");
  type("7");
  fUser->Key(kReturn);
  ASSERT_TRUE(WaitFor([&] { return WindowOf(send, "Univerzálny XML export") != 0; })) << ReadText(fDir / "host.log");
  EXPECT_TRUE(rangWarning()) << "the failed export's box rang no bell";
  fUser->Key(kReturn);
  EXPECT_EQ(Finish(send), 1) << ReadText(fDir / "host.log");
}

// The properties dialog's hints that name an owner (WM_TRANSIENT_FOR, and the window type that
// follows from it) are the same before, while and after a box is open over it, the warning of a
// move without its folder closed by Enter and the folder chooser closed by Escape: each box is
// transient for the dialog while it shows, and the dialog is never made transient for a box, gone
// or not. The window manager runs on through both.
void HbdHostX11::OwnerHintsHoldThroughTheBoxes() {
  constexpr std::uint32_t kTab = 0xff09, kDown = 0xff54, kReturn = 0xff0d, kEscape = 0xff1b;
  fUser->MoveTo(0, 0);
  const pid_t pid = StartHost({"edit", "--blob", P("blob")}, fServer->Display(), fDir / "host.log");
  xcb_window_t properties = 0;
  int buttonX = -1, buttonY = -1;
  ASSERT_TRUE(FolderButton(pid, properties, buttonX, buttonY)) << ReadText(fDir / "host.log");
  // Painted is not yet given the keyboard: a manager may give it a while later.
  ASSERT_TRUE(WaitFor([&] { return fUser->InputFocus() == properties; }))
      << "the dialog did not get the keyboard; it is with " << fUser->InputFocus();
  const auto hints = [&](xcb_window_t AWindow) {
    return std::make_pair(fUser->Property32(AWindow, "WM_TRANSIENT_FOR"),
                          fUser->Property32(AWindow, "_NET_WM_WINDOW_TYPE"));
  };
  const auto before = hints(properties);
  EXPECT_TRUE(before.first.empty()) << "transient for " << before.first[0] << " with nothing behind it";
  const std::vector<std::uint32_t> forTheDialog{properties};
  const auto closed = [&](const char* ABox, const std::function<bool()>& AGone) {
    EXPECT_TRUE(WaitFor(AGone)) << ABox << " did not close";
    // The dialog has the keyboard back once its box's modal loop is over, its forms enabled again.
    EXPECT_TRUE(WaitFor([&] { return fUser->InputFocus() == properties; }))
        << "the keyboard did not come back to the dialog " << properties << " after " << ABox << "; it is with "
        << fUser->InputFocus();
    std::this_thread::sleep_for(300ms);
    fUser->Sync();
    EXPECT_EQ(hints(properties), before) << "after " << ABox << "; transient for "
                                         << (hints(properties).first.empty() ? 0u : hints(properties).first[0]);
    if (Managed()) EXPECT_TRUE(fServer->ManagerRunning()) << "the window manager ended after " << ABox;
  };

  // From the pages' tabs to the statement's after-processing, which becomes the move; Enter asks
  // for the folder.
  for (const std::uint32_t key : {kTab, kTab, kTab, kDown, kReturn}) fUser->Key(key);
  xcb_window_t warning = 0;
  ASSERT_TRUE(WaitFor([&] { return (warning = WindowOf(pid, "Upozornenie")) != 0; }))
      << ReadText(fDir / "host.log");
  EXPECT_EQ(hints(properties), before) << "while the warning shows";
  EXPECT_EQ(fUser->Property32(warning, "WM_TRANSIENT_FOR"), forTheDialog);
  // A key pressed before the manager gives the box the keyboard goes to the dialog, which its box
  // disabled: the box is answered once it has the keyboard.
  ASSERT_TRUE(WaitFor([&] { return fUser->InputFocus() == warning; }))
      << "the warning did not get the keyboard; it is with " << fUser->InputFocus();
  fUser->Key(kReturn);
  closed("the warning", [&] { return WindowOf(pid, "Upozornenie") == 0; });

  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(properties, x, y, width, height));
  fUser->Click(x + buttonX, y + buttonY);
  xcb_window_t chooser = 0;
  ASSERT_TRUE(WaitFor([&] { return (chooser = WindowOf(pid, {}, properties)) != 0; }))
      << ReadText(fDir / "host.log");
  EXPECT_EQ(hints(properties), before) << "while the chooser shows";
  EXPECT_EQ(fUser->Property32(chooser, "WM_TRANSIENT_FOR"), forTheDialog);
  ASSERT_TRUE(WaitFor([&] { return fUser->InputFocus() == chooser; }))
      << "the chooser did not get the keyboard; it is with " << fUser->InputFocus();
  fUser->Key(kEscape);
  closed("the chooser", [&] { return WindowOf(pid, {}, properties) == 0; });

  fUser->Key(kEscape);
  EXPECT_GE(Finish(pid), 0) << ReadText(fDir / "host.log");
  if (Managed()) EXPECT_TRUE(fServer->ManagerRunning()) << "the window manager ended with the dialog";
}

TEST_F(HbdHostX11, TheDialogsOwnerHintsHoldThroughTheBoxesOverIt) { OwnerHintsHoldThroughTheBoxes(); }
TEST_F(HbdHostX11Managed, TheDialogsOwnerHintsHoldThroughTheBoxesOverIt) { OwnerHintsHoldThroughTheBoxes(); }
TEST_F(HbdHostX11Fluxbox, TheDialogsOwnerHintsHoldThroughTheBoxesOverIt) { OwnerHintsHoldThroughTheBoxes(); }
TEST_F(HbdHostX11ManagedOpenbox, TheDialogsOwnerHintsHoldThroughTheBoxesOverIt) { OwnerHintsHoldThroughTheBoxes(); }

TEST_F(HbdHostX11, MessageBoxesAnswerTheKeyboardAndGiveItBack) { BoxesAnswerTheKeyboard(); }
TEST_F(HbdHostX11Managed, MessageBoxesAnswerTheKeyboardAndGiveItBack) { BoxesAnswerTheKeyboard(); }

xcb_window_t HbdHostX11::NewWindow(pid_t APid, const std::vector<xcb_window_t>& AOthers) {
  xcb_window_t window = 0;
  WaitFor([&] {
    for (xcb_window_t shown : host_program::ShownWindows(*fUser, APid))
      if (std::find(AOthers.begin(), AOthers.end(), shown) == AOthers.end()) window = shown;
    return window != 0;
  });
  if (window != 0)
    EXPECT_TRUE(WaitFor([&] { return fUser->InputFocus() == window; }))
        << "the new window " << window << " did not get the keyboard; it is with " << fUser->InputFocus();
  return window;
}

xcb_window_t HbdHostX11::Titled(pid_t APid, const char* ATitle) {
  xcb_window_t window = 0;
  WaitFor([&] { return (window = WindowOf(APid, ATitle)) != 0; });
  if (window != 0)
    EXPECT_TRUE(WaitFor([&] { return fUser->InputFocus() == window; }))
        << "\"" << ATitle << "\" did not get the keyboard; it is with " << fUser->InputFocus();
  return window;
}

std::vector<HbdHostX11::TTop> HbdHostX11::WindowsOnTop() {
  constexpr std::uint32_t kTab = 0xff09, kDown = 0xff54, kEnd = 0xff57, kReturn = 0xff0d, kAlt = 0xffe9;
  // A blob whose export folder lies below a file (the order cannot be written: the send's error
  // box), one whose import folder is gone and one whose import folder holds one statement that is
  // no XML (the receive's).
  fs::create_directories(fDir / "gone");
  fs::create_directories(fDir / "bad");
  std::ofstream(fDir / "bad" / "broken.xml") << "<?xml version=\"1.0\"?><broken>";
  EXPECT_EQ(0, Host({"config", "--blob", P("badblob"), "--export-path", P("out") + "/", "--import-path",
                     P("bad") + "/"},
                    fDir / "config.log")
                   .Status);
  EXPECT_EQ(0, Host({"config", "--blob", P("sendblob"), "--export-path", P("file") + "/out/", "--import-path",
                     P("in") + "/"},
                    fDir / "config.log")
                   .Status);
  // Put there after config, which refuses a folder below a file.
  std::ofstream(fDir / "file") << "x";
  EXPECT_EQ(0, Host({"config", "--blob", P("recvblob"), "--export-path", P("out") + "/", "--import-path",
                     P("gone") + "/"},
                    fDir / "config.log")
                   .Status);
  fs::remove(fDir / "gone");
  // From the properties dialog: the statements' folder's chooser (Tab, Alt+Down).
  const auto chooser = [this](pid_t APid) -> xcb_window_t {
    const xcb_window_t properties = Titled(APid, kProperties);
    if (properties == 0) return 0;
    fUser->Key(kTab);
    fUser->KeyWith({kAlt}, kDown);
    return NewWindow(APid, {properties});
  };
  return {
      {"the properties dialog", "blob", {"edit", "--blob", P("blob")}, P("blob") + " is unchanged",
       [this](pid_t APid) { return Titled(APid, kProperties); }},
      {"the folder chooser", "blob", {"edit", "--blob", P("blob")}, P("blob") + " is unchanged", chooser, 1},
      {"the chooser's box of a folder that is not there", "blob", {"edit", "--blob", P("blob")},
       P("blob") + " is unchanged",
       [this, chooser](pid_t APid) -> xcb_window_t {
         const xcb_window_t shown = chooser(APid);
         if (shown == 0) return 0;
         // From the tree to the path field, the folder typed on at its end.
         fUser->Key(kTab);
         fUser->Key(kEnd);
         Type("-chyba");
         fUser->Key(kReturn);
         return NewWindow(APid, {WindowOf(APid, kProperties), shown});
       },
       2},
      {"the warning of a move without its folder", "blob", {"edit", "--blob", P("blob")},
       P("blob") + " is unchanged",
       [this](pid_t APid) -> xcb_window_t {
         if (Titled(APid, kProperties) == 0) return 0;
         // From the pages' tabs to the statement's after-processing, which becomes the move; OK.
         for (const std::uint32_t key : {kTab, kTab, kTab, kDown}) fUser->Key(key);
         fUser->KeyWith({kAlt}, 'o');
         return Titled(APid, "Upozornenie");
       },
       1},
      {"the send's input dialog", "blob", {"send", "--blob", P("blob"), "--visual", P("order.xml")},
       "no payment order was written", [this](pid_t APid) { return Titled(APid, "Parametre výstupu"); }},
      {"the send's error box", "sendblob", {"send", "--blob", P("sendblob"), "--visual", P("order.xml")},
       "no payment order was written",
       [this](pid_t APid) -> xcb_window_t {
         if (Titled(APid, "Parametre výstupu") == 0) return 0;
         Type("7");
         fUser->Key(kReturn);
         return Titled(APid, "Univerzálny XML export");
       }},
      {"the receive's statement chooser", "blob", {"receive", "--blob", P("blob"), "--visual", P("s.xml")},
       "no statement was received, " + P("blob") + " is unchanged",
       [this](pid_t APid) { return Titled(APid, "Vyberte prosím súbor výpisu"); }},
      {"the receive's error box of a missing folder", "recvblob",
       {"receive", "--blob", P("recvblob"), "--visual", P("s.xml")},
       "no statement was received, " + P("recvblob") + " is unchanged",
       [this](pid_t APid) { return Titled(APid, "Chyba"); }},
      {"the receive's error box of a statement that is no XML", "badblob",
       {"receive", "--blob", P("badblob"), "--visual", P("s.xml")},
       "no statement was received, " + P("badblob") + " is unchanged",
       [this](pid_t APid) -> xcb_window_t {
         if (Titled(APid, "Vyberte prosím súbor výpisu") == 0) return 0;
         fUser->Key(kReturn);
         return Titled(APid, "Univerzálny XML export");
       }},
  };
}

// The display goes while any of the driver's windows is on top, at any depth: the properties
// dialog, the folder chooser over it, the chooser's box over that, the warning of a move without
// its folder, and a visual transfer's dialogs and error boxes. Whether the X server dies or only
// the program's connection to it is killed (as xkill or a window manager's kill do, on the window
// on top), every modal loop ends and the command answers the same: status 1, one line saying that
// the display went away, the blob byte for byte as it was, no lock left. The kills of the
// connection share the suite's server; each death has a server of its own.
void HbdHostX11::EveryWindowOnTopEndsWithTheDisplay() {
  const std::vector<TTop> tops = WindowsOnTop();
  for (const bool serverDies : {false, true})
    for (const TTop& top : tops) {
      SCOPED_TRACE(top.Name);
      SCOPED_TRACE(serverDies ? "the X server dies" : "the connection is killed");
      const std::string blob = ReadText(fDir / top.Blob);
      ASSERT_FALSE(blob.empty());
      std::unique_ptr<TXvfbServer> own;
      std::unique_ptr<TXUser> suiteUser;
      std::string display = fServer->Display();
      if (serverDies) {
        own = std::make_unique<TXvfbServer>();
        if (own->Display().empty()) GTEST_SKIP() << own->Error();
        if (Managed()) ASSERT_TRUE(own->StartWindowManager(Manager()));
        display = own->Display();
        suiteUser = std::move(fUser);
        fUser = std::make_unique<TXUser>(display);
      }
      fUser->MoveTo(0, 0);
      const pid_t pid = StartHost(top.Arguments, display, fDir / "host.log");
      const xcb_window_t shown = top.Open(pid);
      EXPECT_NE(shown, 0u) << "it did not show; " << ReadText(fDir / "host.log");
      if (serverDies)
        own->Kill();
      else if (shown != 0)
        fUser->KillClient(shown);
      const int status = Finish(pid, 60s);
      const std::string why = serverDies ? "the X server DISPLAY=" + display + " does not answer"
                                         : "the X server DISPLAY=" + display +
                                               " ended the connection of the dialog's windows";
      if (shown != 0) {
        EXPECT_EQ(status, 1) << (status == -1 ? "it had not ended a minute after, and was killed; " : "")
                             << ReadText(fDir / "host.log");
        EXPECT_EQ(ReadText(fDir / "host.log"),
                  "hbd-host: the display went away during the dialog (" + why + "); " + top.Outcome + "\n");
      }
      EXPECT_EQ(ReadText(fDir / top.Blob), blob) << "the blob changed";
      EXPECT_FALSE(fs::exists(fDir / ("." + std::string(top.Blob) + ".lock")));
      EXPECT_TRUE(fs::is_empty(fDir / "out"));
      EXPECT_FALSE(fs::exists(fDir / "s.xml"));
      if (serverDies) {
        fUser = std::move(suiteUser);
        own.reset();
      } else if (Managed()) {
        EXPECT_TRUE(fServer->ManagerRunning()) << "the window manager ended with the kill";
      }
    }
}

TEST_F(HbdHostX11, EveryWindowOnTopEndsWithTheDisplayAsOneAnswer) { EveryWindowOnTopEndsWithTheDisplay(); }
TEST_F(HbdHostX11Managed, EveryWindowOnTopEndsWithTheDisplayAsOneAnswer) { EveryWindowOnTopEndsWithTheDisplay(); }

// Another program destroys or unmaps the driver's window on top (xdotool windowclose or
// windowunmap, a desktop tool, a faulty window manager): its modal run ends as a Cancel would.
// A box or chooser over the dialog goes, and the window below has the keyboard again and closes
// by Escape, the settings left as they were; the command's own dialog or box ends the command
// with status 1 and one line saying so, the blob byte for byte as it was, no lock left.
void HbdHostX11::EveryWindowOnTopGoneEndsAsCancel(bool ADestroyed) {
  constexpr std::uint32_t kEscape = 0xff1b;
  for (const TTop& top : WindowsOnTop()) {
    SCOPED_TRACE(top.Name);
    const std::string blob = ReadText(fDir / top.Blob);
    ASSERT_FALSE(blob.empty());
    fUser->MoveTo(0, 0);
    const pid_t pid = StartHost(top.Arguments, fServer->Display(), fDir / "host.log");
    const xcb_window_t shown = top.Open(pid);
    EXPECT_NE(shown, 0u) << "it did not show; " << ReadText(fDir / "host.log");
    if (shown != 0) {
      if (ADestroyed)
        fUser->DestroyWindow(shown);
      else
        fUser->UnmapWindow(shown);
    }
    // The windows below answer again: each has the keyboard in its turn and closes by Escape.
    for (int below = 0; shown != 0 && below < top.Below; ++below) {
      xcb_window_t focused = 0;
      EXPECT_TRUE(WaitFor([&] {
        const std::vector<xcb_window_t> windows = host_program::ShownWindows(*fUser, pid);
        focused = fUser->InputFocus();
        return focused != shown && std::find(windows.begin(), windows.end(), focused) != windows.end();
      })) << "no window of the program has the keyboard; it is with " << fUser->InputFocus();
      fUser->Key(kEscape);
      EXPECT_TRUE(WaitFor([&] { return !fUser->Viewable(focused); })) << "Escape did not close the window below";
    }
    const int status = Finish(pid, 60s);
    if (shown != 0 && top.Below > 0) {
      EXPECT_EQ(status, 0) << ReadText(fDir / "host.log");
      EXPECT_NE(ReadText(fDir / "host.log").find("the settings were left as they were"), std::string::npos)
          << ReadText(fDir / "host.log");
    } else if (shown != 0) {
      EXPECT_EQ(status, 1) << (status == -1 ? "it had not ended a minute after, and was killed; " : "")
                           << ReadText(fDir / "host.log");
      EXPECT_EQ(ReadText(fDir / "host.log"),
                "hbd-host: another program closed the dialog's window (destroyed or hid it); " + top.Outcome + "\n");
    }
    EXPECT_EQ(ReadText(fDir / top.Blob), blob) << "the blob changed";
    EXPECT_FALSE(fs::exists(fDir / ("." + std::string(top.Blob) + ".lock")));
    EXPECT_TRUE(fs::is_empty(fDir / "out"));
    EXPECT_FALSE(fs::exists(fDir / "s.xml"));
    if (Managed()) EXPECT_TRUE(fServer->ManagerRunning()) << "the window manager ended";
  }
}

TEST_F(HbdHostX11, EveryWindowOnTopDestroyedByAnotherClientEndsAsCancel) { EveryWindowOnTopGoneEndsAsCancel(true); }
TEST_F(HbdHostX11Managed, EveryWindowOnTopDestroyedByAnotherClientEndsAsCancel) {
  EveryWindowOnTopGoneEndsAsCancel(true);
}
TEST_F(HbdHostX11, EveryWindowOnTopUnmappedByAnotherClientEndsAsCancel) { EveryWindowOnTopGoneEndsAsCancel(false); }
TEST_F(HbdHostX11Managed, EveryWindowOnTopUnmappedByAnotherClientEndsAsCancel) {
  EveryWindowOnTopGoneEndsAsCancel(false);
}
TEST_F(HbdHostX11ManagedOpenbox, EveryWindowOnTopUnmappedByAnotherClientEndsAsCancel) {
  EveryWindowOnTopGoneEndsAsCancel(false);
}
TEST_F(HbdHostX11Fluxbox, EveryWindowOnTopUnmappedByAnotherClientEndsAsCancel) {
  EveryWindowOnTopGoneEndsAsCancel(false);
}

// The window manager dies (a crash: killed) while a dialog, the folder chooser over it, the
// warning box over it or the statement list is on top. The windows stay, out of their frames, and
// the keyboard given to nobody as the frames go comes back to the window on top: a keyboard-only
// user closes it. Given then to another program's window, the keyboard comes back by a click on
// the window on top, and Escape closes what is open, one window after the other.
void HbdHostX11::AManagerThatDiesLeavesTheKeyboardToTheDialogs() {
  constexpr std::uint32_t kEscape = 0xff1b;
  std::vector<TTop> tops;
  for (TTop& top : WindowsOnTop())
    if (top.Name == std::string("the properties dialog") || top.Name == std::string("the folder chooser") ||
        top.Name == std::string("the warning of a move without its folder") ||
        top.Name == std::string("the receive's statement chooser"))
      tops.push_back(std::move(top));
  ASSERT_EQ(tops.size(), 4u);
  std::unique_ptr<TXUser> suiteUser = std::move(fUser);
  for (const TTop& top : tops) {
    SCOPED_TRACE(top.Name);
    const std::string blob = ReadText(fDir / top.Blob);
    TXvfbServer own;
    if (own.Display().empty()) GTEST_SKIP() << own.Error();
    ASSERT_TRUE(own.StartWindowManager(Manager()));
    fUser = std::make_unique<TXUser>(own.Display());
    fUser->MoveTo(0, 0);
    const pid_t pid = StartHost(top.Arguments, own.Display(), fDir / "host.log");
    const xcb_window_t shown = top.Open(pid);
    EXPECT_NE(shown, 0u) << "it did not show; " << ReadText(fDir / "host.log");
    own.KillManager();
    const auto onTop = [&] { return shown != 0 && fUser->InputFocus() == shown; };
    EXPECT_TRUE(WaitFor(onTop)) << "the keyboard did not come back after the manager died; it is with "
                                << fUser->InputFocus();
    const xcb_window_t other = fUser->ShowWindow(900, 600, 100, 100);
    ASSERT_NE(other, 0u);
    fUser->SetInputFocus(other);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(fUser->Geometry(shown, x, y, width, height));
    // A spot that is no control's: the margin at the top left.
    fUser->Click(x + 4, y + 4);
    EXPECT_TRUE(WaitFor(onTop)) << "a click did not give the window the keyboard; it is with " << fUser->InputFocus();
    fUser->DestroyWindow(other);
    for (int left = top.Below; left >= 0; --left) {
      const std::vector<xcb_window_t> windows = host_program::ShownWindows(*fUser, pid);
      xcb_window_t focused = 0;
      EXPECT_TRUE(WaitFor([&] {
        focused = fUser->InputFocus();
        const std::vector<xcb_window_t> now = host_program::ShownWindows(*fUser, pid);
        return std::find(now.begin(), now.end(), focused) != now.end();
      })) << "no window of the program has the keyboard; it is with " << fUser->InputFocus();
      fUser->Key(kEscape);
      EXPECT_TRUE(WaitFor([&] { return !fUser->Viewable(focused); })) << "Escape did not close it";
    }
    const int status = Finish(pid, 60s);
    // A person's cancel: the properties leave the blob as it was (the statement list keeps its place).
    if (top.Arguments.front() == "edit") {
      EXPECT_EQ(status, 0) << ReadText(fDir / "host.log");
      EXPECT_EQ(ReadText(fDir / top.Blob), blob) << "the blob changed";
    } else {
      EXPECT_EQ(status, 1) << ReadText(fDir / "host.log");
      EXPECT_FALSE(fs::exists(fDir / "s.xml"));
    }
    fUser.reset();
  }
  fUser = std::move(suiteUser);
}

TEST_F(HbdHostX11Managed, AManagerThatDiesLeavesTheKeyboardToTheDialogs) {
  AManagerThatDiesLeavesTheKeyboardToTheDialogs();
}
TEST_F(HbdHostX11ManagedOpenbox, AManagerThatDiesLeavesTheKeyboardToTheDialogs) {
  AManagerThatDiesLeavesTheKeyboardToTheDialogs();
}
TEST_F(HbdHostX11Fluxbox, AManagerThatDiesLeavesTheKeyboardToTheDialogs) {
  AManagerThatDiesLeavesTheKeyboardToTheDialogs();
}

// A box whose text holds a deep path without blanks (a missing import folder of 300 characters and
// more) wraps it after its "/"s, and a name longer than a line where it must: at 96 and at 192
// pixels per inch the box lies within the screen, no wider than two thirds of it, the text on
// many lines; Enter closes it.
void HbdHostX11::ALongPathWrapsInTheBox() {
  constexpr std::uint32_t kReturn = 0xff0d;
  std::string deep = P("statements");
  for (const char* part : {"vypisyzbankyzadecemberdvetisicdvadsatsestprijateaspracovaneuctovnictvofirmy",
                           "archivvypisovzbeznychuctovabankovychuctovnasporiacichuctovaterminovanychvkladov",
                           "dennevypisyxmlformatuniverzalnyexportprehostitelskysystemodbankyvsetkyrokyspolu0123456789"
                           "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"})
    deep += std::string("/") + part;
  ASSERT_GE(deep.size(), 300u);
  fs::create_directories(deep);
  ASSERT_EQ(0, Host({"config", "--blob", P("deepblob"), "--import-path", deep + "/"}, fDir / "config.log").Status);
  fs::remove_all(fDir / "statements");
  int screenWidth = 0, screenHeight = 0, rootX = 0, rootY = 0;
  ASSERT_TRUE(fUser->Geometry(fUser->Root(), rootX, rootY, screenWidth, screenHeight));
  for (const int ppi : {96, 192}) {
    SCOPED_TRACE(ppi);
    const std::string resources = "Xft.dpi:\t" + std::to_string(ppi) + "\n";
    fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                           static_cast<std::uint32_t>(resources.size()));
    fUser->Sync();
    const pid_t pid =
        StartHost({"receive", "--blob", P("deepblob"), "--visual", P("s.xml")}, fServer->Display(), fDir / "host.log");
    const xcb_window_t box = Titled(pid, "Chyba");
    ASSERT_NE(box, 0u) << ReadText(fDir / "host.log");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(fUser->Geometry(box, x, y, width, height));
    EXPECT_LE(width, screenWidth * 2 / 3);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + width, screenWidth);
    EXPECT_LE(y + height, screenHeight);
    // The text's lines: bands of rows with dark pixels right of the icon, above the buttons' bar.
    bool held = false;
    const TShot shot = QuietPicture(*fUser, box, 300ms, {}, held);
    ASSERT_TRUE(shot);
    shot.Save(ShotFolder() + "/long-path-" + std::to_string(ppi) + "-x11.png");
    int bands = 0;
    bool inBand = false;
    for (int row = 0; row < shot.Height() - ppi / 2; ++row) {
      bool dark = false;
      for (int column = shot.Width() / 6; column < shot.Width() && !dark; ++column) {
        const std::uint32_t pixel = shot.At(column, row);
        dark = ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
      }
      if (dark && !inBand) ++bands;
      inBand = dark;
    }
    EXPECT_GE(bands, 4) << "the path is not on many lines; see " << ShotFolder();
    fUser->Key(kReturn);
    EXPECT_EQ(Finish(pid), 1) << ReadText(fDir / "host.log");
  }
}

TEST_F(HbdHostX11, ALongPathWithoutBlanksWrapsInTheBoxAt96And192) { ALongPathWrapsInTheBox(); }
TEST_F(HbdHostX11Managed, ALongPathWithoutBlanksWrapsInTheBoxAt96And192) { ALongPathWrapsInTheBox(); }

// A statement whose name is not UTF-8 text (Latin-2, from an old bank client) is listed, and
// choosing it (Enter on it) is refused with the choosers' box, over the list; the box closed by
// Enter, the list has the keyboard again, on its row: Down goes to the next statement, which
// Enter receives, the refused one left where it was.
void HbdHostX11::AStatementNotNamedInTextIsRefused() {
  constexpr std::uint32_t kReturn = 0xff0d, kDown = 0xff54;
  fs::create_directories(fDir / "latin");
  std::ofstream(fDir / "latin" / "v\xfdpis.xml") << "<Statement/>";
  std::ofstream(fDir / "latin" / "w.xml") << "<Next/>";
  ASSERT_EQ(0, Host({"config", "--blob", P("latinblob"), "--import-path", P("latin") + "/"}, fDir / "config.log").Status);
  const pid_t pid =
      StartHost({"receive", "--blob", P("latinblob"), "--visual", P("s.xml")}, fServer->Display(), fDir / "host.log");
  const xcb_window_t list = Titled(pid, "Vyberte prosím súbor výpisu");
  ASSERT_NE(list, 0u) << ReadText(fDir / "host.log");
  fUser->Key(kReturn);
  const xcb_window_t box = NewWindow(pid, {list});
  EXPECT_NE(box, 0u) << "no box; " << ReadText(fDir / "host.log");
  if (box != 0) {
    EXPECT_EQ(fUser->Title(box), "Vyberte prosím súbor výpisu");
    fUser->Key(kReturn);
    EXPECT_TRUE(WaitFor([&] { return !fUser->Viewable(box); }));
  }
  EXPECT_TRUE(WaitFor([&] { return fUser->InputFocus() == list; }))
      << "the list did not get the keyboard back; it is with " << fUser->InputFocus();
  fUser->Key(kDown);
  fUser->Key(kReturn);
  EXPECT_EQ(Finish(pid), 0) << ReadText(fDir / "host.log");
  EXPECT_NE(ReadText(P("s.xml")).find(std::string("N\0e\0x\0t\0", 8)), std::string::npos);
  EXPECT_TRUE(fs::exists(fDir / "latin" / "v\xfdpis.xml"));
}

TEST_F(HbdHostX11, AStatementNotNamedInTextIsRefusedWithTheChoosersBox) { AStatementNotNamedInTextIsRefused(); }
TEST_F(HbdHostX11Managed, AStatementNotNamedInTextIsRefusedWithTheChoosersBox) {
  AStatementNotNamedInTextIsRefused();
}

// A visual receive whose chosen statement is no XML tells why in a box, as a missing file does;
// once the box is closed the command fails with the host's line alone on stderr.
void HbdHostX11::AMalformedStatementShowsInABox() {
  fs::create_directories(fDir / "bad");
  std::ofstream(fDir / "bad" / "broken.xml") << "<?xml version=\"1.0\"?><broken>";
  ASSERT_EQ(0, Host({"config", "--blob", P("blob"), "--import-path", P("bad") + "/"}, fDir / "config.log").Status);
  const pid_t pid =
      StartHost({"receive", "--blob", P("blob"), "--visual", P("s.xml")}, fServer->Display(), fDir / "host.log");
  xcb_window_t chooser = 0;
  ASSERT_TRUE(WaitFor([&] { return (chooser = WindowOf(pid, "Vyberte prosím súbor výpisu")) != 0; }))
      << ReadText(fDir / "host.log");
  EXPECT_TRUE(WaitFor([&] { return fUser->InputFocus() == chooser; }))
      << "the chooser did not get the keyboard; it is with " << fUser->InputFocus();
  fUser->Key(0xff0d);
  xcb_window_t box = 0;
  EXPECT_TRUE(WaitFor([&] { return (box = WindowOf(pid, "Univerzálny XML export")) != 0; }))
      << "no box; " << ReadText(fDir / "host.log");
  if (box != 0) {
    EXPECT_TRUE(WaitFor([&] { return fUser->InputFocus() == box; }))
        << "the box did not get the keyboard; it is with " << fUser->InputFocus();
    fUser->Key(0xff0d);
  }
  EXPECT_EQ(Finish(pid), 1);
  EXPECT_EQ(ReadText(fDir / "host.log"), "hbd-host: no statement was received\n");
  EXPECT_FALSE(fs::exists(fDir / "s.xml"));
}

TEST_F(HbdHostX11, AMalformedStatementInAVisualReceiveShowsItsFailureInABox) { AMalformedStatementShowsInABox(); }
TEST_F(HbdHostX11Managed, AMalformedStatementInAVisualReceiveShowsItsFailureInABox) {
  AMalformedStatementShowsInABox();
}

}  // namespace
}  // namespace kx::test
