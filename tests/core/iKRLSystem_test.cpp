/*
 * Exercises the KRLSystem functions on Linux mostly against the real system: it starts shell
 * programs, loads shared libraries, changes environment variables and runs threads. Each test runs
 * between InitializeKxCore and FinalizeKxCore through the shared fixture. State that would make
 * results vary is controlled from outside: the clock is pinned, variables are set through
 * ScopedVariable, and debug output and call stacks go through installed callbacks that the tests
 * remove again. Values cached per thread are read on a fresh thread, and work done by a separate
 * process is observed through files, pipes or its exit code.
 */
#include "core/iKRLSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "ProcessWatch.h"
#include "core/KxCoreStartup.h"
#include "core/KxFinalizers.h"
#include "fakes/ExceptionText.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/rtl/Clock.h"
#include "platform/win/DebugOutput.h"

namespace kx {
namespace {

class KRLSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }
};

// A file that does not exist yet reads as an empty string, not as an error, so a caller can poll
// for a file that another process is still about to create.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs F on a new thread, whose per-thread caches start empty.
template <typename F>
auto OnFreshThread(F f) {
  // The result type must be default-constructible and assignable, because the thread fills this
  // local through a reference. The join has to come before the return: it keeps the local alive
  // for the thread and makes the write visible here.
  decltype(f()) result{};
  std::thread t([&] { result = f(); });
  t.join();
  return result;
}

// The size counts bytes and gives two hex digits for each, so 255 with size 4 becomes eight digits
// and with size 8 sixteen. Sizes other than 4 and 8 raise, even 16.
TEST_F(KRLSystemTest, ThreadIDToHexPadsToTheSize) {
  EXPECT_EQ(KRLSystem::ThreadIDToHex(255, 4), u"000000FF");
  EXPECT_EQ(KRLSystem::ThreadIDToHex(255, 8), u"00000000000000FF");
  EXPECT_EQ(KRLSystem::ThreadIDToHex(0xABCDEF0123ull, 8), u"000000ABCDEF0123");
  for (int size : {0, 2, 5, 16}) {
    EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([&] { KRLSystem::ThreadIDToHex(255, size); }),
              u"ASize must be 4 or 8");
  }
  EXPECT_EQ(MessageOf<ENotImplemented>([] { KRLSystem::NotImplemented(); }), u"not implemented");
}

