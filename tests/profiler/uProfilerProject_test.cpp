/*
 * Drives the profiler extension through start-up, shortcut handling and disposal against a real
 * application context and a project that records log lines. The fixture replaces the process-wide
 * hooks for the command line, the shortcut filter and the control form factory with its own, and
 * counts what passes through them. SetUp only connects the extension to the context; a test calls
 * Start to register and then initialize, after setting any command line it needs. The last test
 * works without the fixture and checks which extension the module's factory function creates.
 */
#include "profiler/uProfilerProject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/uStartParameters.h"
#include "platform/rtl/Format.h"
#include "profiler/KxProfilerStartup.h"
#include "profiler/uProfilerACe.h"
#include "ProfilerTestForm.h"

namespace kx {
namespace {

// Keeps the lines the extension writes through the project.
class TProfilerLineProject : public TKRLInterfacedObject, public IKxProject {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProject)
 public:
  void SetErrorExitCode() override {}
  void Log(TKxFineLogLevel ALevel, StringView AText) override {
    // The level becomes a text prefix, so one string comparison checks both nesting and wording; a
    // leave line without text is stored as "leave " with its trailing space.
    lines.push_back(String(ALevel == llEnter ? u"enter " : ALevel == llLeave ? u"leave " : u"other ") + String(AText));
  }
  // Formatted lines go through Log as well, so both kinds land in the same list in call order.
  void LogFmt(TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) override { Log(ALevel, Format(AText, AParams)); }
  String ApplicationTitle() override { return u"Title"; }
  std::int32_t GetExitCode() override { return 0; }
  Ref<IInterface> GetApplication() override { return nullptr; }

  std::vector<String> lines;
};

using test::TCountingForm;

class ProfilerProject : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCommandLineArguments(std::vector<String>{});
    context = MakeRef<TKxApplicationContext>(nullptr);
    project = MakeRef<TProfilerLineProject>();
    extension = MakeRef<TKxProfilerProject>();
    extension->ConnectToAppContext(context);
    // Stands in for the application's key hook: the handler is kept so that tests can press keys
    // by calling it, and the returned function is the release action, which drops the handler and
    // counts the release.
    SetProfilerShortcutFilter([this](TKxProfilerShortcutHandler AHandler) {
      handler = std::move(AHandler);
      ++installed;
      return std::function<void()>([this] {
        handler = nullptr;
        ++released;
      });
    });
    SetProfilerControlFormFactory([this](Ref<IKxApplicationContext>) {
      ++made;
      return std::make_unique<TCountingForm>(shown);
    });
  }
  void TearDown() override {
    // The extension goes before the context it is connected to. The hooks are reset afterwards
    // because their lambdas capture this fixture and must not outlive it.
    extension->Dispose();
    As<IKxDisposable>(context)->Dispose();
    SetCommandLineArguments(std::nullopt);
    SetProfilerShortcutFilter(nullptr);
    SetProfilerControlFormFactory(nullptr);
  }
  void Start() {
    extension->RegisterAplicationContextExtensions(project.get(), context.get());
    extension->InitializeAplicationContextExtensions(project.get(), context.get());
  }
  TKxProfilerACe& Service() {
    // The Ref objects made here end with the statement, so the returned reference is valid only
    // while another owner keeps the service alive.
    return *static_cast<TKxProfilerACe*>(As<IKxProfilerACeController>(As<IKxProfilerACe>(context)).get());
  }

  Ref<IKxApplicationContext> context;
  Ref<TProfilerLineProject> project;
  Ref<TKxProfilerProject> extension;
  TKxProfilerShortcutHandler handler;
  int installed = 0, released = 0, made = 0, shown = 0;
};

TEST_F(ProfilerProject, StartUpRegistersTheServiceAreasAndStoreWithItsLogLines) {
  Start();
  // Enter and leave lines nest: InitStore closes inside the data store step, and the final leave
  // closes the outer InitializeAplicationContextExtensions. The comparison is exact, so an added
  // or reordered log line fails it.
  EXPECT_EQ(project->lines, (std::vector<String>{
                                u"enter TKxProfilerProject.InitializeAplicationContextExtensions",
                                u"enter DoInitializeAplicationContextExtensions_DataStore",
                                u"enter InitStore",
                                u"leave ",
                                u"leave ",
                                u"enter RegisterAplicationContextExtensions_AppEvents",
                                u"leave ",
                                u"leave ",
                            }));
  TKxProfilerACe& service = Service();
  EXPECT_EQ(service.AreaHelpers().size(), 28u);
  EXPECT_EQ(service.GetDataStore().get(), extension->ProfilerDataStore().get());
  EXPECT_FALSE(service.GetEnabled());
  ASSERT_TRUE(GlobalProfiler());
  EXPECT_EQ(GlobalProfiler().get(), service.GetEProfiler().get());
  EXPECT_EQ(installed, 1);
}

