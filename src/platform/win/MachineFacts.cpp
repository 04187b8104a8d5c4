/*
 * Asks the environment, the password database, /proc, system calls and the dynamic loader for
 * facts about the user, the machine, processes and loaded modules. Folder lookups are done in
 * bytes and turned into String only at the end, so DataFolderPath and HomeFolderPath can hand the
 * same result on unconverted. What cannot be learned comes back as an empty text, false or a
 * default figure. Only HInstance and GetModuleFileName keep results between calls, the latter in a
 * list of resolved names behind a lock; the other functions ask anew each time.
 */
#include "platform/win/MachineFacts.h"

#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/ThreadLocal.h"
#include "platform/win/Environment.h"
#include "platform/win/OSError.h"

namespace kx {

namespace kx_machine_facts {
// The environment's value of AName, read as the framework's own setter writes it; nothing when unset.
std::optional<std::string> Variable(const char* AName) {
  // Held until the value has been copied: getenv answers a pointer into the environment itself,
  // which a setter on another thread could change during the copy.
  const auto guard = LockEnvironment();
  const char* value = std::getenv(AName);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::string HomeFolderBytes() {
  // An empty HOME counts as unset, and the password database is asked instead.
  if (const auto home = Variable("HOME"); home && !home->empty()) return *home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with found null, so both are tested. The texts in pw lie in
  // buffer, and pw_dir is copied into the result before buffer goes.
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

// $VAR when set to an absolute path, else the home folder followed by the fallback; bytes.
std::string XdgFolderBytes(const char* AVariable, const char* AFallback) {
  // A relative value counts as unset: with HOME=/home/u, XDG_DATA_HOME=data gives
  // /home/u/.local/share.
  if (const auto value = Variable(AVariable); value && !value->empty() && value->front() == '/') return *value;
  const std::string home = HomeFolderBytes();
  // Without a home folder the answer stays empty, since the fallback alone would name a folder at
  // the root, such as /.config.
  return home.empty() ? std::string() : home + AFallback;
}

String HomeFolder() { return Utf8ToString(HomeFolderBytes()); }

String XdgFolder(StringView AVariable, StringView AFallback) {
  return Utf8ToString(XdgFolderBytes(StringToUtf8(String(AVariable)).c_str(), StringToUtf8(String(AFallback)).c_str()));
}

// The value of "Key:" in a /proc status file, in its own unit (kB for memory).
bool ReadStatusField(const std::string& AText, const char* AKey, std::uint64_t& AValue) {
  std::istringstream lines(AText);
  std::string line;
  const std::string key = std::string(AKey) + ":";
  while (std::getline(lines, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    // strtoull skips the blanks after the colon and stops at the unit: "VmRSS:   1234 kB" reads
    // 1234.
    AValue = std::strtoull(line.c_str() + key.size(), nullptr, 10);
    return true;
  }
  return false;
}

bool ReadFile(const std::string& APath, std::string& AText) {
  std::ifstream in(APath);
  if (!in) return false;
  std::ostringstream s;
  // Read to the end of the stream, never by size, because /proc files report a size of 0.
  s << in.rdbuf();
  AText = s.str();
  return true;
}

std::string ProcFile(std::int64_t APid, const char* AName) { return "/proc/" + std::to_string(APid) + "/" + AName; }

String OsReleaseName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
    std::string value = line.substr(12);
    // Quotes go only as a matching pair; the length test keeps a value that is a single quote
    // character from passing as its own pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return Utf8ToString(value);
  }
  return String();
}
}  // namespace kx_machine_facts

String GetLocalUserName() {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return String();
  return Utf8ToString(found->pw_name);
}

String GetComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is kept out of the call and stays zero, so the name is terminated even if it was
  // cut.
  if (::gethostname(name, sizeof name - 1) != 0) return String();
  return Utf8ToString(name);
}

TOSVersionInfo GetOSVersion() {
  TOSVersionInfo info;
  utsname u{};
  if (::uname(&u) == 0) {
    int* parts[] = {&info.Major, &info.Minor, &info.Build};
    const char* p = u.release;
    for (int* part : parts) {
      char* end = nullptr;
      *part = static_cast<int>(std::strtol(p, &end, 10));
      // Stops at the first part not followed by a dot: "6.1.0-18-amd64" gives 6, 1 and 0 and ends
      // at the '-'. Parts not reached keep 0.
      if (end == p || *end != '.') break;
      p = end + 1;
    }
  }
  info.Name = kx_machine_facts::OsReleaseName();
  if (info.Name.empty()) info.Name = Utf8ToString(u.sysname);
  return info;
}

int GetProcessorCount() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

bool GetProcessMemory(std::int64_t APid, TProcessMemory& AMemory) {
  // Cleared first, so that a failure leaves zeros and not an earlier process's figures; a field
  // absent from the status text stays 0 too.
  AMemory = TProcessMemory();
  std::string text;
  if (APid <= 0 || !kx_machine_facts::ReadFile(kx_machine_facts::ProcFile(APid, "status"), text)) return false;
  std::uint64_t v = 0;
  if (kx_machine_facts::ReadStatusField(text, "VmRSS", v)) AMemory.WorkingSet = v * 1024;
  if (kx_machine_facts::ReadStatusField(text, "VmHWM", v)) AMemory.PeakWorkingSet = v * 1024;
  if (kx_machine_facts::ReadStatusField(text, "VmData", v)) AMemory.PageFileUsage = v * 1024;
  if (kx_machine_facts::ReadStatusField(text, "Threads", v)) AMemory.ThreadCount = static_cast<std::uint32_t>(v);
  return true;
}

bool GetProcessTimes(std::int64_t APid, std::uint64_t& AProcessorTimeMs) {
  std::string text;
  if (APid <= 0 || !kx_machine_facts::ReadFile(kx_machine_facts::ProcFile(APid, "stat"), text)) return false;
  // The command name may hold blanks and parentheses; the fields follow its last ')'.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  // Skips the ')' and the blank after it, so the first word read is the state, which is why the
  // count below starts at 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  // After the name: state is field 3, utime 14 and stime 15 of the whole line.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  const long ticks = ::sysconf(_SC_CLK_TCK);
  // Multiplied before dividing so that short times survive: at 100 ticks a second, 3 ticks give 30
  // ms, where dividing first would give 0.
  AProcessorTimeMs = (utime + stime) * 1000 / static_cast<std::uint64_t>(ticks > 0 ? ticks : 100);
  return true;
}

bool GetSystemTimes(std::uint64_t& ABusy, std::uint64_t& ATotal) {
  std::ifstream in("/proc/stat");
  std::string cpu;
  if (!(in >> cpu) || cpu != "cpu") return false;
  std::uint64_t v[8] = {};
  for (auto& x : v) in >> x;
  // user nice system idle iowait irq softirq steal
  ATotal = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
  // Idle and iowait are the time not worked: 10 0 5 80 5 0 0 0 gives a total of 100 and 15 busy.
  // Both figures run since boot, so a load comes from the difference of two calls.
  ABusy = ATotal - v[3] - v[4];
  return true;
}

String GetTempPath() {
  String dir;
  if (!GetEnvironmentVariable(u"TMPDIR", dir) || dir.empty() || dir[0] != u'/') dir = u"/tmp";
  if (dir.back() != u'/') dir += u'/';
  return dir;
}

bool GetSpecialFolderPath(int AFolder, String& APath) {
  APath.clear();
  switch (AFolder) {
    case 0: {
      const String home = kx_machine_facts::HomeFolder();
      // A known number answers true even without a home folder; APath then stays empty and does
      // not become "/Desktop".
      if (!home.empty()) APath = home + u"/Desktop";
      return true;
    }
    case 5:
      APath = kx_machine_facts::HomeFolder();
      return true;
    case 26:
      APath = kx_machine_facts::XdgFolder(u"XDG_CONFIG_HOME", u"/.config");
      return true;
    case 28:
      APath = kx_machine_facts::XdgFolder(u"XDG_DATA_HOME", u"/.local/share");
      return true;
    default:
      return false;
  }
}

std::string DataFolderPath() { return kx_machine_facts::XdgFolderBytes("XDG_DATA_HOME", "/.local/share"); }

std::string HomeFolderPath() { return kx_machine_facts::HomeFolderBytes(); }

HMODULE ModuleOfAddress(const void* AAddress) {
  Dl_info info{};
  // The handle is the object's load address, not what dlopen returns, so it suits
  // GetModuleFileName but not dlsym or dlclose.
  if (::dladdr(AAddress, &info) == 0) return nullptr;
  return info.dli_fbase;
}

// This code's object stays where it was loaded while the code runs.
HMODULE HInstance() {
  static const HMODULE self = ModuleOfAddress(reinterpret_cast<const void*>(&HInstance));
  return self;
}

String GetModuleFileName(HMODULE AModule) {
  if (AModule == nullptr) return String();
  Dl_info info{};
  // Only an object's exact load address is accepted; an address further inside a module gives an
  // empty name.
  if (::dladdr(AModule, &info) == 0 || info.dli_fbase != AModule) return String();
  // The loader names the program as it was started; its own link names it absolutely.
  static const HMODULE program = ModuleOfAddress(reinterpret_cast<const void*>(::getauxval(AT_PHDR)));
  if (AModule == program) {
    char path[PATH_MAX + 1] = {};
    // readlink writes no terminating zero, so the text is built from the length it returns.
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    return n > 0 ? Utf8ToString(std::string(path, static_cast<std::size_t>(n))) : String();
  }
  if (info.dli_fname == nullptr) return String();
  // Resolved names by load address and the loader's name: an object loaded again at the same
  // address under another name is resolved anew.
  // Never freed: an end run from a thread-local or an exit handler may ask for its file after the
  // destructors of statics ran.
  struct TResolved {
    HMODULE Module;
    std::string LoaderName;
    String FileName;
  };
  struct TResolvedNames {
    std::mutex Lock;
    std::vector<TResolved> Entries;
  };
  static TNoDestructor<TResolvedNames> names;
  {
    // Let go before realpath, so that no thread waits on another's file system access. Two threads
    // may then resolve the same module at once, which the second search below allows for.
    std::lock_guard<std::mutex> guard(names->Lock);
    for (const TResolved& entry : names->Entries)
      if (entry.Module == AModule && entry.LoaderName == info.dli_fname) return entry.FileName;
  }
  char resolved[PATH_MAX + 1] = {};
  // The loader's own name is returned but not kept, so the next call tries to resolve it again.
  if (::realpath(info.dli_fname, resolved) == nullptr) return Utf8ToString(info.dli_fname);
  String fileName = Utf8ToString(resolved);
  std::lock_guard<std::mutex> guard(names->Lock);
  // Searched again under the lock: an entry for this address, from another thread or an object
  // loaded there earlier, is overwritten, which keeps one entry per address.
  for (TResolved& entry : names->Entries)
    if (entry.Module == AModule) {
      entry.LoaderName = info.dli_fname;
      entry.FileName = fileName;
      return fileName;
    }
  names->Entries.push_back({AModule, info.dli_fname, fileName});
  return fileName;
}

}  // namespace kx
