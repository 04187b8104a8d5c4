// The module's project in this process: the attach and detach with their log lines, the
// extensions' events in order, the services each context answers, the refusals of the library
// project and application, the chained event handler, the error box and a failing attach.
#include "hbd/uHBDSAProject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/KxScriptedDialogs.h"
#include "app/System.Threading.kx.h"
#include "app/LogFixture.h"
#include "app/iBuildInfoACe.h"
#include "app/iFreeTimerLaterACe.h"
#include "app/iGUIServicesACe.h"
#include "app/iInteractiveACe.h"
#include "app/iKestrelEnvACe.h"
#include "app/iProfilerACe.h"
#include "app/iProjectShutdownACe.h"
#include "app/iThreadPoolACe.h"
#include "app/iWinTaskBarACe.h"
#include "app/uAppContext.h"
#include "app/uGUIProject.h"
#include "app/uKestrelBIACe.h"
#include "app/uKestrelDataProtectionACe.h"
#include "app/uKestrelScriptDebuggerACe.h"
#include "app/uKestrelServerACe.h"
#include "app/uKestrelTasksACe.h"
#include "app/uKestrelTelemetryACe.h"
#include "app/uKestrelUnusedNumbersACe.h"
#include "app/uProjectExtensions.h"
#include "app/uThreadPoolConfigACe.h"
#include "fakes/ExceptionText.h"
#include "hbd/KxHbdStartup.h"
#include "hbd/uHBDExports.h"
#include "hbd/uOrvano.h"
#include "ProcessThreads.h"

namespace kx {
namespace {

using Events = std::vector<std::string>;

// Takes the fifth place, the profiler's, and writes down what reaches it.
class TRecordingExtension : public TKxProjectExtension {
 public:
  // AEvents is held by reference and belongs to the fixture, so the extension has to be released
  // before the fixture is destroyed; TearDown's detach sees to that.
  explicit TRecordingExtension(Events& AEvents) : fEvents(AEvents) {}
  // TRecordingRegistrar writes this name down, and the registration test expects it in fifth
  // place.
  String ClassName() const override { return u"TRecordingExtension"; }

 protected:
  void DoRegisterAplicationContextExtensions(IKxProject*, IKxApplicationContext*) override { Add("Register"); }
  void DoInitializeAplicationContextExtensions(IKxProject*, IKxApplicationContext*) override { Add("Initialize"); }
  void DoRunPreparation(IKxProject*) override { Add("RunPreparation"); }
  void DoCheckActiveCodePage(IKxProject*) override { Add("CheckActiveCodePage"); }
  void DoCheckLCIDCodePage(IKxProject*) override { Add("CheckLCIDCodePage"); }
  void DoUpdateConfiguration(IKxProject*) override { Add("UpdateConfiguration"); }
  // The list disposes its extensions, and the final release of each disposes it again.
  void DoDispose() override {
    // The flag keeps the record to a single "Dispose", which the expected event lists rely on.
    if (!fDisposed) Add("Dispose");
    fDisposed = true;
  }

 private:
  bool fDisposed = false;
  void Add(const char* AEvent) { fEvents.emplace_back(AEvent); }
  Events& fEvents;
};

// Passes registrations on and writes down the class of each.
class TRecordingRegistrar : public TKRLInterfacedObject, public IKxProjectExtensionsInternals {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProjectExtensionsInternals)
 public:
  // AInner is borrowed, not counted: the registrar must not outlive the RegisterProjectExtensions
  // call that handed it over.
  TRecordingRegistrar(IKxProjectExtensionsInternals* AInner, Events& ANames) : fInner(AInner), fNames(ANames) {}
  void RegisterExtension(const Ref<IKxProjectExtension>& AExtension) override {
    // The name is taken from the class, not the interface, so what is registered must derive from
    // TKxProjectExtension; the cast's result is used unchecked.
    fNames.push_back(StringToUtf8(dynamic_cast<TKxProjectExtension*>(AExtension.get())->ClassName()));
    fInner->RegisterExtension(AExtension);
  }
  void RegisterExtensions(const std::vector<Ref<IKxProjectExtension>>& AExtensions) override {
    // Extensions given as a batch go one by one through RegisterExtension, in their order. Handing
    // the whole batch to fInner would leave them out of the names.
    for (const auto& extension : AExtensions) RegisterExtension(extension);
  }

