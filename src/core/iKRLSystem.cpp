/*
 * Answers questions about the process, its threads, the machine and the user, and starts programs,
 * mostly by forwarding to the kx platform functions and adding defaults, caching or cleanup.
 * State() holds what the calls share: the call stack provider, the idle-time base, the guard flag
 * and the processor count; user and machine names are cached apart, through TKxThreadState.
 * InitializeKRLSystem resets that state and should run before the rest, and FinalizeKRLSystem
 * drops the provider and the cache hook. Captured output flows from a child process through a pipe
 * into DrainWhileRunning and on to the caller's stream or text.
 */
#include "core/iKRLSystem.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KxFinalizers.h"
#include "core/iKRLEncodings.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Environment.h"
#include "platform/win/Library.h"
#include "platform/win/OSError.h"

namespace kx {

namespace kx_krl_system {
// Lock guards Callstack alone. The two atomics are used without it, and ProcessorCount is a plain
// int written by InitializeKRLSystem, so that call must come before other threads use GetProcInfo.
struct TState {
  std::mutex Lock;
  KRLSystem::TRetrieveCallstack Callstack;
  std::atomic<std::uint64_t> AppIdleBase{0};
  std::atomic<bool> GuardStarted{false};
  int ProcessorCount = 1;
};
// A function-local static is built on first use, under the language's own thread-safe guard, so
// callers need not care about the order in which source files initialise.
TState& State() {
  static TState state;
  return state;
}

// Cached answers of GetUserName and GetMachineName. An empty text means "not looked up yet", so a
// lookup that yields nothing is tried again on the next call.
struct TThreadNames {
  String userName;
  String machineName;
};

// A plain function, so that InitializeKRLSystem and FinalizeKRLSystem can register and unregister
// the same address.
void ReleaseThreadState() { TKxThreadState<TThreadNames>::Release(); }

// Gives the value as stored, without the expansion that KRLSystem::GetEnvironmentVariable applies.
// Callers decide by AExists, not by whether the text is empty.
String RawVariable(StringView AName, bool& AExists) {
  String value;
  AExists = kx::GetEnvironmentVariable(AName, value);
  return value;
}

// The remote client's name: CLIENTNAME when SESSIONNAME names a session other than the
// console (in any case); else none.
bool RemoteClient(String& AClient) {
  bool hasSession = false;
  const String session = RawVariable(u"SESSIONNAME", hasSession);
  if (!hasSession || SameText(session, u"Console")) return false;
  bool hasClient = false;
  AClient = RawVariable(u"CLIENTNAME", hasClient);
  return hasClient;
}

// Recognises a lone separator or a minus and a separator: with ',' as separator, "," and "-,"
// match, while "", "+," and "0," do not. The text counts up to its first NUL; without one, find
// gives npos and substr takes the whole buffer.
bool IsZeroText(StringView ABuffer, char16_t ADecimalSeparator) {
  const StringView text = ABuffer.substr(0, ABuffer.find(u'\0'));
  if (text.size() == 1) return text[0] == ADecimalSeparator;
  return text.size() == 2 && text[0] == u'-' && text[1] == ADecimalSeparator;
}

// Reads the pipe until the program has ended and the pipe holds nothing more. A descendant that
// keeps the pipe open does not hold the caller beyond the program's own end.
void DrainWhileRunning(int AReadEnd, TProcessInformation& AInfo, TStream* AOutput) {
  std::vector<std::uint8_t> buffer(4096);
  bool ended = false;
  for (;;) {
    // While the program runs, wait for output a while before looking whether it has ended;
    // once it has, only what is already in the pipe is read.
    const long n = kx::ReadPipe(AReadEnd, buffer.data(), buffer.size(), ended ? 0 : 100);
    if (n > 0) {
      if (AOutput != nullptr) AOutput->WriteBuffer(buffer.data(), n);
      continue;
    }
    // A result of 0 or -2 ends the loop even if the program still runs. Other negative results
    // lead to the exit check below, unless the program was already known to have ended.
    if (n == 0 || n == -2 || ended) break;
    std::uint32_t code = 0;
    if (!kx::GetExitCodeProcess(AInfo, code)) RaiseLastOSError();
    // Setting the flag does not leave the loop: one more round reads what the program wrote
    // between the last read and its end.
    ended = code != STILL_ACTIVE;
  }
  // The loop can stop on the pipe's state while the program is still running, for instance after
  // it closed its output early, so its end is awaited here.
  if (!kx::WaitForProcess(AInfo)) RaiseLastOSError();
}
}  // namespace kx_krl_system

// ---- Process, threads and time ----

void KRLSystem::NotImplemented() { throw ENotImplemented(SKRLNotImplemented); }

// The kx:: prefix matters in these forwarders: inside the class the bare name finds the member
// first, so the method would call itself without end.
std::uintptr_t KRLSystem::GetCurrentProcessId() { return kx::GetCurrentProcessId(); }

std::uint32_t KRLSystem::GetCurrentThreadId() { return kx::GetCurrentThreadId(); }

bool KRLSystem::IsMainThread() { return kx::IsMainThread(); }

// ASize counts bytes, and each byte takes two hex digits: 4 asks for 8 digits, 8 for 16. Other
// sizes raise EArgumentOutOfRangeException.
String KRLSystem::ThreadIDToHex(std::uint64_t AThreadID, std::int32_t ASize) {
  if (ASize != 4 && ASize != 8) throw EArgumentOutOfRangeException(SKRLThreadIdSize);
  return IntToHex(AThreadID, ASize * 2);
}

TThreadHandle KRLSystem::BeginThread(void*, std::size_t StackSize, TThreadFunc ThreadFunc, void* Parameter,
                                     std::uint32_t, std::uint32_t& ThreadId) {
  return kx::BeginThread(StackSize, ThreadFunc, Parameter, ThreadId);
}

void KRLSystem::ExitThread(std::int32_t AExitCode) { kx::ExitThread(AExitCode); }

// std::exit runs the atexit handlers and the destructors of static objects before the process
// ends, so these must still be able to run when this is called.
void KRLSystem::ExitProcess(std::uint32_t AExitCode) { std::exit(static_cast<int>(AExitCode)); }

void KRLSystem::Sleep(std::uint32_t dwMilliseconds) { kx::Sleep(dwMilliseconds); }

std::uint32_t KRLSystem::GetTickCount() { return kx::GetTickCount(); }

std::uint64_t KRLSystem::GetTickCount64() { return kx::GetTickCount64(); }

std::uint32_t KRLSystem::GetIdleTime() { return 0; }

void KRLSystem::ResetAppIdleTime() { kx_krl_system::State().AppIdleBase = GetTickCount64(); }

// Whole seconds since the last ResetAppIdleTime, rounded down: 2,500 ms gives 2. A base of 0 means
// no reset has happened since start-up, and the answer is then 0 rather than the machine's uptime.
std::uint32_t KRLSystem::GetAppIdleTime() {
  const std::uint64_t base = kx_krl_system::State().AppIdleBase;
  if (base == 0) return 0;
  return static_cast<std::uint32_t>((GetTickCount64() - base) / 1000);
}

bool KRLSystem::QueryPerformanceCounter(std::int64_t& ACount) { return kx::QueryPerformanceCounter(ACount); }

bool KRLSystem::QueryPerformanceFrequency(std::int64_t& AFrequency) {
  return kx::QueryPerformanceFrequency(AFrequency);
}

std::uint32_t KRLSystem::GetLastError() { return kx::GetLastError(); }

String KRLSystem::SysErrorMessage(int ErrorCode) { return kx::SysErrorMessage(ErrorCode); }

// A framework Exception supplies its own class name and message. Any other std::exception is
// reported under the name "Exception", with what() read as UTF-8.
String KRLSystem::ExceptionErrorMessage(const std::exception* AExceptObject, const void* AExceptAddr) {
  if (AExceptObject == nullptr) return String();
  String className = u"Exception";
  String message;
  if (const auto* e = dynamic_cast<const Exception*>(AExceptObject)) {
    className = e->ClassName();
    message = e->Message();
  } else {
    message = Utf8ToString(AExceptObject->what());
  }
  String text = kx::Format(u"%s at %p: %s", {className, AExceptAddr, message});
  if (text.size() > 4095) text.resize(4095);
  return text;
}

// ---- Text pass-throughs ----

int KRLSystem::PosEx(StringView SubStr, StringView S, int Offset) { return Pos(SubStr, S, Offset); }

int KRLSystem::StrIComp(const char16_t* Str1, const char16_t* Str2) { return kx::StrIComp(Str1, Str2); }

int KRLSystem::StrLComp(const char16_t* Str1, const char16_t* Str2, std::size_t MaxLen) {
  return kx::StrLComp(Str1, Str2, MaxLen);
}

// Returns the zero-based position of the first match, so of duplicate values the earlier one wins;
// -1 when none matches.
int KRLSystem::AnsiIndexText(StringView AText, std::initializer_list<StringView> AValues) {
  int index = 0;
  for (StringView value : AValues) {
    if (AnsiSameText(AText, value)) return index;
    ++index;
  }
  return -1;
}

// The pointer leads into the caller's own text and is valid only as long as that text is.
const char16_t* KRLSystem::AnsiLastChar(StringView S) { return S.empty() ? nullptr : &S.back(); }

void KRLSystem::FmtStr(String& AResult, StringView AFormat, FormatArgs AArgs) { AResult = kx::Format(AFormat, AArgs); }

// With a single quote as Quote, 'it''s' x gives it's and leaves Src at the space before x. Without
// a closing quote, everything up to the NUL is returned and Src stops on the NUL.
String KRLSystem::AnsiExtractQuotedStr(const char16_t*& Src, char16_t Quote) {
  String result;
  if (Src == nullptr || *Src != Quote) return result;
  ++Src;
  while (*Src != u'\0') {
    if (*Src == Quote) {
      ++Src;
      // After a doubled quote Src stands on the second one, which falls through to be appended
      // once; any other character means the quote was the closing one.
      if (*Src != Quote) break;
    }
    result += *Src++;
  }
  return result;
}

String KRLSystem::GetCurrentDir() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the path did not fit, so the buffer doubles (4096, then 8192) and the call is
    // repeated. Any other error gives an empty text.
    if (errno != ERANGE) return String();
    buffer.resize(buffer.size() * 2);
  }
  return Utf8ToString(buffer.data());
}

