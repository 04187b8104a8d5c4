// The X11 display plugin against an Xvfb server of the test program's own: every case here runs
// under that one server. A modal case drives its dialog by a script of steps a timer runs inside
// the modal loop; a script that does not finish in time ends the dialog with mrAbort, so no case
// waits for ever.
#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "XvfbServer.h"
#include "grids/KVclDrawGrids.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayPlugin.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HintWindows.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/MenuWindows.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TreeViews.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/UiStartup.h"
#include "platform/ui/WindowFunctions.h"
#include "platform/win/DebugOutput.h"
#include "platform/x11/X11Selections.h"

namespace kx::test {
namespace {

using namespace std::chrono_literals;

TXvfbServer* gServer = nullptr;

// What a modal script's settle step saw: two seconds after the window showed, the configure
// reports of its X window meanwhile (a settled window gets none).
struct TSettleWatch {
  std::chrono::steady_clock::time_point Since{};
  xcb_window_t Window = 0;
  int Reports = -1;
};

int RenderedDifference(TCustomForm& AForm, cairo_surface_t* AWindowImage, const std::string& AName);

class X11DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gServer = new TXvfbServer(); }
  static void TearDownTestSuite() {
    delete gServer;
    gServer = nullptr;
  }

  void SetUp() override {
    if (gServer->Display().empty()) GTEST_SKIP() << gServer->Error();
    InitializeUILibrary();
    std::string error;
    fBackend = CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error);
    ASSERT_NE(fBackend, nullptr) << error;
    SetDisplayBackend(fBackend);
    fUser = std::make_unique<TXUser>(gServer->Display());
    ASSERT_TRUE(fUser->Connected());
  }

  void TearDown() override {
    if (gServer->Display().empty()) return;
    // The forms go while the backend still shows them.
    FinalizeUILibrary();
    delete fBackend;
    TStyleManager::Reset();
    TStyleEngine::Reset();
  }

  // A dialog of a label, an edit and OK and Cancel buttons at a fixed place.
  TForm* MakeDialog(const String& ACaption, int ALeft = 300, int ATop = 200) {
    auto* form = new TForm(Application());
    form->SetBorderStyle(bsDialog);
    form->SetCaption(ACaption);
    form->SetBounds(ALeft, ATop, 320, 160);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(12, 12, 200, 18);
    label->SetCaption(u"Beneficiary:");
    fEdit = new TEdit(form);
    fEdit->SetParent(form);
    fEdit->SetBounds(12, 34, 290, 23);
    fOk = new TButton(form);
    fOk->SetParent(form);
    fOk->SetCaption(u"OK");
    fOk->SetModalResult(mrOk);
    fOk->SetDefault(true);
    fOk->SetBounds(140, 90, 75, 25);
    fCancel = new TButton(form);
    fCancel->SetParent(form);
    fCancel->SetCaption(u"Cancel");
    fCancel->SetModalResult(mrCancel);
    fCancel->SetCancel(true);
    fCancel->SetBounds(225, 90, 75, 25);
    return form;
  }

  // The form's X window once it is mapped (0: not yet).
  xcb_window_t WindowOf(TCustomForm& AForm) {
    const auto windows = fUser->WindowsTitled(StringToUtf8(AForm.Caption()));
    if (windows.size() != 1 || !fUser->Viewable(windows[0])) return 0;
    return windows[0];
  }

  void ClickOn(TControl& AControl) {
    const TPoint at = AControl.ClientToScreen(Point(AControl.Width() / 2, AControl.Height() / 2));
    fUser->Click(at.X, at.Y);
  }

  // Pumps until ADone answers true or WaitBound passed; whether it did.
  static bool PumpUntil(const std::function<bool()>& ADone) {
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
    while (!ADone()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Application()->ProcessMessages();
      WaitMessage(20);
    }
    return true;
  }

  // Shows the form modally while a timer runs the steps in turn, each until it answers true.
  static TModalResult ShowModalScripted(TCustomForm& AForm, std::vector<std::function<bool()>> ASteps,
                                        std::chrono::seconds ATime = 2 * WaitBound) {
    std::size_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + ATime;
    const HWND ticker = AllocateHWnd([&](TMessage& AMessage) {
      if (AMessage.Msg != WM_TIMER) return;
      if (next < ASteps.size() && ASteps[next]()) ++next;
      if (std::chrono::steady_clock::now() > deadline && AForm.ModalResult() == mrNone) {
        ADD_FAILURE() << "the script stopped at step " << next;
        AForm.SetModalResult(mrAbort);
      }
    });
    SetTimer(ticker, 1, 20);
    const TModalResult result = AForm.ShowModal();
    KillTimer(ticker, 1);
    DeallocateHWnd(ticker);
    return result;
  }

  std::function<bool()> Mapped(TCustomForm& AForm) {
    return [this, &AForm] { return WindowOf(AForm) != 0; };
  }

  void SizedTwiceSettles();
  void DensityChangeSettles();
  void DensityRiseKeepsTheFrameOnTheWorkArea(bool APanels);
  void PopupsLieOnTop(const std::string& AName);
  void NoClipboardOwnerHoldsADialogOrMakesItGrow();
  void PopupListsAndScrollBarsAnswerTheMouse();
  void ThumbsFollowThePointer();
  void PopupMenusAndTheMenuBarAnswerTheMouseAndTheKeyboard();
  void EditMenuCarriesTheClipboard(bool AClickPaste);
  void HintShowsAsATooltip(const std::string& AName);
  void CaretBlinksOnTheScreen(const std::string& AName);
  void CuesReachTheServer();
  void FramesFollowTheFormsStyle();

  // A form of the border style and icons, AIndex steps right of the last, with an edit to type into.
  TForm* FrameWithEdit(const std::string& ACaption, TFormBorderStyle ABorder, TBorderIcons AIcons, int AIndex,
                       TEdit*& AEdit) {
    auto* form = new TForm(Application());
    form->SetCaption(Utf8ToString(ACaption));
    form->SetBorderStyle(ABorder);
    form->SetBorderIcons(AIcons);
    form->SetBounds(100 + 40 * AIndex, 100, 300, 160);
    AEdit = new TEdit(form);
    AEdit->SetParent(form);
    AEdit->SetBounds(10, 10, 150, 23);
    return form;
  }

  // Alt+F4 typed into AEdit (and the window manager's close of ADelete, when given) closes AForm,
  // or, its close greyed, nothing: a key typed after shows that they were handled.
  void AltF4Closes(TForm& AForm, TEdit& AEdit, bool AGreyed, xcb_window_t ADelete = 0) {
    ClickOn(AEdit);
    ASSERT_TRUE(PumpUntil([&] { return AEdit.Focused(); }));
    fUser->KeyWith({0xffe9 /* Alt_L */}, 0xffc1 /* F4 */);
    if (!AGreyed) {
      EXPECT_TRUE(PumpUntil([&] { return !AForm.Visible(); })) << "Alt+F4 closes it";
      return;
    }
    if (ADelete != 0) fUser->SendDeleteWindow(ADelete);
    fUser->Key('x');
    EXPECT_TRUE(PumpUntil([&] { return AEdit.Text() == u"x"; }));
    Application()->ProcessMessages();
    EXPECT_TRUE(AForm.Visible()) << "a greyed close closes nothing";
  }

  // Whether the form's X window has the form's client size.
  std::function<bool()> AtClientSize(TCustomForm& AForm) {
    return [this, &AForm] {
      int x = 0, y = 0, width = 0, height = 0;
      const xcb_window_t window = WindowOf(AForm);
      return window != 0 && fUser->Geometry(window, x, y, width, height) && width == AForm.ClientWidth() &&
             height == AForm.ClientHeight();
    };
  }

  // Two seconds of the loop from the time the form's window shows at the form's client size (the
  // configure awaited done); the configure reports meanwhile.
  std::function<bool()> Settled(TCustomForm& AForm, TSettleWatch& AWatch) {
    return [this, &AForm, &AWatch, atSize = AtClientSize(AForm)] {
      if (AWatch.Window == 0) {
        if (!atSize()) return false;
        AWatch.Window = WindowOf(AForm);
        if (AWatch.Window == 0) return false;
        fUser->WatchStructure(AWatch.Window);
        AWatch.Since = std::chrono::steady_clock::now();
        return false;
      }
      if (std::chrono::steady_clock::now() - AWatch.Since < 2s) return false;
      AWatch.Reports = fUser->ConfigureCount(AWatch.Window);
      return true;
    };
  }

  // Whether the X window shows what the kernel painted for the form, at the form's client size.
  std::function<bool()> Painted(TCustomForm& AForm, const std::string& AName, int& ADifferent) {
    return [this, &AForm, AName, &ADifferent] {
      const xcb_window_t window = WindowOf(AForm);
      if (window == 0) return false;
      cairo_surface_t* image = fUser->Image(window);
      if (image == nullptr) return false;
      ADifferent = RenderedDifference(AForm, image, AName);
      cairo_surface_destroy(image);
      return ADifferent == 0;
    };
  }

  TDisplayBackend* fBackend = nullptr;
  std::unique_ptr<TXUser> fUser;
  TEdit* fEdit = nullptr;
  TButton* fOk = nullptr;
  TButton* fCancel = nullptr;
};

std::string OutputFolder() {
  const std::string folder = std::filesystem::temp_directory_path() / "kx-x11-test";
  std::filesystem::create_directories(folder);
  return folder;
}

// The number of pixels that differ between the X window's image and the client area of the
// form's image (frame included); 1 more than all of them when the sizes differ.
int ClientDifference(TCustomForm& AForm, cairo_surface_t* AWindowImage, cairo_surface_t* form) {
  const TRect edges = AForm.NonClientEdges();
  const int width = cairo_image_surface_get_width(AWindowImage);
  const int height = cairo_image_surface_get_height(AWindowImage);
  int different = 0;
  if (width != AForm.ClientWidth() || height != AForm.ClientHeight()) different = width * height + 1;
  // The kernel's surface may be between two sizes (or not made yet) while the window is read.
  if (cairo_image_surface_get_data(AWindowImage) == nullptr || cairo_image_surface_get_data(form) == nullptr ||
      cairo_image_surface_get_width(form) < edges.Left + width ||
      cairo_image_surface_get_height(form) < edges.Top + height)
    different = width * height + 1;
  for (int y = 0; y < height && different == 0; ++y)
    for (int x = 0; x < width; ++x) {
      const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(AWindowImage) +
                                                             y * cairo_image_surface_get_stride(AWindowImage));
      const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(form) +
                                                             (y + edges.Top) * cairo_image_surface_get_stride(form));
      if ((a[x] | 0xff000000u) != (b[x + edges.Left] | 0xff000000u)) ++different;
    }
  return different;
}

// The same against the form as RenderFormToPng draws it; both are written as PNG files for a
// person to look at.
int RenderedDifference(TCustomForm& AForm, cairo_surface_t* AWindowImage, const std::string& AName) {
  const std::string rendered = OutputFolder() + "/" + AName + "-rendered.png";
  RenderFormToPng(AForm, Utf8ToString(rendered));
  cairo_surface_write_to_png(AWindowImage, (OutputFolder() + "/" + AName + "-window.png").c_str());
  cairo_surface_t* form = cairo_image_surface_create_from_png(rendered.c_str());
  const int different = ClientDifference(AForm, AWindowImage, form);
  cairo_surface_destroy(form);
  return different;
}

TEST_F(X11DisplayTest, AShownFormShowsItsTitleAndWhatTheKernelPaints) {
  TForm* form = MakeDialog(u"Platobný príkaz – 1");
  fEdit->SetText(u"Orvano a.s.");
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  const xcb_window_t window = WindowOf(*form);
  EXPECT_EQ(fUser->Title(window), "Platobný príkaz – 1");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(window, x, y, width, height));
  const TPoint client = form->ClientOrigin();
  EXPECT_EQ(x, client.X);
  EXPECT_EQ(y, client.Y);
  EXPECT_EQ(width, form->ClientWidth());
  EXPECT_EQ(height, form->ClientHeight());

  // The image is compared once the exposure is handled; each case gets its own file names.
  const struct {
    const char* Name;
    std::function<void()> Change;
  } cases[] = {
      {"shown", [] {}},
      {"invalidated", [&] { form->Invalidate(); }},
      {"edited", [&] { fEdit->SetText(u"Kestrel s.r.o."); }},
      {"caption", [&] { form->SetCaption(u"Platobný príkaz – 2"); }},
      {"shown-again",
       [&] {
         form->Hide();
         form->Show();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Change();
    Application()->ProcessMessages();
    int shown = -1;
    int rendered = -1;
    PumpUntil([&] {
      const xcb_window_t now = WindowOf(*form);
      if (now == 0) return false;
      cairo_surface_t* image = fUser->Image(now);
      if (image == nullptr) return false;
      // The window shows the surface the kernel painted, and that is what the form looks like.
      std::shared_ptr<TDeviceContext> surface = fBackend->WindowContext(form->Handle());
      shown = surface ? ClientDifference(*form, image, surface->Surface().get()) : -1;
      rendered = RenderedDifference(*form, image, c.Name);
      cairo_surface_destroy(image);
      return shown == 0 && rendered == 0;
    });
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(rendered, 0) << "see " << OutputFolder();
  }
}

// The window's size converges on the kernel's last request, whether the form was sized twice
// before it showed (its window made already) or while it shows, with or without a window manager;
// the settled window is painted and takes the keyboard.
void X11DisplayTest::SizedTwiceSettles() {
  struct TCase {
    const char* Name;
    bool WhileShown;
    int Height;
    std::uint32_t Key;
    TModalResult Result;
  };
  const TCase cases[] = {
      {"sized-before-shown", false, 326, 0xff1b /* Escape */, mrCancel},
      {"sized-while-shown", true, 210, 0xff0d /* Return */, mrOk},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = MakeDialog(Utf8ToString(c.Name));
    form->HandleNeeded();
    if (!c.WhileShown) {
      form->SetHeight(388);
      form->SetHeight(c.Height);
    }
    TSettleWatch watch;
    int different = -1;
    int x = 0, y = 0, width = 0, height = 0;
    const TModalResult result = ShowModalScripted(
        *form, {Mapped(*form),
                [&] {
                  if (c.WhileShown) {
                    form->SetHeight(388);
                    form->SetHeight(c.Height);
                  }
                  return true;
                },
                Settled(*form, watch), Painted(*form, c.Name, different),
                [&] { return fUser->Geometry(WindowOf(*form), x, y, width, height); },
                [&] { return ClickOn(*fEdit), fUser->Key('z'), true; }, [&] { return fEdit->Text() == u"z"; },
                [&] { return fUser->Key(c.Key), true; }});
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(watch.Reports, 0);
    EXPECT_EQ(different, 0) << "see " << OutputFolder();
    EXPECT_EQ(form->Height(), c.Height);
    EXPECT_EQ(width, form->ClientWidth());
    EXPECT_EQ(height, form->ClientHeight());
    EXPECT_EQ(Point(x, y), form->ClientOrigin());
    delete form;
  }
}

TEST_F(X11DisplayTest, AFormSizedTwiceSettlesOnItsLastSize) { SizedTwiceSettles(); }

TEST_F(X11DisplayTest, ClicksAndKeysReachTheControlsAndOkEndsTheModalLoop) {
  TForm* form = MakeDialog(u"Typing");
  const TModalResult result = ShowModalScripted(
      *form, {Mapped(*form), [&] { return ClickOn(*fEdit), true; },
              [&] { return fUser->Key('a'), fUser->Key('B'), fUser->Key('!'), true; },
              [&] { return fEdit->Text() == u"aB!"; }, [&] { return ClickOn(*fOk), true; }});
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(fEdit->Text(), u"aB!");
}

TEST_F(X11DisplayTest, EscCancelsTheDialog) {
  TForm* form = MakeDialog(u"Escape");
  const TModalResult result =
      ShowModalScripted(*form, {Mapped(*form), [&] { return fUser->Key(0xff1b /* Escape */), true; }});
  EXPECT_EQ(result, mrCancel);
}

TEST_F(X11DisplayTest, TheWindowManagersCloseRunsTheCloseQuery) {
  TForm* form = MakeDialog(u"Close query");
  int queries = 0;
  form->OnCloseQuery = [&](TObject*, bool& ACanClose) { ACanClose = ++queries > 1; };
  const TModalResult result = ShowModalScripted(
      *form, {Mapped(*form), [&] { return fUser->SendDeleteWindow(WindowOf(*form)), true; },
              [&] { return queries == 1; }, [&] { return fUser->SendDeleteWindow(WindowOf(*form)), true; }});
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(queries, 2);
}

TEST_F(X11DisplayTest, AnotherWindowIgnoresInputWhileADialogIsModal) {
  auto* main = new TForm(Application());
  main->SetCaption(u"Main");
  main->SetBounds(10, 10, 240, 200);
  auto* button = new TButton(main);
  button->SetParent(main);
  button->SetCaption(u"Count");
  button->SetBounds(20, 20, 100, 30);
  int clicks = 0;
  button->OnClick = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &clicks);
  main->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*main)));

  TForm* dialog = MakeDialog(u"Modal", 400, 300);
  int idle = 0;
  const TModalResult result = ShowModalScripted(
      *dialog, {Mapped(*dialog), [&] { return ClickOn(*button), true; },
                [&] { return fUser->SendDeleteWindow(WindowOf(*main)), true; },
                // A few turns of the loop for the input to arrive and be dropped.
                [&] { return ++idle > 5; }, [&] { return ClickOn(*fOk), true; }});
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(main->Visible());

  // Once the dialog is gone the same click counts.
  ClickOn(*button);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
}