 private:
  IKxProjectExtensionsInternals* fInner;
  Events& fNames;
};

// The real project with its registrations observed: the base class registers as usual, but into a
// registrar that notes each class name before passing the extension on.
class TRecordingProject : public TKxHbdSAProject {
 public:
  explicit TRecordingProject(Events& ANames) : fNames(ANames) {}
  void RegisterProjectExtensions(IKxProjectExtensionsInternals* AExtensions) override {
    // The local reference keeps the registrar alive while the base class works with the bare
    // pointer.
    auto registrar = MakeRef<TRecordingRegistrar>(AExtensions, fNames);
    TKxHbdSAProject::RegisterProjectExtensions(registrar.get());
  }

 private:
  Events& fNames;
};

// Fails in the configuration update, the last of the attach events the recording extension sees,
// so a failure here finds the project almost fully built.
class TFailingExtension : public TKxProjectExtension {
 protected:
  void DoUpdateConfiguration(IKxProject*) override { throw EConvertError(u"Porucha konfigurácie"); }
};

class TFailingProject : public TKxHbdSAProject {
 public:
  void RegisterProjectExtensions(IKxProjectExtensionsInternals* AExtensions) override {
    // The project's own extensions go in first and the failing one last. The recording extension
    // therefore still gets its UpdateConfiguration before the exception, as the failing-attach
    // test expects.
    TKxHbdSAProject::RegisterProjectExtensions(AExtensions);
    AExtensions->RegisterExtension(MakeRef<TFailingExtension>());
  }
};

// A style manager of the visual layer, installed into the GUI container.
class TRecordingStyles : public TKxApplicationContextExtension, public IKxTollanStyleManagerACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxTollanStyleManagerACe)
 public:
  TRecordingStyles(int& ACalls, bool AFail) : fCalls(ACalls), fFail(AFail) {}
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }
  void SetStyleFromRegistry(TSelectedStyle) override {
    // Counted before the throw, so that a failing call shows in the count too.
    ++fCalls;
    if (fFail) throw EInvalidOperation(u"Štýl nie je k dispozícii");
  }

 private:
  int& fCalls;
  bool fFail;
};

// A process-wide variable because the handler is a plain function pointer and cannot carry a
// capture; SetUp empties it for every test.
std::vector<std::int32_t> gPreviousReasons;
void RecordPrevious(std::int32_t AReason) { gPreviousReasons.push_back(AReason); }

// Runs each test against a logged process with no project attached yet. A test attaches the
// project class it needs, and TearDown detaches whatever is left and takes back the process-wide
// hooks a test may have installed.
class HbdSAProject : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    // The section carries the project's name, "SA HBD Driver"; the tests later look for the
    // attach, detach and error lines in this log.
    Configure("[Log.SA HBD Driver]\r\nEnabled=1\r\nLevel=6\r\n");
    Start();
    ResetProcessName();
    gPreviousReasons.clear();
    // Installed before any attach, since the project collects its extensions while attaching. The
    // factory makes a new recorder for each attach, writing into this fixture's events.
    SetProfilerProjectFactory([this] { return Ref<IKxProjectExtension>(MakeRef<TRecordingExtension>(events)); });
  }
  void TearDown() override {
    // Detach comes first: the project's dispose still uses the hooks cleared below and writes to
    // events. After a test that detached by itself, or whose attach failed, there is no project
    // and this does nothing.
    TKxDLLProject::ProcessDetach();
    SetDialogs(nullptr);
    SetGUIServiceFactory(SGUITollanStyleManagerACeClass, nullptr);
    SetWaitWinManagerLink({});
    SetClassesGridGuids({});
    ResetProcessName();
    LogFixture::TearDown();
  }
  template <typename TProject>
  void Attach() {
    // RunApp takes handler as the previous one and replaces it: afterwards handler is
    // DLLProcHandler, and a function that stood there before is called through it.
    TKxDLLProject::RunApp([] { return Ref<TKxDLLProject>(MakeRef<TProject>()); }, handler);
  }
  void AttachRecording() {
    TKxDLLProject::RunApp([this] { return Ref<TKxDLLProject>(MakeRef<TRecordingProject>(names)); }, handler);
  }
  static Ref<IKxProject> Project() { return As<IKxProject>(TKxDLLProject::RunningProject()); }
  static Ref<IKxApplicationContext> ProjectContext() {
    return As<IKxAppContext>(TKxDLLProject::RunningProject())->GetAppContext();
  }
  // Extensions() belongs to the class, not to the interface, hence the cast. Its result is
  // dereferenced at once, so a project must be attached.
  static Ref<IKxProjectExtensions> Extensions() {
    return dynamic_cast<TKxDLLProject*>(TKxDLLProject::RunningProject().get())->Extensions();
  }
  static std::size_t Find(const std::string& AText, const std::string& AWhat, std::size_t AFrom = 0) {
    return AText.find(AWhat, AFrom);
  }

  TKxDLLProcHandler handler = nullptr;
  Events events;
  Events names;
};