String KRLSystem::Format(StringView AFormat, FormatArgs AArgs) { return kx::Format(AFormat, AArgs); }

String KRLSystem::Format(StringView AFormat, FormatArgs AArgs, const TFormatSettings& AFormatSettings) {
  return kx::Format(AFormat, AArgs, AFormatSettings);
}

// The separator-only case is tried after the normal conversion has failed, so it cannot change the
// reading of a valid number. The Currency overload follows the same steps.
bool KRLSystem::TextToFloat(StringView Buffer, double& Value, const TFormatSettings& FormatSettings) {
  if (TryStrToFloat(Buffer.substr(0, Buffer.find(u'\0')), Value, FormatSettings)) return true;
  if (!kx_krl_system::IsZeroText(Buffer, FormatSettings.DecimalSeparator)) return false;
  Value = 0;
  return true;
}

bool KRLSystem::TextToFloat(StringView Buffer, Currency& Value, const TFormatSettings& FormatSettings) {
  if (TryStrToCurr(Buffer.substr(0, Buffer.find(u'\0')), Value, FormatSettings)) return true;
  if (!kx_krl_system::IsZeroText(Buffer, FormatSettings.DecimalSeparator)) return false;
  Value = Currency();
  return true;
}

// ---- Debugger output ----

bool KRLSystem::ODS(StringView AString) {
  DebugOutput(AString);
  return true;
}