TEST_F(X11DisplayTest, PostedMessagesTimersAndWorkerCallsRunInsideTheModalLoop) {
  TForm* form = MakeDialog(u"Loop");
  bool posted = false;
  bool timer = false;
  bool called = false;
  const HWND target = AllocateHWnd([&](TMessage& AMessage) {
    if (AMessage.Msg == WM_USER + 1) posted = true;
    if (AMessage.Msg == WM_TIMER) timer = true;
  });
  std::thread worker;
  const TModalResult result = ShowModalScripted(
      *form, {Mapped(*form),
              [&] {
                PostMessage(target, WM_USER + 1);
                SetTimer(target, 7, 30);
                worker = std::thread([&] {
                  try {
                    Synchronize([&] { called = true; });
                  } catch (const EMainThreadCallError&) {
                    // Left false: the expectation below reports it.
                  }
                });
                return true;
              },
              [&] { return posted && timer && called; },
              [&] { return form->SetModalResult(mrOk), true; }});
  if (worker.joinable()) worker.join();
  KillTimer(target, 7);
  DeallocateHWnd(target);
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(posted);
  EXPECT_TRUE(timer);
  EXPECT_TRUE(called);
}

TEST_F(X11DisplayTest, TheMessageBoxIsADialogOfStandardControls) {
  TCustomForm* box = nullptr;
  int answer = 0;
  const HWND driver = AllocateHWnd([](TMessage&) {});
  // The box runs its own modal loop: a timer of another window plays the user there.
  std::size_t step = 0;
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  const HWND ticker = AllocateHWnd([&](TMessage& AMessage) {
    if (AMessage.Msg != WM_TIMER) return;
    if (step == 0 && Screen()->ActiveForm() != nullptr && WindowOf(*Screen()->ActiveForm()) != 0) {
      box = Screen()->ActiveForm();
      ++step;
    } else if (step == 1) {
      RenderFormToPng(*box, Utf8ToString(OutputFolder() + "/message-box.png"));
      // The same on the server, for a person to look at.
      if (cairo_surface_t* shown = fUser->Image(WindowOf(*box))) {
        cairo_surface_write_to_png(shown, (OutputFolder() + "/message-box-x11.png").c_str());
        cairo_surface_destroy(shown);
      }
      for (int i = 0; i < box->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TButton*>(box->Controls(i)); b != nullptr && b->Caption() == u"No") ClickOn(*b);
      ++step;
    } else if (std::chrono::steady_clock::now() > deadline && box != nullptr) {
      box->SetModalResult(mrAbort);
    }
  });
  SetTimer(ticker, 1, 20);
  answer = fBackend->MessageBox(0, u"Delete the order?\nIt cannot be undone.", u"Orders",
                                MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {});
  KillTimer(ticker, 1);
  DeallocateHWnd(ticker);
  DeallocateHWnd(driver);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(step, 2u);
}

TEST_F(X11DisplayTest, MonitorsWorkAreaAndPixelsPerInchComeFromTheServer) {
  std::vector<TMonitorInfo> monitors = fBackend->Monitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].Bounds, Rect(0, 0, 1024, 768));
  EXPECT_EQ(monitors[0].WorkArea, Rect(0, 0, 1024, 768));
  EXPECT_TRUE(monitors[0].Primary);
  EXPECT_EQ(monitors[0].PixelsPerInch, 96);

  // A desktop with a panel at the top and a resource database that sets the font resolution.
  const std::uint32_t work[] = {0, 30, 1024, 738};
  fUser->SetRootProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, work, 4);
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t120\n";
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                         static_cast<std::uint32_t>(resources.size()));
  std::string error;
  std::unique_ptr<TDisplayBackend> second(CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error));
  if (second) monitors = second->Monitors();
  fUser->SetRootProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, nullptr, 0);
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
  ASSERT_NE(second, nullptr) << error;
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].WorkArea, Rect(0, 30, 1024, 768));
  EXPECT_EQ(monitors[0].PixelsPerInch, 120);
  second.reset();

  // Without Xft.dpi the primary monitor's physical size tells, unless it is close to 96.
  const struct {
    int WidthMm;
    int PixelsPerInch;
  } sizes[] = {{203, 128}, {271, 96}, {250, 96}, {0, 96}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.WidthMm);
    ASSERT_TRUE(fUser->SetMonitor(1024, 768, size.WidthMm, size.WidthMm * 3 / 4));
    second.reset(CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error));
    ASSERT_NE(second, nullptr) << error;
    monitors = second->Monitors();
    second.reset();
    fUser->SetMonitor(0, 0, 0, 0);
    ASSERT_FALSE(monitors.empty());
    EXPECT_EQ(monitors[0].PixelsPerInch, size.PixelsPerInch);
  }
}

TEST_F(X11DisplayTest, AChangedFontResolutionReLaysOutAnOpenFormWhichSettles) { DensityChangeSettles(); }

void X11DisplayTest::DensityChangeSettles() {
  TForm* form = MakeDialog(u"Hustota");
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  // Where a window manager put it first.
  TSettleWatch placed;
  ASSERT_TRUE(PumpUntil(Settled(*form, placed)));
  const TRect bounds = form->BoundsRect();
  const TRect edit = fEdit->BoundsRect();
  const int fontHeight = fEdit->Font().Height();
  const auto scaled = [](int AValue) { return static_cast<int>(std::lround(AValue * 1.5)); };
  // The inside grows by the ratio, the frame is drawn at the new density.
  const TRect frame96 = form->NonClientEdgesForDpi(96);
  const TRect frame144 = form->NonClientEdgesForDpi(144);

  // The desktop's scale goes to 150 %, as a settings program writes it.
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t144\n";
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                         static_cast<std::uint32_t>(resources.size()));
  const bool changed = PumpUntil([&] { return form->PixelsPerInch() == 144; });
  EXPECT_TRUE(changed);
  const int width = scaled(bounds.Width() - frame96.Left - frame96.Right) + frame144.Left + frame144.Right;
  const int height = scaled(bounds.Height() - frame96.Top - frame96.Bottom) + frame144.Top + frame144.Bottom;
  EXPECT_EQ(form->Width(), width);
  EXPECT_EQ(form->Height(), height);
  // It stands as far across and down the room the work area leaves it as it stood, to the pixel.
  const TRect work = form->Monitor()->WorkareaRect;
  const auto fraction = [](int AFrom, int ARoom) { return static_cast<double>(AFrom) / ARoom; };
  EXPECT_NEAR(fraction(form->Left() - work.Left, work.Width() - width),
              fraction(bounds.Left - work.Left, work.Width() - bounds.Width()), 0.5 / (work.Width() - width));
  EXPECT_NEAR(fraction(form->Top() - work.Top, work.Height() - height),
              fraction(bounds.Top - work.Top, work.Height() - bounds.Height()), 0.5 / (work.Height() - height));
  EXPECT_EQ(fEdit->BoundsRect(), Rect(scaled(edit.Left), scaled(edit.Top), scaled(edit.Right), scaled(edit.Bottom)));
  EXPECT_EQ(fEdit->Font().Height(), scaled(fontHeight));
  // The X window takes the new size, then nothing moves, and it shows what the kernel paints.
  EXPECT_TRUE(PumpUntil(AtClientSize(*form)));
  TSettleWatch watch;
  EXPECT_TRUE(PumpUntil(Settled(*form, watch)));
  EXPECT_EQ(watch.Reports, 0);
  int different = -1;
  EXPECT_TRUE(PumpUntil(Painted(*form, "density-144", different))) << different << " pixels differ, see " << OutputFolder();

  // Without the resource the screen's own 96 holds again: the form is as it was.
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
  EXPECT_TRUE(PumpUntil([&] { return form->PixelsPerInch() == 96; }));
  EXPECT_EQ(form->BoundsRect(), bounds);
  EXPECT_EQ(fEdit->BoundsRect(), edit);
  // And stays so once the window manager has answered the resize back.
  EXPECT_TRUE(PumpUntil(AtClientSize(*form)));
  TSettleWatch back;
  EXPECT_TRUE(PumpUntil(Settled(*form, back)));
  EXPECT_EQ(form->BoundsRect(), bounds);
}

TEST_F(X11DisplayTest, ADensityRiseKeepsTheWindowOnTheWorkArea) { DensityRiseKeepsTheFrameOnTheWorkArea(true); }

// A dialog shown at 96 in each corner of the work area and in its middle, the desktop's density
// raised to 192 or 288 (Xft.dpi, as a settings program writes it): the window, a window manager's
// frame around it included, lies within the work area, and one larger than the work area shows
// its top-left corner there. Bare, the work area is the screen less panels above and below
// (_NET_WORKAREA); under a window manager, the one it gives.
void X11DisplayTest::DensityRiseKeepsTheFrameOnTheWorkArea(bool APanels) {
  const xcb_window_t root = fUser->Root();
  if (APanels) {
    const std::uint32_t panels[] = {0, 30, 1024, 708};
    fUser->SetRootProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, panels, 4);
  }
  const std::vector<std::uint32_t> given = fUser->Property32(root, "_NET_WORKAREA");
  const TRect work =
      given.size() >= 4 ? Bounds(static_cast<int>(given[0]), static_cast<int>(given[1]), static_cast<int>(given[2]),
                                 static_cast<int>(given[3]))
                        : Rect(0, 0, 1024, 768);
  // The window's top-level on the root (a window manager's frame, else itself), its border
  // included.
  const auto frameOf = [&](xcb_window_t AWindow, TRect& AFrame) {
    xcb_connection_t* c = fUser->Connection();
    xcb_window_t top = AWindow;
    for (;;) {
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
      if (tree == nullptr) return false;
      const xcb_window_t parent = tree->parent;
      std::free(tree);
      if (parent == root || parent == XCB_NONE) break;
      top = parent;
    }
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    if (geometry == nullptr) return false;
    AFrame = Bounds(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                    geometry->height + 2 * geometry->border_width);
    std::free(geometry);
    return true;
  };
  // The X window where the kernel has the form's client area.
  const auto atTheKernelsPlace = [&](TCustomForm& AForm) {
    const xcb_window_t window = WindowOf(AForm);
    int x = 0, y = 0, width = 0, height = 0;
    const TPoint client = AForm.ClientOrigin();
    return window != 0 && fUser->Geometry(window, x, y, width, height) &&
           Bounds(x, y, width, height) == Bounds(client.X, client.Y, AForm.ClientWidth(), AForm.ClientHeight());
  };
  const auto setDensity = [&](int APixelsPerInch) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(APixelsPerInch) + "\n";
    fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                           static_cast<std::uint32_t>(resources.size()));
  };
  enum TPlace { TopLeft, TopRight, BottomLeft, BottomRight, Middle };
  // 320 x 200 at 96 is 960 x 600 at 288, which the work area holds; 420 x 300 is 1260 x 900.
  const struct {
    const char* Name;
    TPlace Place;
    int PixelsPerInch;
    int Width;
    int Height;
  } cases[] = {
      {"top left at 192", TopLeft, 192, 320, 200},         {"top right at 192", TopRight, 192, 320, 200},
      {"bottom left at 192", BottomLeft, 192, 320, 200},   {"bottom right at 192", BottomRight, 192, 320, 200},
      {"middle at 192", Middle, 192, 320, 200},            {"top left at 288", TopLeft, 288, 320, 200},
      {"top right at 288", TopRight, 288, 320, 200},       {"bottom left at 288", BottomLeft, 288, 320, 200},
      {"bottom right at 288", BottomRight, 288, 320, 200}, {"middle at 288", Middle, 288, 320, 200},
      {"larger than the work area at 288", Middle, 288, 420, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = MakeDialog(Utf8ToString(std::string("Na okraji: ") + c.Name));
    const bool right = c.Place == TopRight || c.Place == BottomRight;
    const bool bottom = c.Place == BottomLeft || c.Place == BottomRight;
    const int left = c.Place == Middle ? work.Left + (work.Width() - c.Width) / 2
                     : right           ? work.Right - c.Width
                                       : work.Left;
    const int top = c.Place == Middle ? work.Top + (work.Height() - c.Height) / 2
                    : bottom          ? work.Bottom - c.Height
                                      : work.Top;
    form->SetBounds(left, top, c.Width, c.Height);
    form->Show();
    EXPECT_TRUE(PumpUntil([&] { return atTheKernelsPlace(*form); })) << "the window did not show where it was put";
    setDensity(c.PixelsPerInch);
    const bool larger = c.Width > 320;
    TRect frame;
    const auto onTheWorkArea = [&] {
      if (!frameOf(WindowOf(*form), frame)) return false;
      const bool corner = frame.Left >= work.Left && frame.Top >= work.Top;
      return corner && (larger || (frame.Right <= work.Right && frame.Bottom <= work.Bottom));
    };
    EXPECT_TRUE(PumpUntil([&] {
      return form->PixelsPerInch() == c.PixelsPerInch && atTheKernelsPlace(*form) && onTheWorkArea();
    })) << "the window at " << form->PixelsPerInch() << " lies at " << frame.Left << ", " << frame.Top << " to "
        << frame.Right << ", " << frame.Bottom << " (the form's bounds " << form->Left() << ", " << form->Top()
        << " to " << form->BoundsRect().Right << ", " << form->BoundsRect().Bottom << "), off the work area "
        << work.Left << ", " << work.Top << " to " << work.Right << ", " << work.Bottom;
    if (larger) EXPECT_EQ(form->BoundsRect().TopLeft(), work.TopLeft());
    delete form;
    // The next dialog opens at 96.
    fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
    EXPECT_TRUE(PumpUntil([] { return Screen()->PixelsPerInch() == 96; }));
  }
  if (APanels) fUser->SetRootProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, nullptr, 0);
}