TEST_F(KRLSystemTest, WorkingSetSizeHumanChoosesTheUnit) {
  // The unit changes exactly at a power of 1024, before rounding. 1048575 is one byte short of a
  // megabyte, so it stays in KB and 1023.999 rounds to 1024,00. The last row is the largest 32-bit
  // value, which rounds up to 4,00 GB.
  const std::pair<std::uint32_t, const char16_t*> cases[] = {
      {0, u"0 bytes"},           {1023, u"1023 bytes"}, {1024, u"1,00 KB"},          {1536, u"1,50 KB"},
      {1048575, u"1024,00 KB"},  {1048576, u"1,00 MB"}, {1073741823, u"1024,00 MB"}, {1073741824, u"1,00 GB"},
      {4294967295u, u"4,00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(KRLSystem::WorkingSetSizeHuman(bytes), text) << bytes;
  EXPECT_GT(KRLSystem::WorkingSetSize(), 0u);
  EXPECT_FALSE(KRLSystem::WorkingSetSizeHuman().empty());
}

TEST_F(KRLSystemTest, TextToFloatReadsALoneSeparatorAsZero) {
  TFormatSettings comma = TFormatSettings::Create();
  comma.DecimalSeparator = u',';
  struct Case {
    const char16_t* text;
    bool ok;
    double value;
  };
  // A separator alone, or with one minus before it, counts as zero, while a point is refused
  // because the separator here is a comma. The last text is passed as a plain pointer, so it ends
  // at its embedded zero and reads as a lone comma.
  const Case cases[] = {{u",", true, 0},  {u"-,", true, 0},   {u"1,5", true, 1.5}, {u"a", false, 7},
                        {u".", false, 7}, {u"--,", false, 7}, {u"", false, 7},     {u",\0junk", true, 0}};
  for (const Case& c : cases) {
    // The 7 marks an untouched variable: the failing rows expect it back, so a refused text must
    // leave the caller's value as it was.
    double value = 7;
    EXPECT_EQ(KRLSystem::TextToFloat(c.text, value, comma), c.ok) << StringToUtf8(c.text);
    EXPECT_EQ(value, c.value) << StringToUtf8(c.text);
  }
  // Starts from a nonzero amount so that the zero below can only come from the conversion.
  Currency money = Currency::FromScaled(12345);
  EXPECT_TRUE(KRLSystem::TextToFloat(u"-,", money, comma));
  EXPECT_EQ(money.Scaled, 0);
}

TEST_F(KRLSystemTest, AppIdleTimeIsZeroUntilReset) {
  TClockPin pin;
  // Ticks are milliseconds and the answer is whole seconds, rounded down: 105999 - 100000 = 5999
  // gives 5, and one tick more gives 6. Before the first reset the answer is 0 whatever the clock
  // says.
  pin.TickCount(100000);
  EXPECT_EQ(KRLSystem::GetAppIdleTime(), 0u);
  KRLSystem::ResetAppIdleTime();
  pin.TickCount(105999);
  EXPECT_EQ(KRLSystem::GetAppIdleTime(), 5u);
  pin.TickCount(106000);
  EXPECT_EQ(KRLSystem::GetAppIdleTime(), 6u);
}

TEST_F(KRLSystemTest, EnvironmentVariablesAreExpanded) {
  ScopedVariable inner(u"KX_SYS_INNER", u"in");
  // Expansion reaches variables named inside a value: the inner one is replaced by its text, while
  // a reference to an unset variable stays in place with its percent signs.
  ScopedVariable outer(u"KX_SYS_OUTER", u"<%KX_SYS_INNER%|%KX_SYS_NONE%>");
  ScopedVariable none(u"KX_SYS_NONE", nullptr);
  EXPECT_EQ(KRLSystem::GetEnvironmentVariable(u"KX_SYS_OUTER"), u"<in|%KX_SYS_NONE%>");
  EXPECT_EQ(KRLSystem::GetEnvironmentVariable(u"KX_SYS_NONE"), u"");
  EXPECT_TRUE(KRLSystem::SetEnvironmentVar(u"KX_SYS_NONE", u"set"));
  EXPECT_EQ(KRLSystem::GetEnvironmentVariable(u"KX_SYS_NONE"), u"set");
}

TEST_F(KRLSystemTest, MachineAndSessionClientNamesFollowTheVariables) {
  ScopedVariable net(u"TOLLAN_NET", nullptr);
  ScopedVariable session(u"SESSIONNAME", nullptr);
  ScopedVariable client(u"CLIENTNAME", nullptr);
  const String host = KRLSystem::GetHostComputerName();
  ASSERT_FALSE(host.empty());
  struct Case {
    const char16_t* net;
    const char16_t* session;
    const char16_t* client;
    String machine;
    String sessionClient;
  };
  // TOLLAN_NET overrides both names. Without it, CLIENTNAME counts only if SESSIONNAME is set and
  // is not "Console" in any letter case; the machine name is then the host, a dot and the client.
  // In the remaining rows the machine is the bare host and the session client is empty.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, host, u""},
      {nullptr, u"RDP-Tcp#3", u"PC7", host + u".PC7", u"PC7"},
      {nullptr, u"Console", u"PC7", host, u""},
      {nullptr, u"cOnSoLe", u"PC7", host, u""},
      {nullptr, u"RDP-Tcp#3", nullptr, host, u""},
      {nullptr, nullptr, u"PC7", host, u""},
      {u"NETNAME", u"RDP-Tcp#3", u"PC7", u"NETNAME", u"NETNAME"},
      {u"NETNAME", nullptr, nullptr, u"NETNAME", u"NETNAME"},
  };
  for (const Case& c : cases) {
    net.Set(c.net);
    session.Set(c.session);
    client.Set(c.client);
    // The machine name is cached per thread, so asking on this thread would repeat the first row's
    // answer. The session client name follows the variables at every call and needs no new thread.
    EXPECT_EQ(OnFreshThread([] { return KRLSystem::GetMachineName(); }), c.machine);
    EXPECT_EQ(KRLSystem::GetSessionClientName(), c.sessionClient);
  }
}

TEST_F(KRLSystemTest, MachineNameIsKeptPerThreadUntilItsFinalizerRuns) {
  ScopedVariable net(u"TOLLAN_NET", u"FIRST");
  const String seen = OnFreshThread([&] {
    const String first = KRLSystem::GetMachineName();
    net.Set(u"SECOND");
    const String cached = KRLSystem::GetMachineName();
    // Runs on the thread that filled the cache. The second read still gave FIRST although the
    // variable had changed; after the finalizers the name is worked out anew and gives SECOND.
    CallFinalizeProcs();
    return first + u"/" + cached + u"/" + KRLSystem::GetMachineName();
  });
  EXPECT_EQ(seen, u"FIRST/FIRST/SECOND");
}

TEST_F(KRLSystemTest, ExecFileWaitsForTheProgram) {
  ScopedTempFolder dir;
  const std::string marker = dir.Path() + "/done";
  // The sleep delays the marker, so the file can be read below only if ExecFile returned after the
  // program had ended.
  EXPECT_TRUE(KRLSystem::ExecFile(Utf8ToString("sh -c \"sleep 0.2; echo ok > " + marker + "\""), false, true));
  EXPECT_EQ(ReadAll(marker), "ok\n");
}

TEST_F(KRLSystemTest, ExecFileOfAMissingProgramAnswersFalse) {
  // Starts as true so that the false checked below must have come from the call.
  bool started = true;
  EXPECT_NO_THROW(started = KRLSystem::ExecFile(u"/no/such/program arg", false, true));
  EXPECT_FALSE(started);
  TProcessInformation info;
  EXPECT_FALSE(KRLSystem::ExecFile(u"no-such-program-kx", true, false, info, true));
  EXPECT_EQ(info.hProcess, 0);
}

TEST_F(KRLSystemTest, ExecFileFullFormLeavesTheProcessToTheCaller) {
  TProcessInformation info;
  // Here the caller owns the started process: it waits, reads the exit code from the same record
  // and closes the handles. A failed start ends the test, since there would be nothing to wait
  // for.
  ASSERT_TRUE(KRLSystem::ExecFile(u"sh -c \"exit 3\"", false, false, info, false));
  ASSERT_TRUE(WaitForProcess(info));
  EXPECT_EQ(info.ExitCode, 3u);
  CloseProcessHandles(info);
}

TEST_F(KRLSystemTest, RunConsoleAppCapturesOutputAndErrors) {
  String output = u"stale";
  // Both output channels arrive in one text in the order they were written, decoded as UTF-8, and
  // replace what the variable held before.
  KRLSystem::RunConsoleApp(u"sh -c \"printf 'out '; printf 'err' 1>&2; printf ' žltý'\"", output, false);
  EXPECT_EQ(output, u"out err žltý");
  KRLSystem::RunConsoleApp(u"true", output, true);
  EXPECT_EQ(output, u"");
  // Input is /dev/null: cat ends at once instead of waiting for a caller that never writes.
  KRLSystem::RunConsoleApp(u"cat", output, false);
  EXPECT_EQ(output, u"");
}

TEST_F(KRLSystemTest, RunConsoleAppStreamFormAppendsTheBytes) {
  TMemoryStream stream;
  stream.WriteBuffer("<", 1);
  // The program's printf turns \0 into a zero byte, so three bytes follow the "<" already in the
  // stream. The comparison gives the length 4 explicitly because a plain C string would end at
  // that zero.
  KRLSystem::RunConsoleApp(u"printf a\\0b", &stream, false);
  ASSERT_EQ(stream.Size(), 4);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), 4), std::string("<a\0b", 4));
}

