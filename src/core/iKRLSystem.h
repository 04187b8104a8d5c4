// The framework's single door to the operating system: process and thread facts, tick counts
// and idle times, debugger output, environment, user, machine and session names, folders, the
// system's version, starting programs (with or without waiting or capturing their output),
// library registration, memory figures, process statistics and call stacks.
//
// What the Linux build answers where the original asked Windows (see also src/platform/win):
// - The Windows version is wvUnknown (its text empty), RunningOnNT false, PlatformName "Linux";
//   OperationSystemVersion is filled from the kernel's release.
// - Facts that only Windows keeps answer as "not available": GetIdleTime 0 (no session input to
//   watch), GetUserNameEx, IsLoggedInDomain, GetDomainAndUser, ForceForegroundWindow,
//   IsNTServiceRunning and StartNTService false, GetAccessToken 0, GetDefaultBrowser empty.
// - GetProcInfo reads /proc instead of WMI, with the same sampling interval and units; there is
//   no per-thread WMI helper.
// - A thread cannot be suspended from outside: GetCallstack calls the provider while the
//   thread runs, and a provider that needs a still thread must stop it itself.
// - ExecFile's window choice has no meaning; waiting is waiting for the process's end. The job
//   that ends a started process with its caller ends it at the runtime's shutdown.
// - TerminateAppByTollanGuard starts "TollanGuard.exe" when a program of that name is on PATH;
//   without one nothing is started and nothing is raised.
//
// Choices where the original was unsound: RunConsoleApp gives the program /dev/null as its
// input, waits for output or the program's end instead of spinning, and reads (and drops) the
// output it does not keep, so a talkative program never blocks on a full pipe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/MachineFacts.h"
#include "platform/win/Process.h"
#include "platform/win/Threads.h"

namespace kx {

inline constexpr StringView SKRLNotImplemented = u"not implemented";
inline constexpr StringView SKRLThreadIdSize = u"ASize must be 4 or 8";
inline constexpr StringView SKRLCreateProcessFailed = u"Create process \"%s\" failed.";
inline constexpr StringView SKRLLoadLibraryError = u"Nie je možné načítať \"%s\" - %s";
inline constexpr StringView SKRLProcNotFound = u"%s procedúra nenájdená v \"%s\"";
inline constexpr StringView SKRLCallFailed = u"Call to %s failed in \"%s\"";
inline constexpr StringView SKRLCallFailedWithMessage = u"Call to %s failed in \"%s\"\r\n\r\n%s";
inline constexpr StringView SKRLCallSucceeded = u"Vyvolanie %s bolo úspešné!";
inline constexpr StringView SKRLGuardProgram = u"TollanGuard.exe";

class KRLSystem {
 public:
  KRLSystem() = delete;

  enum TWindowsVersion : std::uint8_t {
    wvUnknown,
    wvWin95,
    wvWin95OSR2,
    wvWin98,
    wvWin98SE,
    wvWinME,
    wvWinNT31,
    wvWinNT35,
    wvWinNT351,
    wvWinNT4,
    wvWin2000,
    wvWinXP,
    wvWin2003,
    wvWinXP64,
    wvWin2003R2,
    wvWinVista,
    wvWinServer2008,
    wvWin7,
    wvWinServer2008R2,
    wvWin8,
    wvWin81,
    wvWin10
  };

  enum TRegAction { raReg, raUnreg };
  static constexpr std::array<StringView, 2> RegActionProcNames = {u"DllRegisterServer", u"DllUnregisterServer"};

  struct TProcInfo {
    std::int64_t CPU = 0;
    std::int64_t CPUTotal = 0;
    std::int64_t WorkingSet = 0;
    std::int64_t WorkingSetPeak = 0;
    std::int64_t ThreadCount = 0;
    std::int64_t ProcessorTime = 0;
    void Clear() { *this = TProcInfo(); }
  };

  // From a thread handle to the text of that thread's call stack.
  using TRetrieveCallstack = std::function<String(std::uintptr_t AThreadHandle)>;

  // Process, threads and time.
  [[noreturn]] static void NotImplemented();
  static std::uintptr_t GetCurrentProcessId();
  static std::uint32_t GetCurrentThreadId();
  static bool IsMainThread();
  static String ThreadIDToHex(std::uint64_t AThreadID, std::int32_t ASize);
  // The security attributes and creation flags have no Linux meaning and are ignored.
  static TThreadHandle BeginThread(void* SecurityAttributes, std::size_t StackSize, TThreadFunc ThreadFunc,
                                   void* Parameter, std::uint32_t CreationFlags, std::uint32_t& ThreadId);
  [[noreturn]] static void ExitThread(std::int32_t AExitCode);
  [[noreturn]] static void ExitProcess(std::uint32_t AExitCode);
  static void Sleep(std::uint32_t dwMilliseconds);
  static std::uint32_t GetTickCount();
  static std::uint64_t GetTickCount64();
  static std::uint32_t GetIdleTime();
  static void ResetAppIdleTime();
  static std::uint32_t GetAppIdleTime();
  static bool QueryPerformanceCounter(std::int64_t& ACount);
  static bool QueryPerformanceFrequency(std::int64_t& AFrequency);
  static void FreeConsole() {}
  static std::uint32_t GetLastError();
  static String SysErrorMessage(int ErrorCode);
  // "<class name> at <address>: <message>", at most 4,095 characters; empty without an object.
  static String ExceptionErrorMessage(const std::exception* AExceptObject, const void* AExceptAddr);