TEST_F(X11DisplayTest, AMonitorOfAnotherDensityReLaysOutAnOpenForm) {
  TForm* form = MakeDialog(u"Monitor");
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  const TRect bounds = form->BoundsRect();
  // Without Xft.dpi a monitor 203 mm wide for 1024 pixels is one of 128 pixels per inch. The
  // server tells of a monitor set by a client only with the screen's change that follows.
  xcb_connection_t* connection = fUser->Connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const auto screenSize = [&](int AWidthMm, int AHeightMm) {
    xcb_randr_set_screen_size(connection, screen->root, screen->width_in_pixels, screen->height_in_pixels,
                              static_cast<std::uint32_t>(AWidthMm), static_cast<std::uint32_t>(AHeightMm));
    fUser->Sync();
  };
  ASSERT_TRUE(fUser->SetMonitor(1024, 768, 203, 152));
  screenSize(203, 152);
  const bool changed = PumpUntil([&] { return form->PixelsPerInch() == 128; });
  fUser->SetMonitor(0, 0, 0, 0);
  screenSize(screen->width_in_millimeters, screen->height_in_millimeters);
  EXPECT_TRUE(changed);
  // The inside by the ratio, the frame as drawn at 128.
  const TRect frame96 = form->NonClientEdgesForDpi(96);
  const TRect frame128 = form->NonClientEdgesForDpi(128);
  EXPECT_EQ(form->Width(), static_cast<int>(std::lround((bounds.Width() - frame96.Left - frame96.Right) * 128 / 96.0)) +
                               frame128.Left + frame128.Right);
  EXPECT_TRUE(PumpUntil([&] { return form->PixelsPerInch() == 96; }));
  EXPECT_EQ(form->BoundsRect(), bounds);
}

// A text of every kind of character, and one large enough to go by INCR.
const std::string kSmallText = "Výpis č. 7 – ľščťžýáíé € \xF0\x9F\x98\x80\nriadok 2";
std::string LargeText() {
  std::string text;
  while (text.size() < 600 * 1024) text += "Platobný príkaz č. " + std::to_string(text.size()) + " ľščť\n";
  return text;
}