TEST_F(KRLSystemTest, RunConsoleAppReadsMoreThanAPipeHolds) {
  String output;
  // A Linux pipe holds 64 KB by default, so the program can finish only if its output is drained
  // while it runs.
  KRLSystem::RunConsoleApp(u"head -c 300000 /dev/zero", output, false);
  EXPECT_EQ(output.size(), 300000u);
  // Without a stream the output is still read, so the program is never stuck on a full pipe.
  KRLSystem::RunConsoleApp(u"head -c 300000 /dev/zero", static_cast<TStream*>(nullptr), false);
}

TEST_F(KRLSystemTest, RunConsoleAppEndsWithTheProgramNotItsChildren) {
  // The background child keeps the pipe open long after the program itself has ended.
  String output;
  // Waiting for the pipe to close would take the full thirty seconds, so the end of the program
  // must end the reading, yet the line it wrote before exiting still has to be collected.
  KRLSystem::RunConsoleApp(u"sh -c \"echo first; (sleep 30 &) ; exit 0\"", output, false);
  EXPECT_EQ(output, u"first\n");
}

TEST_F(KRLSystemTest, RunConsoleAppRaisesWhenTheProgramCannotStart) {
  String output;
  EXPECT_EQ(MessageOf<Exception>([&] { KRLSystem::RunConsoleApp(u"no-such-program-kx -v", output, false); }),
            u"Create process \"no-such-program-kx -v\" failed.");
}

