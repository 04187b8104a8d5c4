/*
 * Answers version questions by joining built-in version numbers with a hot-fix number read from a
 * file. The base class drives the load through SetDefaults and ReadSection, and Get fetches the
 * number under the lock.
 */
#include "app/uBuildInfoACe.h"

#include "app/uKestrelConfigSectionACe.h"
#include "app/uLogs.h"
#include "core/KxLocalization.h"
#include "core/iTollanSystem.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Format.h"

namespace kx {

String TKxBuildInfoACe::GetNationalLocalization() { return String(CFxLocalization::Code()); }

std::int32_t TKxBuildInfoACe::GetSystemID() { return KRLTollanSystem::SystemID(); }

String TKxBuildInfoACe::GetRawSystemCode() { return String(KRLTollanSystem::RawSystemCode()); }

String TKxBuildInfoACe::VersionStringWithHotFix() {
  if (!HasHotfix()) return VersionString();
  return Format(u"%d.%d.%d.%d%s",
                {BuildMajorVersion(), BuildMinorVersion(), BuildReleaseVersion(), GetHotfixVersion(), u""});
}

String TKxBuildInfoACe::GetDefaultConfigFileName() {
  const String module = LogModuleFileName();
  // The cut keeps the slash. Without a slash rfind gives npos, npos + 1 wraps to 0 and the
  // directory part is empty.
  return FixedFileIn(TrimPath(module.substr(0, module.rfind(u'/') + 1)), SServicePackFile);
}

void TKxBuildInfoACe::SetDefaults() {
  TKxConfigSectionACe::SetDefaults();
  fVersion = 0;
}

void TKxBuildInfoACe::ReadSection(IKxSectionReader& AReader) { fVersion = AReader.ReadInteger(u"Version", fVersion); }

void TKxBuildInfoACe::LogValues(IKxCfgSectionLog& ALog) { ALog.LogInteger(u"Version", GetHotfixVersion()); }

}  // namespace kx