TEST_F(ProfilerProject, AutoStartSwitchStartsRecordingAtStartUp) {
  // A leading -, -- or / is accepted and letter case is ignored, but the prefix is required and
  // the name must match in full, without a value after it.
  const std::vector<std::pair<String, bool>> cases = {
      {u"-ProfilingAutoStart", true},  {u"--profilingautostart", true}, {u"/PROFILINGAUTOSTART", true},
      {u"ProfilingAutoStart", false},  {u"-ProfilingAutoStart:1", false}, {u"-Profiling", false},
  };
  for (const auto& [argument, started] : cases) {
    // The framework has already run SetUp once, so each pass tears that down and builds a new
    // context and extension. Arguments are set after SetUp, which empties the list, and before
    // Start. The framework's own TearDown closes the last pass.
    TearDown();
    SetUp();
    SetCommandLineArguments(std::vector<String>{u"-other", argument});
    Start();
    EXPECT_EQ(Service().GetEnabled(), started) << StringToUtf8(argument);
  }
}

TEST_F(ProfilerProject, ShortcutOpensTheWindowOnceAndLeavesTheKeyUnhandled) {
  EXPECT_TRUE(IsProfilerShortcut(VK_F12, TShiftState{ssCtrl, ssShift, ssAlt}));
  // Ctrl, Shift and Alt must all be held, while an extra state such as ssLeft does not matter.
  EXPECT_TRUE(IsProfilerShortcut(VK_F12, TShiftState{ssCtrl, ssShift, ssAlt, ssLeft}));
  EXPECT_FALSE(IsProfilerShortcut(VK_F12, TShiftState{ssCtrl, ssShift}));
  EXPECT_FALSE(IsProfilerShortcut(VK_F12, TShiftState{ssShift, ssAlt}));
  EXPECT_FALSE(IsProfilerShortcut(VK_F12, TShiftState{ssCtrl, ssAlt}));
  EXPECT_FALSE(IsProfilerShortcut(0x7A, TShiftState{ssCtrl, ssShift, ssAlt}));
  Start();
  ASSERT_TRUE(handler);
  bool handled = false;
  handler(VK_F12, TShiftState{ssCtrl, ssShift}, handled);
  EXPECT_EQ(made, 0);
  handler(VK_F12, TShiftState{ssCtrl, ssShift, ssAlt}, handled);
  EXPECT_FALSE(handled);
  // Repeating the press with true shows that the handler leaves the flag as it found it rather
  // than writing false. One form made and two shows mean the second press reuses the window.
  handled = true;
  handler(VK_F12, TShiftState{ssCtrl, ssShift, ssAlt}, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(shown, 2);
}

TEST_F(ProfilerProject, ShortcutWithoutContextRaisesTheExtensionError) {
  // This extension is never connected to a context, so the matching shortcut has nothing to open
  // the window with and raises.
  Ref<TKxProfilerProject> loose = MakeRef<TKxProfilerProject>();
  bool handled = false;
  EXPECT_THROW(loose->ShortCut(VK_F12, TShiftState{ssCtrl, ssShift, ssAlt}, handled), EProjectException);
  loose->ShortCut(VK_F12, TShiftState{ssCtrl}, handled);  // not the shortcut: nothing asked
}

TEST_F(ProfilerProject, DisposeReleasesTheShortcutAndDeletesTheStoreFile) {
  SetCommandLineArguments(std::vector<String>{u"/ProfilingAutoStart"});
  Start();
  auto* store = dynamic_cast<TKxProfilerDataStore*>(extension->ProfilerDataStore().get());
  ASSERT_NE(store, nullptr);
  // The name is copied before Dispose, since the extension gives up its store there and the file
  // could not be looked up afterwards.
  const std::string file = StringToUtf8(store->TempFileName());
  ASSERT_FALSE(file.empty());
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  As<IKxProfilingHandler>(As<IKxProfilerACe>(context))->StopProfiling();
  // TearDown disposes the same extension again, so Dispose has to tolerate a second call.
  extension->Dispose();
  EXPECT_EQ(released, 1);
  EXPECT_NE(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(extension->ProfilerDataStore(), nullptr);
}

TEST(ProfilerStartup, InstallsTheExtensionAsTheModulesFifth) {
  // The cast gives null both for no extension and for one of another type, so this checks only
  // that the profiler's own is not installed yet. FinalizeKxProfiler must undo the installation,
  // otherwise it would carry over into later tests of the process.
  EXPECT_EQ(dynamic_cast<TKxProfilerProject*>(NewProfilerProject().get()), nullptr);
  InitializeKxProfiler();
  Ref<IKxProjectExtension> made = NewProfilerProject();
  EXPECT_NE(dynamic_cast<TKxProfilerProject*>(made.get()), nullptr);
  FinalizeKxProfiler();
  EXPECT_EQ(dynamic_cast<TKxProfilerProject*>(NewProfilerProject().get()), nullptr);
}

}  // namespace
}  // namespace kx