bool KRLSystem::ODS(StringView AString, FormatArgs AParams) { return ODS(kx::Format(AString, AParams)); }

bool KRLSystem::ODS(std::int32_t ANumber) { return ODS(IntToStr(ANumber)); }

// ---- Environment, user, machine and session ----

String KRLSystem::GetEnvironmentVariable(StringView AName) {
  String value;
  if (!kx::GetEnvironmentVariable(AName, value)) return String();
  return ExpandEnvironmentStrings(value);
}

bool KRLSystem::SetEnvironmentVar(StringView Name, StringView Value) { return SetEnvironmentVariable(Name, Value); }

String KRLSystem::GetUserName() {
  String& cached = TKxThreadState<kx_krl_system::TThreadNames>::Get().userName;
  if (cached.empty()) cached = GetLocalUserName();
  return cached;
}

// Sets ENOSYS so that a caller that checks GetLastError after the false result finds a reason; the
// buffer and size are left untouched.
bool KRLSystem::GetUserNameEx(int, char16_t*, std::uint32_t&) {
  kx::SetLastError(ENOSYS);
  return false;
}

bool KRLSystem::IsLoggedInDomain() { return false; }

String KRLSystem::GetHostComputerName() { return GetComputerName(); }

// TOLLAN_NET, when set, replaces the whole name. Otherwise the host name is used, with the remote
// client added: host PC1 and client LAPTOP give "PC1.LAPTOP". The result is cached, so later
// changes to these variables do not show once a name has been stored.
String KRLSystem::GetMachineName() {
  String& cached = TKxThreadState<kx_krl_system::TThreadNames>::Get().machineName;
  if (!cached.empty()) return cached;
  bool exists = false;
  String client;
  cached = kx_krl_system::RawVariable(u"TOLLAN_NET", exists);
  if (!exists) {
    cached = GetHostComputerName();
    if (kx_krl_system::RemoteClient(client)) cached += u"." + client;
  }
  return cached;
}

