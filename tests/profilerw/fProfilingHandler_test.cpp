/*
 * Drives the profiling window through its actions against a running profiler service, with file
 * dialog answers and modal steps queued on the offscreen backend beforehand. Start and stop pass
 * from the form to the service, calls reported in between come back as statistics on three pages,
 * and the tests read those pages as rows of text. The global application context and the window
 * registrations are shared state: they are set up before the form is made and withdrawn only after
 * it is gone. Other tests cover the file format, the thread list, settings carried between pages,
 * injected mouse and key input, and renderings.
 */
#include "profilerw/fProfilingHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ProfilerWindowTest.h"
#include "app/uStartParameters.h"
#include "core/KxAppServices.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLPageControl.h"
#include "dialogs/KxDialogsStartup.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"
#include "profiler/uHelperTStream.h"
#include "profiler/uProfilerProject.h"

namespace kx::test {
namespace {

// A project that starts extensions and keeps no log.
class TSilentProject : public TKRLInterfacedObject, public IKxProject {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProject)
 public:
  void SetErrorExitCode() override {}
  void Log(TKxFineLogLevel, StringView) override {}
  void LogFmt(TKxFineLogLevel, StringView, FormatArgs) override {}
  String ApplicationTitle() override { return u"Kestrel"; }
  std::int32_t GetExitCode() override { return 0; }
  Ref<IInterface> GetApplication() override { return nullptr; }
};

class ProfilingForm : public ProfilerWindowTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it makes the context and the service that the form
    // connects to.
    ProfilerWindowTest::SetUp();
    InitializeKxDialogs();
    InitializeKxProfilerWindows();
    SetApplicationContext(context);
    Application()->SetTitle(u"Kestrel");
    form = std::make_unique<TKxProfilingForm>(nullptr);
    form->ConnectToAppContext(context);
    form->Initialize();
  }
  void TearDown() override {
    // The form goes first, while the context and registrations it was made under still exist; the
    // base class disposes the context last.
    form.reset();
    SetApplicationContext(nullptr);
    FinalizeKxProfilerWindows();
    FinalizeKxDialogs();
    // Removing a file that does not exist returns false without raising, so a name listed twice or
    // never written does no harm.
    for (const std::string& file : files) std::filesystem::remove(file);
    ProfilerWindowTest::TearDown();
  }
  // Builds a path and notes it for removal in TearDown; the file itself is not created.
  String TempFile(const char* AName) {
    files.push_back((std::filesystem::path(::testing::TempDir()) / AName).string());
    return Utf8ToString(files.back());
  }
  // Calls recorded on this thread while profiling runs.
  void Calls() {
    const std::pair<const char16_t*, const char16_t*> calls[] = {
        {u"TData", u"Load"}, {u"TData", u"Save"}, {u"TForm", u"Show"}};
    // Each call begins at the counter where the one before ended: 100 to 105, 105 to 110, 110 to
    // 115. With the fixture's frequency of 1000 each lasts 5 ms, and none nests in another.
    std::int64_t counter = 100;
    for (const auto& [cls, method] : calls) {
      controller->EnterProc(u"BO", cls, method, nullptr, counter);
      controller->ExitProc(u"BO", cls, method, nullptr, counter += 5);
    }
  }
  // Gives the method rows in the order the page shows them, so a test that does not check sorting
  // has to sort the result itself.
  std::vector<std::string> Rows(int APage) const {
    TKxProfilingHandlerFrame* frame = form->Frame(APage);
    std::vector<std::string> rows;
    for (int r = 0; r < frame->RowCount(plMethods); ++r) rows.push_back(Text(frame->RowStatistics(plMethods, r)->GetMethodText()));
    return rows;
  }
  bool Enabled(TAction* AAction) {
    // The action works out its state in Update; without it, Enabled would still answer from an
    // earlier moment.
    AAction->Update();
    return AAction->Enabled();
  }
  std::vector<bool> States() {
    return {Enabled(form->actStart), Enabled(form->actProfileThreads), Enabled(form->actStop),
            Enabled(form->actPause), Enabled(form->actShowStatistics), Enabled(form->actSave)};
  }
  TKxProfilerACe& Service() { return *dynamic_cast<TKxProfilerACe*>(controller.get()); }

  std::unique_ptr<TKxProfilingForm> form;
  std::vector<std::string> files;
};