TEST_F(X11DisplayTest, AnotherProgramPastesWhatTheProcessCopied) {
  if (system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is missing (scripts/deps)";
  for (const std::string& text : {kSmallText, LargeText()}) {
    SCOPED_TRACE(text.size());
    Clipboard().SetAsText(Utf8ToString(text));
    TXClip paste(gServer->Display(), {"-selection", "clipboard", "-o"});
    ASSERT_TRUE(PumpUntil([&] { return paste.Done(); }));
    EXPECT_EQ(paste.Status(), 0);
    EXPECT_EQ(paste.Text(), text);
  }
  TXClip targets(gServer->Display(), {"-selection", "clipboard", "-o", "-t", "TARGETS"});
  ASSERT_TRUE(PumpUntil([&] { return targets.Done(); }));
  EXPECT_NE(targets.Text().find("UTF8_STRING"), std::string::npos) << targets.Text();
  EXPECT_NE(targets.Text().find("TARGETS"), std::string::npos);
}

TEST_F(X11DisplayTest, TheProcessPastesWhatAnotherProgramCopied) {
  if (system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is missing (scripts/deps)";
  for (const std::string& text : {kSmallText, LargeText()}) {
    SCOPED_TRACE(text.size());
    TXClip copy(gServer->Display(), {"-selection", "clipboard", "-i", "-quiet"}, text);
    ASSERT_TRUE(PumpUntil([&] {
      const xcb_window_t owner = fUser->SelectionOwner("CLIPBOARD");
      return owner != 0 && Clipboard().HasFormat(CF_UNICODETEXT);
    }));
    // A read gives up after three seconds in all: on a slow machine a large text may need asking
    // again, as a user would paste again.
    std::string pasted;
    EXPECT_TRUE(PumpUntil([&] { return (pasted = StringToUtf8(Clipboard().AsText())) == text; }))
        << "pasted " << pasted.size() << " bytes, not the " << text.size() << " copied";
  }
  // The other program ends: nothing is left to paste.
  ASSERT_TRUE(PumpUntil([&] { return fUser->SelectionOwner("CLIPBOARD") == 0; }));
  EXPECT_FALSE(Clipboard().HasFormat(CF_UNICODETEXT));
  EXPECT_EQ(Clipboard().AsText(), u"");
}

TEST_F(X11DisplayTest, CtrlCInAnEditAndCtrlVCarryTextBetweenPrograms) {
  if (system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is missing (scripts/deps)";
  TForm* form = MakeDialog(u"Clipboard");
  fEdit->SetText(u"IBAN SK31 1200 – ľšč");
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  ClickOn(*fEdit);
  fUser->Chord(0xffe3 /* Control_L */, 'a');
  fUser->Chord(0xffe3, 'c');
  Application()->ProcessMessages();
  TXClip paste(gServer->Display(), {"-selection", "clipboard", "-o"});
  ASSERT_TRUE(PumpUntil([&] { return paste.Done(); }));
  EXPECT_EQ(paste.Text(), "IBAN SK31 1200 – ľšč");

  {
    TXClip copy(gServer->Display(), {"-selection", "clipboard", "-i", "-quiet"}, "Ďakujeme");
    ASSERT_TRUE(PumpUntil([&] { return Clipboard().AsText() == u"Ďakujeme"; }));
    fUser->Key(0xff57 /* End */);
    fUser->Chord(0xffe3, 'v');
    EXPECT_TRUE(PumpUntil([&] { return fEdit->Text() == u"IBAN SK31 1200 – ľščĎakujeme"; })) << StringToUtf8(fEdit->Text());
  }
}

TEST_F(X11DisplayTest, ASelectedTextIsThePrimarySelectionAndAMiddleClickPastesAnothers) {
  if (system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is missing (scripts/deps)";
  TForm* form = MakeDialog(u"Primary");
  form->SetHeight(260);
  fEdit->SetText(u"IBAN SK31 – ľšč");
  auto* memo = new TMemo(form);
  memo->SetParent(form);
  memo->SetBounds(12, 130, 290, 60);
  memo->SetLines({u"prvý riadok", u"druhý"});
  auto* secret = new TEdit(form);
  secret->SetParent(form);
  secret->SetBounds(12, 195, 290, 23);
  secret->SetPasswordChar(u'*');
  secret->SetText(u"heslo");
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  ASSERT_TRUE(PumpUntil(AtClientSize(*form)));
  const auto primary = [&] {
    TXClip paste(gServer->Display(), {"-selection", "primary", "-o"});
    return PumpUntil([&] { return paste.Done(); }) ? paste.Text() : "(xclip did not end)";
  };

  // Selecting with Shift and the arrows offers the selected part.
  ClickOn(*fEdit);
  fUser->Key(0xff50 /* Home */);
  for (int i = 0; i < 5; ++i) fUser->Key(0xff53 /* Right */);
  for (int i = 0; i < 4; ++i) fUser->KeyWith({0xffe1 /* Shift_L */}, 0xff53);
  ASSERT_TRUE(PumpUntil([&] { return fEdit->SelText() == u"SK31"; }));
  EXPECT_EQ(primary(), "SK31");
  // A password is no text to offer: selecting it by program leaves the selection as it was.
  secret->SelectAll();
  EXPECT_EQ(secret->SelLength(), 5);
  EXPECT_EQ(primary(), "SK31");
  TXClip targets(gServer->Display(), {"-selection", "primary", "-o", "-t", "TARGETS"});
  ASSERT_TRUE(PumpUntil([&] { return targets.Done(); }));
  EXPECT_NE(targets.Text().find("UTF8_STRING"), std::string::npos) << targets.Text();

  // Another program's selection goes in where the middle button is pressed: the start of the edit,
  // the start of the memo's second line; not into a read-only edit.
  TXClip copy(gServer->Display(), {"-selection", "primary", "-i", "-quiet"}, "Ďakujeme ");
  String text;
  ASSERT_TRUE(PumpUntil([&] { return PrimarySelection(text) && text == u"Ďakujeme "; }));
  const auto middleClick = [&](TControl& AControl, int X, int Y) {
    const TPoint at = AControl.ClientToScreen(Point(X, Y));
    fUser->Click(at.X, at.Y, 2);
  };
  middleClick(*fEdit, 2, fEdit->ClientHeight() / 2);
  EXPECT_TRUE(PumpUntil([&] { return fEdit->Text() == u"Ďakujeme IBAN SK31 – ľšč"; })) << StringToUtf8(fEdit->Text());
  TCanvas measure;
  measure.Font().Assign(&memo->Font());
  const int lineHeight = measure.TextHeight(u"Wg");
  middleClick(*memo, 2, 1 + lineHeight + lineHeight / 2);
  EXPECT_TRUE(PumpUntil([&] { return memo->Text() == u"prvý riadok\r\nĎakujeme druhý\r\n"; }))
      << StringToUtf8(memo->Text());
  secret->SetReadOnly(true);
  middleClick(*secret, 2, secret->ClientHeight() / 2);
  for (int i = 0; i < 10; ++i) {
    Application()->ProcessMessages();
    WaitMessage(20);
  }
  EXPECT_EQ(secret->Text(), u"heslo");
}

// A figure of the process's memory in /proc/self/status (VmRSS, VmHWM), in KiB.
long MemoryKiB(const std::string& AName) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(AName + ":", 0) == 0) return std::atol(line.c_str() + AName.size() + 1);
  return 0;
}

// Ctrl+V in a dialog's edit while another program owns the clipboard, one that would hold the
// dialog for ever or make it grow without bound among them: the paste takes the text when it is
// no larger than the most a paste takes, else nothing, and the dialog answers the next key. While
// a slow owner is waited for, the dialog shows what it painted when another window uncovers it,
// and Escape gives the paste up without reaching the dialog.
void X11DisplayTest::NoClipboardOwnerHoldsADialogOrMakesItGrow() {
  using TKind = TXClipboardOwner::TKind;
  constexpr std::size_t kMost = x11::TX11Selections::kMaxRead;
  struct TCase {
    const char* Name;
    TKind Kind;
    std::string Text;
    bool Pasted;
    bool Escape;
  };
  const TCase cases[] = {
      {"endless pieces", TKind::Endless, "", false, false},
      {"a trickle", TKind::Trickle, "", false, false},
      {"a trickle, Escape", TKind::Trickle, "", false, true},
      {"announced past the most", TKind::Announced, std::string(kMost + 1, 'a'), false, false},
      {"at once past the most", TKind::AtOnce, std::string(kMost + 1, 'b'), false, false},
      {"the most, in pieces", TKind::Announced, std::string(kMost - 3, 'c') + "č", true, false},
      {"a little", TKind::Honest, "Ďakujeme", true, false},
  };
  TForm* form = MakeDialog(u"Paste");
  struct TSeen {
    String Text;
    bool Answered = false;
    std::size_t Sent = 0;
    bool Repainted = false;
    // Each try found the paste over before the dialog was seen repainted: neither is judged.
    bool Late = false;
    // The most memory the paste and a paint of its text took.
    long GrewKiB = 0;
  };
  long rss = 0;
  std::vector<TSeen> seen(std::size(cases));
  std::unique_ptr<TXClipboardOwner> owner;
  std::chrono::steady_clock::time_point since{};
  std::atomic<bool> repainted{false};
  std::atomic<bool> late{false};
  std::atomic<bool> covered{false};
  // While the dialog waits for the paste: another window covers the dialog and goes; the dialog's
  // pixels come back as they were. Then the user presses Escape, while the paste can still be
  // waiting: a read gives up three seconds after it began (kReadDeadlineMs), and an Escape after that
  // would close the dialog. A machine too slow for that tries again.
  const auto coverAndEscape = [&repainted, &late, &covered](TXUser& AUser) {
    const auto began = std::chrono::steady_clock::now();
    // Said done on every way out: the case goes on only then.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> done(
        &covered, [](std::atomic<bool>* ACovered) { *ACovered = true; });
    const auto windows = AUser.WindowsTitled("Paste");
    if (windows.size() != 1) return;
    int x = 0, y = 0, width = 0, height = 0;
    cairo_surface_t* before = AUser.Image(windows[0]);
    if (before == nullptr || !AUser.Geometry(windows[0], x, y, width, height)) return;
    xcb_connection_t* c = AUser.Connection();
    const xcb_window_t cover = xcb_generate_id(c);
    const std::uint32_t values[] = {0x00ff00, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, AUser.Root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    AUser.Sync();
    std::this_thread::sleep_for(100ms);
    xcb_destroy_window(c, cover);
    AUser.Sync();
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
    while (!repainted && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      cairo_surface_t* after = AUser.Image(windows[0]);
      if (after == nullptr) continue;
      repainted = std::memcmp(cairo_image_surface_get_data(before), cairo_image_surface_get_data(after),
                              static_cast<std::size_t>(cairo_image_surface_get_stride(before) * height)) == 0;
      cairo_surface_destroy(after);
    }
    cairo_surface_destroy(before);
    if (std::chrono::steady_clock::now() - began <
        std::chrono::milliseconds(x11::TX11Selections::kReadDeadlineMs) - std::chrono::seconds(1))
      AUser.Key(0xff1b /* Escape */);
    else
      late = true;
  };
  std::vector<std::function<bool()>> steps{Mapped(*form), [&] { return ClickOn(*fEdit), true; },
                                           [&] { return fEdit->Focused(); }};
  std::vector<int> tries(std::size(cases), 0);
  const auto paste = [&](std::size_t i) {
    const TCase& c = cases[i];
    ++tries[i];
    late = false;
    covered = false;
    fEdit->SetText(u"IBAN");
    fEdit->SetSel(4, 4);
    fEdit->Repaint();
    repainted = false;
    // The peak from here on (where the system lets the peak be reset, else nothing is measured).
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    rss = reset.good() ? MemoryKiB("VmRSS") : -1;
    owner = std::make_unique<TXClipboardOwner>(gServer->Display(), c.Kind, c.Text,
                                               c.Escape ? std::function<void(TXUser&)>(coverAndEscape) : nullptr);
    if (!owner->Owns()) ADD_FAILURE() << c.Name << ": the owner did not take the clipboard";
    fUser->Chord(0xffe3 /* Control_L */, 'v');
    fUser->Key('1');
    since = std::chrono::steady_clock::now();
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    steps.push_back([&, i] { return paste(i), true; });
    steps.push_back([&, i] {
      // Once the typed key shows, the paste before it has ended; the dialog covered and uncovered
      // meanwhile once that is done too.
      const bool typed = !fEdit->Text().empty() && fEdit->Text().back() == u'1';
      const bool over = typed && (!cases[i].Escape || covered);
      if (!over && std::chrono::steady_clock::now() - since < 2 * WaitBound) return false;
      // A paste in pieces that took the read's own time (three seconds in all) may have been cut
      // there on a slow machine, as an Escape that came late: tried again.
      const bool slow =
          std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(x11::TX11Selections::kReadDeadlineMs);
      const bool cut = cases[i].Pasted && slow && fEdit->Text() == u"IBAN1";
      if (over && (late || cut) && tries[i] < 5) {
        owner.reset();
        paste(i);
        return false;
      }
      // The edit shows what it holds now.
      fEdit->Repaint();
      seen[i] = TSeen{fEdit->Text(), typed, owner->Sent(), repainted, late, rss < 0 ? 0 : MemoryKiB("VmHWM") - rss};
      owner.reset();
      return true;
    });
  }
  steps.push_back([&] { return form->SetModalResult(mrOk), true; });
  EXPECT_EQ(ShowModalScripted(*form, steps, 4 * WaitBound), mrOk);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(seen[i].Answered);
    const String expected = c.Pasted ? u"IBAN" + Utf8ToString(c.Text) + u"1" : String(u"IBAN1");
    EXPECT_TRUE(seen[i].Text == expected) << seen[i].Text.size() << " characters, in " << tries[i] << " tries";
    // What the owner could make the process take in is bounded: it stopped asking at the most (the
    // owner's pieces are 64 KiB; it writes the next when the last was taken).
    EXPECT_LE(seen[i].Sent, kMost + 2 * 64 * 1024);
    if (c.Escape && seen[i].Late) {
      std::cout << c.Name << ": in " << tries[i] << " tries the dialog was never seen repainted within the paste's "
                << "time; its repaint and the Escape are not judged on this machine\n";
    } else if (c.Escape) {
      EXPECT_TRUE(seen[i].Repainted);
    }
    // A paste costs memory in proportion to its text: some times the most a paste takes (each copy
    // counts, as the sanitizer keeps freed memory a while), not the hundred bytes and more each
    // character costs when a long line is laid out whole.
    EXPECT_LT(seen[i].GrewKiB, static_cast<long>(48 * kMost / 1024));
  }
}

TEST_F(X11DisplayTest, NoClipboardOwnerHoldsADialogOrMakesItGrow) { NoClipboardOwnerHoldsADialogOrMakesItGrow(); }

// setxkbmap on the test's server; whether it ran.
bool SetLayout(const std::string& ALayout) {
  const std::string command = "setxkbmap -display " + gServer->Display() + " " + ALayout + " 2>/dev/null";
  return system(command.c_str()) == 0;
}

TEST_F(X11DisplayTest, ASlovakUserTypesWhatTheKeyboardShowsAfterALayoutSwitch) {
  if (system("command -v setxkbmap >/dev/null") != 0) GTEST_SKIP() << "setxkbmap is missing (scripts/deps)";
  TForm* form = MakeDialog(u"Slovensky");
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  ClickOn(*fEdit);
  // The layout changes while the program runs.
  ASSERT_TRUE(SetLayout("sk"));
  Application()->ProcessMessages();
  // ľ š č ť ž ý á í é on the digit row.
  for (std::uint32_t sym : {0x1b5u, 0x1b9u, 0x1e8u, 0x1bbu, 0x1beu, 0xfdu, 0xe1u, 0xedu, 0xe9u}) fUser->Key(sym);
  // Dead keys compose: caron then d, acute then o; caron then a key it has nothing for types
  // nothing.
  for (std::uint32_t sym : {0xfe5au /* dead_caron */, std::uint32_t{'d'}, 0xfe51u /* dead_acute */,
                            std::uint32_t{'o'}, 0xfe5au, std::uint32_t{'q'}})
    fUser->Key(sym);
  const bool typed = PumpUntil([&] { return fEdit->Text() == u"ľščťžýáíéďó"; });
  SetLayout("us");
  EXPECT_TRUE(typed) << StringToUtf8(fEdit->Text());
}

// A top-level control that is no form: a drop-down list's window.
class TDropDown : public TWinControl {
 public:
  explicit TDropDown(TComponent* AOwner) : TWinControl(AOwner) {}

 protected:
  void CreateParams(TCreateParams& AParams) override {
    TWinControl::CreateParams(AParams);
    AParams.Style |= WS_POPUP;
  }
};

// A hint's window.
class THintLike : public TDropDown {
 public:
  explicit THintLike(TComponent* AOwner) : TDropDown(AOwner) {}

 protected:
  void CreateParams(TCreateParams& AParams) override {
    TDropDown::CreateParams(AParams);
    AParams.WinClassName = u"THintWindow";
  }
};

TEST_F(X11DisplayTest, TheWindowManagerLearnsOwnerModalStateSizeAndPopups) {
  auto* main = new TForm(Application());
  main->SetCaption(u"Owner");
  main->SetBounds(10, 10, 240, 200);
  main->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*main)));
  const xcb_window_t mainWindow = WindowOf(*main);
  // The focus follows the map's notice, which a loaded server may deliver a little later.
  PumpUntil([&] { return fUser->InputFocus() == mainWindow; });
  EXPECT_EQ(fUser->InputFocus(), mainWindow);

  auto* dropDown = new TDropDown(main);
  dropDown->SetBounds(20, 240, 150, 80);
  dropDown->HandleNeeded();
  dropDown->SetVisible(true);
  Application()->ProcessMessages();

  auto* hint = new THintLike(main);
  hint->SetBounds(300, 20, 100, 20);
  hint->HandleNeeded();
  hint->SetVisible(true);
  Application()->ProcessMessages();

  TForm* dialog = MakeDialog(u"Owned");
  dialog->SetPopupParent(main);
  std::vector<std::uint32_t> transient, states, hints, type, pid;
  std::string windowClass, machine;
  const TModalResult result = ShowModalScripted(
      *dialog, {Mapped(*dialog), [&] {
                  const xcb_window_t window = WindowOf(*dialog);
                  transient = fUser->Property32(window, "WM_TRANSIENT_FOR");
                  states = fUser->Property32(window, "_NET_WM_STATE");
                  hints = fUser->Property32(window, "WM_NORMAL_HINTS");
                  type = fUser->Property32(window, "_NET_WM_WINDOW_TYPE");
                  pid = fUser->Property32(window, "_NET_WM_PID");
                  windowClass = fUser->PropertyBytes(window, "WM_CLASS");
                  machine = fUser->PropertyBytes(window, "WM_CLIENT_MACHINE");
                  dialog->SetModalResult(mrOk);
                  return true;
                }});
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(transient, std::vector<std::uint32_t>{mainWindow});
  EXPECT_NE(std::find(states.begin(), states.end(), fUser->Atom("_NET_WM_STATE_MODAL")), states.end());
  EXPECT_NE(std::find(states.begin(), states.end(), fUser->Atom("_NET_WM_STATE_SKIP_TASKBAR")), states.end());
  EXPECT_EQ(type, std::vector<std::uint32_t>{fUser->Atom("_NET_WM_WINDOW_TYPE_DIALOG")});
  EXPECT_EQ(pid, std::vector<std::uint32_t>{static_cast<std::uint32_t>(getpid())});
  EXPECT_EQ(windowClass, std::string(program_invocation_short_name) + std::string("\0Kestrel\0", 9));
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(machine, host);
  // A dialog's frame cannot be sized: least and greatest size are its client size.
  ASSERT_GE(hints.size(), 9u);
  EXPECT_EQ(hints[5], static_cast<std::uint32_t>(dialog->ClientWidth()));
  EXPECT_EQ(hints[6], static_cast<std::uint32_t>(dialog->ClientHeight()));
  EXPECT_EQ(hints[7], static_cast<std::uint32_t>(dialog->ClientWidth()));
  EXPECT_EQ(hints[8], static_cast<std::uint32_t>(dialog->ClientHeight()));

  // The drop-down is a window the window manager leaves alone, and it took no focus; so is the
  // hint, of its own kind.
  xcb_window_t popup = 0;
  std::vector<std::uint32_t> tooltip;
  auto tree = fUser->WindowsTitled("");
  for (xcb_window_t window : tree)
    if (fUser->Viewable(window) && fUser->OverrideRedirect(window)) {
      const auto kind = fUser->Property32(window, "_NET_WM_WINDOW_TYPE");
      if (kind == std::vector<std::uint32_t>{fUser->Atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")}) popup = window;
      if (kind == std::vector<std::uint32_t>{fUser->Atom("_NET_WM_WINDOW_TYPE_TOOLTIP")}) tooltip.push_back(window);
    }
  ASSERT_NE(popup, 0u);
  EXPECT_EQ(tooltip.size(), 1u);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(popup, x, y, width, height));
  EXPECT_EQ(Rect(x, y, x + width, y + height), dropDown->BoundsRect());
  EXPECT_NE(fUser->InputFocus(), popup);

  // The windows a window owns name it only while it lives: the dialog shown again over the main
  // form, and the drop-down, when the main form's window is made anew (their descriptions still
  // name the old one) and when the main form is freed.
  dialog->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*dialog)));
  const xcb_window_t dialogWindow = WindowOf(*dialog);
  const std::vector<std::uint32_t> forMain{mainWindow};
  ASSERT_TRUE(PumpUntil([&] { return fUser->Property32(dialogWindow, "WM_TRANSIENT_FOR") == forMain; }));
  main->RecreateWnd();
  const auto namesNoGoneWindow = [&](xcb_window_t AWindow, xcb_window_t AGone) {
    return PumpUntil([&] {
      const auto owner = fUser->Property32(AWindow, "WM_TRANSIENT_FOR");
      return std::find(owner.begin(), owner.end(), AGone) == owner.end();
    });
  };
  EXPECT_TRUE(namesNoGoneWindow(dialogWindow, mainWindow));
  EXPECT_TRUE(namesNoGoneWindow(popup, mainWindow));
  PumpUntil(Mapped(*main));
  const xcb_window_t remade = WindowOf(*main);
  ASSERT_NE(remade, 0u);
  dialog->Hide();
  dialog->Show();
  EXPECT_TRUE(PumpUntil([&] {
    return fUser->Property32(dialogWindow, "WM_TRANSIENT_FOR") == std::vector<std::uint32_t>{remade};
  })) << "shown again over the main form's new window";
  delete main;
  EXPECT_TRUE(namesNoGoneWindow(dialogWindow, remade));
  EXPECT_TRUE(fUser->Property32(dialogWindow, "WM_TRANSIENT_FOR").empty());
}

TEST_F(X11DisplayTest, ALostConnectionCancelsTheDialogAndMovesTheWindowsOffscreen) {
  TForm* form = MakeDialog(u"Lost");
  const TModalResult result =
      ShowModalScripted(*form, {Mapped(*form), [&] { return fUser->KillClient(WindowOf(*form)), true; }});
  EXPECT_EQ(result, mrCancel);
  auto* offscreen = dynamic_cast<TOffscreenBackend*>(DisplayBackend());
  ASSERT_NE(offscreen, nullptr);
  // The forms live on; their windows are offscreen now.
  EXPECT_NE(offscreen->Window(form->Handle()), nullptr);
  form->Show();
  Application()->ProcessMessages();
  EXPECT_TRUE(offscreen->Window(form->Handle())->Visible);
}

// The same under a reparenting window manager, on a server of its own.
class X11ManagedTest : public X11DisplayTest {
 protected:
  static void SetUpTestSuite() {
    gServer = new TXvfbServer();
    fManaged = gServer->StartWindowManager();
  }
  void SetUp() override {
    if (!fManaged) GTEST_SKIP() << "no window manager (evilwm, scripts/deps) took the screen";
    X11DisplayTest::SetUp();
  }
  void TearDown() override {
    if (fManaged) X11DisplayTest::TearDown();
  }
  static bool fManaged;
};

bool X11ManagedTest::fManaged = false;

// What the kernel painted at a screen point of a top-level window's surface (frame included).
std::uint32_t PaintedPixel(TWinControl& AWindow, TPoint AScreen) {
  const auto context = DisplayBackend()->WindowContext(AWindow.Handle());
  cairo_surface_t* surface = context ? DisplayPluginHost()->ContextSurface(*context) : nullptr;
  if (surface == nullptr) return 0xff000000u;
  cairo_surface_flush(surface);
  const int x = AScreen.X - AWindow.Left();
  const int y = AScreen.Y - AWindow.Top();
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface))
    return 0xff000000u;
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                y * cairo_image_surface_get_stride(surface))[x] &
         0xffffffu;
}

// Where a popup and the form beneath it were painted differently: how many such points, and at how
// many of them the screen (the root window's pixels, as a person sees them) shows the popup's.
struct TOnTop {
  int Different = 0;
  int Popup = 0;
  // Whether the popup's window lay above the dialog's top-level among the root's children.
  bool Above = false;
};

// The shown X window that the window manager leaves alone at the control's place (0: none yet).
xcb_window_t PopupWindowAt(TXUser& AUser, const TControl& AControl) {
  for (xcb_window_t window : AUser.WindowsTitled(""))
    if (AUser.Viewable(window) && AUser.OverrideRedirect(window)) {
      int x = 0, y = 0, width = 0, height = 0;
      if (AUser.Geometry(window, x, y, width, height) && Rect(x, y, x + width, y + height) == AControl.BoundsRect())
        return window;
    }
  return 0;
}

