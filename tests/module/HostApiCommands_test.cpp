// A host written from the C header alone ends while a command configured around a transfer runs:
// the command does not outlive the process. The host is a process of its own (a death test's),
// which loads the built module with dlopen and calls the exports by the header's types.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ProcessWatch.h"
#include "core/KxCoreStartup.h"
#include "orvano/hbd.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Strings.h"

namespace kx {
namespace {

using test::Eventually;
using test::ProcessRuns;

namespace fs = std::filesystem;

constexpr const char* kSharedDir = "KX_HOST_API_COMMANDS_DIR";
constexpr const char* kOrderForCommand = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Order><Row>1</Row></Order>\n";

std::string FileText(const fs::path& APath) {
  std::ifstream file(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class HostApiCommands : public ::testing::Test {
 protected:
  // The test's own framework, for the settings it writes.
  static void SetUpTestSuite() {
    InitializeKxCore();
    InitializeKxPersist();
  }
  static void TearDownTestSuite() {
    FinalizeKxPersist();
    FinalizeKxCore();
  }
  // The death test's process works in its parent's folder.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* shared = std::getenv(kSharedDir)) {
      dir_ = shared;
      return;
    }
    dir_ = fs::temp_directory_path() /
           ("kx_HostApiCommands_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    ::setenv(kSharedDir, dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kSharedDir);
    fs::remove_all(dir_);
  }

  // The host: a send on a thread of its own, whose command after the export starts a descendant in
  // its group and says both pids; once the command runs, AEnd ends the process.
  [[noreturn]] void Host(void (*AEnd)()) const {
    // A hang ends as SIGALRM, which the expectations refuse.
    ::alarm(static_cast<unsigned>(2 * kx::test::WaitBound.count()));
    void* module = ::dlopen(KX_HBD_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) std::_Exit(3);
    auto* init = reinterpret_cast<TKxHBDInitDriverProperties*>(::dlsym(module, "InitDriverProperties"));
    auto* extra = reinterpret_cast<TKxHBDSetExtraProperty*>(::dlsym(module, "SetExtraProperty"));
    static TKxHBDSendPaymentOrder* send = nullptr;
    send = reinterpret_cast<TKxHBDSendPaymentOrder*>(::dlsym(module, "SendPaymentOrder"));
    if (init == nullptr || extra == nullptr || send == nullptr) std::_Exit(3);
    const std::string d = dir_.string() + "/";
    TKxParameters params;
    params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(Utf8ToString(d + "out/"));
    params.GetOrCreateParam(dtString, u"RunAfterExport")
        ->SetAsString(Utf8ToString("sh -c \"sleep 30 & echo $! >" + d + "child; echo $$ >" + d + "pid.t; mv " + d +
                                   "pid.t " + d + "pid; wait\""));
    const TBytes blob = params.SaveToBytes();
    if (init(blob.data(), static_cast<std::int32_t>(blob.size())) != 1 || extra(u"RunVisual", u"N") != 1 ||
        extra(u"FileNaming", u"7") != 1 || extra(u"ErrorMessagesFile", Utf8ToString(d + "reasons").c_str()) != 1)
      std::_Exit(4);
    std::thread([] { send(kOrderForCommand, static_cast<std::int32_t>(std::strlen(kOrderForCommand))); }).detach();
    if (!Eventually([&] { return fs::exists(dir_ / "pid"); })) std::_Exit(5);
    AEnd();
    std::_Exit(6);
  }
  pid_t PidIn(const char* AFile) const { return static_cast<pid_t>(std::atoi(FileText(dir_ / AFile).c_str())); }

  fs::path dir_;
};

// The host exits while the command runs: the module's end at the exit ends the command's group,
// the exit does not wait for it, and the command's warning names why it ended.
TEST_F(HostApiCommands, AnExitEndsTheCommandAndItsGroup) {
  EXPECT_EXIT(Host([] { std::exit(0); }), ::testing::ExitedWithCode(0), "");
  const pid_t command = PidIn("pid");
  const pid_t child = PidIn("child");
  ASSERT_GT(command, 0);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(Eventually([&] { return !ProcessRuns(command); }));
  EXPECT_TRUE(Eventually([&] { return !ProcessRuns(child); })) << "its group outlived the process";
  EXPECT_NE(std::string::npos, FileText(dir_ / "reasons").find("was ended: the process that runs the driver is ending"))
      << FileText(dir_ / "reasons");
}

// The host is killed outright: the command dies with it. (The rest of its group is the host's to
// end before, as docs/host-api.md says.)
TEST_F(HostApiCommands, ACommandDiesWithAProcessKilledOutright) {
  EXPECT_EXIT(Host([] { ::raise(SIGKILL); }), ::testing::KilledBySignal(SIGKILL), "");
  const pid_t command = PidIn("pid");
  const pid_t child = PidIn("child");
  ASSERT_GT(command, 0);
  EXPECT_TRUE(Eventually([&] { return !ProcessRuns(command); }));
  if (child > 0) ::kill(child, SIGKILL);
}

}  // namespace
}  // namespace kx
