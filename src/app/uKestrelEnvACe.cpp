/*
 * Answers where the framework's folders are and which per-user flags are on. The module folder and
 * the local folder are kept once found, and the subfolder getters build on the local one. The
 * developer and system-user flags ask the environment first and the registry second, while the
 * setters write to the registry only. A variable that is set therefore still decides after a
 * setter has run.
 */
#include "app/uKestrelEnvACe.h"

#include "app/uLogs.h"
#include "core/iKRLFileUtils.h"
#include "platform/rtl/Locale.h"
#include "platform/win/Environment.h"
#include "platform/win/Registry.h"

namespace kx {

namespace {

// An empty path becomes "/", so GetLocalDir tests for an empty value before calling.
String WithDelimiter(StringView APath) {
  String path(APath);
  if (path.empty() || path.back() != u'/') path += u'/';
  return path;
}

// True unless the value is exactly "0"; false in AFlag's place when the variable is not set.
bool EnvironmentFlag(StringView AName, bool& AFlag) {
  String value;
  // AFlag is left untouched here, so callers use it only when the result is true.
  if (!GetEnvironmentVariable(AName, value)) return false;
  AFlag = value != u"0";
  return true;
}

// Only the text "1" counts; a missing key or value is false. Read anew on every call.
bool RegistryFlag(StringView AName) {
  TRegistry reg;
  // The order matters: the value is read only after the key has opened and the value is known to
  // exist. Passing false opens the key without creating it.
  return reg.OpenKey(SKestrelEnvRegistryKey, false) && reg.ValueExists(AName) && reg.ReadString(AName) == u"1";
}

// On is stored as "1" and off by deleting the value, which RegistryFlag reads as false. Turning a
// flag off when the key is missing does nothing, since it is off already.
void WriteRegistryFlag(StringView AName, bool AValue) {
  TRegistry reg;
  if (AValue) {
    if (!reg.OpenKey(SKestrelEnvRegistryKey, true))
      throw EKxKestrelEnvACe(SKestrelEnvRegistryWriteError,
                             {u"HKEY_CURRENT_USER/" + String(SKestrelEnvRegistryKey) + u"/" + String(AName)});
    reg.WriteString(AName, u"1");
  } else if (reg.OpenKey(SKestrelEnvRegistryKey, false)) {
    reg.DeleteValue(AName);
  }
}

}  // namespace

String TKxKestrelEnvACe::GetExePath() {
  if (fExePath.empty()) {
    const String module = LogModuleFileName();
    // Keeps everything up to and including the last "/": "/opt/k/app.so" gives "/opt/k/".
    fExePath = WithDelimiter(module.substr(0, module.rfind(u'/') + 1));
  }
  return fExePath;
}

String TKxKestrelEnvACe::GetLocalDir() {
  // Once a folder has been found, later changes to the variable are not seen by this instance.
  if (fLocalDir.empty()) {
    String value;
    if (GetEnvironmentVariable(SKestrelEnvLocalDirVariable, value) && !value.empty()) fLocalDir = WithDelimiter(value);
  }
  return fLocalDir;
}

String TKxKestrelEnvACe::UnderLocalDir(StringView ASubFolder) {
  const String local = GetLocalDir();
  // Stays empty without a local folder; joining anyway would yield a relative path such as
  // "devtools/".
  return local.empty() ? String() : local + String(ASubFolder);
}

String TKxKestrelEnvACe::GetDevtoolsDir() { return UnderLocalDir(u"devtools/"); }
String TKxKestrelEnvACe::GetDefsDir_Export() { return UnderLocalDir(u"defs/exports/"); }
String TKxKestrelEnvACe::GetDefsDir_Report() { return UnderLocalDir(u"defs/reports/"); }
String TKxKestrelEnvACe::GetDefsDir_B2BExport() { return UnderLocalDir(u"defs/b2bexports/"); }
String TKxKestrelEnvACe::GetDefsDir_UserForms() { return UnderLocalDir(u"defs/userforms/"); }

String TKxKestrelEnvACe::GetDatabaseDir() {
  const String local = GetLocalDir();
  // The fallback is the module folder itself, with no "db/" added.
  return local.empty() ? GetExePath() : local + u"db/";
}

bool TKxKestrelEnvACe::Exists(StringView APath) { return KRLFile::Exists(APath); }

bool TKxKestrelEnvACe::IsFromLocalDir(StringView APath) {
  const String local = GetLocalDir();
  if (local.empty()) return true;
  const String full = KRLFile::GetFullPath(APath, u"");
  // The local folder ends with "/", so with "/srv/k/" the path "/srv/kx/a" does not match.
  // "/srv/k" without the delimiter is shorter and does not count as inside.
  return full.size() >= local.size() && AnsiSameText(StringView(full).substr(0, local.size()), local);
}

bool TKxKestrelEnvACe::GetIsDeveloper() {
  bool flag = false;
  // The variable wins both ways: "0" answers false even when the registry holds "1".
  if (EnvironmentFlag(SKestrelEnvDeveloperVariable, flag)) return flag;
  return RegistryFlag(SKestrelEnvDevelopment);
}

bool TKxKestrelEnvACe::GetIsSystemUser() {
  // Comes first, so a system-user variable of "0" does not take the right from a developer.
  if (GetIsDeveloper()) return true;
  bool flag = false;
  if (EnvironmentFlag(SKestrelEnvSystemUserVariable, flag)) return flag;
  return RegistryFlag(SKestrelEnvSystemUser);
}

void TKxKestrelEnvACe::SetIsSystemUser(bool Value) { WriteRegistryFlag(SKestrelEnvSystemUser, Value); }
void TKxKestrelEnvACe::SetIsDeveloper(bool Value) { WriteRegistryFlag(SKestrelEnvDevelopment, Value); }
bool TKxKestrelEnvACe::GetIsWageDeveloper() { return RegistryFlag(SKestrelEnvWageDevelopment); }
bool TKxKestrelEnvACe::GetIsSecretOle() { return RegistryFlag(SKestrelEnvSecretOLE); }
void TKxKestrelEnvACe::SetIsSecretOle(bool Value) { WriteRegistryFlag(SKestrelEnvSecretOLE, Value); }

}  // namespace kx
