// The host stand-in from the outside: its commands, exit statuses and files, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
