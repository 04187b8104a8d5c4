#include "platform/win/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessWatch.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Environment.h"
#include "platform/win/OSError.h"

namespace kx {
namespace {

using test::Eventually;
using test::ProcessRuns;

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

// A word that was quoted stays a word when it is empty; the caller needs to know which were.
TEST(SplitCommandLineTest, WordsTellWhetherTheyWereQuoted) {
  const std::vector<TCommandWord> words = SplitCommandWords(u"prog \"\" %3 \"%1\" a\"b c\" d\\\"e");
  ASSERT_EQ(words.size(), 6u);
  const std::pair<const char16_t*, bool> expected[] = {{u"prog", false}, {u"", true},     {u"%3", false},
                                                       {u"%1", true},    {u"ab c", true}, {u"d\"e", true}};
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].Text, expected[i].first) << i;
    EXPECT_EQ(words[i].Quoted, expected[i].second) << i;
  }
}

// What a child writes on its standard output, read to its end, and how it ended.
struct TOutput {
  std::string Text;
  TProcessInformation Info;
};
TOutput OutputOf(const std::vector<String>& AArguments, TStartupInfo AStartup = {}) {
  TOutput output;
  int readEnd = -1, writeEnd = -1;
  if (!CreatePipe(readEnd, writeEnd)) return output;
  AStartup.StdOutput = writeEnd;
  const bool started = CreateProcess(AArguments, AStartup, output.Info);
  CloseDescriptor(writeEnd);
  char buffer[256];
  long n;
  while (started && (n = ReadPipe(readEnd, buffer, sizeof buffer, 5000)) > 0)
    output.Text.append(buffer, static_cast<std::size_t>(n));
  CloseDescriptor(readEnd);
  if (started) WaitForProcess(output.Info);
  return output;
}

TEST(CreateProcessTest, SplitArgumentsReachTheProgramAsTheyAre) {
  const TOutput output = OutputOf({u"sh", u"-c", u"printf '[%s]' \"$@\"", u"x", u"a \"b\"  c", u"", u"\\\" d"});
  EXPECT_EQ(output.Text, "[a \"b\"  c][][\\\" d]");
  EXPECT_TRUE(output.Info.Ended);
  EXPECT_EQ(output.Info.ExitCode, 0u);
}

// A child leads a group of its own only when asked; either way it starts with no signal blocked
// and SIGTERM, SIGINT and SIGHUP at their default, whatever its starter blocks or ignores, so a
// signal passed on to it (or to its group) ends it and tells which.
TEST(CreateProcessTest, ProcessGroupsAndTheSignalsAChildStartsWith) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldTerm {
  }, oldHup{};
  ASSERT_EQ(0, ::sigaction(SIGTERM, &ignore, &oldTerm));
  ASSERT_EQ(0, ::sigaction(SIGHUP, &ignore, &oldHup));
  sigset_t blocked, oldMask;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGINT);
  ASSERT_EQ(0, ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask));
  struct TCase {
    bool NewGroup;
    int Signal;
  };
  for (const TCase c : {TCase{true, SIGTERM}, TCase{true, SIGINT}, TCase{false, SIGHUP}, TCase{false, SIGINT}}) {
    TStartupInfo startup;
    startup.NewProcessGroup = c.NewGroup;
    TProcessInformation info;
    ASSERT_TRUE(CreateProcess(u"sleep 30", startup, info));
    const pid_t pid = static_cast<pid_t>(info.dwProcessId);
    // CreateProcess returns once the child runs its program, so its group is settled.
    EXPECT_EQ(::getpgid(pid), c.NewGroup ? pid : ::getpgrp()) << c.Signal;
    ASSERT_EQ(0, ::kill(c.NewGroup ? -pid : pid, c.Signal));
    ASSERT_TRUE(WaitForProcess(info));
    EXPECT_EQ(info.Signal, c.Signal) << c.NewGroup;
    EXPECT_EQ(info.ExitCode, 128u + static_cast<std::uint32_t>(c.Signal)) << c.NewGroup;
    CloseProcessHandles(info);
  }
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGHUP, &oldHup, nullptr);

  TProcessInformation exited;
  ASSERT_TRUE(CreateProcess(u"sh -c \"exit 143\"", TStartupInfo(), exited));
  ASSERT_TRUE(WaitForProcess(exited));
  EXPECT_EQ(exited.ExitCode, 143u);
  EXPECT_EQ(exited.Signal, 0) << "an exit status is no signal";
  CloseProcessHandles(exited);
}

