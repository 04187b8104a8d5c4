// Every input a fuzz target ever failed on, kept under corpus/<target>/, and the targets' seed
// inputs, replayed through the targets' entry functions in the ordinary sanitized build. An
// input passes when nothing but the framework's own errors leaves the boundary and no sanitizer
// speaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#if defined(__SANITIZE_ADDRESS__)
#define KX_CHECK_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_CHECK_LEAKS 1
#endif
#endif
#ifdef KX_CHECK_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

namespace kx::fuzz {
namespace {

struct TTarget {
  const char* Name;
  TFuzzEntry Entry;
};

// The visual layer's target links every library and starts them as the module does: it replays
// in a program of its own, so that its start does not meet the other targets' framework.
#ifdef KX_REPLAY_UI
const TTarget kTargets[] = {{"ui_monkey", FuzzUiMonkey}};
#else
const TTarget kTargets[] = {
    {"object_stream", FuzzObjectStream}, {"parameters", FuzzParameters},     {"xml_document", FuzzXmlDocument},
    {"xml_tree", FuzzXmlTree},           {"data_tree", FuzzDataTree},         {"row_buffer_net", FuzzRowBufferNet},
    {"zip_archive", FuzzZipArchive},     {"cms_verify", FuzzCmsVerify},       {"command_line", FuzzCommandLine},
    {"ini_file", FuzzIniFile},           {"hbd_exports", FuzzHbdExports},
};
#endif

std::vector<std::filesystem::path> InputsOf(const char* ATarget) {
  std::vector<std::filesystem::path> files;
  for (const char* root : {KX_REGRESSION_CORPUS, KX_FUZZ_SEEDS}) {
    const std::filesystem::path folder = std::filesystem::path(root) / ATarget;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Replay : public ::testing::TestWithParam<TTarget> {
 protected:
  static void TearDownTestSuite() { StopFramework(); }
};

std::vector<std::filesystem::path> WorkingFolderEntries() {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
    entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST_P(Replay, KeptInputsPassTheBoundary) {
  const TTarget& target = GetParam();
  // A target writes only into its own scratch folders, never where it was started.
  const std::vector<std::filesystem::path> before = WorkingFolderEntries();
  for (const std::filesystem::path& file : InputsOf(target.Name)) {
    SCOPED_TRACE(file.string());
    std::ifstream stream(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    try {
      target.Entry(bytes.data(), bytes.size());
    } catch (const std::exception& error) {
      ADD_FAILURE() << "escaped the boundary: " << error.what();
    } catch (...) {
      ADD_FAILURE() << "something not an exception escaped the boundary";
    }
#ifdef KX_CHECK_LEAKS
    // A leak is told against the input that made it, not only at the end of the run.
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "the input leaked memory";
#endif
    EXPECT_EQ(before, WorkingFolderEntries()) << "the input left files in the working folder";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TTarget>& AInfo) { return std::string(AInfo.param.Name); });

// A process that started the framework and ends without shutting it down (a fuzzer, a host
// that exits early) ends cleanly: the globals freed at exit still find what they leave.
TEST(ExitWithoutShutdown, EndsCleanly) {
  EXPECT_EXIT(
      {
        StartFramework();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kx::fuzz
