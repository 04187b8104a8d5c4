/*
 * Exercises the task-bar service against a recording shell object, and the GUI service together
 * with its dialog services against scripted dialogs. TestTaskBar replaces the creation of the
 * shell object, so a call runs from the service's interface into FakeTaskBarList, which notes it
 * and returns the answer the test chose. The list of windows and the dialog handler are set
 * through free functions, so the fixtures reset them in TearDown.
 */
#include "app/uGUIServicesACe.h"

#include <gtest/gtest.h>

#include <vector>

#include "ConfigFixture.h"
#include "app/KxScriptedDialogs.h"
#include "app/uDialogServices.h"
#include "app/uParentForms.h"
#include "app/uWinTaskBarACe.h"

namespace kx {
namespace {

// The shell's task-bar list as a test sees it: every call recorded, answers chosen by the test.
class FakeTaskBarList : public TInterfacedObject, public ITaskbarList3 {
  KX_IMPLEMENTS(TInterfacedObject, ITaskbarList3)
 public:
  // One shape for all operations: a and b hold the numeric arguments and stay 0 where an operation
  // has fewer. The defaulted comparison lets whole call lists be checked at once, order included.
  struct Call {
    std::string op;
    HWND window;
    std::uint64_t a, b;
    friend bool operator==(const Call&, const Call&) = default;
  };
  // Not recorded, unlike the other operations, so an empty calls list still means that no window
  // operation was made.
  HRESULT HrInit() override { return initResult; }
  HRESULT AddTab(HWND h) override { return Record({"AddTab", h, 0, 0}); }
  HRESULT DeleteTab(HWND h) override { return Record({"DeleteTab", h, 0, 0}); }
  HRESULT SetProgressValue(HWND h, std::uint64_t c, std::uint64_t t) override {
    return Record({"SetProgressValue", h, c, t});
  }
  HRESULT SetProgressState(HWND h, std::uint32_t f) override { return Record({"SetProgressState", h, f, 0}); }
  HRESULT RegisterTab(HWND tab, HWND mdi) override { return Record({"RegisterTab", tab, mdi, 0}); }
  HRESULT UnregisterTab(HWND tab) override { return Record({"UnregisterTab", tab, 0, 0}); }