// Follows the same precedence as GetMachineName but without the host name and without caching, so
// each call sees the current environment.
String KRLSystem::GetSessionClientName() {
  bool exists = false;
  const String net = kx_krl_system::RawVariable(u"TOLLAN_NET", exists);
  if (exists) return net;
  String client;
  return kx_krl_system::RemoteClient(client) ? client : String();
}

std::uintptr_t KRLSystem::GetAccessToken() { return 0; }

bool KRLSystem::GetDomainAndUser(String& AUser, String& ADomain, String& ADomainID) {
  AUser.clear();
  ADomain.clear();
  ADomainID.clear();
  return false;
}

// ---- Paths and shell ----

String KRLSystem::GetTempDir() { return GetTempPath(); }

String KRLSystem::GetDLLName(HMODULE AHInstance) { return GetModuleFileName(AHInstance); }

String KRLSystem::GetUserAppDataPath() {
  // Clears any earlier error, so that a caller who gets an empty path does not mistake a stale
  // code for the cause.
  kx::SetLastError(0);
  String path;
  return GetSpecialFolderPath(26, path) ? path : String();
}

String KRLSystem::GetUserTollanAppDataPath() { return GetUserAppDataPath() + u"/TOLLAN Software"; }

String KRLSystem::GetDefaultBrowser() { return String(); }

bool KRLSystem::ForceForegroundWindow(std::uintptr_t) { return false; }

// ---- Operating system ----

KRLSystem::TWindowsVersion KRLSystem::GetWindowsVersion() { return wvUnknown; }

String KRLSystem::GetWindowsVersionStr() { return String(); }