// A child of its own group that stops to use the terminal, or stops itself, would stop for good:
// the wait ends it and says why. A SIGSTOP (a stopped starter's, a person's) is waited through.
TEST(CreateProcessTest, AChildStoppedForTheTerminalIsEndedAndOthersWaitedFor) {
  TStartupInfo startup;
  startup.NewProcessGroup = true;
  for (const int signal : {SIGTTIN, SIGTTOU, SIGTSTP}) {
    TProcessInformation info;
    ASSERT_TRUE(
        CreateProcess(u"sh -c \"kill -" + Utf8ToString(sigabbrev_np(signal)) + u" $$; exit 0\"", startup, info));
    ASSERT_TRUE(WaitForProcess(info));
    EXPECT_EQ(info.TerminalStop, signal == SIGTSTP ? 0 : signal);
    EXPECT_EQ(info.SelfStop, signal == SIGTSTP ? signal : 0);
    EXPECT_EQ(info.Signal, SIGKILL);
    CloseProcessHandles(info);
  }
  TProcessInformation stopped;
  ASSERT_TRUE(CreateProcess(u"sh -c \"kill -STOP $$; exit 5\"", startup, stopped));
  std::thread resume([&] {
    // Continued once it has stopped: a SIGCONT before the stop would leave it stopped for good.
    test::Eventually([&] { return test::ProcessState(static_cast<pid_t>(stopped.dwProcessId)) == 'T'; });
    ::kill(static_cast<pid_t>(stopped.dwProcessId), SIGCONT);
  });
  const bool waited = WaitForProcess(stopped);
  resume.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(stopped.TerminalStop, 0);
  EXPECT_EQ(stopped.ExitCode, 5u);
  CloseProcessHandles(stopped);
}

std::atomic<int> Interrupts{0};
void CountInterrupt(int) { ++Interrupts; }

// The starter's own handlers interrupt the wait (a host that passes a signal on, say): the wait
// goes on until the child ends; a child that someone else reaped is said, not waited for.
TEST(CreateProcessTest, TheWaitOutlastsTheStartersSignals) {
  struct sigaction count {};
  count.sa_handler = CountInterrupt;  // no SA_RESTART: waitpid answers EINTR
  struct sigaction old {};
  ASSERT_EQ(0, ::sigaction(SIGUSR1, &count, &old));
  Interrupts = 0;
  // The child ends once the handler has run a few times while the wait went on: after a fixed
  // time, a loaded machine could have let the interrupting thread run only after the child ended.
  const ScopedTempFolder folder;
  const std::string gate = folder.Path() + "/gate";
  TProcessInformation info;
  ASSERT_TRUE(CreateProcess(Utf8ToString("sh -c \"while [ ! -e '" + gate + "' ]; do sleep 0.01; done; exit 4\""),
                            TStartupInfo(), info));
  const pthread_t waiter = ::pthread_self();
  std::atomic<bool> waiting{false};
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!waiting) std::this_thread::yield();
    while (!done) {
      ::pthread_kill(waiter, SIGUSR1);
      if (Interrupts >= 3) std::ofstream(gate).flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  waiting = true;
  const bool waited = WaitForProcess(info);
  done = true;
  interrupter.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(waited);
  EXPECT_EQ(info.ExitCode, 4u);
  EXPECT_GT(Interrupts.load(), 0);
  CloseProcessHandles(info);

  // Reaped by someone else (the host's own handler, say): its status comes from its pidfd, on a
  // kernel whose pidfd keeps it (6.15 and later); an older one says so, and it is not waited for.
  TProcessInformation reaped;
  ASSERT_TRUE(CreateProcess(u"sh -c \"exit 5\"", TStartupInfo(), reaped));
  ASSERT_EQ(::waitpid(static_cast<pid_t>(reaped.dwProcessId), nullptr, 0), static_cast<pid_t>(reaped.dwProcessId));
  SetLastError(0);
  utsname system{};
  ASSERT_EQ(0, ::uname(&system));
  int major = 0;
  int minor = 0;
  std::sscanf(system.release, "%d.%d", &major, &minor);
  if (major > 6 || (major == 6 && minor >= 15)) {
    EXPECT_TRUE(WaitForProcess(reaped));
    EXPECT_EQ(5u, reaped.ExitCode);
  } else {
    EXPECT_FALSE(WaitForProcess(reaped));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ECHILD));
  }
  CloseProcessHandles(reaped);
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
    EXPECT_EQ(RunToEnd(u"sh -c \"test \\\"$KX_SPAWN_PROBE\\\" = even || test \\\"$KX_SPAWN_PROBE\\\" = odd\""), 0u)
        << i;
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