TEST_F(ProfilingForm, ActionStatesFollowRecordingPausesAndStatistics) {
  //                          start  threads stop  pause  show   save
  EXPECT_EQ(States(), (std::vector<bool>{true, true, false, false, false, false}));
  form->actStart->Execute();
  EXPECT_EQ(States(), (std::vector<bool>{false, false, true, true, false, false}));
  // A pause ends the recording but, unlike a stop, makes no statistics. So showing them becomes
  // possible, while saving waits until there is something to save.
  form->actPause->Execute();
  EXPECT_EQ(States(), (std::vector<bool>{true, true, false, false, true, false}));
  form->actShowStatistics->Execute();
  EXPECT_EQ(States(), (std::vector<bool>{true, true, false, false, true, true}));
  // A new recording keeps the statistics already made, which is why saving stays enabled during
  // it.
  form->actStart->Execute();
  EXPECT_EQ(States(), (std::vector<bool>{false, false, true, true, false, true}));
  form->actPause->Execute();
  EXPECT_TRUE(Enabled(form->actLoad));
}

TEST_F(ProfilingForm, StartAllowsTheThreadsOfTheListOnly) {
  form->actStart->Execute();
  // An empty set restricts nothing: the other tests record their calls with it.
  EXPECT_TRUE(Service().EnabledThreads().empty());
  form->actPause->Execute();

  // Text that is no number and the id 0 are left out, so of these three lines just 1234 reaches
  // the service. The memo keeps the lines as typed.
  form->ThreadsEditor()->memThreads->SetLines({u"1234", u"abc", u"0"});
  form->actStart->Execute();
  EXPECT_EQ(Service().EnabledThreads(), (std::vector<std::uint32_t>{1234}));
  EXPECT_EQ(form->ThreadsEditor()->memThreads->Lines(), (std::vector<String>{u"1234", u"abc", u"0"}));
  Calls();  // this thread is not 1234: nothing is recorded
  form->actStop->Execute();
  EXPECT_TRUE(Rows(0).empty());
}

TEST_F(ProfilingForm, StopShowsStatisticsOnlyWhenTheLastStartEnds) {
  form->actStart->Execute();
  // Starts are counted, so two of them need two stops. The form's stop ends only one: recording
  // goes on and the form makes no output yet.
  handler->StartProfiling();  // a start of someone else
  Calls();
  form->actStop->Execute();
  EXPECT_TRUE(controller->GetEnabled());
  EXPECT_FALSE(form->Outputs()[0]);
  EXPECT_FALSE(Enabled(form->actShowStatistics));

  // The last stop comes from the handler, not from the form's action, so the form makes no
  // statistics by itself and they have to be asked for.
  handler->StopProfiling();
  form->actStop->Execute();  // disabled while nothing records: no statistics either
  EXPECT_FALSE(form->Outputs()[0]);
  form->actShowStatistics->Execute();
  std::vector<std::string> rows = Rows(0);
  // The order of rows is not under test here, so they are sorted to match the alphabetical
  // expectation.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"BO.TData.Load", "BO.TData.Save", "BO.TForm.Show"}));
  EXPECT_EQ(Rows(1).size(), 3u);
  // The third page folds the three calls into a single row for the area, where the first two pages
  // keep one row per method.
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"BO.BusinessObject"}));
  EXPECT_EQ(form->Caption(), u"Kestrel Profiler");

  // The first showing used up the recorded calls, so a second one without new calls gives empty
  // pages instead of the same rows.
  form->actShowStatistics->Execute();
  EXPECT_TRUE(Rows(0).empty());
  EXPECT_TRUE(Rows(2).empty());
}

TEST_F(ProfilingForm, SavingAndOpeningReproduceThePages) {
  form->actStart->Execute();
  Calls();
  form->actStop->Execute();
  const std::vector<std::string> pages[] = {Rows(0), Rows(1), Rows(2)};
  // Without this, three empty pages would compare equal after loading and the test would prove
  // nothing.
  ASSERT_EQ(pages[0].size(), 3u);

  const String file = TempFile("kx-profiler-window.ap");
  // Queued before the action runs, because the dialog is opened and answered inside Execute.
  fBackend.AddFileDialogAnswer({file});
  form->actSave->Execute();
  EXPECT_EQ(form->Caption(), u"Kestrel Profiler [" + file + u"]");
  // Nothing was recorded since the stop, so this empties the pages and drops the file from the
  // caption. Rows seen after loading can then come only from the file.
  form->actShowStatistics->Execute();
  EXPECT_EQ(form->Caption(), u"Kestrel Profiler");
  EXPECT_TRUE(Rows(0).empty());

  fBackend.AddFileDialogAnswer({file});
  form->actLoad->Execute();
  for (int page = 0; page < 3; ++page) EXPECT_EQ(Rows(page), pages[page]) << page;
  EXPECT_EQ(form->Caption(), u"Kestrel Profiler [" + file + u"]");
  EXPECT_EQ(form->FileName(), file);

  ASSERT_EQ(fBackend.FileDialogCalls().size(), 2u);
  for (const auto& call : fBackend.FileDialogCalls()) {
    EXPECT_EQ(call.Request.Filter, u"Súbory profilera (*.ap)|*.ap|Všetky súbory (*.*)|*.*");
    EXPECT_EQ(call.Request.DefaultExt, u"*.ap");
    EXPECT_EQ(call.Request.InitialDir, u"");
  }
  EXPECT_EQ(fBackend.FileDialogCalls()[0].Request.Kind, TFileDialogKind::Save);
  EXPECT_EQ(fBackend.FileDialogCalls()[1].Request.Kind, TFileDialogKind::Open);
}