TEST_F(HbdSAProject, AttachAndDetachAreLoggedAndTheProcessNameCarriesTheProject) {
  Attach<TKxHbdSAProject>();
  ASSERT_NE(nullptr, TKxDLLProject::RunningProject());
  EXPECT_EQ(&TKxDLLProject::DLLProcHandler, handler);
  const String name = ProcessName();
  EXPECT_TRUE(name.ends_with(u" (SA HBD Driver)")) << StringToUtf8(name);
  // Something has to stand before the suffix: the project's name is added to the process name and
  // does not replace it.
  EXPECT_GT(name.size(), String(u" (SA HBD Driver)").size());
  std::string log = LogFile();
  const std::size_t attach = Find(log, "PROCESS_ATTACH");
  ASSERT_NE(std::string::npos, attach) << log;
  // Each search starts at the previous match, so the three lines must appear in this order:
  // PROCESS_ATTACH, entering ProcessAttach, leaving it.
  const std::size_t entered = Find(log, "ProcessAttach()", attach);
  ASSERT_NE(std::string::npos, entered) << log;
  EXPECT_NE(std::string::npos, Find(log, "<-- (ProcessAttach)", entered)) << log;
  EXPECT_EQ(std::string::npos, Find(log, "PROCESS_DETACH"));

  // Detaches through the installed handler, the way a host reports it, where other tests call
  // ProcessDetach directly.
  handler(DLL_PROCESS_DETACH);
  EXPECT_EQ(nullptr, TKxDLLProject::RunningProject());
  log = LogFile();
  EXPECT_NE(std::string::npos, Find(log, "PROCESS_DETACH", attach)) << log;
  // The detach disposed the root context with the project.
  Ref<IKxKestrelEnvACe> env;
  EXPECT_FALSE(TryGetExtension<IKxKestrelEnvACe>(ApplicationContext().get(), env));
}

TEST_F(HbdSAProject, ExtensionsAreRegisteredAndCalledInOrder) {
  AttachRecording();
  // The fifth name comes from the factory set in SetUp; the four before it are the project's own
  // registrations, in the order the events are passed on.
  EXPECT_EQ((Events{"TKxWindowsProject", "TKxKestrelProject", "TKxGUIProject", "TKxMessageBoxWhenErrorProject",
                    "TRecordingExtension"}),
            names);
  Events expected{"Register", "Initialize", "RunPreparation", "CheckActiveCodePage", "CheckLCIDCodePage",
                  "UpdateConfiguration"};
  EXPECT_EQ(expected, events);
  TKxDLLProject::ProcessDetach();
  // The whole list is compared again, so a second Dispose or an attach event repeated during the
  // detach would fail too.
  expected.push_back("Dispose");
  EXPECT_EQ(expected, events);
}

