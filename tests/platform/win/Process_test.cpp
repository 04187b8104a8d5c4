#include "platform/win/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win/Environment.h"
#include "platform/win/OSError.h"

namespace kx {
namespace {

struct SplitCase {
  const char16_t* line;
  std::vector<String> args;
};

TEST(SplitCommandLineTest, BlanksQuotesAndBackslashes) {
  const SplitCase cases[] = {
      {u"", {}},
      {u"   ", {}},
      {u"prog", {u"prog"}},
      {u"  prog \t a   b ", {u"prog", u"a", u"b"}},
      {u"prog \"a b\" c", {u"prog", u"a b", u"c"}},
      {u"prog a\"b c\"d", {u"prog", u"ab cd"}},
      {u"prog \"\" x", {u"prog", u"", u"x"}},
      {u"prog \"unterminated arg", {u"prog", u"unterminated arg"}},
      {u"prog a\\b\\\\c", {u"prog", u"a\\b\\\\c"}},
      {u"prog a\\\"b", {u"prog", u"a\"b"}},
      {u"prog a\\\\\"b c\"", {u"prog", u"a\\b c"}},
      {u"prog a\\\\\\\"b", {u"prog", u"a\\\"b"}},
      {u"prog \"c:\\dir\\\\\"", {u"prog", u"c:\\dir\\"}},
      {u"prog /out/f;rm -rf x", {u"prog", u"/out/f;rm", u"-rf", u"x"}},
      {u"prog $(id) `id` 'a b'", {u"prog", u"$(id)", u"`id`", u"'a", u"b'"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << StringToUtf8(c.line);
  }
}

TEST(CreateProcessTest, StartsWaitsAndReportsTheExitCode) {
  TProcessInformation info;
  ASSERT_TRUE(CreateProcess(u"sh -c \"exit 7\"", TStartupInfo(), info));
  EXPECT_NE(info.dwProcessId, 0u);
  ASSERT_TRUE(WaitForProcess(info));
  std::uint32_t code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info, code));
  EXPECT_EQ(code, 7u);
  CloseProcessHandles(info);
  EXPECT_EQ(info.hProcess, 0);
  EXPECT_FALSE(WaitForProcess(info));
}

std::uint32_t RunToEnd(StringView ACommandLine) {
  TProcessInformation info;
  if (!CreateProcess(ACommandLine, TStartupInfo(), info)) return 1000;
  std::uint32_t code = 1001;
  if (!WaitForProcess(info) || !GetExitCodeProcess(info, code)) code = 1002;
  CloseProcessHandles(info);
  return code;
}

// A spawn hands the child the environment as it stands: it waits while the environment is held,
// so no thread changes a variable under it.
TEST(CreateProcessThreads, SpawningWaitsWhileTheEnvironmentIsHeld) {
  std::atomic<bool> spawned{false};
  std::thread spawner;
  {
    const std::unique_lock<std::mutex> held = LockEnvironment();
    spawner = std::thread([&] {
      EXPECT_EQ(RunToEnd(u"true"), 0u);
      spawned = true;
    });
    // However long the spawner runs, it cannot have spawned yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(spawned.load());
  }
  spawner.join();
  EXPECT_TRUE(spawned.load());
}

// Variables set on one thread while another spawns: every child sees one whole value.
TEST(CreateProcessThreads, ChildrenSeeWholeValuesWhileAnotherThreadSetsThem) {
  std::atomic<bool> done{false};
  SetEnvironmentVariable(u"KX_SPAWN_PROBE", u"even");
  std::thread setter([&] {
    for (int i = 0; !done.load(); ++i) {
      SetEnvironmentVariable(u"KX_SPAWN_PROBE", i % 2 == 0 ? u"even" : u"odd");
      SetEnvironmentVariable(u"KX_SPAWN_OTHER" + IntToStr(i % 50), u"x");
    }
  });
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(RunToEnd(u"sh -c \"test \\\"$KX_SPAWN_PROBE\\\" = even || test \\\"$KX_SPAWN_PROBE\\\" = odd\""), 0u) << i;
  done = true;
  setter.join();
  DeleteEnvironmentVariable(u"KX_SPAWN_PROBE");
  for (int i = 0; i < 50; ++i) DeleteEnvironmentVariable(u"KX_SPAWN_OTHER" + IntToStr(i));
}

TEST(CreateProcessTest, RunningProcessAnswersStillActive) {
  int readEnd = -1, writeEnd = -1;
  ASSERT_TRUE(CreatePipe(readEnd, writeEnd));
  TStartupInfo startup;
  startup.StdInput = readEnd;
  TProcessInformation info;
  // cat runs until its input ends, which this test decides.
  ASSERT_TRUE(CreateProcess(u"cat", startup, info));
  std::uint32_t code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info, code));
  EXPECT_EQ(code, STILL_ACTIVE);
  CloseDescriptor(writeEnd);
  CloseDescriptor(readEnd);
  ASSERT_TRUE(WaitForProcess(info));
  ASSERT_TRUE(GetExitCodeProcess(info, code));
  EXPECT_EQ(code, 0u);
  CloseProcessHandles(info);
}

TEST(CreateProcessTest, MissingProgramOrEmptyLineFailsWithoutAProcess) {
  for (const char16_t* line : {u"no-such-program-kx-test --x", u"", u"  \"\" arg"}) {
    TProcessInformation info;
    SetLastError(0);
    EXPECT_FALSE(CreateProcess(line, TStartupInfo(), info)) << StringToUtf8(line);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ENOENT)) << StringToUtf8(line);
    EXPECT_EQ(info.hProcess, 0);
  }
}

TEST(CreateProcessTest, NoShellInterpretsTheLine) {
  int readEnd = -1, writeEnd = -1;
  ASSERT_TRUE(CreatePipe(readEnd, writeEnd));
  TStartupInfo startup;
  startup.StdOutput = writeEnd;
  startup.NullInput = true;
  TProcessInformation info;
  ASSERT_TRUE(CreateProcess(u"echo a;echo b $(id) \"x  y\"", startup, info));
  CloseDescriptor(writeEnd);
  std::string out;
  char buffer[256];
  long n;
  while ((n = ReadPipe(readEnd, buffer, sizeof buffer, 5000)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(n, 0);
  CloseDescriptor(readEnd);
  ASSERT_TRUE(WaitForProcess(info));
  CloseProcessHandles(info);
  EXPECT_EQ(out, "a;echo b $(id) x  y\n");
}

TEST(ReadPipeTest, TimeOutThenEnd) {
  int readEnd = -1, writeEnd = -1;
  ASSERT_TRUE(CreatePipe(readEnd, writeEnd));
  char buffer[8];
  EXPECT_EQ(ReadPipe(readEnd, buffer, sizeof buffer, 0), -1);
  CloseDescriptor(writeEnd);
  EXPECT_EQ(ReadPipe(readEnd, buffer, sizeof buffer, 0), 0);
  CloseDescriptor(readEnd);
  EXPECT_EQ(readEnd, -1);
}

}  // namespace
}  // namespace kx
