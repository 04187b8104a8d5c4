// The host stand-in from the outside: its commands, exit statuses and files, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

struct TRun {
  int Status;
  std::string Out;
};

TRun Host(const std::string& AArguments) {
  const std::string command = std::string(KX_HBD_HOST) + " " + AArguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  TRun run{-1, {}};
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class HbdHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kx_HbdHost_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "in");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string P(const char* AName) const { return (dir_ / AName).string(); }
  std::filesystem::path dir_;
};

TEST_F(HbdHost, SendsAndReceivesThroughABlobFile) {
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out") + " --import-path " + P("in") +
                    " --run-after-export 'cp %1 %2copy.xml'").Status);
  const TRun shown = Host("show " + blob);
  EXPECT_EQ(0, shown.Status);
  EXPECT_NE(std::string::npos, shown.Out.find("ExportPath=" + P("out") + "\n"));
  EXPECT_NE(std::string::npos, shown.Out.find("SupportNonVisualExecution=11\n"));

  std::ofstream(P("order.xml")) << "<Order><Row>1</Row></Order>";
  EXPECT_EQ(0, Host("send " + blob + " --naming 7 " + P("order.xml")).Status);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "copy.xml"));
  EXPECT_EQ(1, Host("send " + blob + " --naming ../7 " + P("order.xml")).Status);

  std::ofstream(P("in/v.xml")) << "<S/>";
  EXPECT_EQ(0, Host("receive " + blob + " --import-file " + P("in/v.xml") + " " + P("s.xml")).Status);
  EXPECT_GT(std::filesystem::file_size(dir_ / "s.xml"), 0u);
  EXPECT_NE(std::string::npos, Host("show " + blob).Out.find("StatementFileName=" + P("in/v.xml") + "\n"));
  EXPECT_EQ(1, Host("receive " + blob + " " + P("none.xml")).Status);
  EXPECT_EQ(0, Host("edit " + blob).Status) << "headless: cancelled";
}

TEST_F(HbdHost, UsageErrorsAndHelp) {
  EXPECT_EQ(2, Host("").Status);
  EXPECT_EQ(2, Host("bogus").Status);
  EXPECT_EQ(2, Host("send --blob x").Status);
  EXPECT_EQ(2, Host("send " + P("order.xml")).Status);
  EXPECT_EQ(2, Host("info --frobnicate").Status);
  EXPECT_EQ(0, Host("--help").Status);
  EXPECT_NE(std::string::npos, Host("receive --help").Out.find("ImportFile"));
  EXPECT_EQ(1, Host("--module " + P("missing.hbd") + " info").Status);
  const TRun info = Host("info");
  EXPECT_EQ(0, info.Status);
  EXPECT_NE(std::string::npos, info.Out.find("GUID: {83ECF320-8A92-11D5-8308-0020AFF92537}"));
}

// The PNG's width and height from its header; zeros when the file is no PNG.
std::pair<unsigned, unsigned> PngSize(const std::filesystem::path& AFile) {
  std::ifstream file(AFile, std::ios::binary);
  unsigned char header[24] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  if (!file || std::string(reinterpret_cast<char*>(header) + 1, 3) != "PNG") return {0, 0};
  const auto word = [&](int AAt) {
    return (unsigned{header[AAt]} << 24) | (unsigned{header[AAt + 1]} << 16) | (unsigned{header[AAt + 2]} << 8) |
           header[AAt + 3];
  };
  return {word(16), word(20)};
}

TEST_F(HbdHost, ThePngOptionPaintsTheDialogThatOpensAndCancelsIt) {
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out")).Status);
  const std::string before = Host("show " + blob).Out;
  const TRun edit = Host("edit " + blob + " --png " + P("edit.png"));
  EXPECT_EQ(0, edit.Status);
  EXPECT_EQ("dialog rendered to " + P("edit.png") + "\n", edit.Out);
  const auto [width, height] = PngSize(dir_ / "edit.png");
  EXPECT_GT(width, 300u) << "the properties dialog, frame and caption included";
  EXPECT_GT(height, 300u);
  EXPECT_EQ(before, Host("show " + blob).Out) << "cancelled";

  std::ofstream(P("order.xml")) << "<Order/>";
  EXPECT_EQ(0, Host("send " + blob + " --png " + P("send.png") + " " + P("order.xml")).Status);
  EXPECT_GT(PngSize(dir_ / "send.png").first, 0u) << "the input dialog";
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out")) << "cancelled: no order written";
  EXPECT_EQ(2, Host("info --png " + P("info.png")).Status);
}

// The module started and ended by the host, once without a window and once with its dialog
// painted, under the leak checker with full stacks and only the narrow fontconfig rules of
// tests/lsan-full-stacks.supp: its end frees what its start and the dialog made, so nothing is
// reported.
TEST_F(HbdHost, TheModulesStartAndEndLeaveNoLeak) {
  const std::string blob = "--blob " + P("blob");
  ASSERT_EQ(0, Host("config " + blob + " --export-path " + P("out")).Status);
  for (const std::string& arguments : {std::string("info"), "edit " + blob + " --png " + P("edit.png")}) {
    const std::string command = "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=" KX_LSAN_SUPPRESSIONS
                                ":print_suppressions=0 " +
                                std::string(KX_HBD_HOST) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments << "\n" << out;
    EXPECT_EQ(std::string::npos, out.find("LeakSanitizer")) << arguments << "\n" << out;
  }
}

}  // namespace