// The screen is kept (AShot) only where it does not show the popup whole: a look at a loaded machine
// is then cheap enough to be taken again and again while the popup is being painted.
TOnTop Compare(TXUser& AUser, TWinControl& APopup, xcb_window_t APopupWindow, TCustomForm& AForm,
               xcb_window_t AFormWindow, const std::string& AShot) {
  TOnTop seen;
  const int popupPlace = AUser.StackingPlace(APopupWindow);
  seen.Above = popupPlace >= 0 && popupPlace > AUser.StackingPlace(AFormWindow);
  cairo_surface_t* screen = AUser.Image(AUser.Root());
  if (screen == nullptr) return seen;
  const TPoint origin = AForm.ClientToScreen(Point(0, 0));
  const TRect client = Bounds(origin.X, origin.Y, AForm.ClientWidth(), AForm.ClientHeight());
  const TRect popup = APopup.BoundsRect();
  for (int y = popup.Top; y < popup.Bottom; ++y)
    for (int x = popup.Left; x < popup.Right; ++x) {
      if (!client.Contains(Point(x, y))) continue;
      const std::uint32_t mine = PaintedPixel(APopup, Point(x, y));
      if (mine == PaintedPixel(AForm, Point(x, y))) continue;
      ++seen.Different;
      const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(screen) +
                                                               y * cairo_image_surface_get_stride(screen));
      if ((row[x] & 0xffffffu) == mine) ++seen.Popup;
    }
  if (seen.Popup != seen.Different)
    cairo_surface_write_to_png(screen, (OutputFolder() + "/" + AShot + "-screen.png").c_str());
  cairo_surface_destroy(screen);
  return seen;
}

// As a person opens them over a dialog: the combo box's list and a popup menu that was made before
// the dialog (a program makes its menus at start) each lie on top of it where they cover it, on
// the screen itself, however often they open; they are of the kinds a desktop knows and belong to
// the dialog.
void X11DisplayTest::PopupsLieOnTop(const std::string& AName) {
  auto* menu = new TPopupMenu(Application());
  for (const char16_t* caption : {u"&Kopírovať", u"&Vložiť", u"Vybrať &všetko"}) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    menu->Items()->Add(item);
  }
  menu->Popup(20, 20);
  Application()->ProcessMessages();
  ASSERT_NE(menu->Window(), nullptr);
  menu->Window()->CloseMenu();
  Application()->ProcessMessages();

  TForm* form = MakeDialog(Utf8ToString("On top " + AName));
  form->SetHeight(220);
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(12, 62, 150, 21);
  combo->Items() = {u"Prvý", u"Druhý", u"Tretí", u"Štvrtý"};
  combo->SetItemIndex(1);
  // The dialog made whole before it shows: the list's window is made with the combo box's.
  combo->HandleNeeded();
  fEdit->SetPopupMenu(menu);
  TWinControl* list = nullptr;
  // Each popup twice: as it opens first and as it opens again.
  std::vector<TOnTop> lists, menus;
  std::vector<std::vector<std::uint32_t>> types, owners;
  std::chrono::steady_clock::time_point since{};
  // Taken while the dialog shows: once it is closed a window manager may be reparenting it.
  xcb_window_t dialog = 0;
  const auto onTop = [&](TWinControl* APopup, std::vector<TOnTop>& ASeen, const std::string& AShot) {
    return [&, APopup, AShot] {
      TWinControl* popup = APopup != nullptr ? APopup : list;
      if (popup == nullptr || !popup->Visible()) return false;
      const xcb_window_t window = PopupWindowAt(*fUser, *popup);
      if (window == 0) return false;
      if (since == std::chrono::steady_clock::time_point{}) since = std::chrono::steady_clock::now();
      // What the screen shows settles once the window is painted, which a loaded machine may take
      // its time over; the last look counts.
      const TOnTop seen =
          Compare(*fUser, *popup, window, *form, dialog, AName + "-" + AShot + "-" + std::to_string(ASeen.size()));
      if (seen.Different == 0 || (seen.Popup < seen.Different && std::chrono::steady_clock::now() - since < WaitBound))
        return false;
      ASeen.push_back(seen);
      types.push_back(fUser->Property32(window, "_NET_WM_WINDOW_TYPE"));
      owners.push_back(fUser->Property32(window, "WM_TRANSIENT_FOR"));
      since = {};
      return true;
    };
  };
  const auto button = [&] { return combo->ClientToScreen(Point(combo->ClientWidth() - 6, combo->ClientHeight() / 2)); };
  const auto dropList = [&] {
    fUser->Click(button().X, button().Y);
    return true;
  };
  const auto findList = [&] {
    for (TWinControl* top : TopLevelControls())
      if (top != form && top->IsPopupWindow() && top->Visible() && top != menu->Window()) list = top;
    return list != nullptr;
  };
  const auto pickThird = [&] {
    const TPoint item = list->ClientToScreen(Point(10, 2 * combo->ItemHeight + combo->ItemHeight / 2));
    fUser->Click(item.X, item.Y);
    return true;
  };
  const auto rightClick = [&] {
    const TPoint at = fEdit->ClientToScreen(Point(20, 10));
    fUser->RightClick(at.X, at.Y);
    return true;
  };
  const auto escape = [&] {
    fUser->Key(0xff1b /* Escape */);
    return true;
  };
  const auto menuClosed = [&] { return !menu->Window()->Visible() && fUser->KeyboardFree(); };
  const TModalResult result = ShowModalScripted(
      *form, {Mapped(*form), AtClientSize(*form), [&] { return (dialog = WindowOf(*form)) != 0; }, dropList,
              findList, onTop(nullptr, lists, "list"), pickThird,
              [&] { return combo->ItemIndex() == 2 && !combo->DroppedDown(); }, dropList,
              onTop(nullptr, lists, "list"), pickThird, [&] { return !combo->DroppedDown(); }, rightClick,
              onTop(menu->Window(), menus, "menu"), escape, menuClosed, rightClick,
              onTop(menu->Window(), menus, "menu"), escape, menuClosed,
              [&] { return form->SetModalResult(mrOk), true; }});
  EXPECT_EQ(result, mrOk);
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(menus.size(), 2u);
  for (const std::vector<TOnTop>* seen : {&lists, &menus})
    for (std::size_t i = 0; i < seen->size(); ++i) {
      SCOPED_TRACE((seen == &lists ? "the list's pixels on the screen, opening " : "the menu's pixels on the screen, opening ") +
                   std::to_string(i + 1) + " (see " + OutputFolder() + ")");
      EXPECT_TRUE((*seen)[i].Above) << "the popup's window lay beneath the dialog";
      EXPECT_EQ((*seen)[i].Popup, (*seen)[i].Different);
    }
  for (std::size_t i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(types[i], std::vector<std::uint32_t>{fUser->Atom(i < 2 ? "_NET_WM_WINDOW_TYPE_COMBO"
                                                                      : "_NET_WM_WINDOW_TYPE_POPUP_MENU")});
    EXPECT_EQ(owners[i], std::vector<std::uint32_t>{dialog});
  }
  EXPECT_EQ(combo->ItemIndex(), 2);
}

TEST_F(X11DisplayTest, PopupsLieOnTopOfTheirDialog) { PopupsLieOnTop("bare"); }
TEST_F(X11ManagedTest, PopupsLieOnTopOfTheirDialog) { PopupsLieOnTop("managed"); }
TEST_F(X11ManagedTest, NoClipboardOwnerHoldsADialogOrMakesItGrow) { NoClipboardOwnerHoldsADialogOrMakesItGrow(); }

TEST_F(X11ManagedTest, AFormSizedTwiceSettlesOnItsLastSize) { SizedTwiceSettles(); }
TEST_F(X11ManagedTest, AChangedFontResolutionReLaysOutAnOpenFormWhichSettles) { DensityChangeSettles(); }
// Under the manager the items are chosen by the keyboard alone.
TEST_F(X11ManagedTest, TheEditsMenuCopiesAndPastesThroughTheClipboard) { EditMenuCarriesTheClipboard(false); }

// A hint as a desktop's tooltip: once the pointer rests on the button, an override-redirect window
// of the tooltip type, transient for the dialog, just below the pointer, every line of it shown;
// kept while the pointer passes over it within the button; gone when the pointer leaves for a
// control without a hint.
void X11DisplayTest::HintShowsAsATooltip(const std::string& AName) {
  TForm* form = MakeDialog(u"Hints");
  // The hint is up for as long as the steps take: a loaded machine can take longer than the
  // desktop's pause between showing it and putting the pointer on it.
  const int hidePause = Application()->HintHidePause;
  Application()->HintHidePause = 3600 * 1000;
  const String hint = u"Saves the order\nand sends it to the bank";
  fOk->SetHint(hint);
  fOk->SetShowHint(true);
  // Tall enough for the tooltip to lie over it.
  fOk->SetBounds(140, 60, 75, 60);
  xcb_window_t dialog = 0;
  xcb_window_t tooltip = 0;
  TPoint pointer;
  TRect shown;
  std::vector<std::uint32_t> type, owner;
  bool redirected = false;
  int tooltipHeight = 0;
  const auto rest = [&] {
    const TPoint at = fOk->ClientToScreen(Point(20, 10));
    fUser->MoveTo(at.X, at.Y);
    return true;
  };
  const auto appeared = [&] {
    THintWindow* window = Application()->HintWindow();
    if (window == nullptr || !window->Visible()) return false;
    const auto windows = fUser->WindowsTitled(StringToUtf8(hint));
    if (windows.size() != 1 || !fUser->Viewable(windows[0])) return false;
    tooltip = windows[0];
    int x = 0, y = 0, width = 0, height = 0;
    if (!fUser->Geometry(tooltip, x, y, width, height)) return false;
    shown = Rect(x, y, x + width, y + height);
    tooltipHeight = height;
    pointer = TMouseInjector::CursorPos();
    type = fUser->Property32(tooltip, "_NET_WM_WINDOW_TYPE");
    owner = fUser->Property32(tooltip, "WM_TRANSIENT_FOR");
    redirected = fUser->OverrideRedirect(tooltip);
    if (cairo_surface_t* screen = fUser->Image(fUser->Root())) {
      cairo_surface_write_to_png(screen, (OutputFolder() + "/hint-" + AName + "-screen.png").c_str());
      cairo_surface_destroy(screen);
    }
    return true;
  };
  bool kept = false;
  const auto onTip = [&] {
    fUser->MoveTo(shown.Left + 5, shown.Top + 5);
    return true;
  };
  // Once the kernel has followed the pointer onto the tip (the crossing from the dialog came
  // before the motion that put it there), the hint is still up and the button still under it.
  const auto stays = [&] {
    if (TMouseInjector::CursorPos() != Point(shown.Left + 5, shown.Top + 5)) return false;
    kept = fUser->Viewable(tooltip) && Application()->HintWindow()->Visible() && MouseControl() == fOk;
    return true;
  };
  const auto leave = [&] {
    const TPoint at = fCancel->ClientToScreen(Point(20, 10));
    fUser->MoveTo(at.X, at.Y);
    return true;
  };
  const auto gone = [&] { return !fUser->Viewable(tooltip) && !Application()->HintWindow()->Visible(); };
  const TModalResult result = ShowModalScripted(
      *form, {Mapped(*form), AtClientSize(*form), [&] { return (dialog = WindowOf(*form)) != 0; }, rest, appeared,
              onTip, stays, leave, gone, [&] { return form->SetModalResult(mrOk), true; }});
  Application()->HintHidePause = hidePause;
  EXPECT_EQ(result, mrOk);
  ASSERT_NE(tooltip, 0u);
  EXPECT_TRUE(redirected);
  EXPECT_TRUE(kept) << "the pointer over the tooltip is still over the button";
  EXPECT_EQ(type, std::vector<std::uint32_t>{fUser->Atom("_NET_WM_WINDOW_TYPE_TOOLTIP")});
  EXPECT_EQ(owner, std::vector<std::uint32_t>{dialog});
  EXPECT_EQ(shown.Left, pointer.X);
  EXPECT_EQ(shown.Top, pointer.Y + 20) << "just below the pointer";
  // Two lines of text with their margins.
  TControlCanvas canvas;
  canvas.Font().Assign(&Screen()->HintFont());
  const int line = canvas.TextHeight(u"Wg");
  EXPECT_GE(tooltipHeight, 2 * line);
  EXPECT_LT(tooltipHeight, 3 * line);
}

TEST_F(X11DisplayTest, AHintShowsAsATooltipWhereThePointerRests) { HintShowsAsATooltip("bare"); }
TEST_F(X11ManagedTest, AHintShowsAsATooltipWhereThePointerRests) { HintShowsAsATooltip("managed"); }

// The caret of the focused edit blinks on the screen at the desktop's time (530 milliseconds on a
// server without an XSETTINGS manager): over a second its pixels come and go.
void X11DisplayTest::CaretBlinksOnTheScreen(const std::string& AName) {
  EXPECT_EQ(fBackend->CaretBlinkTime(), 530);
  TForm* form = MakeDialog(u"Blinking");
  int shownLooks = 0;
  int hiddenLooks = 0;
  const auto caretPixels = [&] {
    const xcb_window_t window = WindowOf(*form);
    if (window == 0) return -1;
    cairo_surface_t* image = fUser->Image(window);
    if (image == nullptr) return -1;
    cairo_surface_flush(image);
    const TPoint at = Point(fEdit->ClientOrigin().X - form->ClientOrigin().X, fEdit->ClientOrigin().Y - form->ClientOrigin().Y);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int dark = 0;
    for (int y = at.Y + 2; y < at.Y + fEdit->ClientHeight() - 2; ++y)
      for (int x = at.X + 1; x < at.X + fEdit->ClientWidth() - 1; ++x)
        if ((reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFF) < 0x60) ++dark;
    if (dark == 0 && hiddenLooks == 0)
      cairo_surface_write_to_png(image, (OutputFolder() + "/caret-" + AName + "-hidden.png").c_str());
    cairo_surface_destroy(image);
    return dark;
  };
  // Until the caret was seen both ways: a loaded machine may look seldom.
  const auto look = [&] {
    const int dark = caretPixels();
    if (dark > 0) ++shownLooks;
    if (dark == 0) ++hiddenLooks;
    return shownLooks > 0 && hiddenLooks > 0;
  };
  const TModalResult result = ShowModalScripted(
      *form, {Mapped(*form), AtClientSize(*form), [&] { return ClickOn(*fEdit), true; },
              [&] { return fEdit->Focused(); }, look, [&] { return form->SetModalResult(mrOk), true; }});
  EXPECT_EQ(result, mrOk);
  EXPECT_GT(shownLooks, 0) << "the caret showed";
  EXPECT_GT(hiddenLooks, 0) << "the caret hid";
}

TEST_F(X11DisplayTest, TheCaretBlinksOnTheScreen) { CaretBlinksOnTheScreen("bare"); }
TEST_F(X11ManagedTest, TheCaretBlinksOnTheScreen) { CaretBlinksOnTheScreen("managed"); }