TEST_F(ProfilingForm, FilesThatAreNoProfilerDataLeaveThePagesEmpty) {
  form->actStart->Execute();
  Calls();
  form->actStop->Execute();
  const String good = TempFile("kx-profiler-good.ap");
  CFxProfilerOutputStatistic::SaveOutputsToFile(form->Outputs(), good);
  std::ifstream in(Text(good), std::ios::binary);
  // Braces are needed: with parentheses this line would declare a function instead of reading the
  // whole file.
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.substr(bytes.size() - 3), "EOF");

  struct {
    const char* Name;
    // The header case replaces the first 19 bytes with a four-byte length of 5 and the text Other.
    // Its size of 9 is given explicitly because the literal contains zero bytes, at which a plain
    // C string would end.
    std::string Bytes;
    // With only the trailer wrong, the outputs before it are already in place, so saving is
    // enabled although the pages stay empty. A foreign header or a file cut in half leaves nothing
    // to save.
    bool SaveEnabled;
  } const cases[] = {
      {"kx-profiler-header.ap", std::string("\x05\0\0\0Other", 9) + bytes.substr(19), false},
      {"kx-profiler-trailer.ap", bytes.substr(0, bytes.size() - 3) + "EOX", true},
      {"kx-profiler-cut.ap", bytes.substr(0, bytes.size() / 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Gives each case fresh, empty statistics, which can be saved; where saving is disabled
    // afterwards, the failed load has dropped them.
    form->actShowStatistics->Execute();
    const String file = TempFile(c.Name);
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before LoadFile opens the file.
    std::ofstream(Text(file), std::ios::binary) << c.Bytes;
    EXPECT_THROW(form->LoadFile(file), Exception);
    for (int page = 0; page < 3; ++page) EXPECT_TRUE(Rows(page).empty()) << page;
    EXPECT_EQ(Enabled(form->actSave), c.SaveEnabled);
    EXPECT_EQ(form->Caption(), u"Kestrel Profiler");
    // The cursor has to be back to normal even though the load ended with an exception.
    EXPECT_EQ(Screen()->Cursor(), crDefault);
  }
  try {
    // The loop above has already written this file; TempFile merely builds the same path again.
    form->LoadFile(TempFile("kx-profiler-header.ap"));
  } catch (const EProfiler& e) {
    EXPECT_EQ(e.Message(), Format(u"Zdá sa, že súbor %s neobsahuje profilovacie údaje.", {TempFile("kx-profiler-header.ap")}));
  }
}

TEST_F(ProfilingForm, AFailedSaveIsReportedAndKeepsTheCaption) {
  // This Linux device can be opened, but writing to it fails as if the disk were full. Systems
  // without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  form->actStart->Execute();
  Calls();
  form->actStop->Execute();
  fBackend.AddFileDialogAnswer({u"/dev/full"});
  EXPECT_THROW(form->actSave->Execute(), Exception);
  EXPECT_EQ(form->Caption(), u"Kestrel Profiler");
}

TEST_F(ProfilingForm, TheThreadListKeepsItsTextOnlyOnOK) {
  form->ThreadsEditor()->memThreads->SetText(u"1");
  // The step runs while the dialog is open inside Execute, and the modal result it sets closes the
  // dialog.
  fBackend.AddModalStep([](TCustomForm& AForm) {
    dynamic_cast<TfrmThreadsEditor&>(AForm).memThreads->SetText(u"2");
    AForm.SetModalResult(mrOk);
  });
  form->actProfileThreads->Execute();
  EXPECT_EQ(form->ThreadsEditor()->memThreads->Text(), u"2");
  fBackend.AddModalStep([](TCustomForm& AForm) {
    dynamic_cast<TfrmThreadsEditor&>(AForm).memThreads->SetText(u"3");
    // Cancelling brings back the text from the time the dialog opened: the 2 accepted before, not
    // the 3 just entered.
    AForm.SetModalResult(mrCancel);
  });
  form->actProfileThreads->Execute();
  EXPECT_EQ(form->ThreadsEditor()->memThreads->Text(), u"2");
}

// The thread list opens with the client area the dialog promises and the focus in its memo, so
// the user types the thread ids at once.
TEST_F(ProfilingForm, TheThreadListOpensWithItsClientAreaAndTheFocusInTheMemo) {
  int width = 0, height = 0;
  TWinControl* focused = nullptr;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    width = AForm.ClientWidth();
    height = AForm.ClientHeight();
    focused = Screen()->ActiveControl();
    // Typed characters go to the focused control, so the text arrives in the memo only if the memo
    // has the focus.
    TKeyInjector::TypeText(u"1234");
    RenderFormToPng(AForm, PngPath("kx-profiler-threads.png"));
    AForm.SetModalResult(mrOk);
  });
  form->actProfileThreads->Execute();
  EXPECT_EQ(width, 234);
  EXPECT_EQ(height, 231);
  EXPECT_EQ(focused, form->ThreadsEditor()->memThreads);
  EXPECT_EQ(form->ThreadsEditor()->memThreads->Text(), u"1234");
}

