/*
 * Checks what the platform layer reports about its surroundings: special folders, the temporary
 * folder, the running program's path and process memory. The folder tests set the environment
 * variables through ScopedVariable first, so the expected paths don't depend on the account
 * running them.
 */
#include "platform/win/MachineFacts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/ScopedEnvironment.h"

namespace kx {
namespace {

TEST(SpecialFolderTest, FolderNumbersFollowHomeAndXdgVariables) {
  ScopedVariable home(u"HOME", u"/home/kx");
  ScopedVariable config(u"XDG_CONFIG_HOME", nullptr);
  ScopedVariable data(u"XDG_DATA_HOME", u"/data/kx");
  // Folder 26 falls back to .config under HOME because XDG_CONFIG_HOME is unset, while 28 takes
  // XDG_DATA_HOME exactly as given.
  const std::pair<int, const char16_t*> cases[] = {
      {0, u"/home/kx/Desktop"}, {5, u"/home/kx"}, {26, u"/home/kx/.config"}, {28, u"/data/kx"}};
  for (const auto& [folder, expected] : cases) {
    String path;
    EXPECT_TRUE(GetSpecialFolderPath(folder, path)) << folder;
    EXPECT_EQ(path, expected) << folder;
  }
  // Starting from a non-empty string shows that an unknown folder number clears the output as well
  // as answering false.
  String path = u"stale";
  EXPECT_FALSE(GetSpecialFolderPath(9999, path));
  EXPECT_EQ(path, u"");
}

TEST(SpecialFolderTest, RelativeXdgValueIsIgnored) {
  ScopedVariable home(u"HOME", u"/home/kx");
  ScopedVariable config(u"XDG_CONFIG_HOME", u"relative/config");
  String path;
  EXPECT_TRUE(GetSpecialFolderPath(26, path));
  EXPECT_EQ(path, u"/home/kx/.config");
}

TEST(TempPathTest, EndsWithSlashAndFollowsTmpdir) {
  {
    // The value has no final slash, so the one expected below must be added by GetTempPath.
    ScopedVariable tmp(u"TMPDIR", u"/var/tmp/kx");
    EXPECT_EQ(GetTempPath(), u"/var/tmp/kx/");
  }
  ScopedVariable tmp(u"TMPDIR", nullptr);
  EXPECT_EQ(GetTempPath(), u"/tmp/");
}

TEST(ModuleFileNameTest, ThisProgramIsNamedAbsolutely) {
  const String name = GetModuleFileName(HInstance());
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name[0], u'/');
  // Ties the test to its executable: renaming the test program breaks this expectation.
  EXPECT_NE(name.find(u"kx_platform_win_tests"), String::npos);
  EXPECT_EQ(GetModuleFileName(nullptr), u"");
}

TEST(ProcessMemoryTest, ThisProcessHasMemoryAndThreads) {
  TProcessMemory memory;
  ASSERT_TRUE(GetProcessMemory(::getpid(), memory));
  EXPECT_GT(memory.WorkingSet, 0u);
  EXPECT_GE(memory.PeakWorkingSet, memory.WorkingSet);
  EXPECT_GE(memory.ThreadCount, 1u);
  EXPECT_FALSE(GetProcessMemory(0, memory));
}

}  // namespace
}  // namespace kx