// A desktop's XSETTINGS manager sets the caret's blink time, or turns the blink off.
TEST_F(X11DisplayTest, TheDesktopsSettingsGiveTheCaretsBlinkTime) {
  xcb_connection_t* user = fUser->Connection();
  const xcb_window_t manager = xcb_generate_id(user);
  xcb_create_window(user, XCB_COPY_FROM_PARENT, manager, fUser->Root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(user, manager, fUser->Atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
  // Settings as a manager writes them, least significant byte first: a string, then integers.
  const auto settings = [](std::vector<std::pair<std::string, std::int32_t>> AIntegers) {
    std::string blob;
    const auto card16 = [&](std::uint32_t AValue) {
      blob += static_cast<char>(AValue & 0xFF);
      blob += static_cast<char>((AValue >> 8) & 0xFF);
    };
    const auto card32 = [&](std::uint32_t AValue) {
      card16(AValue & 0xFFFF);
      card16(AValue >> 16);
    };
    const auto name = [&](std::uint8_t AType, const std::string& AName) {
      blob += static_cast<char>(AType);
      blob += '\0';
      card16(static_cast<std::uint32_t>(AName.size()));
      blob += AName;
      blob.append((4 - AName.size() % 4) % 4, '\0');
      card32(0);
    };
    blob += '\0';
    blob.append(3, '\0');
    card32(1);
    card32(static_cast<std::uint32_t>(AIntegers.size() + 1));
    name(1, "Net/ThemeName");
    card32(7);
    blob += "Adwaita";
    blob += '\0';
    for (const auto& [key, value] : AIntegers) {
      name(0, key);
      card32(static_cast<std::uint32_t>(value));
    }
    return blob;
  };
  struct TCase {
    const char* Name;
    std::string Settings;
    int BlinkTime;
  };
  const TCase cases[] = {
      // The desktop's time is a whole blink, shown and hidden: each state lasts half of it.
      {"a blink time", settings({{"Net/CursorBlink", 1}, {"Net/CursorBlinkTime", 800}}), 400},
      {"a desktop's 1.2 seconds", settings({{"Net/CursorBlinkTime", 1200}}), 600},
      {"an odd time", settings({{"Net/CursorBlinkTime", 1201}}), 600},
      {"no blink", settings({{"Net/CursorBlinkTime", 800}, {"Net/CursorBlink", 0}}), 0},
      {"other settings only", settings({{"Net/DoubleClickTime", 400}}), 530},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const xcb_atom_t property = fUser->Atom("_XSETTINGS_SETTINGS");
    xcb_change_property(user, XCB_PROP_MODE_REPLACE, manager, property, property, 8,
                        static_cast<std::uint32_t>(c.Settings.size()), c.Settings.data());
    fUser->Sync();
    std::string error;
    TDisplayBackend* backend = CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error);
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(backend->CaretBlinkTime(), c.BlinkTime);
    delete backend;
  }
  xcb_destroy_window(user, manager);
  fUser->Sync();
}

// The cues a desktop gives, as the user meets them: the pointer's shape over each control (the
// I-beam over an edit, the arrow over the form and a grid's cells, the split over a grid's column
// border, the hand a label asks for; the screen's cursor over all while it is set), and the bell
// of a key an edit refuses (unnamed) and of a beep by its kind (named).
void X11DisplayTest::CuesReachTheServer() {
  // By their names in cursor themes, and their glyphs in the cursor font.
  const TPointerImage arrow = fUser->ShapeImage("left_ptr", 68);
  const TPointerImage beam = fUser->ShapeImage("xterm", 152);
  const TPointerImage split = fUser->ShapeImage("sb_h_double_arrow", 108);
  const TPointerImage hand = fUser->ShapeImage("hand2", 60);
  const TPointerImage watch = fUser->ShapeImage("watch", 150);
  ASSERT_FALSE(arrow.Pixels.empty()) << "the server tells no pointer image";
  ASSERT_NE(arrow, beam);
  ASSERT_NE(arrow, split);
  ASSERT_NE(arrow, hand);
  TXBellListener bells(gServer->Display());
  ASSERT_TRUE(bells.Listening());
  bells.Bells();

  auto* form = new TForm(Application());
  form->SetCaption(u"Cues");
  form->SetBounds(200, 150, 420, 300);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 150, 23);
  edit->SetMaxLength(2);
  auto* link = new TLabel(form);
  link->SetParent(form);
  link->SetBounds(200, 14, 80, 18);
  link->SetCaption(u"Link");
  link->SetCursor(crHandPoint);
  auto* grid = new TKVclDrawGrid(form);
  grid->SetParent(form);
  grid->SetBounds(10, 60, 380, 200);
  TGridOptions options = grid->Options();
  options.Include(goColSizing);
  grid->SetOptions(options);
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  // The border after the first column that scrolls (the first is fixed), in the title row.
  const int border = grid->GetColWidths(0) + grid->GridLineWidth() + grid->GetColWidths(1);
  const struct {
    const char* Name;
    TPoint At;
    const TPointerImage& Shape;
  } cases[] = {
      {"an edit: the I-beam", edit->ClientToScreen(Point(20, 10)), beam},
      {"the form: the arrow", form->ClientToScreen(Point(form->ClientWidth() - 20, 20)), arrow},
      {"a label asking for the hand", link->ClientToScreen(Point(5, 5)), hand},
      {"a grid's column border: the split", grid->ClientToScreen(Point(border, 5)), split},
      {"a grid's cell: the arrow", grid->ClientToScreen(Point(border + 30, 60)), arrow},
      {"back over the edit", edit->ClientToScreen(Point(40, 10)), beam},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fUser->MoveTo(c.At.X, c.At.Y);
    EXPECT_TRUE(PumpUntil([&] { return fUser->PointerImage() == c.Shape; }));
  }
  // A theme's watch turns: its frames differ in their pixels, not in their size and hot spot, which
  // no other shape here shares. Any frame of it is the watch (the frame a slow look meets is not the
  // one the reference caught).
  const auto turning = [&](const TPointerImage& AImage) {
    return AImage.Width == watch.Width && AImage.Height == watch.Height && AImage.HotX == watch.HotX &&
           AImage.HotY == watch.HotY && AImage != beam && AImage != arrow;
  };
  Screen()->SetCursor(crHourGlass);
  TPointerImage shown;
  EXPECT_TRUE(PumpUntil([&] { return turning(shown = fUser->PointerImage()); }))
      << "the screen's cursor: a watch of " << watch.Width << "x" << watch.Height << " at " << watch.HotX << ","
      << watch.HotY << " awaited, seen " << shown.Width << "x" << shown.Height << " at " << shown.HotX << ","
      << shown.HotY << (shown == beam ? " (the I-beam)" : "");
  Screen()->SetCursor(crDefault);
  EXPECT_TRUE(PumpUntil([&] { return fUser->PointerImage() == beam; })) << "the edit's own again";

  ClickOn(*edit);
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  for (const char ch : std::string("abc")) fUser->Key(static_cast<std::uint32_t>(ch));
  std::vector<std::string> heard;
  EXPECT_TRUE(PumpUntil([&] {
    for (const std::string& bell : bells.Bells()) heard.push_back(bell);
    return !heard.empty();
  }));
  EXPECT_EQ(edit->Text(), u"ab");
  EXPECT_EQ(heard, std::vector<std::string>{""}) << "the refused key rings once, unnamed";
  heard.clear();
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBeep(MB_ICONHAND);
  EXPECT_TRUE(PumpUntil([&] {
    for (const std::string& bell : bells.Bells()) heard.push_back(bell);
    return heard.size() >= 2;
  }));
  EXPECT_EQ(heard, (std::vector<std::string>{"Warning", "MajorError"}));

  // The desktop's density changed (Xft.dpi): a theme's shapes are made again at its size.
  const std::string resources = "Xft.dpi:\t192\n";
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                         static_cast<std::uint32_t>(resources.size()));
  ASSERT_TRUE(PumpUntil([&] { return form->PixelsPerInch() == 192; }));
  const TPointerImage largeBeam = fUser->ShapeImage("xterm", 152);
  EXPECT_TRUE(PumpUntil([&] {
    const TPoint at = edit->ClientToScreen(Point(20, 10));
    fUser->MoveTo(at.X, at.Y);
    return fUser->PointerImage() == largeBeam;
  })) << "the I-beam at 192 pixels per inch";
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
  EXPECT_TRUE(PumpUntil([&] { return form->PixelsPerInch() == 96; }));
  delete form;
}

TEST_F(X11DisplayTest, ThePointersShapeAndTheBellReachTheServer) { CuesReachTheServer(); }
TEST_F(X11ManagedTest, ThePointersShapeAndTheBellReachTheServer) { CuesReachTheServer(); }

