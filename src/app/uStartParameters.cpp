#include "app/uStartParameters.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "core/KxAppServices.h"
#include "core/iKRLKestrelEnv.h"
#include "core/iKRLStrings.h"
#include "core/iKRLSystem.h"

namespace kx {

namespace {

std::mutex& ArgumentsLock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::vector<String>>& ArgumentsOverride() {
  static std::optional<std::vector<String>> arguments;
  return arguments;
}

std::vector<String> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<String> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    arguments.push_back(Utf8ToString(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

// The switch name of an argument: after "--", "-" or "/"; false for an argument that is no switch.
bool SwitchName(StringView AArgument, StringView& AName) {
  if (AArgument.size() < 2) return false;
  if (AArgument.substr(0, 2) == u"--") {
    AName = AArgument.substr(2);
  } else if (AArgument[0] == u'-' || AArgument[0] == u'/') {
    AName = AArgument.substr(1);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<String> CommandLineArguments() {
  {
    std::lock_guard<std::mutex> guard(ArgumentsLock());
    if (ArgumentsOverride()) return *ArgumentsOverride();
  }
  return ProcessArguments();
}

void SetCommandLineArguments(std::optional<std::vector<String>> AArguments) {
  std::lock_guard<std::mutex> guard(ArgumentsLock());
  ArgumentsOverride() = std::move(AArguments);
}

bool CmdLineSwitchExists(StringView AName) {
  for (const String& argument : CommandLineArguments()) {
    StringView name;
    if (SwitchName(argument, name) && KRLString::Same(name, AName)) return true;
  }
  return false;
}

String CmdLineSwitchValue(StringView AName) {
  for (const String& argument : CommandLineArguments()) {
    StringView name;
    if (!SwitchName(argument, name) || name.size() < AName.size() ||
        !KRLString::Same(name.substr(0, AName.size()), AName))
      continue;
    StringView value = name.substr(AName.size());
    if (!value.empty() && (value[0] == u':' || value[0] == u'=')) value.remove_prefix(1);
    return String(value);
  }
  return String();
}

void LogStartParameters() {
  String line;
  for (const String& argument : CommandLineArguments()) line += argument + u' ';
  line = Trim(line);
  if (!line.empty()) CFxLog::LogFmt(SystemLog(), llSystem, SStartParamsCommandLine, {line});
  CFxLog::LogFmt(SystemLog(), llSystem, SStartParamsFolders,
                 {u"\r\n", KRLKestrelEnv::KRLPackagePath() + u"\r\n", KRLSystem::GetCurrentDir() + u"\r\n"});
}

void InitializeStartParameters() { LogStartParameters(); }

}  // namespace kx