  // The call is noted before the answer is given, so failing calls show up in calls too.
  HRESULT Record(Call ACall) {
    calls.push_back(ACall);
    return answer;
  }
  // Separate from answer, so a test can let initialisation succeed and have the later operations
  // fail, or the reverse.
  HRESULT initResult = S_OK;
  HRESULT answer = S_OK;
  std::vector<Call> calls;
};

class TestTaskBar : public TKxWinTaskBarACe {
 public:
  explicit TestTaskBar(Ref<FakeTaskBarList> AList, bool ARaise = false) : list(std::move(AList)), raise(ARaise) {}
  // The point where the service obtains its shell object. With raise set it throws instead, which
  // stands for a creation that fails.
  Ref<ITaskbarList3> NewTaskBarList() override {
    if (raise) throw Exception(u"no shell");
    return list;
  }
  Ref<FakeTaskBarList> list;
  bool raise;
};

class WinTaskBarACe : public ConfigFixture {
 protected:
  // The window source would otherwise carry over into the next test, where the case without any
  // windows expects none.
  void TearDown() override {
    SetTaskBarWindows(nullptr);
    ConfigFixture::TearDown();
  }
  Ref<IKxWinTaskBarACe> Made(Ref<TKxWinTaskBarACe> AService) { return Registered<IKxWinTaskBarACe>(AService); }
  Ref<FakeTaskBarList> list = MakeRef<FakeTaskBarList>();
};

TEST_F(WinTaskBarACe, StatesPassTheShellsFlags) {
  auto taskBar = Made(MakeRef<TestTaskBar>(list));
  // The flags are separate bits, not the position of the state: tbpsError gives 4 and tbpsPaused
  // 8. The cast value 5 matches no state named here and must go out as 0, the same as tbpsNone.
  const std::pair<TKxTaskBarProgressState, std::uint64_t> cases[] = {
      {tbpsNone, 0}, {tbpsIndeterminate, 1}, {tbpsNormal, 2}, {tbpsError, 4}, {tbpsPaused, 8},
      {static_cast<TKxTaskBarProgressState>(5), 0}};
  for (const auto& [state, flag] : cases) {
    // Cleared for each state, so that exactly one call per state can be demanded.
    list->calls.clear();
    EXPECT_TRUE(taskBar->SetProgressState(7, state));
    ASSERT_EQ(list->calls.size(), 1u);
    EXPECT_EQ(list->calls[0], (FakeTaskBarList::Call{"SetProgressState", 7, flag, 0})) << int(state);
  }
}

TEST_F(WinTaskBarACe, SingleWindowOperationsReportTheShellsAnswer) {
  auto taskBar = Made(MakeRef<TestTaskBar>(list));
  EXPECT_TRUE(taskBar->SetProgressValue(3, 40, 100));
  EXPECT_TRUE(taskBar->AddTab(3));
  EXPECT_TRUE(taskBar->RegisterTab(4, 3));
  EXPECT_TRUE(taskBar->UnregisterTab(4));
  EXPECT_TRUE(taskBar->DeleteTab(3));
  const std::vector<FakeTaskBarList::Call> expected = {{"SetProgressValue", 3, 40, 100}, {"AddTab", 3, 0, 0},
                                                       {"RegisterTab", 4, 3, 0}, {"UnregisterTab", 4, 0, 0},
                                                       {"DeleteTab", 3, 0, 0}};
  EXPECT_EQ(list->calls, expected);
  // An HRESULT with its top bit set means failure. The cast is needed because the literal does not
  // fit a signed 32-bit number.
  list->answer = static_cast<HRESULT>(0x80004005u);
  EXPECT_FALSE(taskBar->SetProgressValue(3, 1, 2));
  EXPECT_FALSE(taskBar->SetProgressState(3, tbpsNormal));
  EXPECT_FALSE(taskBar->AddTab(3));
  EXPECT_FALSE(taskBar->DeleteTab(3));
  EXPECT_FALSE(taskBar->RegisterTab(4, 3));
  EXPECT_FALSE(taskBar->UnregisterTab(4));
}

TEST_F(WinTaskBarACe, AllOperationsReachTheApplicationWindowThenTheVisibleForms) {
  auto taskBar = Made(MakeRef<TestTaskBar>(list));
  taskBar->SetProgressValueAll(5, 10);  // no main form, no visible form: the null window only
  EXPECT_EQ(list->calls, (std::vector<FakeTaskBarList::Call>{{"SetProgressValue", 0, 5, 10}}));

  list->calls.clear();
  list->answer = static_cast<HRESULT>(0x80004005u);  // failures are ignored
  // 11 is the application window and 21 and 22 are the visible forms. As every answer is now a
  // failure, a loop that stopped at the first one would record 11 alone.
  SetTaskBarWindows([] { return TKxTaskBarWindows{11, {21, 22}}; });
  taskBar->SetProgressStateAll(tbpsError);
  const std::vector<FakeTaskBarList::Call> expected = {
      {"SetProgressState", 11, 4, 0}, {"SetProgressState", 21, 4, 0}, {"SetProgressState", 22, 4, 0}};
  EXPECT_EQ(list->calls, expected);
}

TEST_F(WinTaskBarACe, WithoutATaskBarListEverythingAnswersFalseOrNothing) {
  auto failedInit = MakeRef<FakeTaskBarList>();
  failedInit->initResult = static_cast<HRESULT>(0x80004005u);
  // Windows are supplied on purpose: the All operations have targets, so their silence below can
  // come only from the absent task-bar list.
  SetTaskBarWindows([] { return TKxTaskBarWindows{11, {21}}; });
  // The Linux build has none; a failed initialisation and a raising creation leave none either.
  for (Ref<TKxWinTaskBarACe> service : {MakeRef<TKxWinTaskBarACe>(), Ref<TKxWinTaskBarACe>(MakeRef<TestTaskBar>(failedInit)),
                                        Ref<TKxWinTaskBarACe>(MakeRef<TestTaskBar>(list, true))}) {
    Ref<IKxWinTaskBarACe> taskBar(service.get());
    // Each service is taken through Init, use and Dispose by hand, one after the other, instead of
    // through Made.
    As<IKxApplicationContextExtensionInternals>(taskBar)->Init(ApplicationContext());
    EXPECT_FALSE(taskBar->SetProgressState(1, tbpsNormal));
    EXPECT_FALSE(taskBar->SetProgressValue(1, 1, 2));
    EXPECT_FALSE(taskBar->AddTab(1));
    EXPECT_FALSE(taskBar->DeleteTab(1));
    EXPECT_FALSE(taskBar->RegisterTab(1, 2));
    EXPECT_FALSE(taskBar->UnregisterTab(1));
    taskBar->SetProgressStateAll(tbpsNormal);
    taskBar->SetProgressValueAll(1, 2);
    As<IKxDisposable>(taskBar)->Dispose();
  }
  // HrInit failed on this object, so it must not be used afterwards. The other list stays
  // untouched because its factory throws before handing it out.
  EXPECT_TRUE(failedInit->calls.empty());
  EXPECT_TRUE(list->calls.empty());
}

TEST_F(WinTaskBarACe, FinalizingReleasesTheTaskBarList) {
  auto service = MakeRef<TestTaskBar>(list);
  auto taskBar = Made(service);
  // Counted after Made, so it includes the reference the service took for itself beside those of
  // the fixture and of TestTaskBar. Dispose may give up just that one, hence held - 1.
  const int held = list->RefCount();
  As<IKxDisposable>(taskBar)->Dispose();
  EXPECT_EQ(list->RefCount(), held - 1);
  EXPECT_FALSE(taskBar->AddTab(1));
}

class GUIServicesACe : public ConfigFixture {
 protected:
  // The dialog handler is shared beyond a single test, so the scripted one is taken out before the
  // base fixture closes down.
  void TearDown() override {
    SetDialogs(nullptr);
    ConfigFixture::TearDown();
  }
};

TEST_F(GUIServicesACe, HoldsTheDialogServicesItIsGiven) {
  auto gui = Registered<IKxGUIServicesACe>(MakeRef<TKxGUIServicesACe>());
  EXPECT_FALSE(gui->GetDialogServices());
  Ref<IKxDialogServices> services = MakeRef<TKxDialogServices>();
  // The same object must come back, not an equivalent one, and null is accepted as a way to empty
  // the slot again.
  gui->SetDialogServices(services);
  EXPECT_EQ(gui->GetDialogServices(), services);
  gui->SetDialogServices(nullptr);
  EXPECT_FALSE(gui->GetDialogServices());
}

TEST_F(GUIServicesACe, ControlsNeedAdjustingForEnglishAndGerman) {
  // The comparison is exact: "EN" in capitals does not count as English, and an empty language
  // needs no adjusting.
  const std::pair<StringView, bool> cases[] = {{u"en", true}, {u"de", true}, {u"cs", false}, {u"sk", false},
                                               {u"EN", false}, {u"", false}};
  for (const auto& [language, expected] : cases)
    EXPECT_EQ(TKxGUIServicesACe::AdjustControlsNeededFor(language), expected) << StringToUtf8(String(language));
  // The build's user-interface language is "cs".
  EXPECT_FALSE(Registered<IKxGUIServicesACe>(MakeRef<TKxGUIServicesACe>())->AdjustControlsNeeded());
}

TEST_F(GUIServicesACe, AParentFormShowsDialogsOverItsFormThroughTheModalPath) {
  auto dialogs = MakeRef<TKxScriptedDialogs>();
  SetDialogs(dialogs);
  // Made-up addresses that serve as identities only. They are compared but must not be
  // dereferenced, so dialog code on this path may not look inside a form.
  auto* parent = reinterpret_cast<TCustomForm*>(0x1000);
  auto* dialog = reinterpret_cast<TCustomForm*>(0x2000);
  Ref<IKxParentForm> form = MakeRef<TKxDialogServices>()->NewParentForm(parent);
  EXPECT_EQ(form->GetParentForm(), parent);
  // One answer is queued and the first ShowModalOnMe uses it up, which is why the same call gives
  // mrCancel the second time.
  dialogs->AnswerModal(mrYes);
  EXPECT_EQ(form->ShowModalOnMe(dialog), mrYes);
  EXPECT_EQ(form->ShowModalOnMe(dialog), mrCancel);  // nothing scripted: cancelled
  const auto calls = dialogs->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Kind, TKxDialogKind::ShowModal);
  EXPECT_EQ(calls[0].Form, dialog);
  EXPECT_EQ(calls[0].ParentForm, parent);
}

}  // namespace
}  // namespace kx