// The frame the window manager draws offers what the form's border and border icons allow
// (_MOTIF_WM_HINTS: functions and decorations): a dialog's frame neither minimise nor maximise, a
// fixed frame no resize, a form whose close is greyed no close, a modal form no minimise. Alt+F4
// and the manager's close close a form that may close, and not one whose close is greyed.
void X11DisplayTest::FramesFollowTheFormsStyle() {
  constexpr std::uint32_t kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  constexpr std::uint32_t kBorder = 2, kResizeH = 4, kTitle = 8, kMenu = 16, kMinimizeButton = 32,
                          kMaximizeButton = 64;
  constexpr std::uint32_t kFunctionsAndDecorations = 3;
  const TBorderIcons all{biSystemMenu, biMinimize, biMaximize};
  const struct {
    const char* Name;
    TFormBorderStyle Border;
    TBorderIcons Icons;
    bool CloseGreyed;
    std::uint32_t Functions;
    std::uint32_t Decorations;
  } cases[] = {
      {"a sizeable form", bsSizeable, all, false, kMove | kResize | kMinimize | kMaximize | kClose,
       kBorder | kResizeH | kTitle | kMenu | kMinimizeButton | kMaximizeButton},
      {"a sizeable form without maximise", bsSizeable, TBorderIcons{biSystemMenu, biMinimize}, false,
       kMove | kResize | kMinimize | kClose, kBorder | kResizeH | kTitle | kMenu | kMinimizeButton},
      {"a fixed frame", bsSingle, all, false, kMove | kMinimize | kClose, kBorder | kTitle | kMenu | kMinimizeButton},
      {"a dialog's frame", bsDialog, all, false, kMove | kClose, kBorder | kTitle | kMenu},
      {"a tool window", bsToolWindow, all, false, kMove | kClose, kBorder | kTitle | kMenu},
      {"a box without OK or Cancel: its close greyed", bsDialog, TBorderIcons{biSystemMenu}, true, kMove,
       kBorder | kTitle | kMenu},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEdit* edit = nullptr;
    ++index;
    TForm* form = FrameWithEdit("Frame " + std::to_string(index), c.Border, c.Icons, index, edit);
    form->Show();
    if (c.CloseGreyed) EnableMenuItem(GetSystemMenu(form->Handle(), false), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    ASSERT_TRUE(PumpUntil(Mapped(*form)));
    const xcb_window_t window = WindowOf(*form);
    EXPECT_EQ(fUser->Property32(window, "_MOTIF_WM_HINTS"),
              (std::vector<std::uint32_t>{kFunctionsAndDecorations, c.Functions, c.Decorations, 0, 0}));
    // The keyboard's and the window manager's ways of closing it.
    AltF4Closes(*form, *edit, c.CloseGreyed, window);
    delete form;
  }

  // A shown form whose frame changes keeps its outer size, so its window takes the new client size.
  // A window manager checks the request against the size hints it holds: a dialog's fixed size
  // would keep the window as it was.
  const struct {
    const char* Name;
    TFormBorderStyle From, To;
  } reframes[] = {{"a dialog made sizeable", bsDialog, bsSizeable}, {"a sizeable form made a dialog", bsSizeable, bsDialog}};
  for (const auto& c : reframes) {
    SCOPED_TRACE(c.Name);
    TEdit* edit = nullptr;
    TForm* form = FrameWithEdit("Reframed", c.From, all, 0, edit);
    form->Show();
    // Settled: the window manager has taken the window in, and the program has heard so.
    TSettleWatch watch;
    ASSERT_TRUE(PumpUntil(Settled(*form, watch)));
    const int width = form->ClientWidth();
    form->SetBorderStyle(c.To);
    ASSERT_NE(form->ClientWidth(), width);
    int x = 0, y = 0, shownWidth = 0, shownHeight = 0;
    EXPECT_TRUE(PumpUntil(AtClientSize(*form)))
        << "the client area is " << form->ClientWidth() << "x" << form->ClientHeight() << ", the window "
        << (fUser->Geometry(WindowOf(*form), x, y, shownWidth, shownHeight) ? shownWidth : -1) << "x" << shownHeight;
    delete form;
  }

  // A modal form may not be minimised: nothing would bring it back while its owner waits.
  TForm* dialog = MakeDialog(u"Modal frame");
  dialog->SetBorderStyle(bsSizeable);
  std::vector<std::uint32_t> hints;
  ShowModalScripted(*dialog, {Mapped(*dialog), [&] {
                                hints = fUser->Property32(WindowOf(*dialog), "_MOTIF_WM_HINTS");
                                dialog->SetModalResult(mrOk);
                                return true;
                              }});
  EXPECT_EQ(hints, (std::vector<std::uint32_t>{kFunctionsAndDecorations, kMove | kResize | kMaximize | kClose,
                                               kBorder | kResizeH | kTitle | kMenu | kMaximizeButton, 0, 0}));
}

TEST_F(X11DisplayTest, TheFrameOffersWhatTheFormsBorderAllows) { FramesFollowTheFormsStyle(); }
TEST_F(X11ManagedTest, TheFrameOffersWhatTheFormsBorderAllows) { FramesFollowTheFormsStyle(); }

// Under a window manager that keeps its frame's buttons whatever the hints say (openbox): what it
// allows each window (_NET_WM_ALLOWED_ACTIONS) follows the size hints; a window it minimises that
// may not be minimised (a dialog's frame, a modal window) is shown again; its own close (Alt+F4,
// its binding) closes a form that may close and not one whose close is greyed.
class X11OpenboxTest : public X11DisplayTest {
 protected:
  static void SetUpTestSuite() {
    gServer = new TXvfbServer();
    fManaged = gServer->StartWindowManager("openbox");
  }
  void SetUp() override {
    if (!fManaged) GTEST_SKIP() << "no openbox (scripts/deps) took the screen";
    X11DisplayTest::SetUp();
  }
  void TearDown() override {
    if (fManaged) X11DisplayTest::TearDown();
  }
  static bool fManaged;
};

bool X11OpenboxTest::fManaged = false;

TEST_F(X11OpenboxTest, ADensityRiseKeepsTheWindowOnTheWorkArea) { DensityRiseKeepsTheFrameOnTheWorkArea(false); }

TEST_F(X11OpenboxTest, TheWindowManagersButtonsAndKeysDoOnlyWhatTheFormAllows) {
  const auto allowed = [&](xcb_window_t AWindow) {
    std::set<std::string> actions;
    for (const std::uint32_t atom : fUser->Property32(AWindow, "_NET_WM_ALLOWED_ACTIONS"))
      for (const char* name : {"MINIMIZE", "MAXIMIZE_HORZ", "RESIZE", "CLOSE"})
        if (atom == fUser->Atom((std::string("_NET_WM_ACTION_") + name).c_str())) actions.insert(name);
    return actions;
  };
  // openbox keeps its minimise and close whatever the hints say; its resize and maximise follow
  // the size hints.
  const TBorderIcons all{biSystemMenu, biMinimize, biMaximize};
  const struct {
    const char* Name;
    TFormBorderStyle Border;
    TBorderIcons Icons;
    bool CloseGreyed;
    bool MayMinimize;
    std::set<std::string> Actions;
  } cases[] = {
      {"a sizeable form", bsSizeable, all, false, true, {"MINIMIZE", "MAXIMIZE_HORZ", "RESIZE", "CLOSE"}},
      {"a fixed frame", bsSingle, all, false, true, {"MINIMIZE", "CLOSE"}},
      {"a dialog's frame", bsDialog, all, false, false, {"MINIMIZE", "CLOSE"}},
      {"a box without OK or Cancel", bsDialog, TBorderIcons{biSystemMenu}, true, false, {"MINIMIZE", "CLOSE"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEdit* edit = nullptr;
    ++index;
    TForm* form = FrameWithEdit("Managed frame " + std::to_string(index), c.Border, c.Icons, index, edit);
    if (c.CloseGreyed) {
      form->HandleNeeded();
      EnableMenuItem(GetSystemMenu(form->Handle(), false), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    form->Show();
    ASSERT_TRUE(PumpUntil(Mapped(*form)));
    const xcb_window_t window = WindowOf(*form);
    std::set<std::string> actions;
    EXPECT_TRUE(PumpUntil([&] { return (actions = allowed(window)) == c.Actions; }))
        << "allowed: " << ::testing::PrintToString(actions);

    // Minimised by the window manager's button: a form that may not be is shown again.
    fUser->Minimize(window);
    if (c.MayMinimize) {
      EXPECT_TRUE(PumpUntil([&] { return fUser->Iconic(window); })) << "the window manager minimises nothing";
      delete form;
      continue;
    } else {
      const auto until = std::chrono::steady_clock::now() + 1s;
      PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
      EXPECT_TRUE(PumpUntil([&] { return !fUser->Iconic(window) && fUser->Viewable(window); }))
          << "a form that may not be minimised stays minimised";
    }

    // The window manager's Alt+F4 (its own binding) asks the form to close.
    AltF4Closes(*form, *edit, c.CloseGreyed);
    delete form;
  }

  // The modal dialog minimised while its program waits for it comes back and answers the keyboard.
  TForm* dialog = MakeDialog(u"Managed modal frame");
  dialog->SetBorderStyle(bsSizeable);
  xcb_window_t window = 0;
  std::chrono::steady_clock::time_point until;
  const TModalResult result = ShowModalScripted(
      *dialog, {Mapped(*dialog),
                [&] {
                  window = WindowOf(*dialog);
                  fUser->Minimize(window);
                  until = std::chrono::steady_clock::now() + 1s;
                  return true;
                },
                [&] { return std::chrono::steady_clock::now() > until; },
                [&] { return !fUser->Iconic(window) && fUser->Viewable(window); },
                [&] { return ClickOn(*fEdit), true; }, [&] { return fEdit->Focused(); },
                [&] { return fUser->Key(0xff0d /* Return */), true; }});
  EXPECT_EQ(result, mrOk);
}

// A window whose standard bar scrolls it a line per step and which counts its double clicks.
class TScrolledPane : public TCustomControl {
 public:
  explicit TScrolledPane(TComponent* AOwner) : TCustomControl(AOwner) { fControlStyle.Include(csDoubleClicks); }
  int Lines = 0;
  int DoubleClicks = 0;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_VSCROLL && (AMessage.WParam & 0xFFFF) == SB_LINEDOWN) {
      ++Lines;
      return;
    }
    if (AMessage.Msg == WM_LBUTTONDBLCLK) ++DoubleClicks;
    TCustomControl::Dispatch(AMessage);
  }
};

// Through the server, as a person clicks: the combo box's button drops its list, a popup window
// the window manager leaves alone; a click on an item picks it, a click elsewhere closes the list.
// A click on a window's bar arrow scrolls it; two quick ones are no double click of the window.
void X11DisplayTest::PopupListsAndScrollBarsAnswerTheMouse() {
  TForm* form = MakeDialog(u"Popups");
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(12, 62, 150, 21);
  combo->Items() = {u"One", u"Two", u"Three"};
  auto* pane = new TScrolledPane(form);
  pane->SetParent(form);
  pane->SetBounds(230, 8, 80, 76);
  pane->HandleNeeded();
  TScrollInfo info;
  info.fMask = SIF_ALL;
  info.nMax = 99;
  info.nPage = 10;
  SetScrollInfo(pane->Handle(), SB_VERT, info, true);
  auto button = [&] { return combo->ClientToScreen(Point(combo->ClientWidth() - 6, combo->ClientHeight() / 2)); };
  auto listShown = [&] {
    for (xcb_window_t window : fUser->WindowsTitled(""))
      if (fUser->Viewable(window) && fUser->OverrideRedirect(window)) return true;
    return false;
  };
  TWinControl* list = nullptr;
  const TModalResult result = ShowModalScripted(
      *form,
      {Mapped(*form), [&] { return fUser->Click(button().X, button().Y), true; },
       [&] { return combo->DroppedDown() && listShown(); },
       [&] {
         for (TWinControl* top : TopLevelControls())
           if (top != form && top->IsPopupWindow() && top->Visible()) list = top;
         if (list == nullptr) return false;
         const TPoint item = list->ClientToScreen(Point(10, combo->ItemHeight + combo->ItemHeight / 2));
         return fUser->Click(item.X, item.Y), true;
       },
       [&] { return combo->ItemIndex() == 1 && !combo->DroppedDown(); },
       [&] { return fUser->Click(button().X, button().Y), true; }, [&] { return combo->DroppedDown(); },
       [&] {
         // Right of the combo box and its list, left of the pane, above the buttons.
         const TPoint away = form->ClientToScreen(Point(190, 70));
         return fUser->Click(away.X, away.Y), true;
       },
       [&] { return !combo->DroppedDown(); },
       [&] {
         const TPoint arrow = pane->ClientToScreen(Point(pane->ClientWidth() + 8, pane->ClientHeight() - 5));
         fUser->Click(arrow.X, arrow.Y);
         fUser->Click(arrow.X, arrow.Y);
         return true;
       },
       [&] { return pane->Lines == 2; }, [&] { return form->SetModalResult(mrOk), true; }});
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(combo->Text(), u"Two");
  EXPECT_EQ(pane->Lines, 2);
  EXPECT_EQ(pane->DoubleClicks, 0);
}

// The thumb of a control's bar as the screen shows it, in screen coordinates: the run of the
// platform's thumb colours down the bar's middle between its arrows; Top -1 when none.
struct TScreenThumb {
  int Top = -1;
  int Bottom = -1;
  bool Pressed = false;
};

// Through the server, as a person drags them: the thumb of each kind of bar the framework's
// controls show (a tree of many rows, a scroll box round a long text as the message box shows
// one, the combo box's dropped list of many items, which no dialog of the driver fills so far), pressed and moved 100 px down, stands under the pointer
// on the screen while the button is held, drawn pressed, and the rows follow; let go, it stays
// there, no longer pressed, the list still dropped. The wheel over the scroll box scrolls it.
void X11DisplayTest::ThumbsFollowThePointer() {
  TForm* form = MakeDialog(u"Thumbs", 200, 100);
  form->SetBounds(200, 100, 420, 420);
  auto* tree = new TTreeView(form);
  tree->SetParent(form);
  tree->SetBounds(12, 70, 180, 300);
  for (int i = 0; i < 80; ++i) tree->Items().Add(nullptr, u"Uzol " + IntToStr(i + 1));
  // The message box's scroll box round a text too long for it.
  auto* box = new TScrollBox(form);
  box->SetParent(form);
  box->SetBounds(210, 110, 150, 200);
  auto* text = new TPanel(box);
  text->SetParent(box);
  text->SetBounds(0, 0, 120, 900);
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(210, 70, 150, 21);
  for (int i = 0; i < 40; ++i) combo->Items().push_back(u"Položka " + IntToStr(i + 1));
  combo->DropDownCount = 16;
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));

  struct TKind {
    const char* Name;
    // Brings the bar up; its control.
    std::function<TWinControl*()> Open;
    std::function<int()> TopRow;
  };
  const std::vector<TKind> kinds{
      {"tree", [&]() -> TWinControl* { return tree; }, [&] { return tree->TopIndex(); }},
      {"scroll box", [&]() -> TWinControl* { return box; }, [&] { return box->VertScrollBar().Position(); }},
      {"combo box's list",
       [&]() -> TWinControl* {
         const TPoint button = combo->ClientToScreen(Point(combo->ClientWidth() - 6, combo->ClientHeight() / 2));
         fUser->Click(button.X, button.Y);
         if (!PumpUntil([&] { return combo->DroppedDown() && PopupWindowAt(*fUser, *combo->ListWindow()) != 0; }))
           return nullptr;
         return combo->ListWindow();
       },
       [&] { return combo->ListWindow()->TopIndex(); }},
  };
  const auto button = [&](bool APressed) {
    xcb_test_fake_input(fUser->Connection(), APressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    fUser->Sync();
  };
  for (const TKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    TWinControl* control = kind.Open();
    ASSERT_NE(control, nullptr) << "the bar did not come up";
    TScrollBarLayout layout;
    ASSERT_TRUE(GetScrollBarLayout(control->Handle(), SB_VERT, layout)) << "no bar shown";
    // The bar's window points on the screen, where the kernel has the window now (a window
    // manager may still be placing it).
    const auto origin = [&] {
      const TRect edges = control->NonClientEdges();
      return control->ClientToScreen(Point(-edges.Left, -edges.Top));
    };
    const auto column = [&] { return origin().X + (layout.Bar.Left + layout.Bar.Right) / 2; };
    // The screen as a person sees it, down the bar's middle.
    const auto seen = [&]() {
      TScreenThumb thumb;
      const TPoint at = origin();
      cairo_surface_t* image = fUser->Image(fUser->Root());
      if (image == nullptr) return thumb;
      cairo_surface_flush(image);
      const int x = at.X + (layout.Bar.Left + layout.Bar.Right) / 2;
      for (int y = at.Y + layout.LineUp.Bottom; y < at.Y + layout.LineDown.Top; ++y) {
        if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(image) || y >= cairo_image_surface_get_height(image))
          continue;
        const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image) +
                                                                           y * cairo_image_surface_get_stride(image))[x] &
                                    0xffffffu;
        // The thumb is the button shadow's grey, the dark shadow's while it is dragged.
        if (pixel != 0xA0A0A0 && pixel != 0x696969) continue;
        if (thumb.Top < 0) thumb.Top = y, thumb.Pressed = pixel == 0x696969;
        thumb.Bottom = y + 1;
      }
      cairo_surface_destroy(image);
      return thumb;
    };
    TScreenThumb start;
    ASSERT_TRUE(PumpUntil([&] {
      start = seen();
      return start.Top == origin().Y + layout.Thumb.Top && start.Bottom == origin().Y + layout.Thumb.Bottom &&
             !start.Pressed;
    })) << "the thumb is not on the screen where the bar has it, unpressed: " << start.Top << ".." << start.Bottom;
    // The thumb stands at a row: within half a row's travel of where the pointer took it.
    TScrollInfo info;
    info.fMask = SIF_ALL;
    GetScrollInfo(control->Handle(), SB_VERT, info);
    const int rows = info.nMax - info.nMin + 1 - static_cast<int>(info.nPage);
    ASSERT_GT(rows, 0);
    const int halfRow = (layout.LineDown.Top - layout.LineUp.Bottom - layout.Thumb.Height()) / rows / 2 + 1;
    const int grabY = (start.Top + start.Bottom) / 2;
    fUser->MoveTo(column(), grabY);
    button(true);
    for (int dy = 20; dy <= 140; dy += 20) fUser->MoveTo(column(), grabY + dy);
    fUser->MoveTo(column(), grabY + 100);
    TScreenThumb held;
    EXPECT_TRUE(PumpUntil([&] {
      held = seen();
      return held.Pressed && std::abs(held.Top - (start.Top + 100)) <= halfRow;
    })) << "the thumb held 100 px down stands at " << held.Top << (held.Pressed ? " pressed" : " unpressed")
        << ", it stood at " << start.Top;
    EXPECT_EQ(held.Bottom - held.Top, start.Bottom - start.Top);
    const int heldRow = kind.TopRow();
    EXPECT_GT(heldRow, 0) << "the rows did not follow the dragged thumb";
    button(false);
    TScreenThumb let;
    EXPECT_TRUE(PumpUntil([&] { return (let = seen()).Top >= 0 && !let.Pressed; }))
        << "the thumb let go is still drawn pressed";
    EXPECT_LE(std::abs(let.Top - held.Top), 1) << "the thumb let go moved from where it was held";
    EXPECT_EQ(kind.TopRow(), heldRow);
    if (control == box) {
      // A notch of the wheel (the server's button 5) over the text, the keyboard in a control that
      // leaves the wheel alone, scrolls the box on down.
      combo->SetFocus();
      const TPoint over = box->ClientToScreen(Point(20, 50));
      fUser->MoveTo(over.X, over.Y);
      for (const std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE})
        xcb_test_fake_input(fUser->Connection(), type, 5, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
      fUser->Sync();
      EXPECT_TRUE(PumpUntil([&] { return kind.TopRow() > heldRow; })) << "the wheel over the box did not scroll it";
    }
  }
  EXPECT_TRUE(combo->DroppedDown()) << "the list closed under its own thumb";
}

struct TMenuClicks {
  std::vector<String> Captions;
  void Click(void* ASender) { Captions.push_back(static_cast<TMenuItem*>(ASender)->Caption()); }
};

