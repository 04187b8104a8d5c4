/*
 * Checks how the project extension installs and removes the exception hook, and which log receives
 * each of its lines. The fixture starts both logs into one memory ring with settings chosen by the
 * test, while a small project object collects what the extension logs through the project instead.
 * A test runs RunPreparation, reads the ring with Take, then usually disposes the extension and
 * reads again. The hook and its notifier are reached through static calls and outlive the
 * extension object, so TearDown removes them before the log fixture goes down.
 */
#include "app/uWindowsProject.h"

#include <gtest/gtest.h>

#include <vector>

#include "LogFixture.h"
#include "app/uExceptionHookLog.h"
#include "app/uExceptionProvider.h"

namespace kx {
namespace {

// Keeps the lines the extension writes through the project.
class TLineProject : public TKRLInterfacedObject, public IKxProject {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProject)
 public:
  void SetErrorExitCode() override {}
  void Log(TKxFineLogLevel ALevel, StringView AText) override {
    // The level goes in front of the text, so a single comparison of the line checks both.
    lines.push_back(IntToStr(ALevel) + u" " + String(AText));
  }
  void LogFmt(TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) override {
    Log(ALevel, Format(AText, AParams));
  }
  String ApplicationTitle() override { return u"Title"; }
  std::int32_t GetExitCode() override { return 0; }
  Ref<IInterface> GetApplication() override { return nullptr; }

  std::vector<String> lines;
};

class WindowsProject : public LogFixture {
 protected:
  // Both logs write to this thread's memory ring as "| <text>"; AMore switches them.
  void StartWith(const std::string& AMore) {
    Configure("Target=memory\r\nLineFormat=|\r\nCanFormatText=0\r\n" + AMore);
    Start();
    project = MakeRef<TLineProject>();
    extension = MakeRef<TKxWindowsProject>();
    MonitorList()->Get()->Clear();
  }
  void TearDown() override {
    // Unhooks until the call returns false, so a test that ended early or hooked by itself leaves
    // no hook for the next one.
    while (CFxExceptionProvider::Unhook()) {
    }
    // The hook log can be null here if a test stopped between finalizing it and creating it again.
    if (ExceptionHookLog() != nullptr) CFxExceptionProvider::RemoveNotifier(ExceptionHookLog()->ExceptNotifier());
    extension = nullptr;
    LogFixture::TearDown();
  }
  // Reads the ring and empties it, so each expectation sees only what was written since the
  // previous Take.
  String Take() {
    const String text = Memory();
    MonitorList()->Get()->Clear();
    return text;
  }

  Ref<TLineProject> project;
  Ref<TKxWindowsProject> extension;
};

const std::string kHookedLog = "[Log.ExceptionHooked]\r\nEnabled=1\r\nLevel=6\r\n";
const std::string kHookLog = "[Log.ExceptionHook]\r\nEnabled=1\r\n";

TEST_F(WindowsProject, RunPreparationHooksAndDisposeUnhooksWithTheirLines) {
  StartWith(kHookedLog + kHookLog);
  extension->RunPreparation(project.get());
  EXPECT_EQ(Take(), u"| RTL exception system hooked| Exception notifier installed| ExceptionHookLog activated");
  EXPECT_TRUE(project->lines.empty());
  EXPECT_TRUE(CFxExceptionProvider::IsHooked());

  // Installed: an exception raised and handled inside is logged with its stack.
  try {
    throw EConvertError(u"inside");
  } catch (const Exception&) {
  }
  const String entry = Take();
  // Only the head is compared, because the stack entries after it depend on the build and on the
  // caller.
  EXPECT_EQ(entry.find(u"| EConvertError exception| -----| Message:\r\ninside| CallStack:\r\n["), 0U)
      << StringToUtf8(entry);

  extension->Dispose();
  EXPECT_EQ(Take(), u"| RTL exception system unhooked| Exception notifier uninstalled");
  EXPECT_FALSE(CFxExceptionProvider::IsHooked());
  try {
    throw EConvertError(u"after");
  } catch (const Exception&) {
  }
  EXPECT_EQ(Take(), u"");

  extension->Dispose();
  EXPECT_EQ(Take(), u"") << "a second dispose finds nothing to unhook and writes nothing";
  EXPECT_TRUE(project->lines.empty());
}

TEST_F(WindowsProject, AnInactiveHookLogIsReported) {
  StartWith(kHookedLog);
  extension->RunPreparation(project.get());
  EXPECT_EQ(Take(), u"| RTL exception system hooked| Exception notifier installed| ExceptionHookLog NOT activated");
}

TEST_F(WindowsProject, TheLinesNeedAnActiveHookedLog) {
  StartWith(kHookLog + "[Log.ExceptionHooked]\r\nEnabled=0\r\n");
  extension->RunPreparation(project.get());
  // The hook goes in even with its log disabled; only the lines depend on the log.
  EXPECT_TRUE(CFxExceptionProvider::IsHooked());
  EXPECT_EQ(Take(), u"");
  extension->Dispose();
  EXPECT_EQ(Take(), u"");
  EXPECT_FALSE(CFxExceptionProvider::IsHooked());
  EXPECT_TRUE(project->lines.empty());
}

TEST_F(WindowsProject, AFailedHookGoesToTheProjectsLogOnly) {
  StartWith(kHookedLog + kHookLog);
  ASSERT_TRUE(CFxExceptionProvider::Hook());  // someone else started the tracking first
  extension->RunPreparation(project.get());
  EXPECT_EQ(project->lines, (std::vector<String>{IntToStr(llDebug) + u" RTL exception system NOT hooked"}));
  EXPECT_EQ(Take(), u"");
  try {
    throw EConvertError(u"x");
  } catch (const Exception&) {
  }
  EXPECT_EQ(Take(), u"") << "no notifier was connected";
}

TEST_F(WindowsProject, WithoutTheHookLogOnlyTheHookIsInstalled) {
  StartWith(kHookedLog + kHookLog);
  // Without the hook log there is no notifier to install, so only hooking and unhooking remain to
  // be observed.
  FinalizeExceptionHookLog();
  extension->RunPreparation(project.get());
  EXPECT_TRUE(CFxExceptionProvider::IsHooked());
  EXPECT_EQ(Take(), u"");
  extension->Dispose();
  EXPECT_EQ(Take(), u"| RTL exception system unhooked") << "a nil notifier is not removed";
  // Restores the log that the test took away, since TearDown asks it for its notifier.
  InitializeExceptionHookLog();
}

}  // namespace
}  // namespace kx