TEST_F(HbdSAProject, ServicesAreAnsweredByTheRootOrOnlyByTheProjectsContext) {
  // Root tells whether the root context answers as well. The project's context must answer every
  // row; those with false must get E_NOINTERFACE from the root.
  struct TCase {
    const char* Name;
    TGUID IID;
    bool Root;
  };
  const TCase cases[] = {
      {"KestrelEnv", IKxKestrelEnvACe::IID, true},
      {"KestrelClient", IKxKestrelClientACe::IID, true},
      {"Interactive", IKxInteractiveACe::IID, true},
      {"FreeTimerLater", IKxFreeTimerLaterACe::IID, true},
      {"KestrelServer", IKxKestrelServerACe::IID, true},
      {"KestrelBI", IKxKestrelBIACe::IID, true},
      {"KestrelScriptDebugger", IKxKestrelScriptDebuggerACe::IID, true},
      {"KestrelUnusedNumbers", IKxKestrelUnusedNumbersACe::IID, false},
      {"BuildInfo", IKxBuildInfoACe::IID, true},
      {"ProjectShutdown", IKxProjectShutdownACe::IID, false},
      {"KestrelDataProtection", IKxKestrelDataProtectionACe::IID, false},
      {"KestrelTasks", IKxKestrelTasksACe::IID, false},
      {"KestrelTelemetry", IKxKestrelTelemetryACe::IID, true},
      {"ThreadPoolConfig", IKxThreadPoolConfigACe::IID, true},
      {"ImageList", IKxImageListACe::IID, true},
      {"WinTaskBar", IKxWinTaskBarACe::IID, true},
      {"GUIServices", IKxGUIServicesACe::IID, false},
      {"ThreadPool", IKxThreadPoolACe::IID, true},
      {"TollanStyleManager", IKxTollanStyleManagerACe::IID, true},
  };
  Attach<TKxHbdSAProject>();
  const Ref<IKxApplicationContext> root = ApplicationContext();
  const Ref<IKxApplicationContext> own = ProjectContext();
  for (const TCase& c : cases) {
    void* found = nullptr;
    EXPECT_EQ(S_OK, own->QueryExtension(c.IID, &found)) << c.Name;
    // A found extension comes with a reference that the caller owns. Unreleased, it would keep the
    // service alive beyond the detach.
    if (found != nullptr) static_cast<IInterface*>(found)->_Release();
    // Cleared so that a refusal by the root cannot leave the pointer just released to be released
    // a second time.
    found = nullptr;
    EXPECT_EQ(c.Root ? S_OK : E_NOINTERFACE, root->QueryExtension(c.IID, &found)) << c.Name;
    if (found != nullptr) static_cast<IInterface*>(found)->_Release();
  }
}

TEST_F(HbdSAProject, AFailingAttachIsLoggedDisposedAndLeavesTheDriverAnswering) {
  // The driver is started apart from the project, so that GetDriverName at the end can show it
  // still answers after the attach has failed.
  InitializeKxHbd();
  InitializeOrvano();
  EXPECT_THROW(Attach<TFailingProject>(), EConvertError);
  EXPECT_EQ(nullptr, TKxDLLProject::RunningProject());
  const std::string log = LogFile();
  EXPECT_NE(std::string::npos, Find(log, "Nastala chyba (EConvertError)\r\n  Porucha konfigurácie")) << log;
  // Searched from the error onwards: the closing line of ProcessAttach must be written even though
  // an exception leaves it.
  EXPECT_NE(std::string::npos, Find(log, "<-- (ProcessAttach)", Find(log, "Nastala chyba"))) << log;
  // The half-built project was disposed: its extensions are gone with it.
  EXPECT_EQ((Events{"Register", "Initialize", "RunPreparation", "CheckActiveCodePage", "CheckLCIDCodePage",
                    "UpdateConfiguration", "Dispose"}),
            events);
  // A later detach has no project to take down.
  TKxDLLProject::ProcessDetach();
  EXPECT_EQ(std::string::npos, Find(LogFile(), "PROCESS_DETACH"));
  char16_t buffer[100] = {};
  EXPECT_GT(GetDriverName(buffer, 100), 0);
  FinalizeOrvano();
  FinalizeKxHbd();
}