TEST_F(KRLSystemTest, GuardProgramIsStartedOncePerProcess) {
  ScopedTempFolder dir;
  const std::string log = dir.Path() + "/guard.log";
  {
    std::ofstream script(dir.Path() + "/TollanGuard.exe");
    // Each start appends its arguments, every one followed by a bar, and then a newline. One line
    // therefore stands for one start, and the newline, written last, shows that the line is
    // complete.
    script << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << log << "'\necho >> '" << log << "'\n";
  }
  ::chmod((dir.Path() + "/TollanGuard.exe").c_str(), 0755);
  String path;
  GetEnvironmentVariable(u"PATH", path);
  ScopedVariable searchPath(u"PATH", (dir.Name() + u":" + path).c_str());
  // Only this first call may start the guard; the log shows its second argument as the timeout and
  // its third as the exit code. The next two calls use other numbers, so a line from them would be
  // recognisable.
  KRLSystem::TerminateAppByTollanGuard(4321, 30, 5);
  KRLSystem::TerminateAppByTollanGuard(99, 1, 1);
  KRLSystem::TerminateAppByTollanGuard(1, 1);
  EXPECT_TRUE(test::Eventually([&] { return ReadAll(log).find('\n') != std::string::npos; }))
      << "the guard wrote no line into " << log;
  // Give a wrongly started second guard the time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadAll(log), "-KillProcess|4321|-ExitCode|5|-Timeout|30|\n");
}

TEST_F(KRLSystemTest, RegisterAxLibLoadsCallsAndReports) {
  const String library = Utf8ToString(KX_TEST_LIBRARY);
  EXPECT_EQ(KRLSystem::RegisterAxLib(library, KRLSystem::raReg, false), u"Vyvolanie DllRegisterServer bolo úspešné!");
  const String unregisterFailure = u"Call to DllUnregisterServer failed in \"" + library + u"\"";
  // Silent mode does not hide an entry point that was found and reported failure: both settings
  // raise, with the same sentence twice around a blank line.
  for (bool silent : {false, true}) {
    EXPECT_EQ(MessageOf<Exception>([&] { KRLSystem::RegisterAxLib(library, KRLSystem::raUnreg, silent); }),
              unregisterFailure + u"\r\n\r\n" + unregisterFailure);
  }
  // A library without the entry points.
  EXPECT_EQ(MessageOf<Exception>([] { KRLSystem::RegisterAxLib(u"libm.so.6", KRLSystem::raReg, false); }),
            u"DllRegisterServer procedúra nenájdená v \"libm.so.6\"");
  EXPECT_EQ(KRLSystem::RegisterAxLib(u"libm.so.6", KRLSystem::raReg, true),
            u"Vyvolanie DllRegisterServer bolo úspešné!");
  const String missing =
      MessageOf<Exception>([] { KRLSystem::RegisterAxLib(u"/no/such.so", KRLSystem::raReg, false); });
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the loader's own explanation after the dash unchecked.
  EXPECT_EQ(missing.rfind(u"Nie je možné načítať \"/no/such.so\" - ", 0), 0u) << StringToUtf8(missing);
  EXPECT_EQ(KRLSystem::RegisterAxLib(u"/no/such.so", KRLSystem::raReg, true), u"");
}

TEST_F(KRLSystemTest, CallstackComesFromTheInstalledProvider) {
  EXPECT_EQ(KRLSystem::GetCallstack(42), u"");
  KRLSystem::SetRetrieveCallstack(
      [](std::uintptr_t thread) { return u"stack of " + IntToStr(static_cast<std::int64_t>(thread)); });
  EXPECT_EQ(KRLSystem::GetCallstack(42), u"stack of 42");
  // Passing null removes the provider, which brings back the empty answer and keeps the callback
  // from reaching later tests.
  KRLSystem::SetRetrieveCallstack(nullptr);
  EXPECT_EQ(KRLSystem::GetCallstack(42), u"");
}

TEST_F(KRLSystemTest, LinuxAnswersForWindowsFacts) {
  EXPECT_EQ(KRLSystem::PlatformName(), u"Linux");
  EXPECT_EQ(KRLSystem::GetWindowsVersion(), KRLSystem::wvUnknown);
  EXPECT_EQ(KRLSystem::GetWindowsVersionStr(), u"");
  EXPECT_FALSE(KRLSystem::WindowsVersionHigherThanVista());
  const String version = KRLSystem::OperationSystemVersion();
  EXPECT_NE(version.find(u" Build: "), String::npos) << StringToUtf8(version);
  // Nine is the length of the expected ending, so only the tail is compared and the
  // system-dependent part before it is left open.
  EXPECT_EQ(version.substr(version.size() - 9), u", SP: 0.0");
  EXPECT_FALSE(KRLSystem::OperationSystemVersionName().empty());
  String user, domain, id;
  EXPECT_FALSE(KRLSystem::GetDomainAndUser(user, domain, id));
  EXPECT_FALSE(KRLSystem::GetUserName().empty());
}