// GetWindowsVersion answers wvUnknown on this platform, so the default branch is taken and the
// result is false.
bool KRLSystem::WindowsVersionHigherThanVista() {
  switch (GetWindowsVersion()) {
    case wvWinVista:
    case wvWinServer2008:
    case wvWin7:
    case wvWinServer2008R2:
      return true;
    default:
      return false;
  }
}

bool KRLSystem::RunningOnNT() { return false; }

String KRLSystem::PlatformName() { return u"Linux"; }

String KRLSystem::OperationSystemVersionName() { return GetOSVersion().Name; }

String KRLSystem::OperationSystemVersion() {
  const TOSVersionInfo v = GetOSVersion();
  return kx::Format(u"%d.%d Build: %d, SP: %d.%d", {v.Major, v.Minor, v.Build, v.ServicePackMajor, v.ServicePackMinor});
}

// ---- Programs, libraries and services ----

bool KRLSystem::ExecFile(StringView ACmdLine, bool AHide, bool AWait) {
  TProcessInformation info;
  const bool started = ExecFile(ACmdLine, AHide, AWait, info, false);
  if (started) CloseProcessHandles(info);
  return started;
}

// When this returns true, the caller owns the handles in AProcessInfo and must pass them to
// CloseProcessHandles. True says that the program was started, not that it succeeded: its exit
// code is not examined, even with AWait.
bool KRLSystem::ExecFile(StringView ACmdLine, bool AHide, bool AWait, TProcessInformation& AProcessInfo,
                         bool ACloseOnTerminate) {
  TStartupInfo startup;
  startup.ShowWindow = !AHide;
  if (!CreateProcess(ACmdLine, startup, AProcessInfo)) return false;
  if (AWait) WaitForProcess(AProcessInfo);
  if (ACloseOnTerminate) AssignProcessToKillOnCloseJob(AProcessInfo);
  return true;
}

// Collects all the bytes before decoding, because a character of several bytes may be split
// between two reads. AOutput is assigned last, so it keeps its old value if the run raises.
void KRLSystem::RunConsoleApp(StringView ACommandLine, String& AOutput, bool AShowWindow) {
  TBytesStream output;
  RunConsoleApp(ACommandLine, &output, AShowWindow);
  const TBytes& bytes = output.Bytes();
  AOutput = KRLEncoding::NewEncoding(KRLEncoding::ConsoleCodePage())
                ->GetString(bytes.data(), static_cast<int>(output.Size()));
}

void KRLSystem::RunConsoleApp(StringView ACommandLine, TStream* AOutput, bool AShowWindow) {
  int readEnd = -1;
  int writeEnd = -1;
  if (!CreatePipe(readEnd, writeEnd)) RaiseLastOSError();
  TStartupInfo startup;
  startup.ShowWindow = AShowWindow;
  startup.NullInput = true;
  // Both streams share one write end, which is what keeps normal output and error output in the
  // order written.
  startup.StdOutput = writeEnd;
  startup.StdError = writeEnd;
  TProcessInformation info;
  const bool started = CreateProcess(ACommandLine, startup, info);
  // The parent's write end must go, or the pipe would never report its end.
  CloseDescriptor(writeEnd);
  if (!started) {
    CloseDescriptor(readEnd);
    throw Exception(SKRLCreateProcessFailed, {ACommandLine});
  }
  // Reading can raise, from the system calls or from the caller's stream, so the read end and the
  // process handles are released on this path too before the error goes on.
  try {
    kx_krl_system::DrainWhileRunning(readEnd, info, AOutput);
  } catch (...) {
    CloseDescriptor(readEnd);
    CloseProcessHandles(info);
    throw;
  }
  CloseDescriptor(readEnd);
  CloseProcessHandles(info);
}