TEST_F(HbdSAProject, TheHandlerPassesEveryReasonOnAndActsOnlyOnAttachAndDetach) {
  // Set before the attach, because RunApp remembers the handler it finds and chains to it.
  handler = &RecordPrevious;
  Attach<TKxHbdSAProject>();
  // This reference also outlives the detach, so the comparison after reasons 2 and 3 is made
  // against a live object.
  const Ref<IKxDLLProject> attached = TKxDLLProject::RunningProject();
  ASSERT_NE(nullptr, attached);
  handler(2);
  handler(3);
  EXPECT_EQ(attached, TKxDLLProject::RunningProject());
  handler(DLL_PROCESS_DETACH);
  EXPECT_EQ(nullptr, TKxDLLProject::RunningProject());
  // The test itself passes on 2, 3 and 0 (detach); the leading 1 is the attach, which RunApp
  // reported to the previous handler.
  EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3, 0}), gPreviousReasons);
}

TEST_F(HbdSAProject, TheStyleStepsOfTheProjectAndOfTheGUIExtension) {
  int calls = 0;
  // The factory must be in place before the attach, as both style steps run during it. TearDown
  // removes it again.
  SetGUIServiceFactory(SGUITollanStyleManagerACeClass,
                       [&calls] { return As<IInterface>(Ref<IKxTollanStyleManagerACe>(MakeRef<TRecordingStyles>(calls, false))); });
  Attach<TKxHbdSAProject>();
  // Once by the GUI extension's preparation, once by the project's own style step.
  EXPECT_EQ(2, calls);
}

// A failing style manager: the GUI extension lets the failure through, and the attach fails.
TEST_F(HbdSAProject, AFailingStyleFailsTheAttachThroughTheGUIExtension) {
  int calls = 0;
  SetGUIServiceFactory(SGUITollanStyleManagerACeClass,
                       [&calls] { return As<IInterface>(Ref<IKxTollanStyleManagerACe>(MakeRef<TRecordingStyles>(calls, true))); });
  EXPECT_THROW(Attach<TKxHbdSAProject>(), EInvalidOperation);
  // One call, where a working manager gets two: the exception from the GUI extension ends the
  // attach before the project's own style step.
  EXPECT_EQ(1, calls);
  EXPECT_NE(std::string::npos, Find(LogFile(), "Nastala chyba (EInvalidOperation)\r\n  Štýl nie je k dispozícii"));
}

TEST_F(HbdSAProject, AnErrorShowsAStopBoxOnlyWhileInteractive) {
  Attach<TKxHbdSAProject>();
  auto dialogs = MakeRef<TKxScriptedDialogs>();
  // The dialogs are installed after the attach, so the count below starts at zero with the two
  // errors raised here.
  SetDialogs(dialogs);
  const Ref<IKxProject> project = Project();
  Extensions()->OnError(project.get(), nullptr, u"Súbor sa nedá zapísať.");
  Extensions()->OnUnhandledException(project.get(), nullptr, u"Neošetrená chyba");
  auto calls = dialogs->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(TKxDialogKind::SystemMessage, calls[0].Kind);
  EXPECT_EQ(u"SA HBD Driver", calls[0].Caption);
  EXPECT_EQ(u"Súbor sa nedá zapísať.", calls[0].Text);
  EXPECT_EQ(mdStop, calls[0].Type);
  EXPECT_FALSE(calls[0].WithBeep);
  EXPECT_EQ(WithoutPopupParent(), calls[0].ParentForm);
  EXPECT_EQ(u"Neošetrená chyba", calls[1].Text);

  // Interactivity is switched off in the project's context, which the error box consults; the
  // count of dialogs then stays at two.
  GetExtension<IKxInteractiveACe>(ProjectContext().get())->SetToNonInteractive();
  Extensions()->OnError(project.get(), nullptr, u"Ticho");
  EXPECT_EQ(2u, dialogs->Calls().size());
}