TEST_F(KRLSystemTest, TextPassThroughs) {
  // Positions count from 1, so the search from 3 skips the "b" at 2. The list index in the next
  // lines counts from 0, with -1 for no match, and ignores case for accented letters too.
  EXPECT_EQ(KRLSystem::PosEx(u"b", u"abcb", 3), 4);
  EXPECT_EQ(KRLSystem::AnsiIndexText(u"ČAJ", {u"kava", u"čaj"}), 1);
  EXPECT_EQ(KRLSystem::AnsiIndexText(u"voda", {u"kava", u"čaj"}), -1);
  EXPECT_EQ(KRLSystem::AnsiLastChar(u""), nullptr);
  const String abc = u"abc";
  EXPECT_EQ(*KRLSystem::AnsiLastChar(abc), u'c');
  struct Case {
    const char16_t* src;
    const char16_t* result;
    const char16_t* rest;
  };
  const Case cases[] = {
      {u"'it''s' tail", u"it's", u" tail"}, {u"'open", u"open", u""}, {u"plain", u"", u"plain"}, {u"''", u"", u""}};
  for (const Case& c : cases) {
    const char16_t* p = c.src;
    // The pointer is moved past what was read. A doubled quote yields one, an unclosed text is
    // taken to its end, and without an opening quote the result is empty and the pointer stays.
    EXPECT_EQ(KRLSystem::AnsiExtractQuotedStr(p, u'\''), c.result) << StringToUtf8(c.src);
    EXPECT_EQ(StringView(p), c.rest) << StringToUtf8(c.src);
  }
  String result;
  KRLSystem::FmtStr(result, u"%d-%s", {7, u"x"});
  EXPECT_EQ(result, u"7-x");
}

TEST_F(KRLSystemTest, DebuggerOutputGoesToTheSink) {
  // Static so that the lambda can reach it without a capture. It outlives the test, hence the
  // clearing before use.
  static std::vector<String> seen;
  seen.clear();
  SetDebugOutputProc([](StringView text) { seen.emplace_back(text); });
  EXPECT_TRUE(KRLSystem::ODS(u"plain"));
  EXPECT_TRUE(KRLSystem::ODS(u"%s=%d", {u"n", 5}));
  EXPECT_TRUE(KRLSystem::ODS(-12));
  // Answers true although its text is not expected in the sink's list below.
  EXPECT_TRUE(KRLSystem::ODSD(u"debug only"));
  SetDebugOutputProc(nullptr);
  EXPECT_EQ(seen, (std::vector<String>{u"plain", u"n=5", u"-12"}));
}

int ThreadBody(void* parameter) { return *static_cast<int*>(parameter) * 2; }
// Needs no return statement because ExitThread does not come back; its 9 becomes the thread's
// result.
int ExitingThreadBody(void*) { KRLSystem::ExitThread(9); }

TEST_F(KRLSystemTest, BeginThreadRunsTheFunctionOnItsOwnThread) {
  // The thread reads this local through a pointer, so it must stay in scope until WaitForThread
  // has returned; 21 doubled gives the 42.
  int value = 21;
  std::uint32_t id = 0;
  const TThreadHandle thread = KRLSystem::BeginThread(nullptr, 0, &ThreadBody, &value, 0, id);
  ASSERT_NE(thread, 0u);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, KRLSystem::GetCurrentThreadId());
  EXPECT_EQ(WaitForThread(thread), 42);
  const TThreadHandle exiting = KRLSystem::BeginThread(nullptr, 256 * 1024, &ExitingThreadBody, nullptr, 0, id);
  EXPECT_EQ(WaitForThread(exiting), 9);
  EXPECT_FALSE(OnFreshThread([] { return KRLSystem::IsMainThread(); }));
}

TEST_F(KRLSystemTest, ProcInfoOfThisProcessAndOfNone) {
  const KRLSystem::TProcInfo own = KRLSystem::GetProcInfo(KRLSystem::GetCurrentProcessId());
  // Live figures vary from run to run, so only lower bounds and the relation of peak to current
  // size are checked. An id that matches no process gives zeros instead of an error.
  EXPECT_GT(own.WorkingSet, 0);
  EXPECT_GE(own.WorkingSetPeak, own.WorkingSet);
  EXPECT_GE(own.ThreadCount, 1);
  EXPECT_GE(own.CPU, 0);
  const KRLSystem::TProcInfo none = KRLSystem::GetProcInfo(-1);
  EXPECT_EQ(none.WorkingSet, 0);
  EXPECT_EQ(none.ThreadCount, 0);
}

}  // namespace
}  // namespace kx