// PATH is the test's own empty folder: a folder of the caller's PATH that this user may not search
// (runuser keeps root's) would answer "denied", as execvp does, instead of "missing".
TEST(CreateProcessTest, MissingProgramOrEmptyLineFailsWithoutAProcess) {
  const ScopedTempFolder nothing;
  const ScopedVariable path(u"PATH", nothing.Name().c_str());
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

// The descriptors a child gets are its standard streams, whatever else its starter holds open
// without close-on-exec (a lock a script took, say).
TEST(CreateProcessTest, AChildGetsNoDescriptorAboveItsStandardStreams) {
  const int held = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 3);
  const TOutput output = OutputOf({u"sh", u"-c", u"ls /proc/$$/fd"});
  ::close(held);
  EXPECT_EQ("0\n1\n2\n", output.Text);
  EXPECT_EQ(0u, output.Info.ExitCode);
}

// A child started to end with its starter is killed when the thread that started it ends; one
// started without is not. (The thread that starts such a child is the one that waits for it.)
TEST(CreateProcessTest, AChildEndsWithTheThreadThatStartedIt) {
  for (const bool endWithStarter : {true, false}) {
    TProcessInformation info;
    bool started = false;
    std::thread([&] {
      TStartupInfo startup;
      startup.EndWithStarter = endWithStarter;
      started = CreateProcess(u"sleep 30", startup, info);
    }).join();
    ASSERT_TRUE(started);
    if (!endWithStarter) {
      EXPECT_TRUE(ProcessRuns(static_cast<pid_t>(info.dwProcessId)));
      ::kill(static_cast<pid_t>(info.dwProcessId), SIGTERM);
    }
    ASSERT_TRUE(WaitForProcess(info));
    EXPECT_EQ(info.Signal, endWithStarter ? SIGKILL : SIGTERM);
    CloseProcessHandles(info);
  }
}

// What a relaying wait passes on, read from the other end of a pipe.
struct TRelayed {
  TProcessInformation Info;
  bool Waited = false;
  std::string Text;
};
TRelayed RunRelayed(const String& ACommandLine, int ARelayTo = -1) {
  TRelayed relayed;
  int destination[2];
  if (::pipe2(destination, O_CLOEXEC) != 0) return relayed;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(destination[0], buffer, sizeof buffer)) > 0)
      relayed.Text.append(buffer, static_cast<std::size_t>(n));
  });
  int output = -1, outputEnd = -1;
  CreatePipe(output, outputEnd);
  TStartupInfo startup;
  startup.StdOutput = outputEnd;
  startup.StdError = outputEnd;
  startup.NewProcessGroup = true;
  startup.EndWithStarter = true;
  if (CreateProcess(ACommandLine, startup, relayed.Info)) {
    CloseDescriptor(outputEnd);
    relayed.Waited = WaitForProcessRelaying(relayed.Info, output, ARelayTo >= 0 ? ARelayTo : destination[1]);
    CloseProcessHandles(relayed.Info);
  }
  CloseDescriptor(outputEnd);
  CloseDescriptor(output);
  ::close(destination[1]);
  reader.join();
  ::close(destination[0]);
  return relayed;
}