// What the GUI extension does to the calling thread's wait-window manager, through the link the
// dialogs layer installs: its preparation switches form messages on and hands over the task bar
// of the project's context, its dispose takes the task bar back.
TEST_F(HbdSAProject, TheWaitWindowsGetTheProjectsTaskBarFromThePreparationToTheDispose) {
  Events link;
  Ref<IKxWinTaskBarACe> given;
  SetWaitWinManagerLink(TKxWaitWinManagerLink{
      [&link](bool AValue) { link.push_back(AValue ? "ProcessFormsMessages on" : "ProcessFormsMessages off"); },
      [&link, &given](Ref<IKxWinTaskBarACe> AValue) {
        // The text is chosen before the move, which leaves AValue empty.
        link.push_back(AValue ? "TaskBar" : "TaskBar nil");
        given = std::move(AValue);
      }});
  Attach<TKxHbdSAProject>();
  EXPECT_EQ((Events{"ProcessFormsMessages on", "TaskBar"}), link);
  // The very same object is expected, not just some task bar.
  EXPECT_EQ(GetExtension<IKxWinTaskBarACe>(ProjectContext().get()).get(), given.get());
  // The styled controls reach the project's context.
  EXPECT_EQ(As<IKxStyle>(ProjectContext()).get(), StyleContext().get());

  // Detached here and not left to TearDown, because the link writes to link and given, which are
  // gone once this body ends.
  TKxDLLProject::ProcessDetach();
  EXPECT_EQ((Events{"ProcessFormsMessages on", "TaskBar", "TaskBar nil"}), link);
  EXPECT_FALSE(given);
}

// The grid-class table the business grids give is checked at the preparation: a table in order
// passes, an entry out of order fails the attach.
std::vector<TKxClassesGridGuid> GridClassTable() {
  // In order means that entry i has Kind i, here 0 to 123, which fits the byte that Kind is.
  std::vector<TKxClassesGridGuid> table(124);
  for (std::size_t i = 0; i < table.size(); ++i) table[i].Kind = static_cast<std::uint8_t>(i);
  return table;
}

TEST_F(HbdSAProject, AGridClassTableInTheOrderOfItsKindsPasses) {
  SetClassesGridGuids(GridClassTable());
  Attach<TKxHbdSAProject>();
  EXPECT_NE(nullptr, TKxDLLProject::RunningProject());
}

TEST_F(HbdSAProject, AGridClassTableOutOfOrderFailsTheAttach) {
  std::vector<TKxClassesGridGuid> table = GridClassTable();
  // Swapping two neighbours keeps every kind present exactly once, so a check for missing or
  // doubled kinds would pass; position alone gives it away.
  std::swap(table[61].Kind, table[62].Kind);
  SetClassesGridGuids(table);
  // rfind with start 0 compares the beginning of the message, so any detail after the constant is
  // left open.
  EXPECT_EQ(MessageOf<EAssertionFailed>([this] { Attach<TKxHbdSAProject>(); }).rfind(SClassesGridGuidsOrder, 0), 0u);
  EXPECT_EQ(nullptr, TKxDLLProject::RunningProject());
}