  // Text pass-throughs.
  static int PosEx(StringView SubStr, StringView S, int Offset = 1);
  static int StrIComp(const char16_t* Str1, const char16_t* Str2);
  static int StrLComp(const char16_t* Str1, const char16_t* Str2, std::size_t MaxLen);
  static int AnsiIndexText(StringView AText, std::initializer_list<StringView> AValues);
  // The last character of S, nil for an empty text.
  static const char16_t* AnsiLastChar(StringView S);
  static void FmtStr(String& AResult, StringView AFormat, FormatArgs AArgs);
  // The quoted text at Src with doubled quotes made single; Src moves past the closing quote.
  // Empty (Src unchanged) when Src does not start with Quote.
  static String AnsiExtractQuotedStr(const char16_t*& Src, char16_t Quote);
  static String GetCurrentDir();
  static String Format(StringView AFormat, FormatArgs AArgs);
  static String Format(StringView AFormat, FormatArgs AArgs, const TFormatSettings& AFormatSettings);
  // The platform conversion; besides, a text that is only the decimal separator, or "-" and it,
  // reads as 0.
  static bool TextToFloat(StringView Buffer, double& Value, const TFormatSettings& FormatSettings);
  static bool TextToFloat(StringView Buffer, Currency& Value, const TFormatSettings& FormatSettings);

  // Debugger output; all answer true.
  static bool ODS(StringView AString);
  static bool ODS(StringView AString, FormatArgs AParams);
  static bool ODS(std::int32_t ANumber);
  static bool ODSD(StringView) { return true; }
  static bool ODSD(StringView, FormatArgs) { return true; }
  static bool ODSD(std::int32_t) { return true; }

  // Environment, user, machine and session.
  static String GetEnvironmentVariable(StringView AName);
  static bool SetEnvironmentVar(StringView Name, StringView Value);
  static String GetUserName();
  static bool GetUserNameEx(int NameFormat, char16_t* lpNameBuffer, std::uint32_t& nSize);
  static bool IsLoggedInDomain();
  static String GetHostComputerName();
  static String GetMachineName();
  static String GetSessionClientName();
  static std::uintptr_t GetAccessToken();
  static bool GetDomainAndUser(String& AUser, String& ADomain, String& ADomainID);

  // Paths and shell.
  static String GetTempDir();
  static String GetDLLName(HMODULE AHInstance);
  static String GetUserAppDataPath();
  static String GetUserTollanAppDataPath();
  static String GetDefaultBrowser();
  static bool ForceForegroundWindow(std::uintptr_t hWnd);

  // Operating system.
  static TWindowsVersion GetWindowsVersion();
  static String GetWindowsVersionStr();
  static bool WindowsVersionHigherThanVista();
  static bool RunningOnNT();
  static bool IsWindows64bit() { return true; }
  static String PlatformName();
  static String OperationSystemVersionName();
  static String OperationSystemVersion();

  // Programs, libraries and services. ExecFile never raises; false when nothing was started.
  static bool ExecFile(StringView ACmdLine, bool AHide, bool AWait);
  static bool ExecFile(StringView ACmdLine, bool AHide, bool AWait, TProcessInformation& AProcessInfo,
                       bool ACloseOnTerminate);
  // Everything the program writes to its standard output and error, in the order written, goes
  // to AOutput (read and dropped when it is absent). Raises EOSError when the pipe cannot be
  // made, Exception "Create process ..." when the program cannot start.
  static void RunConsoleApp(StringView ACommandLine, TStream* AOutput, bool AShowWindow);
  // The same, the bytes read as text of the console code page.
  static void RunConsoleApp(StringView ACommandLine, String& AOutput, bool AShowWindow);
  static void TerminateAppByTollanGuard(std::uint32_t AProcessID, std::int32_t ATimeout, std::int32_t AExitCode);
  static void TerminateAppByTollanGuard(std::int32_t ATimeout, std::int32_t AExitCode);
  static String RegisterAxLib(StringView ALibraryPath, TRegAction ARegAction, bool ASilent);
  static bool IsNTServiceRunning(StringView) { return false; }
  static bool StartNTService(StringView) { return false; }

  // Memory, statistics and call stacks.
  static std::uint32_t WorkingSetSize();
  static std::uint32_t PageFileUsage();
  static String WorkingSetSizeHuman();
  // The text WorkingSetSizeHuman gives for a working set of ABytes.
  static String WorkingSetSizeHuman(std::uint32_t ABytes);
  // Takes at least 750 ms; all zero for a process that cannot be read.
  static TProcInfo GetProcInfo(std::int64_t APID);
  static void SetRetrieveCallstack(TRetrieveCallstack AGetCallstack);
  static String GetCallstack(std::uintptr_t AThreadHandle);
};

void InitializeKRLSystem();
void FinalizeKRLSystem();

}  // namespace kx