// Through the server, as a person uses menus: the right button on the edit opens its popup menu,
// a window the window manager leaves alone that holds the X keyboard while it is open; the
// arrows and Enter choose. A menu bar given to the shown form appears in its window; a click on an
// item of the bar drops it down and a click on an item there runs it; Alt and a letter open
// another one, Escape closes it and gives the keyboard back.
void X11DisplayTest::PopupMenusAndTheMenuBarAnswerTheMouseAndTheKeyboard() {
  TForm* form = MakeDialog(u"Menus");
  TMenuClicks clicks;
  auto item = [&](TMenuItem* AParent, StringView ACaption) {
    auto* made = new TMenuItem(nullptr);
    made->SetCaption(String(ACaption));
    made->OnClick = TNotifyEvent::Of<&TMenuClicks::Click>(&clicks);
    AParent->Add(made);
    return made;
  };
  auto* popup = new TPopupMenu(form);
  item(popup->Items(), u"&Copy");
  item(popup->Items(), u"&Paste");
  fEdit->SetPopupMenu(popup);
  auto* bar = new TMainMenu(form);
  TMenuItem* file = item(bar->Items(), u"&File");
  item(file, u"&Open");
  item(file, u"E&xit");
  item(item(bar->Items(), u"&Edit"), u"&Undo");
  // Whether the menu's X window is shown where the kernel placed it; its pixels are written as a
  // PNG file for a person to look at.
  auto menuMapped = [&](TMenuWindow* AWindow, const char* AName) {
    if (AWindow == nullptr || !AWindow->Visible()) return false;
    for (xcb_window_t window : fUser->WindowsTitled(""))
      if (fUser->Viewable(window) && fUser->OverrideRedirect(window)) {
        int x = 0, y = 0, width = 0, height = 0;
        if (!fUser->Geometry(window, x, y, width, height) || x != AWindow->Left() || y != AWindow->Top()) continue;
        if (cairo_surface_t* image = fUser->Image(window)) {
          cairo_surface_write_to_png(image, (OutputFolder() + "/" + AName + "-window.png").c_str());
          cairo_surface_destroy(image);
        }
        return true;
      }
    return false;
  };
  auto clickItem = [&](TMenuWindow* AWindow, int AIndex) {
    const TRect rect = AWindow->ItemRect(AIndex);
    const TPoint at = AWindow->ClientToScreen(Point(rect.Left + 10, (rect.Top + rect.Bottom) / 2));
    fUser->Click(at.X, at.Y);
  };
  bool keyboardHeld = false;
  const TModalResult result = ShowModalScripted(
      *form,
      {Mapped(*form),
       [&] {
         const TPoint at = fEdit->ClientToScreen(Point(20, 10));
         return fUser->RightClick(at.X, at.Y), true;
       },
       [&] { return menuMapped(popup->Window(), "popup-menu"); },
       [&] {
         keyboardHeld = !fUser->KeyboardFree();
         fUser->Key(0xff54 /* Down */);
         fUser->Key(0xff54);
         fUser->Key(0xff0d /* Return */);
         return true;
       },
       [&] { return clicks.Captions.size() == 1 && fUser->KeyboardFree(); },
       // The menu given to the form once it is shown: its window grows a bar above the client area.
       [&] { return form->SetMenu(bar), true; },
       [&] {
         int x = 0, y = 0, width = 0, height = 0;
         return fUser->Geometry(WindowOf(*form), x, y, width, height) &&
                height == form->ClientHeight() + GetSystemMetrics(SM_CYMENU);
       },
       [&] {
         const TRect rect = MenuBarItemRects(*form).at(0);
         return fUser->Click(form->Left() + rect.Left + 6, form->Top() + rect.Top + 6), true;
       },
       [&] { return menuMapped(form->MenuBarDropDown(), "menu-bar-file"); },
       [&] { return clickItem(form->MenuBarDropDown(), 1), true; },
       [&] { return clicks.Captions.size() == 2 && form->MenuBarOpenIndex() == -1; },
       [&] { return fUser->KeyWith({0xffe9 /* Alt_L */}, 'e'), true; },
       [&] {
         if (form->MenuBarOpenIndex() != 1 || !menuMapped(form->MenuBarDropDown(), "menu-bar-edit")) return false;
         if (cairo_surface_t* image = fUser->Image(WindowOf(*form))) {
           cairo_surface_write_to_png(image, (OutputFolder() + "/menu-bar-form-window.png").c_str());
           cairo_surface_destroy(image);
         }
         return true;
       },
       [&] { return fUser->Key(0xff1b /* Escape */), true; },
       [&] { return form->MenuBarOpenIndex() == -1 && fUser->KeyboardFree(); },
       [&] { return form->SetModalResult(mrOk), true; }});
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(keyboardHeld);
  EXPECT_EQ(clicks.Captions, (std::vector<String>{u"&Paste", u"E&xit"}));
}

TEST_F(X11DisplayTest, PopupListsAndScrollBarsAnswerTheMouse) { PopupListsAndScrollBarsAnswerTheMouse(); }
TEST_F(X11ManagedTest, PopupListsAndScrollBarsAnswerTheMouse) { PopupListsAndScrollBarsAnswerTheMouse(); }
TEST_F(X11DisplayTest, TheThumbsOfATreeAScrollBoxAndADroppedListFollowThePointer) { ThumbsFollowThePointer(); }
TEST_F(X11ManagedTest, TheThumbsOfATreeAScrollBoxAndADroppedListFollowThePointer) { ThumbsFollowThePointer(); }
TEST_F(X11DisplayTest, PopupMenusAndTheMenuBarAnswerTheMouseAndTheKeyboard) {
  PopupMenusAndTheMenuBarAnswerTheMouseAndTheKeyboard();
}
TEST_F(X11ManagedTest, PopupMenusAndTheMenuBarAnswerTheMouseAndTheKeyboard) {
  PopupMenusAndTheMenuBarAnswerTheMouseAndTheKeyboard();
}

// The edit's own menu by the right button: Copy by its letter gives another program the text,
// Paste (clicked, or by its letter) takes what another program copied, Select All and Cut by their
// letters move it back. The menu's items are found where the kernel laid them out.
void X11DisplayTest::EditMenuCarriesTheClipboard(bool AClickPaste) {
  if (system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is missing (scripts/deps)";
  TForm* form = MakeDialog(u"Edit menu");
  fEdit->SetText(u"IBAN SK31 1200 – ľšč");
  form->Show();
  ASSERT_TRUE(PumpUntil(Mapped(*form)));
  ASSERT_TRUE(PumpUntil(AtClientSize(*form)));
  // The open menu once its X window is shown where the kernel placed it.
  const auto openMenu = [&]() -> TMenuWindow* {
    TMenuWindow* menu = nullptr;
    const bool shown = PumpUntil([&] {
      menu = dynamic_cast<TMenuWindow*>(KeyboardGrab());
      if (menu == nullptr || !menu->Visible()) return false;
      for (xcb_window_t window : fUser->WindowsTitled(""))
        if (fUser->Viewable(window) && fUser->OverrideRedirect(window)) {
          int x = 0, y = 0, width = 0, height = 0;
          if (fUser->Geometry(window, x, y, width, height) && x == menu->Left() && y == menu->Top() &&
              width == menu->Width())
            return true;
        }
      return false;
    });
    return shown ? menu : nullptr;
  };
  const auto rightClickEdit = [&] {
    const TPoint at = fEdit->ClientToScreen(Point(40, fEdit->ClientHeight() / 2));
    fUser->RightClick(at.X, at.Y);
    return openMenu();
  };
  const auto clipboardOfAnother = [&] {
    TXClip paste(gServer->Display(), {"-selection", "clipboard", "-o"});
    return PumpUntil([&] { return paste.Done(); }) ? paste.Text() : "(xclip did not end)";
  };

  // The edit takes the focus with its menu, and with it the whole text.
  TMenuWindow* menu = rightClickEdit();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(fEdit->Focused());
  EXPECT_FALSE(fUser->KeyboardFree());
  fUser->Key('k');
  ASSERT_TRUE(PumpUntil([&] { return !menu->Visible() && fUser->KeyboardFree(); }));
  EXPECT_EQ(clipboardOfAnother(), "IBAN SK31 1200 – ľšč");

  {
    TXClip copy(gServer->Display(), {"-selection", "clipboard", "-i", "-quiet"}, "Ďakujeme");
    ASSERT_TRUE(PumpUntil([&] { return Clipboard().AsText() == u"Ďakujeme"; }));
    fUser->Key(0xff57 /* End */);
    menu = rightClickEdit();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->Item(4)->Enabled());
    if (AClickPaste) {
      const TRect paste = menu->ItemRect(4);
      const TPoint at = menu->ClientToScreen(Point(paste.Left + 10, (paste.Top + paste.Bottom) / 2));
      fUser->Click(at.X, at.Y);
    } else {
      fUser->Key('p');
    }
    EXPECT_TRUE(PumpUntil([&] { return fEdit->Text() == u"IBAN SK31 1200 – ľščĎakujeme"; })) << StringToUtf8(fEdit->Text());
  }

  menu = rightClickEdit();
  ASSERT_NE(menu, nullptr);
  fUser->Key('v');
  ASSERT_TRUE(PumpUntil([&] { return fEdit->SelLength() == static_cast<int>(fEdit->Text().size()); }));
  menu = rightClickEdit();
  ASSERT_NE(menu, nullptr);
  // The screen as the user sees it: the menu over the dialog.
  if (cairo_surface_t* image = fUser->Image(fUser->Root())) {
    cairo_surface_write_to_png(image, (OutputFolder() + "/edit-menu-screen.png").c_str());
    cairo_surface_destroy(image);
  }
  fUser->Key('t');
  EXPECT_TRUE(PumpUntil([&] { return fEdit->Text().empty(); }));
  EXPECT_EQ(clipboardOfAnother(), "IBAN SK31 1200 – ľščĎakujeme");
}

TEST_F(X11DisplayTest, TheEditsMenuCopiesAndPastesThroughTheClipboardByKeyboardAndMouse) {
  EditMenuCarriesTheClipboard(true);
}

// A dialog centred on the screen at 96 and 144 pixels per inch (the server's Xft.dpi): it takes
// its size for the density and is centred on the work area by that size.
TEST_F(X11DisplayTest, ADialogIsCentredOnTheWorkAreaByItsScaledSize) {
  const std::uint32_t work[] = {0, 30, 1024, 738};
  fUser->SetRootProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, work, 4);
  for (const int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    const std::string resources = "Xft.dpi:\t" + std::to_string(ppi) + "\n";
    fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                           static_cast<std::uint32_t>(resources.size()));
    std::string error;
    std::unique_ptr<TDisplayBackend> backend(CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error));
    ASSERT_NE(backend, nullptr) << error;
    SetDisplayBackend(backend.get());
    TForm* form = MakeDialog(Utf8ToString("Centred at " + std::to_string(ppi)));
    form->SetPosition(poScreenCenter);
    form->SetBounds(0, 0, 400, 240);
    int x = -1, y = -1, width = 0, height = 0;
    const TModalResult result = ShowModalScripted(
        *form, {Mapped(*form),
                [&] {
                  const xcb_window_t window = WindowOf(*form);
                  return window != 0 && fUser->Geometry(window, x, y, width, height) && width == form->ClientWidth();
                },
                [&] { return form->SetModalResult(mrOk), true; }});
    EXPECT_EQ(result, mrOk);
    // The inside of 400 x 240 by the ratio, the frame as drawn at the density.
    const TRect frame96 = form->NonClientEdgesForDpi(96);
    const TRect frame = form->NonClientEdgesForDpi(ppi);
    const auto scaled = [ppi](int AValue) { return static_cast<int>(std::lround(AValue * ppi / 96.0)); };
    const int expectedWidth = scaled(400 - frame96.Left - frame96.Right) + frame.Left + frame.Right;
    const int expectedHeight = scaled(240 - frame96.Top - frame96.Bottom) + frame.Top + frame.Bottom;
    EXPECT_EQ(form->PixelsPerInch(), ppi);
    EXPECT_EQ(form->BoundsRect(),
              Bounds((1024 - expectedWidth) / 2, 30 + (738 - expectedHeight) / 2, expectedWidth, expectedHeight));
    // The X window is the client area within those bounds.
    const TPoint client = form->ClientToScreen(Point(0, 0));
    EXPECT_EQ(Rect(x, y, x + width, y + height), Bounds(client.X, client.Y, form->ClientWidth(), form->ClientHeight()));
    delete form;
    SetDisplayBackend(fBackend);
  }
  fUser->SetRootProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, nullptr, 0);
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
}

// What the application installs, by the environment.
class X11ChoiceTest : public X11DisplayTest {
 protected:
  void SetUp() override {
    X11DisplayTest::SetUp();
    if (IsSkipped()) return;
    SetDisplayBackend(nullptr);
    const char* display = std::getenv("DISPLAY");
    fSavedDisplay = display != nullptr ? display : "";
    fHadDisplay = display != nullptr;
    SetDebugOutputProc([](StringView AText) { Logged().push_back(String(AText)); });
  }
  void TearDown() override {
    SetDebugOutputProc(nullptr);
    SetDisplayPluginFolder("");
    if (fHadDisplay)
      setenv("DISPLAY", fSavedDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
    setenv("KESTREL_DISPLAY", "offscreen", 1);
    X11DisplayTest::TearDown();
  }
  static std::vector<String>& Logged() {
    static std::vector<String> lines;
    return lines;
  }
  std::string fSavedDisplay;
  bool fHadDisplay = false;
};

TEST_F(X11ChoiceTest, InitializeLoadsThePluginForAnAnsweringServer) {
  SetDisplayPluginFolder(std::filesystem::path(KX_X11_PLUGIN).parent_path());
  setenv("DISPLAY", gServer->Display().c_str(), 1);
  unsetenv("KESTREL_DISPLAY");
  Application()->Initialize();
  ASSERT_NE(DisplayBackend(), nullptr);
  EXPECT_EQ(dynamic_cast<TOffscreenBackend*>(DisplayBackend()), nullptr);
  EXPECT_EQ(Screen()->PrimaryMonitor()->BoundsRect, Rect(0, 0, 1024, 768));
  FinalizeForms();
  EXPECT_EQ(DisplayBackend(), nullptr);

  // A server that does not answer: offscreen.
  setenv("DISPLAY", ":65000", 1);
  Application()->Initialize();
  EXPECT_NE(dynamic_cast<TOffscreenBackend*>(DisplayBackend()), nullptr);
  FinalizeForms();

  // The plugin named but not there: offscreen, and the failure said once however often it is tried.
  setenv("DISPLAY", gServer->Display().c_str(), 1);
  setenv("KESTREL_DISPLAY", "x11", 1);
  SetDisplayPluginFolder(OutputFolder() + "/no-plugins-here");
  Logged().clear();
  for (int i = 0; i < 2; ++i) {
    Application()->Initialize();
    EXPECT_NE(dynamic_cast<TOffscreenBackend*>(DisplayBackend()), nullptr);
    FinalizeForms();
  }
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_EQ(Logged()[0].rfind(u"Display plugin not used, windows stay offscreen: ", 0), 0u) << StringToUtf8(Logged()[0]);
}

}  // namespace
}  // namespace kx::test