TEST(GridClassTable, EveryEntryMustCarryItsPositionAsItsKind) {
  struct TCase {
    const char* name;
    std::size_t wrong;  // the entry given another kind; past the end: none
    bool passes;
  } const cases[] = {{"in order", 124, true}, {"the first entry", 0, false}, {"the last entry", 123, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TKxClassesGridGuid> table = GridClassTable();
    // 200 lies outside 0 to 123, so it is wrong in any position. For "in order" the index 124 is
    // past the end and nothing is changed.
    if (c.wrong < table.size()) table[c.wrong].Kind = 200;
    // MessageOf hands back "<no exception>" when nothing was thrown, which is how a passing table
    // is recognized.
    const String message = MessageOf<EAssertionFailed>([&] { CheckClassesGridGuids(table); });
    EXPECT_EQ(message == u"<no exception>", c.passes) << StringToUtf8(message);
    if (!c.passes) {
      EXPECT_EQ(message.rfind(SClassesGridGuidsOrder, 0), 0u);
    }
  }
  // An empty table is accepted as well; it is what TearDown leaves behind, so the other tests
  // attach with it.
  EXPECT_NO_THROW(CheckClassesGridGuids({}));
}

// The pool's workers go with the project: the detach leaves no thread of the framework running.
TEST_F(HbdSAProject, TheDetachStopsThePoolsWorkers) {
  // Taken before the attach, so that every thread the project starts counts as new.
  const std::set<pid_t> threads = ThreadIds();
  Attach<TKxHbdSAProject>();
  std::atomic<int> runs{0};
  TThreadPool* pool = GetExtension<IKxThreadPoolACe>(ProjectContext().get())->GetThreadPool(u"Orvano", ptMain);
  ASSERT_NE(nullptr, pool);
  for (int i = 0; i < 20; ++i) pool->QueueWorkItem([&runs] { ++runs; });
  while (runs.load() < 20) std::this_thread::yield();
  // Checked after all 20 items have finished: the workers stay on when idle, and without this the
  // final check could pass with no worker ever started.
  EXPECT_FALSE(NewThreads(threads).empty()) << "the pool's workers run";
  TKxDLLProject::ProcessDetach();
  EXPECT_EQ(std::set<pid_t>{}, SettledNewThreads(threads));
}

// The project is created but not run through RunApp, so it has neither log nor context. Each
// ADD_FAILURE is reached when the call before it fails to throw.
TEST(DLLProject, RefusesWithoutLogContextOrTitle) {
  auto project = MakeRef<TKxHbdSAProject>();
  try {
    project->Log(llText, u"Správa");
    ADD_FAILURE();
  } catch (const ELogInstanceIsNil& E) {
    EXPECT_EQ(u"Logovanie nie je dostupné! Text správy:\r\nSpráva", E.Message());
  }
  try {
    // The refusal carries the finished text, with a.xml put in for %s, so the message is not lost
    // along with the log.
    project->LogFmt(llText, u"Súbor %s", {String(u"a.xml")});
    ADD_FAILURE();
  } catch (const ELogInstanceIsNil& E) {
    EXPECT_EQ(u"Logovanie nie je dostupné! Text správy:\r\nSúbor a.xml", E.Message());
  }
  try {
    project->GetAppContext();
    ADD_FAILURE();
  } catch (const EAppContextIsNil& E) {
    EXPECT_EQ(u"Aplikačný kontext nie je dostupný!", E.Message());
  }
  for (auto call : std::vector<std::function<void()>>{[&] { project->ApplicationTitle(); },
                                                      [&] { project->SetErrorExitCode(); },
                                                      [&] { project->GetExitCode(); }}) {
    try {
      call();
      ADD_FAILURE();
    } catch (const EDLLProject& E) {
      EXPECT_EQ(u"ENotImplemented", E.ClassName());
      EXPECT_EQ(u"Method not implmented!", E.Message());
    }
  }
  EXPECT_EQ(u"SA HBD Driver", project->GetProjectName());
  EXPECT_EQ(u"DllTool", String(SDllToolProjectName));
}

TEST(DLLApplication, OnlyInitializeAndRunDoNothingTheRestRefuses) {
  auto application = MakeRef<TKxDLLApplication>();
  EXPECT_NO_THROW(application->Initialize());
  EXPECT_NO_THROW(application->Run());
  const std::vector<std::function<void()>> refused{
      [&] { application->GetTitle(); },         [&] { application->SetTitle(u"x"); },
      [&] { application->GetMainFormOnTaskBar(); }, [&] { application->SetMainFormOnTaskBar(true); },
      [&] { application->GetTerminated(); },    [&] { application->ProcessMessages(); },
      [&] { application->Terminate(); },        [&] { application->GetShowMainForm(); },
      [&] { application->SetShowMainForm(false); }, [&] { application->GetExeName(); }};
  // The index goes into each failure message, since the calls in the list have no names of their
  // own: 0 is GetTitle, 9 is GetExeName.
  for (std::size_t i = 0; i < refused.size(); ++i) {
    try {
      refused[i]();
      ADD_FAILURE() << i;
    } catch (const ENotImplmented& E) {
      EXPECT_EQ(u"Method not implemented in DLLApplication", E.Message()) << i;
      // The exception must also be an EDLLApplication, so that a handler for that wider type
      // catches it.
      EXPECT_TRUE(dynamic_cast<const EDLLApplication*>(&E) != nullptr);
    }
  }
}

}  // namespace
}  // namespace kx