TEST_F(ProfilingForm, ThePageEnteredTakesOverTheSettingsOfThePageLeft) {
  form->actStart->Execute();
  controller->EnterProc(u"BO", u"TData", u"Load", nullptr, 1);
  controller->ExitProc(u"BO", u"TData", u"Load", nullptr, 2);
  form->actStop->Execute();
  TKxProfilingHandlerFrame* first = form->Frame(0);
  first->SelectThreadNode(1);
  first->ColumnClick(plMethods, 3);
  first->SetColumnWidth(plMethods, 0, 123);
  bool allow = true;
  // The test switches the page in code, so it calls the two events itself in the order of a user's
  // change: OnChanging while the first page is still active, OnChange once the second one is.
  form->pgcGroupBy->OnChanging(form->pgcGroupBy, allow);
  form->pgcGroupBy->SetActivePage(form->tabAreaMethod);
  form->pgcGroupBy->OnChange(form->pgcGroupBy);
  TKxProfilingHandlerFrame* second = form->Frame(1);
  EXPECT_EQ(second->SelectedThreadNode(), 1);
  EXPECT_EQ(second->MethodsList()->GetSortSettings().SortField, sfNumberOfCalls);
  EXPECT_EQ(second->ColumnWidth(plMethods, 0), 123);
}

// The method list is wider than the window: clicks on its horizontal scroll bar bring the
// ThreadId column into view.
TEST_F(ProfilingForm, TheThreadIdColumnComesIntoViewThroughTheListsScrollBar) {
  form->actStart->Execute();
  Calls();
  form->actStop->Execute();
  form->SetWindowState(wsNormal);
  form->SetBounds(0, 0, 1000, 620);
  form->Show();
  TListView* list = form->Frame(0)->lvMethodStatistics;
  int columns = 0;
  for (int c = 0; c < 8; ++c) columns += form->Frame(0)->ColumnWidth(plMethods, c);
  // A precondition: if the columns fitted, there would be no scroll bar to click.
  ASSERT_GT(columns, list->ClientWidth());
  ASSERT_TRUE(IsScrollBarVisible(list->Handle(), SB_HORZ));
  // The bar lies just below the client area; its page area left of the right arrow.
  const TPoint page = list->ClientToScreen(Point(list->ClientWidth() - 30, list->ClientHeight() + 8));
  for (int i = 0; i < 5; ++i) TMouseInjector::Click(page);
  TScrollInfo info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(list->Handle(), SB_HORZ, info));
  // Position plus visible width must reach the right edge of the last column. For instance,
  // columns of 1200 in a client area of 980 need a position of at least 220.
  EXPECT_GE(info.nPos + list->ClientWidth(), columns);
  EXPECT_EQ(list->ScrollLeft(), info.nPos);
  RenderFormToPng(*form, PngPath("kx-profiler-scrolled.png"));
  // The header scrolled with the bar: a click on the ThreadId caption, now in view, sorts by it.
  const int threadIdLeft = columns - form->Frame(0)->ColumnWidth(plMethods, 7) - list->ScrollLeft();
  ASSERT_GE(threadIdLeft, 0);
  TMouseInjector::Click(list->ClientToScreen(Point(threadIdLeft + 20, list->HeaderHeight() / 2)));
  EXPECT_EQ(form->Frame(0)->MethodsList()->GetSortSettings().SortField, sfThread);
}