void KRLSystem::TerminateAppByTollanGuard(std::uint32_t AProcessID, std::int32_t ATimeout, std::int32_t AExitCode) {
  // The exchange lets one caller through, even when several threads arrive together. Later calls
  // return at once, whatever process they name and even if the first start failed, until
  // InitializeKRLSystem clears the flag.
  if (kx_krl_system::State().GuardStarted.exchange(true)) return;
  // For process 1234, exit code 1 and timeout 5000 this builds "TollanGuard.exe -KillProcess  1234
  // -ExitCode 1 -Timeout 5000", with two spaces after -KillProcess.
  const String commandLine = String(SKRLGuardProgram) + u" " + u"-KillProcess  " + UIntToStr(AProcessID) + u" " +
                             u"-ExitCode" + u" " + IntToStr(AExitCode) + u" " + u"-Timeout" + u" " + IntToStr(ATimeout);
  TProcessInformation info;
  if (ExecFile(commandLine, true, false, info, true)) CloseProcessHandles(info);
}

void KRLSystem::TerminateAppByTollanGuard(std::int32_t ATimeout, std::int32_t AExitCode) {
  TerminateAppByTollanGuard(kx::GetCurrentProcessId(), ATimeout, AExitCode);
}

// Loads the library, calls the procedure that ARegAction selects by index (raReg is 0,
// DllRegisterServer) and unloads it again. ASilent turns a load failure into an empty result, but
// a call that fails raises in either mode.
String KRLSystem::RegisterAxLib(StringView ALibraryPath, TRegAction ARegAction, bool ASilent) {
  const StringView procName = RegActionProcNames[ARegAction];
  TLoadFailure loadFailure;
  HMODULE library = kx::LoadLibrary(ALibraryPath, &loadFailure);
  if (library == nullptr) {
    if (ASilent) return String();
    throw Exception(SKRLLoadLibraryError, {ALibraryPath, loadFailure.Message});
  }
  String result;
  String failure;
  bool failed = false;
  try {
    void* proc = kx::GetProcAddress(library, procName);
    if (proc == nullptr) {
      if (!ASilent) throw Exception(SKRLProcNotFound, {procName, ALibraryPath});
    } else {
      using TRegisterProc = std::int32_t (*)();
      try {
        // Any nonzero return counts as failure. The exception is caught just below, so its message
        // ends up inside the final one.
        if (reinterpret_cast<TRegisterProc>(proc)() != 0) throw Exception(SKRLCallFailed, {procName, ALibraryPath});
      } catch (const Exception& e) {
        failed = true;
        // The message is kept in a local text so that the library can be freed first and the error
        // raised afterwards. Exceptions of other types pass to the outer handler, which frees the
        // library and rethrows.
        failure = e.Message();
      }
    }
    result = kx::Format(SKRLCallSucceeded, {procName});
  } catch (...) {
    kx::FreeLibrary(library);
    throw;
  }
  kx::FreeLibrary(library);
  if (failed) throw Exception(SKRLCallFailedWithMessage, {procName, ALibraryPath, failure});
  return result;
}

// ---- Memory, statistics and call stacks ----

std::uint32_t KRLSystem::WorkingSetSize() {
  TProcessMemory memory;
  if (!GetProcessMemory(kx::GetCurrentProcessId(), memory)) return 0;
  return static_cast<std::uint32_t>(memory.WorkingSet);
}

std::uint32_t KRLSystem::PageFileUsage() {
  TProcessMemory memory;
  if (!GetProcessMemory(kx::GetCurrentProcessId(), memory)) return 0;
  return static_cast<std::uint32_t>(memory.PageFileUsage);
}

String KRLSystem::WorkingSetSizeHuman() { return WorkingSetSizeHuman(WorkingSetSize()); }

// Each limit belongs to the larger unit: 1023 stays in bytes, 1024 becomes 1 KB and 1536 becomes
// 1.5 KB. The bytes are formatted as an integer, the rest as floating point.
String KRLSystem::WorkingSetSizeHuman(std::uint32_t ABytes) {
  const double n = ABytes;
  if (ABytes < 1024u) return kx::Format(u"%d bytes", {ABytes});
  if (ABytes < 1048576u) return kx::Format(u"%f KB", {n / 1024});
  if (ABytes < 1073741824u) return kx::Format(u"%f MB", {n / 1048576});
  return kx::Format(u"%f GB", {n / 1073741824});
}

