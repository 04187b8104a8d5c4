// A host written from the C header alone ends while a command configured around a transfer runs:
// the command does not outlive the process. The host is a process of its own (a death test's),
// which loads the built module with dlopen and calls the exports by the header's types.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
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
using test::GroupRuns;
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

  // When the host ends: once the command runs (it has started its descendant and said both pids),
  // or the moment its process exists (the host says its pid), whatever the thread that started it
  // is doing then (not yet back from the start, not yet waiting).
  enum class TMoment { CommandRuns, CommandMade };

  // The host: a send on a thread of its own, whose command after the export starts a descendant in
  // its group and says both pids; at AWhen, AEnd ends the process. On a busy processor (ABusy) the
  // host, its send and the command share one processor with three busy loops, as a loaded machine
  // has them. The files are in AFolder of the test's folder.
  [[noreturn]] void Host(void (*AEnd)(), TMoment AWhen = TMoment::CommandRuns, bool ABusy = false,
                         const std::string& AFolder = "") const {
    const fs::path dir = dir_ / AFolder;
    // A hang ends as SIGALRM, which the expectations refuse.
    ::alarm(static_cast<unsigned>(2 * kx::test::WaitBound.count()));
    void* module = ::dlopen(KX_HBD_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) std::_Exit(3);
    auto* init = reinterpret_cast<TKxHBDInitDriverProperties*>(::dlsym(module, "InitDriverProperties"));
    auto* extra = reinterpret_cast<TKxHBDSetExtraProperty*>(::dlsym(module, "SetExtraProperty"));
    static TKxHBDSendPaymentOrder* send = nullptr;
    send = reinterpret_cast<TKxHBDSendPaymentOrder*>(::dlsym(module, "SendPaymentOrder"));
    if (init == nullptr || extra == nullptr || send == nullptr) std::_Exit(3);
    const std::string d = dir.string() + "/";
    TKxParameters params;
    params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(Utf8ToString(d + "out/"));
    params.GetOrCreateParam(dtString, u"RunAfterExport")
        ->SetAsString(Utf8ToString("sh -c \"sleep 30 & echo $! >" + d + "child; echo $$ >" + d + "pid.t; mv " + d +
                                   "pid.t " + d + "pid; wait\""));
    const TBytes blob = params.SaveToBytes();
    if (init(blob.data(), static_cast<std::int32_t>(blob.size())) != 1 || extra(u"RunVisual", u"N") != 1 ||
        extra(u"FileNaming", u"7") != 1 || extra(u"ErrorMessagesFile", Utf8ToString(d + "reasons").c_str()) != 1)
      std::_Exit(4);
    if (ABusy) {
      // The threads made from here on inherit the processor: the send, the command, the loops.
      cpu_set_t allowed;
      CPU_ZERO(&allowed);
      if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) std::_Exit(7);
      int first = 0;
      while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(first, &one);
      if (::sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(7);
      for (int i = 0; i < 3; ++i)
        std::thread([] {
          std::atomic<unsigned> spin{0};
          for (;;) spin.fetch_add(1, std::memory_order_relaxed);
        }).detach();
    }
    std::thread([] { send(kOrderForCommand, static_cast<std::int32_t>(std::strlen(kOrderForCommand))); }).detach();
    if (AWhen == TMoment::CommandMade) {
      // Looked for without a pause: the first sight of the process ends the host.
      pid_t made = 0;
      while ((made = AChild()) == 0) {
      }
      std::ofstream(dir / "pid") << made;
    } else if (!Eventually([&] { return fs::exists(dir / "pid"); })) {
      std::_Exit(5);
    }
    AEnd();
    std::_Exit(6);
  }
  // A child process of this process (of any of its threads), 0 when there is none.
  static pid_t AChild() {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
      std::ifstream children(task.path() / "children");
      pid_t pid = 0;
      if (children >> pid) return pid;
    }
    return 0;
  }
  pid_t PidIn(const char* AFile, const std::string& AFolder = "") const {
    return static_cast<pid_t>(std::atoi(FileText(dir_ / AFolder / AFile).c_str()));
  }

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

// The host exits right after the command's start, on a busy processor, round after round: the
// moment the command's process exists, and once it runs. The command is known to the module's end
// from the moment it is made, so the end ends it and its group whatever the thread that started it
// is doing then (not yet back from the start, not yet waiting for it), the exit does not wait for
// it (the host's exit status is its own, not a hang's alarm), and the warning is written. Each
// round is a host of its own; the rounds are judged once all have run (a death test's process runs
// the case up to its own round).
TEST_F(HostApiCommands, AnExitRightAfterACommandsStartOnABusyProcessorEndsItAndItsGroup) {
  struct TCase {
    const char* What;
    TMoment When;
    int Rounds;
  };
  // The first moment is the narrower window: without the command known from its making, a few
  // rounds in a dozen missed it.
  const TCase cases[] = {{"its process made", TMoment::CommandMade, 16}, {"it runs", TMoment::CommandRuns, 6}};
  for (const TCase& c : cases)
    for (int round = 0; round < c.Rounds; ++round) {
      const std::string folder = std::to_string(static_cast<int>(c.When)) + "-" + std::to_string(round);
      fs::create_directories(dir_ / folder / "out");
      EXPECT_EXIT(Host([] { std::exit(0); }, c.When, true, folder), ::testing::ExitedWithCode(0), "")
          << c.What << ", round " << round;
    }
  for (const TCase& c : cases)
    for (int round = 0; round < c.Rounds; ++round) {
      const std::string folder = std::to_string(static_cast<int>(c.When)) + "-" + std::to_string(round);
      const std::string what = std::string(c.What) + ", round " + std::to_string(round);
      const pid_t command = PidIn("pid", folder);
      ASSERT_GT(command, 0) << what;
      EXPECT_TRUE(Eventually([&] { return !ProcessRuns(command); })) << what;
      // No process is left in the command's group (it leads it: the group's number is its pid).
      EXPECT_TRUE(Eventually([&] { return !GroupRuns(command); })) << what << ": its group outlived the process";
      ::kill(-command, SIGKILL);
      EXPECT_NE(std::string::npos,
                FileText(dir_ / folder / "reasons").find("was ended: the process that runs the driver is ending"))
          << what << ": " << FileText(dir_ / folder / "reasons");
    }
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