// The window with statistics as a person sees it.
TEST_F(ProfilingForm, RendersWithStatisticsToPng) {
  form->actStart->Execute();
  Calls();
  // A call of another area, starting after the last counter of Calls at 115. It runs from 200 to
  // 260, 60 ms against 5 ms for the others, so the picture shows unlike rows.
  controller->EnterProc(u"TCP", u"Sock", u"Sock?Conn?3?00414200", nullptr, 200);
  controller->ExitProc(u"TCP", u"Sock", u"Sock?Conn?3?00414200", nullptr, 260);
  form->actStop->Execute();
  form->Frame(0)->SetShowChildrenCalls(true);
  form->Frame(0)->SelectRow(plMethods, 0);
  form->SetWindowState(wsNormal);
  form->SetBounds(0, 0, 1000, 620);
  form->Show();
  const String file = PngPath("kx-profiler-window.png");
  RenderFormToPng(*form, file);
  EXPECT_TRUE(std::filesystem::exists(Text(file)));
}

// Ctrl+Shift+Alt+F12 reaches the profiler through the application's short-cut filter before the
// focused control handles the key, opens the one window, and leaves the key unhandled for the
// filters installed before it.
TEST_F(ProfilingForm, TheShortcutOpensTheWindowOnceAndTheKeyGoesOn) {
  std::vector<bool> handledBefore;
  // Plays a filter installed before the profiler's own and notes the handled flag with which each
  // F12 arrives.
  Application()->OnShortCut = [&](TMessage& AMessage, bool& AHandled) {
    if (AMessage.WParam == VK_F12) handledBefore.push_back(AHandled);
  };
  SetCommandLineArguments(std::vector<String>{});
  const Ref<TKxProfilerProject> extension = MakeRef<TKxProfilerProject>();
  const Ref<IKxApplicationContext> top = MakeRef<TKxApplicationContext>(nullptr);
  const Ref<TSilentProject> project = MakeRef<TSilentProject>();
  // The extension gets a context of its own, apart from the fixture's, and is connected,
  // registered and initialized in that order.
  extension->ConnectToAppContext(top);
  extension->RegisterAplicationContextExtensions(project.get(), top.get());
  extension->InitializeAplicationContextExtensions(project.get(), top.get());

  TForm host(nullptr);
  host.SetBounds(0, 0, 200, 100);
  auto* edit = new TEdit(&host);
  edit->SetParent(&host);
  host.Show();
  edit->SetFocus();
  const auto windows = [] {
    int count = 0;
    for (int i = 0; i < Screen()->FormCount(); ++i) count += Screen()->Forms(i)->ClassName() == u"TKxProfilingForm";
    return count;
  };
  const int before = windows();  // the fixture's own
  // Without Alt the combination is not the shortcut, so no window may open.
  TKeyInjector::KeyDown(VK_F12, {ssCtrl, ssShift});
  EXPECT_EQ(windows(), before);
  TKeyInjector::KeyDown(VK_F12, {ssCtrl, ssShift, ssAlt});
  EXPECT_EQ(windows(), before + 1);
  // Puts the focus back on the edit, so the second press starts where the first did and finds the
  // window already open.
  edit->SetFocus();
  TKeyInjector::KeyDown(VK_F12, {ssCtrl, ssShift, ssAlt});
  EXPECT_EQ(windows(), before + 1);
  // Three presses give three entries, all false: the earlier filter sees the key even when the
  // profiler has acted on it.
  EXPECT_EQ(handledBefore, (std::vector<bool>{false, false, false}));

  extension->Dispose();
  As<IKxDisposable>(top)->Dispose();
  EXPECT_EQ(windows(), before);
  // Disposing the extension must leave the earlier filter installed.
  EXPECT_TRUE(static_cast<bool>(Application()->OnShortCut));
  // The handler refers to the local handledBefore and must not outlive this test.
  Application()->OnShortCut = nullptr;
  // Undoes the argument list set above, which would otherwise stay in force for later tests.
  SetCommandLineArguments(std::nullopt);
}

}  // namespace
}  // namespace kx::test