// Takes two samples around a pause and derives the loads from their differences, so it blocks the
// calling thread. The memory figures and thread count come from the first sample, ProcessorTime
// from the second. The process and system parts are filled independently, each only if both of its
// samples succeeded.
KRLSystem::TProcInfo KRLSystem::GetProcInfo(std::int64_t APID) {
  TProcInfo info;
  TProcessMemory memory;
  std::uint64_t firstTime = 0, secondTime = 0, firstBusy = 0, firstTotal = 0, secondBusy = 0, secondTotal = 0;
  const bool first = GetProcessMemory(APID, memory) && GetProcessTimes(APID, firstTime);
  const bool firstSystem = GetSystemTimes(firstBusy, firstTotal);
  Sleep(750);
  const bool second = GetProcessTimes(APID, secondTime);
  const bool secondSystem = GetSystemTimes(secondBusy, secondTotal);
  if (first && second) {
    // Percent of one processor over the 750 ms interval; halves round to even.
    info.CPU = std::llrint(static_cast<double>(secondTime - firstTime) / 7.5);
    info.WorkingSet = std::llrint(static_cast<double>(memory.WorkingSet) / 1024);
    info.WorkingSetPeak = std::llrint(static_cast<double>(memory.PeakWorkingSet) / 1024);
    info.ThreadCount = memory.ThreadCount;
    info.ProcessorTime = static_cast<std::int64_t>(secondTime);
  }
  // Requires the total to have grown, which prevents a division by zero and a wrapped unsigned
  // difference.
  if (firstSystem && secondSystem && secondTotal > firstTotal) {
    const double percent =
        100.0 * static_cast<double>(secondBusy - firstBusy) / static_cast<double>(secondTotal - firstTotal);
    // Scaled by the processor count to match the per-processor scale of CPU: 25 percent of a
    // machine with 4 processors gives 100.
    info.CPUTotal = std::llrint(kx_krl_system::State().ProcessorCount * percent);
  }
  return info;
}

void KRLSystem::SetRetrieveCallstack(TRetrieveCallstack AGetCallstack) {
  auto& state = kx_krl_system::State();
  std::lock_guard<std::mutex> guard(state.Lock);
  state.Callstack = std::move(AGetCallstack);
}

// Copies the provider under the lock and calls it after the lock is released. A provider may thus
// call SetRetrieveCallstack without deadlock, and replacing it from another thread does not
// destroy the copy in use. Without a provider the result is empty.
String KRLSystem::GetCallstack(std::uintptr_t AThreadHandle) {
  TRetrieveCallstack provider;
  {
    auto& state = kx_krl_system::State();
    std::lock_guard<std::mutex> guard(state.Lock);
    provider = state.Callstack;
  }
  return provider ? provider(AThreadHandle) : String();
}

// ---- Start-up and shutdown ----

void InitializeKRLSystem() {
  auto& state = kx_krl_system::State();
  {
    std::lock_guard<std::mutex> guard(state.Lock);
    state.Callstack = nullptr;
  }
  state.AppIdleBase = 0;
  state.GuardStarted = false;
  state.ProcessorCount = GetProcessorCount();
  RegisterFinalizeProc(&kx_krl_system::ReleaseThreadState);
}

// Drops the provider first, so that GetCallstack no longer hands out a callback into code that may
// be shutting down, then removes the cache hook and finalises the started processes.
void FinalizeKRLSystem() {
  auto& state = kx_krl_system::State();
  {
    std::lock_guard<std::mutex> guard(state.Lock);
    state.Callstack = nullptr;
  }
  UnregisterFinalizeProc(&kx_krl_system::ReleaseThreadState);
  FinalizeProcesses();
}

}  // namespace kx