// The wait passes on all the child wrote, both streams and more than a pipe holds, also when the
// child is gone before it is read; a descendant that keeps the pipe open after the child ended
// holds the wait only a moment; a destination that takes nothing fails no write of the child's.
TEST(CreateProcessTest, TheRelayingWaitPassesEverythingOnAndEnds) {
  const TRelayed large = RunRelayed(u"sh -c \"yes x | head -c 1000000; echo err >&2\"");
  EXPECT_TRUE(large.Waited);
  EXPECT_EQ(0u, large.Info.ExitCode);
  std::string expected;
  for (int i = 0; i < 500000; ++i) expected += "x\n";
  EXPECT_TRUE(large.Text == expected + "err\n") << large.Text.size();

  const TRelayed lingering = RunRelayed(u"sh -c \"sleep 30 & echo $!\"");
  EXPECT_TRUE(lingering.Waited);
  const pid_t descendant = static_cast<pid_t>(std::atoi(lingering.Text.c_str()));
  ASSERT_GT(descendant, 0) << lingering.Text;
  EXPECT_TRUE(ProcessRuns(descendant)) << "the wait ended before the descendant";
  ::kill(descendant, SIGKILL);

  const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const TRelayed dropped = RunRelayed(u"sh -c \"echo lost || exit 9\"", readOnly);
  ::close(readOnly);
  EXPECT_TRUE(dropped.Waited);
  EXPECT_EQ(0u, dropped.Info.ExitCode) << "the child's write failed";
}

// The starter's end ends the children of the relaying waits in progress, their groups included,
// and each wait says so; it is final, so each case runs in a process of its own (a death test's),
// which says by its exit status which expectation failed.
TEST(CreateProcessTest, TheStartersEndEndsTheWaitedChildAndItsGroup) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = (std::filesystem::temp_directory_path() / "kx_ProcessEnd").string();
  EXPECT_EXIT(
      {
        ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
        std::atomic<bool> done{false};
        TRelayed relayed;
        std::thread waiter([&] {
          relayed = RunRelayed(
              Utf8ToString("sh -c \"sleep 30 & echo $! >" + file + ".t; mv " + file + ".t " + file + "; wait\""));
          done = true;
        });
        if (!Eventually([&] { return std::ifstream(file).good(); })) std::_Exit(3);
        EndProcessWaits();
        waiter.join();
        if (!relayed.Waited || !relayed.Info.EndedByStarter || relayed.Info.Signal != SIGTERM) std::_Exit(4);
        // A wait begun afterwards ends its child at once.
        const TRelayed later = RunRelayed(u"sleep 30");
        std::_Exit(later.Waited && later.Info.EndedByStarter && later.Info.Signal == SIGTERM ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  pid_t descendant = 0;
  std::ifstream(file) >> descendant;
  std::remove(file.c_str());
  ASSERT_GT(descendant, 0);
  EXPECT_TRUE(Eventually([&] { return !ProcessRuns(descendant); })) << "its group ends with it";
}

// A child started to end with the starter's end is known to it from the moment it exists: the end
// ends it (and its group) before its starter has begun to wait, and the wait then says so; once the
// end has begun, no such child starts (ECANCELED), while a child started without it still does.
TEST(CreateProcessTest, TheStartersEndReachesAChildBeforeItsWaitAndRefusesLaterStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
        int output = -1;
        int outputEnd = -1;
        if (!CreatePipe(output, outputEnd)) std::_Exit(3);
        TStartupInfo startup;
        startup.StdOutput = outputEnd;
        startup.NewProcessGroup = true;
        startup.EndWithStarter = true;
        startup.EndAtStarterEnd = true;
        TProcessInformation info;
        if (!CreateProcess(u"sh -c \"sleep 30 & wait\"", startup, info)) std::_Exit(4);
        CloseDescriptor(outputEnd);
        EndProcessWaits();
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const bool waited = WaitForProcessRelaying(info, output, null);
        CloseProcessHandles(info);
        if (!waited || !info.EndedByStarter || info.Signal != SIGTERM) std::_Exit(5);
        if (!Eventually([&] { return !test::GroupRuns(static_cast<pid_t>(info.dwProcessId)); })) std::_Exit(6);
        TProcessInformation refused;
        if (CreateProcess(u"true", startup, refused) || GetLastError() != ECANCELED) std::_Exit(7);
        TStartupInfo plain;
        TProcessInformation started;
        if (!CreateProcess(u"true", plain, started) || !WaitForProcess(started) || started.ExitCode != 0) std::_Exit(8);
        CloseProcessHandles(started);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kx
